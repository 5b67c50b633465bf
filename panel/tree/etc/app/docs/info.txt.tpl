code=docs
port=%APACHE_PORT%
