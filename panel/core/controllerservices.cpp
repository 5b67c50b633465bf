// The Controller's product, entries and services: loading them from the configuration, the
// aggregate state over them, the variables they publish and the about information.

#include "controller.h"

#include "configitems.h"
#include "constants.h"
#include "gcontext.h"
#include "groupservice.h"
#include "layeredyaml.h"
#include "locks.h"
#include "paths.h"
#include "processrunner.h"
#include "productservice.h"
#include "servicekinds.h"
#include "yamlfile.h"

#include <QDebug>

#include <mutex>

namespace {

// Whether a layered lookup of the key takes the installation copy's value, for a debug line.
bool valueFromInstallation(const LayeredYaml& definition, const QString& key)
{
    // A key that is present but null counts as absent here, so an empty "enabled:" in the
    // installation copy is put down to the shipped file.
    try {
        const YAML::Node own = definition.primary()->walk(key);
        return own.IsDefined() && !own.IsNull();
    } catch (const YAML::Exception&) {
        // The installation copy itself could not be walked to the key, so the trouble is reported
        // as lying there.
        return true;
    }
}

// A list under "serviceName" makes the item a group; a single text or no such key leaves it to
// makeService.
bool isGroupDefinition(const LayeredYaml& definition)
{
    // Held past the lookup, since the two tests still read the node; being declared first, the
    // lock is also released after the node is gone.
    const std::lock_guard lock(yamlMutex());
    const YAML::Node names = definition.lookup(QStringLiteral("serviceName"));
    return names.IsDefined() && names.IsSequence();
}

} // namespace

// Ends with a product even when the configuration is unusable: an unreadable "code" leaves the
// code empty, and a definition that the product cannot take is replaced by an empty one.
void Controller::initProductService()
{
    const LayeredItem item = productItem(*m_config);
    // The product keeps working with a raw pointer, so the definition is owned by m_definitions.
    // Growing that vector moves the unique_ptrs and not the objects, which keeps the pointers
    // handed out earlier valid.
    m_definitions.push_back(std::make_unique<LayeredYaml>(item.installation, item.shipped));
    LayeredYaml* definition = m_definitions.back().get();
    QString code;
    try {
        code = definition->getString(QStringLiteral("code"));
    } catch (const YAML::Exception& error) {
        qDebug().noquote() << "Configuration" << layerName(*m_config, valueFromInstallation(*definition, QStringLiteral("code")))
                           << "- app.code ignored:" << error.what();
    }
    try {
        m_product = std::make_unique<ProductService>(this, definition, code);
    } catch (const YAML::Exception& error) {
        // Its "config" or commands are not texts; the product still has to exist.
        qDebug().noquote() << "Configuration - the product's files and commands ignored:" << error.what();
        // Two null nodes make a definition without keys, so there is no wrongly typed value left
        // to raise on. The code read above is kept, and the rejected definition simply stays in
        // the list.
        m_definitions.push_back(std::make_unique<LayeredYaml>(YAML::Node(), YAML::Node()));
        m_product = std::make_unique<ProductService>(this, m_definitions.back().get(), code);
    }
}

void Controller::loadAppEntries()
{
    // Empties only the list of raw pointers. Objects from an earlier call stay in m_ownedApps, so
    // pointers to them do not dangle.
    m_apps.clear();
    for (const LayeredItem& item : entryItems(*m_config)) {
        m_definitions.push_back(std::make_unique<LayeredYaml>(item.installation, item.shipped));
        try {
            // When the construction raises, neither list has been touched yet, so the entry is
            // left out whole and the loop goes on with the next one.
            m_ownedApps.push_back(std::make_unique<ProductService>(this, m_definitions.back().get(), item.key));
            m_apps.append(m_ownedApps.back().get());
        } catch (const YAML::Exception& error) {
            qDebug().noquote() << "Configuration - app.entries item" << item.key << "skipped:" << error.what();
        }
    }
}

// The order of the configuration items becomes the order of m_services, which the state queries,
// the variables and the about lines then follow. One bad item costs only itself.
void Controller::loadServices()
{
    m_services.clear();
    for (const LayeredItem& item : serviceItems(*m_config)) {
        m_definitions.push_back(std::make_unique<LayeredYaml>(item.installation, item.shipped));
        LayeredYaml* definition = m_definitions.back().get();
        // An item without the key is switched on; one whose value is no boolean is skipped below
        // and does not fall back to this default.
        bool enabled = true;
        try {
            enabled = definition->getBool(QStringLiteral("enabled"), true);
        } catch (const YAML::Exception& error) {
            const bool installation = valueFromInstallation(*definition, QStringLiteral("enabled"));
            qDebug().noquote() << "Configuration" << layerName(*m_config, installation) << "- service item"
                               << item.key << "skipped: its \"enabled\" is no boolean:" << error.what();
            continue;
        }
        if (!enabled)
            continue;
        try {
            // The group test stands inside the try because its lookup can raise as well, and such
            // an item has to be skipped like one whose constructor raises.
            Service* service = isGroupDefinition(*definition) ? new GroupService(this, definition, item.key)
                                                               : makeService(this, definition, item.key);
            m_ownedServices.emplace_back(service);
            m_services.append(service);
        } catch (const YAML::Exception& error) {
            // Unlike for "enabled", no single key is known to be at fault here, so the layer is
            // told from whether the installation copy has the item at all.
            const bool installation = !item.installation.IsNull();
            qDebug().noquote() << "Configuration" << layerName(*m_config, installation) << "- service item"
                               << item.key << "skipped: its definition cannot be read:" << error.what();
        }
    }
}

