/*
 * Converts passwords between clear text and the Base64 of a protected block. Reading recognises
 * the form from the text itself, so clear and protected values can stand side by side.
 */
#include "usersecret.h"

#include "secretstore.h"

#include <QByteArray>
#include <QDebug>

#include <string>

bool isPasswordKey(const QString& key)
{
    // Without a dot lastIndexOf gives -1, so the whole key is compared.
    return key.mid(key.lastIndexOf(QLatin1Char('.')) + 1) == QLatin1String("password");
}

QString protectUserSecret(const QString& plain, bool* ok)
{
    // Set first, so that an empty value, which returns early, also counts as success.
    if (ok)
        *ok = true;
    if (plain.isEmpty())
        return QString();
    std::string error;
    const std::optional<std::string> block = platform::protectBytes(plain.toStdString(), &error);
    if (!block) {
        qWarning().noquote() << "Password not stored: it cannot be protected for this user:"
                             << QString::fromStdString(error);
        if (ok)
            *ok = false;
        return QString();
    }
    return QString::fromLatin1(QByteArray::fromStdString(*block).toBase64());
}

QString revealUserSecret(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    // Strict decoding matters: the lenient default skips foreign characters and could turn a clear
    // password into bytes.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Latin-1 turns characters outside it into "?", which is no Base64 character either.
    const std::string bytes = decoded ? decoded.decoded.toStdString() : std::string();
    // Base64 alone proves nothing, since a clear "abcd" also decodes; the block check decides.
    if (!decoded || !platform::isProtectedBlock(bytes))
        return stored;
    std::string error;
    const std::optional<std::string> plain = platform::unprotectBytes(bytes, &error);
    if (!plain) {
        // Never the stored text itself: a copied tree would otherwise hand it on as the password.
        qWarning().noquote() << "Stored password ignored:" << QString::fromStdString(error);
        return QString();
    }
    return QString::fromStdString(*plain);
}
