#include "glang.h"

#include "gcontext.h"
#include "layeredyaml.h"
#include "msgresult.h"

#include <QStringList>

namespace {

const QString kMessagePrefix = QStringLiteral("message.");
const QString kBasicsPrefix = QStringLiteral("basics.");
const QString kStatusPrefix = QStringLiteral("serviceStatus.");

LayeredYaml* dictionary()
{
    return GContext::instance()->languageYaml();
}

// Whether the dictionary has the key; a key whose path runs through a text counts as absent.
bool dictionaryHas(const QString& key)
{
    LayeredYaml* words = dictionary();
    try {
        return words && words->hasKey(key);
    } catch (const YAML::Exception&) {
        return false;
    }
}

QString lastPart(const QString& key)
{
    return key.mid(key.lastIndexOf(QLatin1Char('.')) + 1);
}

// Workers also report plain text (command output such as "disk.img imported in 3.5 s"): looked
// up like a key, it would show only its last dot-separated part.
bool isLanguageKey(const QString& message)
{
    return message.startsWith(kMessagePrefix) || message.startsWith(kBasicsPrefix)
        || message.startsWith(kStatusPrefix) || dictionaryHas(message);
}

// The key of a message text: a service may have its own text below its id.
QString messageKey(const MsgResult& result)
{
    if (result.message.startsWith(kMessagePrefix)) {
        const QString serviceKey = result.serviceId + QLatin1Char('.') + result.message;
        if (dictionaryHas(serviceKey))
            return serviceKey;
    }
    return result.message;
}

// Everything from the first "<%" to the last "%>" is one block "<%first|second%>": the first
// alternative when the record has a port, else the second. Without exactly one "|" the first
// alternative is the whole inside and the second is empty.
QString resolveAlternatives(const QString& text, bool hasPort)
{
    const int open = text.indexOf(QLatin1String("<%"));
    const int close = text.lastIndexOf(QLatin1String("%>"));
    if (open < 0 || close < open + 2)
        return text;
    const QString inside = text.mid(open + 2, close - open - 2);
    const QStringList parts = inside.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    const QString first = parts.size() == 2 ? parts.at(0) : inside;
    const QString second = parts.size() == 2 ? parts.at(1) : QString();
    QString resolved = text;
    return resolved.replace(open, close + 2 - open, hasPort ? first : second);
}

// A parameter "~key" stands for the text of that key.
QString parameter(const QString& value)
{
    return value.startsWith(QLatin1Char('~')) ? GLang::text(value.mid(1)) : value;
}

} // namespace

QString GLang::text(const QString& key)
{
    LayeredYaml* words = dictionary();
    try {
        if (words && words->hasKey(key))
            return words->getString(key, QString());
    } catch (const YAML::Exception&) {
        // A null in the shipped file, a list or a map where a text belongs, or a path through a
        // text: shown like a missing key.
    }
    return lastPart(key);
}

QString GLang::message(const MsgResult& result)
{
    // Plain text is shown whole: its "<%", "|" and "${0}" are the reporter's, not ours.
    if (!result.message.isEmpty() && !isLanguageKey(result.message))
        return result.message;
    QString shown;
    if (!result.message.isEmpty())
        shown = text(messageKey(result));
    shown = resolveAlternatives(shown, !result.port.isEmpty());
    shown.replace(QLatin1String("${0}"), parameter(result.param0));
    shown.replace(QLatin1String("${1}"), parameter(result.param1));
    return shown;
}

QString labelColon()
{
    if (GContext::instance()->languageCode() == QLatin1String("en"))
        return QStringLiteral(": ");
    return QString(QChar(0xFF1A));
}