// Without refreshEach the count uses the states the services already hold. Either way the result
// replaces a "installing" set by oneClickSetup, so calling this during a setup ends that display
// state.
void Controller::refreshState(bool refreshEach)
{
    if (refreshEach) {
        // Ignored and non-Windows services are queried too, although the count below leaves them
        // out. qAsConst keeps the loop from detaching a list that callers of services() may share.
        for (Service* service : qAsConst(m_services))
            service->refreshState();
    }
    const QList<Service*> counted = filteredServices(false, false);
    int running = 0;
    for (Service* service : counted) {
        if (service->state() == kServiceRunning)
            ++running;
    }
    // With three counted services and two running the state is "notInstalled". The test against
    // zero matters when nothing is counted: 0 equals 0 and would otherwise read as installed.
    m_globalState = running != 0 && running == counted.size() ? kStateInstalled : kStateNotInstalled;
}

QList<Service*> Controller::filteredServices(bool withNonWindows, bool withIgnored) const
{
    QList<Service*> result;
    for (Service* service : m_services) {
        // The ignore flag is asked of Windows services alone: with withNonWindows true and
        // withIgnored false, a non-Windows service is taken even if it is ignored.
        const bool taken = service->isWindowsService() ? withIgnored || !service->ignore() : withNonWindows;
        if (taken)
            result.append(service);
    }
    return result;
}

Service* Controller::apacheService() const
{
    for (Service* service : m_services) {
        // The whole name has to match: "Apache" is found, "apache2" is not.
        if (service->name().toLower() == QLatin1String("apache"))
            return service;
    }
    return nullptr;
}

void Controller::registerVariables()
{
    // Setting a variable replaces its value but nothing removes one, so after a repeated call a
    // name that is no longer published keeps its last value.
    GContext* context = GContext::instance();
    context->setVar(QStringLiteral("ROOT_PATH"), rootPath());
    context->setVar(QStringLiteral("APP_PATH"), appPath(QStringLiteral("app/")));
    context->setVar(QStringLiteral("BACKUP_PATH"), appPath(QStringLiteral("backup/")));
    context->setVar(QStringLiteral("SERVICE_PATH"), appPath(QStringLiteral("bin/")));
    context->setVar(QStringLiteral("CONFIG_TPL_PATH"), appPath(QStringLiteral("etc/")));
    context->setVar(QStringLiteral("LOG_PATH"), appPath(QStringLiteral("tmp/logs/")));
    context->setVar(QStringLiteral("SESSION_PATH"), appPath(QStringLiteral("tmp/session/")));
    for (Service* service : qAsConst(m_services))
        service->registerVars();
    for (Service* app : qAsConst(m_apps))
        app->registerVars();
    // Comes last so that the product's value stands when an entry or a service uses the same name.
    // The product is null until initProductService has run.
    if (m_product)
        m_product->registerVars();
}

void Controller::notifyWindowCreated()
{
    for (Service* service : qAsConst(m_services))
        service->afterWindowCreated();
}

QList<MsgResult> Controller::aboutInfo() const
{
    // The message is a language key, not finished text; GLang::message later puts param0 and
    // param1 in the places of "${0}" and "${1}".
    const auto item = [](const QString& message, const QString& serviceId, const QString& param0,
                         const QString& param1) {
        MsgResult result;
        result.message = message;
        result.serviceId = serviceId;
        result.param0 = param0;
        result.param1 = param1;
        return result;
    };
    QList<MsgResult> about;
    about.append(item(QStringLiteral("basics.title"), QString(), version(), QString()));
    for (Service* service : m_services) {
        // A version command ends its output with a line break; the line shows the text alone.
        const QString printed = runExe(service->versionCommand()).trimmed();
        // Output of "2.4" and a line break shows as "2.4"; output that is empty or only white
        // space gives way to the definition's version.
        about.append(item(QStringLiteral("basics.serviceVersion"), service->name(), service->title(),
                          printed.isEmpty() ? service->version() : printed));
    }
    // Without a product the line still appears, with an empty version, so the list has three lines
    // more than there are services.
    about.append(item(QStringLiteral("basics.productVersion"), QString(), m_product ? m_product->version() : QString(),
                      QString()));
    about.append(item(QStringLiteral("basics.currentDir"), QString(), rootPath(), QString()));
    return about;
}
