/*
 * Answers where a service lies, what it is called and which port and account it uses, from its
 * definition and the user's settings. The constructor reads the configuration files and commands
 * once; the other definition values are read again on each call, and one of the wrong kind gives
 * way to its default. For port, account and password a non-empty user value wins over the
 * definition. The last known state is cached behind a mutex: refreshState fills it from
 * queryState, and state returns a copy, so threads can share it.
 */
#include "servicebase.h"

#include "constants.h"
#include "gcontext.h"
#include "layeredyaml.h"
#include "locks.h"
#include "paths.h"
#include "servicehost.h"
#include "serviceprobes.h"
#include "userstate.h"
#include "yamlnodes.h"

#include <QDebug>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace {

// As "serviceName" this text marks an entry without a Windows service; queryState then answers
// running without asking Windows.
const QString kNotAWindowsService = QStringLiteral("false");

// The text of a command or configuration element. Not as<std::string>(): yaml-cpp 0.7 turns a
// null into the text "null".
QString elementText(const YAML::Node& element)
{
    // A nested list, a map or a null throws. Nothing in the constructor catches it, unlike the
    // reads through readOrDefault, so such a definition yields no service object.
    if (!element.IsScalar())
        throw YAML::TypedBadConversion<std::string>(element.Mark());
    return fromStd(element.Scalar());
}

QStringList elementTexts(const LayeredYaml* definition, const QString& key)
{
    // The lock covers the walk as well as the lookup, because YAML nodes refer to the shared
    // document; only plain texts leave the function.
    const std::lock_guard lock(yamlMutex());
    QStringList texts;
    for (const YAML::Node& element : yamlNodeList(definition->lookup(key)))
        texts.append(elementText(element));
    return texts;
}

template <typename T, typename Read>
T readOrDefault(const QString& serviceId, const QString& key, const T& defaultValue, Read read)
{
    // Catches only YAML errors, so a mistyped entry costs its own value and not the whole service.
    try {
        return read();
    } catch (const YAML::Exception& error) {
        qDebug().noquote() << "Service" << serviceId << "- the value of" << key
                           << "is of the wrong kind; its default is used:" << error.what();
        return defaultValue;
    }
}

} // namespace

ServiceBase::ServiceBase(ServiceHost* host, LayeredYaml* definition, const QString& id)
    : m_id(id)
    , m_host(host)
    , m_definition(definition)
{
    loadConfigFiles();
    loadCommands();
}

ServiceBase::~ServiceBase() = default;

void ServiceBase::loadConfigFiles()
{
    for (const QString& text : elementTexts(m_definition, QStringLiteral("config"))) {
        // "my.tpl|my.ini" gives a template and its target. An entry without "|" or with two of
        // them is dropped without a message, while an empty half is kept.
        const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
        if (parts.size() == 2)
            m_configFiles.append({parts.at(0), parts.at(1)});
    }
}

void ServiceBase::loadCommands()
{
    // The order here becomes the order of commands(), which runCommands follows. The stage names
    // must match those installServiceImpl passes to runStage.
    const QList<QPair<QString, QString>> stages = {
        {QStringLiteral("before"), QStringLiteral("beforeCommand")},
        {QStringLiteral("installer"), QStringLiteral("serviceCommand")},
        {QStringLiteral("after"), QStringLiteral("afterCommand")},
    };
    for (const QPair<QString, QString>& stage : stages) {
        for (const QString& command : elementTexts(m_definition, stage.second))
            m_commands.append({stage.first, command});
    }
}

QString ServiceBase::definitionText(const QString& key, const QString& defaultValue) const
{
    return readOrDefault(m_id, key, defaultValue, [&] { return m_definition->getString(key, defaultValue); });
}

bool ServiceBase::definitionBool(const QString& key, bool defaultValue) const
{
    return readOrDefault(m_id, key, defaultValue, [&] { return m_definition->getBool(key, defaultValue); });
}

QString ServiceBase::userText(const QString& key) const
{
    // For "port" of the service "mysql" the key is "mysql.port". Without a host there are no user
    // values, so the definition's apply.
    return m_host ? m_host->userValue(m_id + QLatin1Char('.') + key) : QString();
}

ChangeResult ServiceBase::storePort(const QString& port)
{
    // Set even without a host, so commands prepared from now on use the new port; only saving it
    // needs the host.
    GContext::instance()->setVar(upperId() + QStringLiteral("_PORT"), port);
    if (m_host)
        storeUserValues(m_host->userState(), {{m_id + QStringLiteral(".port"), port}});
    return ChangeResult();
}

QString ServiceBase::title() const
{
    QString own = definitionText(QStringLiteral("title"));
    // The id "mysql" without a title gives "Mysql", and below a parent titled "Db" it becomes
    // "Db.Mysql". An id of one letter stays as it is.
    if (own.isEmpty())
        own = m_id.size() < 2 ? m_id : m_id.left(1).toUpper() + m_id.mid(1);
    return m_parent ? m_parent->title() + QLatin1Char('.') + own : own;
}

QString ServiceBase::version() const
{
    return definitionText(QStringLiteral("version"));
}

QString ServiceBase::launch() const
{
    return definitionText(QStringLiteral("launch"));
}

QString ServiceBase::log() const
{
    return definitionText(QStringLiteral("log"));
}

