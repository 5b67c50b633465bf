# Written by the panel from etc/mysql/my.ini.tpl; edit the template, not this file.
[mysqld]
basedir=%MYSQL_PATH%
datadir=%MYSQL_PATH%data
port=%MYSQL_PORT%
bind-address=127.0.0.1
pid-file=%MYSQL_PATH%data/mysqld.pid
log-error=%LOG_PATH%mysql/error.log

[client]
host=127.0.0.1
port=%MYSQL_PORT%
