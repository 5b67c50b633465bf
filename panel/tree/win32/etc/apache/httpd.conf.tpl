# Written by the panel from etc/apache/httpd.conf.tpl; edit the template, not this file.
ServerRoot "%APACHE_PATH%"
Listen 127.0.0.1:%APACHE_PORT%
ServerName 127.0.0.1

# The Windows server's own process model (mpm_winnt) is built in.
LoadModule authz_core_module modules/mod_authz_core.so
LoadModule authn_core_module modules/mod_authn_core.so
LoadModule authn_file_module modules/mod_authn_file.so
LoadModule auth_basic_module modules/mod_auth_basic.so
LoadModule authz_user_module modules/mod_authz_user.so
LoadModule dir_module modules/mod_dir.so
LoadModule mime_module modules/mod_mime.so

PidFile "%LOG_PATH%apache/httpd.pid"
ErrorLog "%LOG_PATH%apache/error.log"
LogLevel warn

TypesConfig conf/mime.types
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
