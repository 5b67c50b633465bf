#pragma once
// The web server's user file for HTTP Basic authentication (AUTH_FILE): one line
// "<account>:<hash>", the password in the server's salted MD5 form, never in clear.

#include <QString>

// The "$apr1$" hash of the password (its UTF-8 bytes) with the given salt: up to 8 characters
// of "./0-9A-Za-z". Any thread.
QString apr1Hash(const QString& password, const QString& salt);
// The same with a random 8-character salt from the system's random source.
QString apr1Hash(const QString& password);

// Replaces the file at path, atomically and with mode 0644 so that the web server's user can
// read it: the line for the account and password, or nothing when either is empty. On failure
// the old file stays and *failedPath names what failed: the folder when it is missing, else the
// file (an account holding ":" or white space, or a write that failed).
bool writeAuthFile(const QString& path, const QString& account, const QString& password, QString* failedPath);
