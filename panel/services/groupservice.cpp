/*
 * Drives several services as one by passing each operation to the members in turn. The constructor
 * builds the members from the definition's sequence; later calls only walk that list. The group's
 * state is worked out from its members' fresh states, and install and start go by the group's
 * cached state, so that has to be refreshed beforehand. Most operations also refresh a member
 * before acting on it, and refresh the group once all members have succeeded; an early return
 * skips that last refresh.
 */
#include "groupservice.h"

#include "constants.h"
#include "layeredyaml.h"
#include "sendproxy.h"
#include "servicekinds.h"
#include "yamlnodes.h"

#include <QDebug>
#include <QStringList>

#include <QThread>

#include <algorithm>

namespace {

// The position in this list is the rank that queryState compares, so reordering it changes which
// member decides the group's state.
const QStringList& stateOrder()
{
    static const QStringList order = {kServiceStartPending, kServiceRunning, kServicePaused,
                                      kServiceStopPending,  kServiceStopped, kServiceUnknown};
    return order;
}

// The fresh state, also stored as the member's cached state, so that its own operations judge
// by it rather than by a state no refresh has reached.
QString refreshedState(Service* member)
{
    const QString current = member->queryState();
    member->setState(current);
    return current;
}

// One member's step of the group start, by its fresh state. Silent: the caller's own wrapper
// reports the group's progress.
bool startMember(Service* member, SendProxy* silent)
{
    const QString current = refreshedState(member);
    if (current == kServiceRunning)
        return true;
    if (current == kServiceStopped)
        return member->startService(silent);
    if (current == kServiceUnknown)
        return member->installService(silent);
    // Any other state, such as paused or a pending one, is settled by replacing the service. The
    // removal's answer is not looked at; the installation decides the result.
    member->removeService(silent);
    QThread::msleep(100);
    return member->installService(silent);
}

} // namespace

GroupService::GroupService(ServiceHost* host, LayeredYaml* definition, const QString& id)
    : Service(host, definition, id)
{
    loadMembers();
}

GroupService::~GroupService() = default;

void GroupService::loadMembers()
{
    QList<YAML::Node> elements;
    try {
        elements = yamlNodeList(definition()->lookup(QStringLiteral("serviceName")));
    } catch (const YAML::Exception& error) {
        // An unreadable list leaves a group without members rather than letting the error leave
        // the constructor.
        qDebug().noquote() << "Group" << name() << "has no members: its serviceName cannot be read:" << error.what();
        return;
    }
    for (int i = 0; i < elements.size(); ++i)
        loadMember(elements.at(i), i + 1);
}

void GroupService::loadMember(const YAML::Node& element, int position)
{
    // The error is caught per element, so one bad member does not cost the group the others.
    try {
        const QStringList keys = yamlMapKeys(element);
        if (keys.isEmpty()) {
            qDebug().noquote() << "Group" << name() << "- member" << position << "skipped: not a map with a key";
            return;
        }
        auto memberDefinition = std::make_unique<LayeredYaml>(element);
        // The member gets a plain pointer to its definition. Moving the unique_ptr into the list
        // below leaves the object where it is, so the pointer stays valid. The element's first
        // key, in lower case, tells makeService what to build.
        std::unique_ptr<Service> member(makeService(host(), memberDefinition.get(), keys.first().toLower()));
        member->setParent(this);
        m_memberDefinitions.push_back(std::move(memberDefinition));
        m_members.push_back(std::move(member));
    } catch (const YAML::Exception& error) {
        qDebug().noquote() << "Group" << name() << "- member" << position << "skipped:" << error.what();
    }
}

// The pointers stay owned by the group and are valid only as long as it lives.
QList<Service*> GroupService::members() const
{
    QList<Service*> list;
    for (const std::unique_ptr<Service>& member : m_members)
        list.append(member.get());
    return list;
}

QString GroupService::serviceName() const
{
    return QString();
}

bool GroupService::isName(const QString& id) const
{
    return std::any_of(m_members.begin(), m_members.end(),
                       [&](const std::unique_ptr<Service>& member) { return member->name() == id; });
}

void GroupService::refreshState()
{
    setState(queryState());
}

