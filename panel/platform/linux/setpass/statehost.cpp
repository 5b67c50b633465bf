#include "statehost.h"

#include "locks.h"
#include "paths.h"
#include "usersecret.h"
#include "yamlfile.h"

#include <mutex>

StateHost::StateHost() : m_userState(std::make_unique<YamlFile>(appPath(QStringLiteral("tmp/rigdock.yml"))))
{
}

StateHost::~StateHost() = default;

QString StateHost::userValue(const QString& dottedKey) const
{
    const std::lock_guard lock(userStateMutex());
    try {
        const QString stored = m_userState->getString(dottedKey);
        return isPasswordKey(dottedKey) ? revealUserSecret(stored) : stored;
    } catch (const YAML::Exception&) {
        return QString();
    }
}

bool StateHost::userBool(const QString& dottedKey, bool defaultValue) const
{
    const std::lock_guard lock(userStateMutex());
    try {
        return m_userState->getBool(dottedKey, defaultValue);
    } catch (const YAML::Exception&) {
        return defaultValue;
    }
}

YamlFile* StateHost::userState() const
{
    return m_userState.get();
}
