#include "testhost.h"

#include "locks.h"
#include "usersecret.h"
#include "userstate.h"
#include "yamlfile.h"

#include <mutex>

TestHost::TestHost(const QString& userStatePath) : m_userState(std::make_unique<YamlFile>(userStatePath))
{
}

TestHost::~TestHost() = default;

QString TestHost::userValue(const QString& dottedKey) const
{
    const std::lock_guard lock(userStateMutex());
    try {
        const QString stored = m_userState->getString(dottedKey);
        return isPasswordKey(dottedKey) ? revealUserSecret(stored) : stored;
    } catch (const YAML::Exception&) {
        return QString();
    }
}

bool TestHost::userBool(const QString& dottedKey, bool defaultValue) const
{
    const std::lock_guard lock(userStateMutex());
    try {
        return m_userState->getBool(dottedKey, defaultValue);
    } catch (const YAML::Exception&) {
        return defaultValue;
    }
}

YamlFile* TestHost::userState() const
{
    return m_userState.get();
}

bool TestHost::setUserValue(const QString& dottedKey, const QString& value)
{
    const QString stored = isPasswordKey(dottedKey) ? protectUserSecret(value) : value;
    return storeUserValues(m_userState.get(), {{dottedKey, stored}});
}
