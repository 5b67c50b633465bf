/*
 * Passes reads and writes of user values to the shared user-state functions, over one YAML file
 * that this object owns.
 */
#include "testhost.h"

#include "usersecret.h"
#include "userstate.h"
#include "yamlfile.h"

TestHost::TestHost(const QString& userStatePath) : m_userState(std::make_unique<YamlFile>(userStatePath))
{
}

// Defined here, where YamlFile is a complete type, as the unique_ptr needs to delete it.
TestHost::~TestHost() = default;

QString TestHost::userValue(const QString& dottedKey) const
{
    return readUserValue(m_userState.get(), dottedKey);
}

bool TestHost::userBool(const QString& dottedKey, bool defaultValue) const
{
    return readUserBool(m_userState.get(), dottedKey, defaultValue);
}

YamlFile* TestHost::userState() const
{
    return m_userState.get();
}

bool TestHost::setUserValue(const QString& dottedKey, const QString& value)
{
    // The key decides, not the value.
    const QString stored = isPasswordKey(dottedKey) ? protectUserSecret(value) : value;
    return storeUserValues(m_userState.get(), {{dottedKey, stored}});
}
