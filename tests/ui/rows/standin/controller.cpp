/*
 * Builds services from the text of a YAML list and answers what the service list, its rows and the
 * web-server panel ask about them. The constructor turns each item into a service, refreshes the
 * states and then publishes the variables to the process-wide context. A reinstall runs in a
 * worker whose signals come back to the slots, which recount the overall state and pass messages
 * and progress on to the sinks; a sink left unset is skipped. Reads of the user state hold one
 * shared mutex.
 */
#include "controller.h"

#include "constants.h"
#include "gcontext.h"
#include "groupservice.h"
#include "layeredyaml.h"
#include "locks.h"
#include "paths.h"
#include "productservice.h"
#include "service.h"
#include "serviceinstaller.h"
#include "servicekinds.h"
#include "usersecret.h"
#include "yamlfile.h"

#include <mutex>

#include <yaml-cpp/yaml.h>

Controller::Controller(const QByteArray& items)
    : m_userState(std::make_unique<YamlFile>(appPath(QStringLiteral("tmp/rigdock.yml"))))
{
    registerMsgResult();
    YAML::Node product = YAML::Load("{code: kit, title: Kit, launch: kit/index.html, serviceName: 'false'}");
    // Each definition sits behind its own unique_ptr, so the raw pointer handed to a service stays
    // valid while the vector grows.
    m_definitions.push_back(std::make_unique<LayeredYaml>(product));
    m_product = std::make_unique<ProductService>(this, m_definitions.back().get(), QStringLiteral("kit"));
    const YAML::Node list = YAML::Load(items.toStdString());
    for (const YAML::Node& item : list) {
        // The id is the item's first key in lower case, so "- Apache: ~" gives "apache". That key
        // must stand before serviceName in the text.
        const QString id = QString::fromStdString(item.begin()->first.as<std::string>()).toLower();
        m_definitions.push_back(std::make_unique<LayeredYaml>(YAML::Clone(item)));
        if (item["serviceName"].IsSequence())
            m_owned.push_back(std::make_unique<GroupService>(this, m_definitions.back().get(), id));
        else
            m_owned.emplace_back(makeService(this, m_definitions.back().get(), id));
        m_services.append(m_owned.back().get());
    }
    refreshState(true);
    registerVariables();
}

Controller::~Controller() = default;

QString Controller::userValue(const QString& dottedKey) const
{
    const std::lock_guard lock(userStateMutex());
    try {
        const QString stored = m_userState->getString(dottedKey);
        return isPasswordKey(dottedKey) ? revealUserSecret(stored) : stored;
    } catch (const YAML::Exception&) {
        return QString();
    }
}

bool Controller::userBool(const QString& dottedKey, bool defaultValue) const
{
    const std::lock_guard lock(userStateMutex());
    try {
        return m_userState->getBool(dottedKey, defaultValue);
    } catch (const YAML::Exception&) {
        return defaultValue;
    }
}

YamlFile* Controller::userState() const
{
    // Handed out without the lock: a caller that reads or writes through it must hold
    // userStateMutex() itself.
    return m_userState.get();
}

QString Controller::productCode() const
{
    return QStringLiteral("kit");
}

QString Controller::language() const
{
    return GContext::instance()->languageCode();
}

// The first service named "apache" in any letter case, or null when the items have none.
Service* Controller::apacheService() const
{
    for (Service* service : m_services) {
        if (service->name().toLower() == QLatin1String("apache"))
            return service;
    }
    return nullptr;
}

void Controller::refreshState(bool refreshEach)
{
    if (refreshEach) {
        for (Service* service : qAsConst(m_services))
            service->refreshState();
    }
    // Windows services that are not ignored count, and all of them must run: 2 of 2 gives
    // installed, 1 of 2 does not, nor does an empty list.
    const QList<Service*> counted = filteredServices(false, false);
    int running = 0;
    for (Service* service : counted)
        running += service->state() == kServiceRunning ? 1 : 0;
    m_globalState = running != 0 && running == counted.size() ? kStateInstalled : kStateNotInstalled;
}

QList<Service*> Controller::filteredServices(bool withNonWindows, bool withIgnored) const
{
    QList<Service*> result;
    for (Service* service : m_services) {
        // withIgnored matters for Windows services alone; the others depend on withNonWindows,
        // even when they are ignored.
        if (service->isWindowsService() ? (!service->ignore() || withIgnored) : withNonWindows)
            result.append(service);
    }
    return result;
}

void Controller::registerVariables()
{
    GContext* context = GContext::instance();
    context->setVar(QStringLiteral("ROOT_PATH"), rootPath());
    context->setVar(QStringLiteral("APP_PATH"), appPath(QStringLiteral("app/")));
    context->setVar(QStringLiteral("SERVICE_PATH"), appPath(QStringLiteral("bin/")));
    context->setVar(QStringLiteral("CONFIG_TPL_PATH"), appPath(QStringLiteral("etc/")));
    context->setVar(QStringLiteral("LOG_PATH"), appPath(QStringLiteral("tmp/logs/")));
    for (Service* service : qAsConst(m_services))
        service->registerVars();
    m_product->registerVars();
}

void Controller::reinstallService(Service* service)
{
    auto* worker = new ServiceInstaller(service);
    // Connected before reinstall() so that no early signal is lost. The worker is deleted through
    // the event loop once it finished, so its pointer must not be kept.
    connect(worker, SIGNAL(sendMsg(QVariant)), this, SLOT(onReceiveMsg(QVariant)));
    connect(worker, SIGNAL(sendResult(bool)), this, SLOT(onOneInstallFinished(bool)));
    connect(worker, SIGNAL(stateChanged(QString)), this, SLOT(onServiceStateChanged(QString)));
    connect(worker, SIGNAL(finished()), worker, SLOT(deleteLater()));
    worker->reinstall();
}

void Controller::showMessage(const MsgResult& message)
{
    if (messageSink)
        messageSink(message);
}

void Controller::refreshGlobalControl()
{
    if (globalControlSink)
        globalControlSink();
}

void Controller::onReceiveMsg(const QVariant& message)
{
    showMessage(MsgResult::fromVariant(message));
}

void Controller::onOneInstallFinished(bool)
{
    // Runs after a failed install too, and recounts from the states the services already hold
    // instead of refreshing each one.
    refreshState(false);
    refreshGlobalControl();
}

void Controller::onServiceStateChanged(const QString& progress)
{
    refreshGlobalControl();
    if (progressSink)
        progressSink(progress);
}
