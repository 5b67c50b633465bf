#pragma once
// The web server: its version option is "-version", its port and account changes set its
// variables, and it publishes AUTH_FILE and AUTH_CONFIG for HTTP Basic authentication. Its
// configuration rewrite also writes AUTH_FILE from the current account and password variables.

#include "service.h"

class ApacheService final : public Service {
public:
    ApacheService(ServiceHost* host, LayeredYaml* definition, const QString& id);

    QString versionCommand() const override;
    // Sets <ID>_PORT and stores <id>.port in the user state at once; never fails.
    ChangeResult changePort(const QString& port) override;
    // Sets <ID>_ACCOUNT and <ID>_PASSWORD; the caller stores them. Never fails.
    ChangeResult changeAccount(const QString& account, const QString& password) override;
    // The base variables, then AUTH_FILE, then AUTH_CONFIG.
    void registerVars() override;
    // The template files, then AUTH_FILE; with continueOnError false, AUTH_FILE only after
    // every template succeeded.
    bool writeConfigs(bool continueOnError, SendProxy* proxy) override;

    // path() + "auth/.htaccess".
    QString authFilePath() const;
    // "Require all granted", or the four lines of Basic authentication when it is in force.
    QString authConfig() const;

private:
    bool writeAuthFile(SendProxy* proxy);
};
