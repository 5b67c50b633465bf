/*
 * Wraps the user-state YamlFile so that a YAML error does not reach the caller: a failed change
 * returns false, and a failed read returns an empty text or the given default. The null test comes
 * first in each function, before the lock is taken.
 */
#include "userstate.h"

#include "locks.h"
#include "usersecret.h"
#include "yamlfile.h"

#include <QDebug>

#include <mutex>

bool storeUserValues(YamlFile* userState, const QList<QPair<QString, QString>>& values)
{
    if (!userState)
        return false;
    const std::lock_guard lock(userStateMutex());
    for (const QPair<QString, QString>& entry : values) {
        try {
            // The first failing entry returns before save(), so this call then writes nothing to
            // disk, not even the entries already set.
            userState->setString(entry.first, entry.second);
        } catch (const YAML::Exception& error) {
            qDebug().noquote() << "User state not changed at" << entry.first << ":" << error.what();
            return false;
        }
    }
    return userState->save();
}

QString readUserValue(const YamlFile* userState, const QString& dottedKey)
{
    if (!userState)
        return QString();
    const std::lock_guard lock(userStateMutex());
    try {
        const QString stored = userState->getString(dottedKey);
        // The key alone decides whether the stored text is revealed, not what the text looks like.
        return isPasswordKey(dottedKey) ? revealUserSecret(stored) : stored;
    } catch (const YAML::Exception& error) {
        qDebug().noquote() << "User state value" << dottedKey << "ignored:" << error.what();
        return QString();
    }
}

bool readUserBool(const YamlFile* userState, const QString& dottedKey, bool defaultValue)
{
    if (!userState)
        return defaultValue;
    const std::lock_guard lock(userStateMutex());
    try {
        return userState->getBool(dottedKey, defaultValue);
    } catch (const YAML::Exception& error) {
        qDebug().noquote() << "User state value" << dottedKey << "ignored:" << error.what();
        return defaultValue;
    }
}
