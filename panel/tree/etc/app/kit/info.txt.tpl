code=kit
port=%APACHE_PORT%
