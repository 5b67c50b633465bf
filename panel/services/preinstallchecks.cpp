#include "preinstallchecks.h"

#include "commandvalidators.h"
#include "constants.h"
#include "gcontext.h"
#include "service.h"
#include "serviceprobes.h"
#include "usersecret.h"
#include "userstate.h"

#include <QDebug>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

constexpr uint kHighestPort = 65535;

std::mutex& promptMutex()
{
    static std::mutex mutex;
    return mutex;
}

PasswordPrompt& storedPrompt()
{
    static PasswordPrompt prompt;
    return prompt;
}

PasswordPrompt currentPrompt()
{
    const std::lock_guard lock(promptMutex());
    return storedPrompt();
}

bool isNotInstalled(const Service* service)
{
    return service && service->state() == kServiceUnknown;
}

// What decides whether a port may be given to a service: one netstat listing and the
// variables as they stood when the check began.
class PortJudge {
public:
    explicit PortJudge(const Service* service)
        : m_ownVariable(service->name().toUpper() + QStringLiteral("_PORT"))
        , m_vars(GContext::instance()->vars())
        , m_listing(PortListing::take())
    {
    }

    // A port in range, free on this machine and held by no other service's variable; two
    // services that are not installed yet and share a default port end up apart.
    bool isUsable(const QString& port) const
    {
        return isValidPort(port) && !m_listing.inUse(port) && !isHeldByOtherService(port);
    }

private:
    bool isHeldByOtherService(const QString& port) const
    {
        for (auto it = m_vars.cbegin(); it != m_vars.cend(); ++it) {
            if (it.key().endsWith(QLatin1String("_PORT")) && it.key() != m_ownVariable && it.value() == port)
                return true;
        }
        return false;
    }

    const QString m_ownVariable;
    const QMap<QString, QString> m_vars;
    const PortListing m_listing;
};

// The candidates: "autoPorts" [a, b] when it has two entries (none when a > b), else the
// definition's port, a text that is no number counting as 0, up to 65535. Never below 1.
std::pair<uint, uint> candidateRange(const Service* service)
{
    const QList<uint> autoPorts = service->autoPorts();
    if (autoPorts.size() == 2)
        return {std::max(autoPorts.at(0), 1u), std::min(autoPorts.at(1), kHighestPort)};
    bool isNumber = false;
    const uint definitionPort = service->definitionPort().toUInt(&isNumber);
    return {std::max(isNumber ? definitionPort : 0u, 1u), kHighestPort};
}

QString firstUsablePort(const Service* service, const PortJudge& judge)
{
    const std::pair<uint, uint> range = candidateRange(service);
    for (uint candidate = range.first; candidate <= range.second; ++candidate) {
        const QString port = QString::number(candidate);
        if (judge.isUsable(port))
            return port;
    }
    return QString();
}

} // namespace

void setPasswordPrompt(PasswordPrompt prompt)
{
    const std::lock_guard lock(promptMutex());
    storedPrompt() = std::move(prompt);
}

void assignFreePort(Service* service, YamlFile* userState)
{
    if (!isNotInstalled(service) || service->fixPort())
        return;
    const QString current = service->port();
    // A service without a port needs none.
    if (current.isEmpty())
        return;
    const PortJudge judge(service);
    if (judge.isUsable(current))
        return;
    const QString port = firstUsablePort(service, judge);
    if (port.isEmpty()) {
        qDebug().noquote() << "No free port for" << service->name() << "; it keeps" << current;
        return;
    }
    GContext::instance()->setVar(service->name().toUpper() + QStringLiteral("_PORT"), port);
    storeUserValues(userState, {{service->name() + QStringLiteral(".port"), port}});
}

void assignFreePorts(QList<Service*> services, YamlFile* userState)
{
    for (Service* service : qAsConst(services))
        assignFreePort(service, userState);
}

void checkMysqlPassword(Service* service, YamlFile* userState, QWidget* /*parent*/)
{
    if (isNotInstalled(service) && service->name() == QLatin1String("mysql"))
        askMysqlPassword(userState);
}

void checkMysqlPasswords(const QList<Service*>& services, YamlFile* userState, QWidget* /*parent*/)
{
    const bool found = std::any_of(services.cbegin(), services.cend(), [](const Service* service) {
        return isNotInstalled(service) && service->name() == QLatin1String("mysql");
    });
    if (found)
        askMysqlPassword(userState);
}

void askMysqlPassword(YamlFile* userState)
{
    const QString variable = QStringLiteral("MYSQL_PASSWORD");
    const QString current = GContext::instance()->var(variable);
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(kPasswordRule));
    if (current.isEmpty() || rule.match(current).hasMatch())
        return;
    const PasswordPrompt prompt = currentPrompt();
    if (!prompt) {
        qDebug().noquote() << "No password prompt is set: the request for a new" << variable << "counts as cancelled";
        return;
    }
    const PasswordAnswer answer = prompt(variable, current);
    if (!answer.accepted)
        return;
    bool sealed = false;
    const QString stored = protectUserSecret(answer.password, &sealed);
    if (!sealed)
        return;
    storeUserValues(userState, {{QStringLiteral("mysql.password"), stored}});
}
