/*
 * Reads a web application's folder, code and backup settings from its definition on each call, so
 * nothing is kept here.
 */
#include "productservice.h"

#include "gcontext.h"
#include "paths.h"

ProductService::ProductService(ServiceHost* host, LayeredYaml* definition, const QString& code)
    : Service(host, definition, code)
{
}

QString ProductService::path() const
{
    return appPath(QStringLiteral("app/") + definitionText(QStringLiteral("path"), name() + QLatin1Char('/')));
}

void ProductService::registerVars()
{
    // With the code "shop" the variable is SHOP_PATH. It takes its prefix from the code, while the
    // default folder in path() uses name().
    GContext::instance()->setVar(code().toUpper() + QStringLiteral("_PATH"), path());
}

QString ProductService::code() const
{
    return definitionText(QStringLiteral("code"));
}

bool ProductService::isBackupEnabled() const
{
    return definitionBool(QStringLiteral("backup.enabled"), true);
}

QString ProductService::backupScript() const
{
    return definitionText(QStringLiteral("backup.script"));
}

QString ProductService::backupPath() const
{
    return definitionText(QStringLiteral("backup.path"));
}
