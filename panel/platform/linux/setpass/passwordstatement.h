#pragma once
// The statement that gives a database account its password, for the client's standard input
// (never its command line). Pure; any thread.

#include <QString>

// A text for a single-quoted SQL string: "\" "'" and the characters the server's own escaping
// covers (NUL, line feed, carriage return, Ctrl-Z, '"') escaped with a backslash.
QString sqlQuoted(const QString& text);

// ALTER USER '<account>'@'localhost' IDENTIFIED VIA mysql_native_password USING
// PASSWORD('<password>') OR unix_socket; the socket login of the data's owner stays.
QString alterUserStatement(const QString& account, const QString& password);
