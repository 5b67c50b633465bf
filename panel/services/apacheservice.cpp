/*
 * Adapts the general service to the web server, chiefly by adding HTTP Basic authentication. The
 * account and password travel through GContext variables: changeAccount() sets them, and
 * writeConfigs() later reads them back to write the authentication file. registerVars() publishes
 * the path of that file and the matching directives.
 */
#include "apacheservice.h"

#include "authfile.h"
#include "constants.h"
#include "gcontext.h"
#include "msgresult.h"
#include "paths.h"
#include "sendproxy.h"
#include "servicehost.h"

#include <QStringList>

ApacheService::ApacheService(ServiceHost* host, LayeredYaml* definition, const QString& id)
    : Service(host, definition, id)
{
}

QString ApacheService::versionCommand() const
{
    // The second part of the executable entry, if there is one, replaces the default option.
    const QStringList parts = exePathParts();
    return exe() + QLatin1Char(' ') + (parts.size() >= 2 ? parts.at(1) : QStringLiteral("-version"));
}

ChangeResult ApacheService::changePort(const QString& port)
{
    return storePort(port);
}

ChangeResult ApacheService::changeAccount(const QString& account, const QString& password)
{
    GContext* context = GContext::instance();
    // The names carry the service's upper-case id, and writeAuthFile() builds the same names, so
    // the two must change together.
    context->setVar(upperId() + QStringLiteral("_ACCOUNT"), account);
    context->setVar(upperId() + QStringLiteral("_PASSWORD"), password);
    return ChangeResult();
}

QString ApacheService::authFilePath() const
{
    return joinPath(path(), QStringLiteral("auth/.htaccess"));
}

QString ApacheService::authConfig() const
{
    // Without authentication the directive still has to grant access explicitly.
    if (!authInForce())
        return QStringLiteral("Require all granted");
    // Without a host the code is empty, and the realm text then starts with a space.
    const QString code = host() ? host()->productCode() : QString();
    const QStringList lines = {
        QStringLiteral("AuthName \"") + code + QStringLiteral(" runner authentication required\""),
        QStringLiteral("AuthType Basic"),
        QStringLiteral("AuthUserFile \"") + authFilePath() + QLatin1Char('"'),
        QStringLiteral("Require valid-user"),
    };
    return lines.join(kLineBreak);
}

void ApacheService::registerVars()
{
    Service::registerVars();
    GContext* context = GContext::instance();
    context->setVar(QStringLiteral("AUTH_FILE"), authFilePath());
    // A snapshot of this moment: a later change of whether authentication is in force shows up
    // only after registerVars() runs again.
    context->setVar(QStringLiteral("AUTH_CONFIG"), authConfig());
}

bool ApacheService::writeConfigs(bool continueOnError, SendProxy* proxy)
{
    const bool templatesWritten = Service::writeConfigs(continueOnError, proxy);
    if (!templatesWritten && !continueOnError)
        return false;
    // The file is written first in the expression, so that failed templates do not skip it when
    // continueOnError is true; the result is still false then.
    return writeAuthFile(proxy) && templatesWritten;
}

bool ApacheService::writeAuthFile(SendProxy* proxy)
{
    // The variables, not the user state: during an account change they already hold the new
    // pair, which the caller stores only once the files are written.
    GContext* context = GContext::instance();
    const QString account = context->var(upperId() + QStringLiteral("_ACCOUNT"));
    const QString password = context->var(upperId() + QStringLiteral("_PASSWORD"));
    QString failedPath;
    // The leading :: picks the free function, which the member of the same name would otherwise
    // hide.
    if (::writeAuthFile(authFilePath(), account, password, &failedPath))
        return true;
    proxy->send(error(QStringLiteral("message.errorConfigNotExist"), failedPath));
    return false;
}
