#include "preparedcommand.h"

#include "commandvalidators.h"
#include "paths.h"
#include "substitution.h"

#include <algorithm>

namespace {

// A marker no variable name or configured command holds: it shows whether a variable's turn in
// the substitution found a reference to it.
const QString kPresenceMarker = QStringLiteral("\x01\x02\x01");

bool isPasswordVariable(const QString& name)
{
    return name.endsWith(QLatin1String("_PASSWORD")) || name.endsWith(QLatin1String("_PASSWORD_OLD"));
}

bool isSecretVariable(const QString& name)
{
    return isPasswordVariable(name) || name.endsWith(QLatin1String("_ACCOUNT"))
        || name.endsWith(QLatin1String("_ACCOUNT_OLD"));
}

// Whether the substitution replaces a reference to the variable: its value is swapped for the
// marker, which then shows in the result. Variables before it in name order are untouched, so
// what brings its reference in is the same as in the real substitution.
bool isPulledIn(const QString& slashed, QMap<QString, QString> vars, const QString& name)
{
    vars[name] = kPresenceMarker;
    return substituteVars(slashed, vars).contains(kPresenceMarker);
}

} // namespace

const QString kMaskedSecret = QStringLiteral("******");

QString PreparedCommand::hideSecrets(QString text) const
{
    // Longest first, so that a password inside another one leaves no tail of the longer one.
    QStringList secrets = pulledSecrets;
    std::sort(secrets.begin(), secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : qAsConst(secrets))
        text.replace(secret, kMaskedSecret);
    return text;
}

PreparedCommand prepareCommand(const QString& command, const QMap<QString, QString>& vars)
{
    const QString slashed = toSlashes(command);
    PreparedCommand prepared;
    prepared.real = substituteVars(slashed, vars);
    QMap<QString, QString> maskedVars = vars;
    for (auto it = vars.cbegin(); it != vars.cend(); ++it) {
        if (!isSecretVariable(it.key()))
            continue;
        if (isPasswordVariable(it.key()))
            maskedVars[it.key()] = kMaskedSecret;
        const bool unsafe = !isCommandSafeValue(it.value());
        const bool hidden = isPasswordVariable(it.key()) && !it.value().isEmpty();
        if ((unsafe || hidden) && isPulledIn(slashed, vars, it.key())) {
            if (unsafe)
                prepared.unsafeVariables.append(it.key());
            if (hidden)
                prepared.pulledSecrets.append(it.value());
        }
    }
    prepared.masked = substituteVars(slashed, maskedVars);
    return prepared;
}
