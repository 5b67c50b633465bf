#pragma once
// A configured command made ready to run: the line that runs, the copy that may be shown, and
// the check that no account or password value could split the line or pull in other variables.
//
// Slashes are converted before the variables go in, so a value keeps its backslashes while the
// configured paths run with "/".

#include <QMap>
#include <QString>
#include <QStringList>

struct PreparedCommand {
    // substituteVars(toSlashes(command)) with the real values: what runs.
    QString real;
    // The same with every variable whose name ends with "_PASSWORD" or "_PASSWORD_OLD" standing
    // for "******": what the debug output and the messages show.
    QString masked;
    // The account and password variables that the command pulls in (directly or through a value
    // substituted before them) whose value holds white space, '"' or '%'; empty when none does.
    // Such a command must not run.
    QStringList unsafeVariables;
    // The non-empty password values the command pulls in, to be hidden in its output too.
    QStringList pulledSecrets;

    bool isSafe() const { return unsafeVariables.isEmpty(); }
    // The text with every pulled-in password value replaced by "******".
    QString hideSecrets(QString text) const;
};

// Prepares the configured command with the given variables (a copy of GContext::vars).
PreparedCommand prepareCommand(const QString& command, const QMap<QString, QString>& vars);

// The six asterisks that stand for a password wherever a command is shown.
extern const QString kMaskedSecret;
