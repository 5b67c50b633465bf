#pragma once
// Checks on values that the panel puts into command lines. A blank, an operator or a path
// in such a value would change what the command does or which service it addresses, so a
// value that fails is never used. The checks are plain ASCII: QString::toInt accepts " 80",
// "+80" and "080", and QChar::isDigit is true for full-width digits.
//
// Pure and thread-safe; they log nothing, so a caller checking a secret can report the
// refusal without the value.

#include <QString>

// 1 to 65535, written as ^[1-9][0-9]{0,4}$.
bool isValidPort(const QString& port);
// 1 to 4294967295, written as ^[1-9][0-9]*$.
bool isValidProcessId(const QString& pid);
// 1 to 256 characters from A-Z, a-z, 0-9, "_", "." and "-".
bool isValidServiceName(const QString& name);
// No white space (which splits a command line), '"' (which ends a quoted argument early) or
// '%' (which may pull in another variable): safe as an account or password in a command.
bool isCommandSafeValue(const QString& value);
