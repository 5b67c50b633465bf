#pragma once
// The database: its account is fixed in the account dialog, its port change stores the port, and
// it publishes the account and password in force before a change as <ID>_ACCOUNT_OLD and
// <ID>_PASSWORD_OLD for the commands that change them.

#include "service.h"

class MysqlService final : public Service {
public:
    MysqlService(ServiceHost* host, LayeredYaml* definition, const QString& id);

    // The user value when not empty, else the definition's.
    QString account() const override;
    QString password() const override;
    // Sets <ID>_PORT and stores <id>.port in the user state at once; never fails.
    ChangeResult changePort(const QString& port) override;
    bool accountEditable() const override;
    // The _OLD pair from the values still in force, then the new pair; the caller stores the
    // new values. Never fails.
    ChangeResult changeAccount(const QString& account, const QString& password) override;
    // The base variables, then the _OLD pair equal to the current one.
    void registerVars() override;

private:
    void setOldPair();
};
