#include "substitution.h"

#include "gcontext.h"

QString substituteVars(QString text)
{
    return substituteVars(std::move(text), GContext::instance()->vars());
}

QString substituteVars(QString text, const QMap<QString, QString>& vars)
{
    // Every reference holds a "%", and a text without one gains none: most lines of a template
    // need no search at all.
    if (!text.contains(QLatin1Char('%')))
        return text;
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
        text.replace(QLatin1Char('%') + it.key() + QLatin1Char('%'), it.value(), Qt::CaseSensitive);
    return text;
}
