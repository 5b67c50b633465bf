#pragma once
// Substitution of variable references: a name between two "%" signs ("%MYSQL_PORT%").

#include <QMap>
#include <QString>

// The text with the references to the process-wide variables (GContext::vars) replaced. Works on
// a copy of the variables taken at the call. Any thread.
QString substituteVars(QString text);

// The same with the given variables. For each variable in ascending name order, every
// "%" + name + "%" in the text, including what earlier variables put in, becomes its value
// (case-sensitive). So a value that refers to a variable whose name sorts after its own is
// expanded, one whose name sorts before is not; a reference that names no variable stays.
QString substituteVars(QString text, const QMap<QString, QString>& vars);
