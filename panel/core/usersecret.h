#pragma once
// Password values of the user-state file, kept protected for the current user: the stored text
// is the Base64 of a block that only this user (on Windows: this Windows account) can open.
// Any thread.

#include <QString>

// Whether a dotted user-state key holds a password: its last part is "password" ("mysql.password").
bool isPasswordKey(const QString& key);

// The stored text of a plain value; the empty value is stored as the empty text. When the value
// cannot be protected the result is empty, never the clear text, *ok is false and the reason
// goes to the debug output (without the value).
QString protectUserSecret(const QString& plain, bool* ok = nullptr);

// The plain value of a stored text. A text that is not Base64, or whose bytes are not a protected
// block, is a plain value from an older file and is returned as it stands. A protected block
// that does not open (made for another user or machine, or damaged) gives the empty value and a
// line on the debug output.
QString revealUserSecret(const QString& stored);
