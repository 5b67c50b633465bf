# Written by the panel from etc/apache/httpd.conf.tpl; edit the template, not this file.
ServerRoot "%APACHE_PATH%"
Listen 127.0.0.1:%APACHE_PORT%
ServerName 127.0.0.1

LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule authn_core_module /usr/lib/apache2/modules/mod_authn_core.so
LoadModule authn_file_module /usr/lib/apache2/modules/mod_authn_file.so
LoadModule auth_basic_module /usr/lib/apache2/modules/mod_auth_basic.so
LoadModule authz_user_module /usr/lib/apache2/modules/mod_authz_user.so
LoadModule dir_module /usr/lib/apache2/modules/mod_dir.so
LoadModule mime_module /usr/lib/apache2/modules/mod_mime.so

# Only effective when started as root; the tree must then be readable by www-data.
User www-data
Group www-data

PidFile "%APACHE_PATH%run/httpd.pid"
DefaultRuntimeDir "%APACHE_PATH%run"
ErrorLog "%LOG_PATH%apache/error.log"
LogLevel warn

TypesConfig /dev/null
AddType text/html .html

# Nothing outside the document root is served.
<Directory />
    AllowOverride None
    Require all denied
</Directory>

DocumentRoot "%APP_PATH%"
DirectoryIndex index.html
<Directory "%APP_PATH%">
    AllowOverride None
%AUTH_CONFIG%
</Directory>
