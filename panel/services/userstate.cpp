#include "userstate.h"

#include "locks.h"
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
            userState->setString(entry.first, entry.second);
        } catch (const YAML::Exception& error) {
            qDebug().noquote() << "User state not changed at" << entry.first << ":" << error.what();
            return false;
        }
    }
    return userState->save();
}