bool GroupService::isWindowsService() const
{
    return std::all_of(m_members.begin(), m_members.end(),
                       [](const std::unique_ptr<Service>& member) { return member->isWindowsService(); });
}

void GroupService::registerVars()
{
    ServiceBase::registerVars();
    for (const std::unique_ptr<Service>& member : m_members)
        member->registerVars();
}

QString GroupService::queryState() const
{
    // The highest rank wins: members RUNNING (1) and STOPPED (4) make the group STOPPED, and a
    // single missing member makes it UNKNOWN. A state not in the list has index -1 and so never
    // raises the rank.
    int furthest = 0;
    for (const std::unique_ptr<Service>& member : m_members)
        furthest = std::max(furthest, int(stateOrder().indexOf(member->queryState())));
    return stateOrder().at(furthest);
}

bool GroupService::writeConfigs(bool, SendProxy*)
{
    return true;
}

bool GroupService::runCommands(bool continueOnError, SendProxy* proxy)
{
    bool ok = true;
    for (const std::unique_ptr<Service>& member : m_members) {
        // Members are always given false; continueOnError only decides whether the members after a
        // failed one still run. The answer is false in both cases.
        if (member->runCommands(false, proxy))
            continue;
        ok = false;
        if (!continueOnError)
            break;
    }
    return ok;
}

void GroupService::afterWindowCreated()
{
    for (const std::unique_ptr<Service>& member : m_members)
        member->afterWindowCreated();
}

bool GroupService::installServiceImpl(SendProxy* proxy)
{
    // UNKNOWN means that at least one member was missing at the last refresh, so others may still
    // be present; the loop removes those first, which gives every member a new installation.
    if (state() != kServiceUnknown)
        return false;
    SendProxy silent;
    for (const std::unique_ptr<Service>& member : m_members) {
        if (refreshedState(member.get()) != kServiceUnknown)
            member->removeService(&silent);
        pause();
        if (!member->installService(proxy))
            return false;
    }
    refreshState();
    return true;
}

bool GroupService::uninstallServiceImpl(SendProxy* proxy)
{
    for (const std::unique_ptr<Service>& member : m_members) {
        if (refreshedState(member.get()) != kServiceUnknown && !member->removeService(proxy))
            return false;
    }
    refreshState();
    return true;
}

// STOPPED means that at least one member was stopped and none missing at the last refresh. Members
// already running are left alone, and one that has vanished since is installed.
bool GroupService::startServiceImpl(SendProxy* proxy)
{
    Q_UNUSED(proxy)
    if (state() != kServiceStopped)
        return false;
    SendProxy silent;
    for (const std::unique_ptr<Service>& member : m_members) {
        if (!startMember(member.get(), &silent))
            return false;
    }
    refreshState();
    return true;
}

bool GroupService::stopServiceImpl(SendProxy* proxy)
{
    for (const std::unique_ptr<Service>& member : m_members) {
        // Only RUNNING members are stopped; one that is paused or pending is passed over and does
        // not make the answer false.
        if (refreshedState(member.get()) == kServiceRunning && !member->stopService(proxy))
            return false;
    }
    refreshState();
    return true;
}

// Unlike the uninstall, this calls every member whatever its state, so a member's own answer for a
// missing service decides whether the loop goes on.
bool GroupService::removeServiceImpl(SendProxy* proxy)
{
    for (const std::unique_ptr<Service>& member : m_members) {
        if (!member->removeService(proxy))
            return false;
    }
    refreshState();
    return true;
}

bool GroupService::restartOrInstall(SendProxy* proxy)
{
    for (const std::unique_ptr<Service>& member : m_members) {
        refreshedState(member.get());
        if (!member->restartOrInstall(proxy))
            return false;
    }
    refreshState();
    return true;
}

bool GroupService::ensureRunning(SendProxy* proxy)
{
    for (const std::unique_ptr<Service>& member : m_members) {
        refreshedState(member.get());
        if (!member->ensureRunning(proxy))
            return false;
        // The member may have changed state while being brought up. The group's own refresh
        // queries members without storing their states, so the member's cached state is renewed
        // here.
        member->refreshState();
    }
    refreshState();
    return true;
}
