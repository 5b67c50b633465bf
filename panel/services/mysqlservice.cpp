/*
 * Answers for the database's account and password and publishes them, with the pair they replace,
 * as context variables. Nothing here stores a new account: that is left to the caller.
 */
#include "mysqlservice.h"

#include "gcontext.h"

MysqlService::MysqlService(ServiceHost* host, LayeredYaml* definition, const QString& id)
    : Service(host, definition, id)
{
}

QString MysqlService::account() const
{
    // Each field falls back on its own: a user account with an empty password is paired with the
    // definition's password.
    const QString user = userText(QStringLiteral("account"));
    return user.isEmpty() ? definitionText(QStringLiteral("account")) : user;
}

QString MysqlService::password() const
{
    const QString user = userText(QStringLiteral("password"));
    return user.isEmpty() ? definitionText(QStringLiteral("password")) : user;
}

ChangeResult MysqlService::changePort(const QString& port)
{
    return storePort(port);
}

bool MysqlService::accountEditable() const
{
    return false;
}

void MysqlService::setOldPair()
{
    GContext* context = GContext::instance();
    context->setVar(upperId() + QStringLiteral("_ACCOUNT_OLD"), account());
    context->setVar(upperId() + QStringLiteral("_PASSWORD_OLD"), password());
}

ChangeResult MysqlService::changeAccount(const QString& account, const QString& password)
{
    // Reads the stored values, so it must run before the caller stores the new ones; afterwards
    // the new password would be published as the old one.
    setOldPair();
    GContext* context = GContext::instance();
    context->setVar(upperId() + QStringLiteral("_ACCOUNT"), account);
    context->setVar(upperId() + QStringLiteral("_PASSWORD"), password);
    return ChangeResult();
}

void MysqlService::registerVars()
{
    Service::registerVars();
    setOldPair();
}
