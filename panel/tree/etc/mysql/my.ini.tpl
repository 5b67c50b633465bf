# Written by the panel from etc/mysql/my.ini.tpl; edit the template, not this file.
[mysqld]
datadir=%MYSQL_PATH%data
port=%MYSQL_PORT%
bind-address=127.0.0.1
# Outside the tree: a socket path is limited to 107 bytes.
socket=/tmp/rigdock_my_%MYSQL_PORT%.sock
pid-file=%MYSQL_PATH%data/mariadbd.pid
log-error=%LOG_PATH%mysql/error.log

[client]
port=%MYSQL_PORT%
socket=/tmp/rigdock_my_%MYSQL_PORT%.sock