QString ServiceBase::port() const
{
    const QString user = userText(QStringLiteral("port"));
    return user.isEmpty() ? definitionPort() : user;
}

QString ServiceBase::definitionPort() const
{
    return definitionText(QStringLiteral("port"));
}

QList<uint> ServiceBase::autoPorts() const
{
    const QString key = QStringLiteral("autoPorts");
    return readOrDefault(m_id, key, QList<uint>(), [&] { return m_definition->getIntList(key); });
}

bool ServiceBase::fixPort() const
{
    return definitionBool(QStringLiteral("fixPort"), false);
}

bool ServiceBase::ignore() const
{
    return definitionBool(QStringLiteral("ignore"), false);
}

bool ServiceBase::hasPort() const
{
    // A fixed port answers false here even though port() still returns it.
    return !fixPort() && !port().isEmpty();
}

bool ServiceBase::hasAccount() const
{
    return !account().isEmpty() && !password().isEmpty();
}

bool ServiceBase::authEnabled() const
{
    return m_host && m_host->userBool(m_id + QStringLiteral(".enableAuth"), false);
}

bool ServiceBase::authInForce() const
{
    return authEnabled() && hasAccount();
}

QString ServiceBase::state() const
{
    const std::lock_guard lock(m_stateMutex);
    return m_cachedState;
}

void ServiceBase::setState(const QString& state)
{
    const std::lock_guard lock(m_stateMutex);
    m_cachedState = state;
}

QStringList ServiceBase::exePathParts() const
{
    // Keeping empty parts guarantees at least one element, so constFirst in exe() is valid even
    // without an "exePath".
    return definitionText(QStringLiteral("exePath")).split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

QString ServiceBase::exe() const
{
    return joinPath(path(), exePathParts().constFirst());
}

QString ServiceBase::exeFileName() const
{
    const QString executable = exe();
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text; a path that ends in
    // a slash gives an empty name.
    return executable.mid(executable.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ServiceBase::templatePath(const QString& name) const
{
    return name.isEmpty() ? QString() : appPath(QStringLiteral("etc/") + name);
}

QString ServiceBase::targetPath(const QString& name) const
{
    return name.isEmpty() ? QString() : joinPath(path(), name);
}

void ServiceBase::openVisitUrl() const
{
    QString visitPort = port();
    // A service without a port of its own is opened through the web server's. If that is empty
    // too, the address carries no port and the browser uses 80.
    if (visitPort.isEmpty())
        visitPort = GContext::instance()->var(QStringLiteral("APACHE_PORT"));
    QString address = QStringLiteral("http://127.0.0.1");
    if (!visitPort.isEmpty())
        address += QLatin1Char(':') + visitPort;
    address += QLatin1Char('/') + launch();
    QDesktopServices::openUrl(QUrl(address));
}

void ServiceBase::openLog() const
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(appPath(QStringLiteral("tmp/logs/") + log())));
}

QString ServiceBase::path() const
{
    return appPath(QStringLiteral("bin/") + definitionText(QStringLiteral("path"), m_id + QLatin1Char('/')));
}

QString ServiceBase::serviceName() const
{
    const QString configured = definitionText(QStringLiteral("serviceName"));
    return configured.isEmpty() ? m_id : configured;
}

QString ServiceBase::versionCommand() const
{
    const QStringList parts = exePathParts();
    // The second part of "exePath" is the argument: "a.exe|-v" runs with "-v", "a.exe" with
    // "--version", and "a.exe|" with none.
    return exe() + QLatin1Char(' ') + (parts.size() >= 2 ? parts.at(1) : QStringLiteral("--version"));
}

QString ServiceBase::account() const
{
    const QString user = userText(QStringLiteral("account"));
    return user.isEmpty() ? definitionText(QStringLiteral("account")) : user;
}

QString ServiceBase::password() const
{
    const QString user = userText(QStringLiteral("password"));
    return user.isEmpty() ? definitionText(QStringLiteral("password")) : user;
}

ChangeResult ServiceBase::changePort(const QString&)
{
    return ChangeResult();
}

bool ServiceBase::accountEditable() const
{
    return true;
}

ChangeResult ServiceBase::changeAccount(const QString&, const QString&)
{
    return ChangeResult();
}

bool ServiceBase::isName(const QString& id) const
{
    return id == m_id;
}

void ServiceBase::refreshState()
{
    // The query finishes before setState takes the lock, so a slow answer does not hold up readers
    // of state().
    setState(queryState());
}

bool ServiceBase::isWindowsService() const
{
    return serviceName() != kNotAWindowsService;
}

void ServiceBase::registerVars()
{
    // The variables hold the values of this moment; a later change reaches commands only when its
    // variable is set again, as storePort does for the port.
    GContext* context = GContext::instance();
    const QString prefix = upperId();
    context->setVar(prefix + QStringLiteral("_PATH"), path());
    context->setVar(prefix + QStringLiteral("_SER_NAME"), serviceName());
    context->setVar(prefix + QStringLiteral("_PORT"), port());
    context->setVar(prefix + QStringLiteral("_ACCOUNT"), account());
    context->setVar(prefix + QStringLiteral("_PASSWORD"), password());
    context->setVar(prefix + QStringLiteral("_EXE"), exe());
}

QString ServiceBase::queryState() const
{
    const QString name = serviceName();
    if (name == kNotAWindowsService)
        return kServiceRunning;
    return serviceState(name);
}
