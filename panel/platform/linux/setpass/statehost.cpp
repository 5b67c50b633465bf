/*
 * Serves user settings from one YamlFile, opened at construction and used for every lookup. The
 * object owns that file, so the pointer from userState is valid only during its lifetime.
 */
#include "statehost.h"

#include "paths.h"
#include "userstate.h"
#include "yamlfile.h"

StateHost::StateHost() : m_userState(std::make_unique<YamlFile>(appPath(QStringLiteral("tmp/rigdock.yml"))))
{
}

StateHost::~StateHost() = default;

QString StateHost::userValue(const QString& dottedKey) const
{
    return readUserValue(m_userState.get(), dottedKey);
}

bool StateHost::userBool(const QString& dottedKey, bool defaultValue) const
{
    return readUserBool(m_userState.get(), dottedKey, defaultValue);
}

YamlFile* StateHost::userState() const
{
    return m_userState.get();
}
