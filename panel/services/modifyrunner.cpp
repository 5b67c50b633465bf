/*
 * Carries one port or account change from the thread that asks for it to a worker thread. begin()
 * parks the request under a mutex and starts the thread; run() takes it out and picks the handler,
 * which checks the values before anything is locked. runChange() then holds the target's operation
 * mutex while the matching Locked method checks the state, changes the service and rewrites the
 * configuration files. That method's answer decides about the signal only: refusals and failures
 * have already been sent as messages by then.
 */
#include "modifyrunner.h"

#include "commandvalidators.h"
#include "constants.h"
#include "guardedstep.h"
#include "msgresult.h"
#include "productservice.h"
#include "service.h"
#include "usersecret.h"
#include "userstate.h"

#include <QDebug>
#include <QMutexLocker>
#include <QStringList>

#include <utility>

ModifyRunner::ModifyRunner(ProductService* product, const QList<Service*>& apps, const QList<Service*>& services,
                           Service* target, YamlFile* userState)
    : m_userState(userState)
    , m_target(target)
    , m_product(product)
    , m_apps(apps)
    , m_services(services)
{
}

// With a null target run() would return without doing anything; applyConfigs() touches neither the
// target nor the user state, so it works on such a runner.
ModifyRunner::ModifyRunner(ProductService* product, const QList<Service*>& apps, const QList<Service*>& services)
    : ModifyRunner(product, apps, services, nullptr, nullptr)
{
}

ModifyRunner::~ModifyRunner() = default;

void ModifyRunner::modifyPort(const QString& port)
{
    begin({QStringLiteral("port"), port, QString(), QString()});
}

void ModifyRunner::modifyUser(const QString& account, const QString& password)
{
    begin({QStringLiteral("user"), QString(), account, password});
}

void ModifyRunner::begin(const Request& request)
{
    // Tested before the request is stored, so an ignored call cannot replace the values of the run
    // under way. The debug line names the mode only, because the request may hold a password.
    if (isRunning()) {
        qDebug().noquote() << "ModifyRunner of" << (m_target ? m_target->name() : QString())
                           << "is still running; the request" << request.mode << "is ignored";
        return;
    }
    {
        // The lock ends before start(), so the new thread does not have to wait for it in
        // takeRequest().
        const std::lock_guard lock(m_requestMutex);
        m_request = request;
    }
    start();
}

// Leaves a default Request behind, whose empty mode matches no branch of run(); a request is
// therefore carried out at most once.
ModifyRunner::Request ModifyRunner::takeRequest()
{
    const std::lock_guard lock(m_requestMutex);
    // The password is not kept beyond the run that needs it.
    return std::exchange(m_request, Request());
}

void ModifyRunner::run()
{
    const Request request = takeRequest();
    if (!m_target)
        return;
    if (request.mode == QLatin1String("port"))
        doModifyPort(request.port);
    else if (request.mode == QLatin1String("user"))
        doModifyUser(request.account, request.password);
}

// The title fills "${0}" and the port "${1}" of the text. Needs a target: run() has ruled out a
// null one before any caller gets here.
void ModifyRunner::sendInfo(const QString& message, const QString& port)
{
    send(MsgResult::info(m_target, message, m_target->title(), port));
}

void ModifyRunner::sendError(const QString& message, const QString& port, const QString& extra)
{
    send(MsgResult::error(m_target, message, m_target->title(), port, extra));
}

bool ModifyRunner::applyConfigs()
{
    // The product may be null and is then left out, while the services and entries are still
    // written.
    QList<Service*> items = m_services;
    if (m_product)
        items.append(m_product);
    items.append(m_apps);
    for (Service* item : qAsConst(items)) {
        if (!guardedStep(item, this, [this, item] { return item->writeConfigs(false, this); }))
            return false;
    }
    return true;
}

void ModifyRunner::doModifyPort(const QString& port)
{
    // The port goes into the service's command lines and files.
    if (!isValidPort(port)) {
        sendError(QStringLiteral("message.modifyPortError"), port, port);
        return;
    }
    runChange([this, port] { return changePortLocked(port); }, port);
}

void ModifyRunner::runChange(const std::function<bool()>& change, const QString& changedPort)
{
    // Two flags, because "did not raise" and "changed something" are different answers. The
    // guarded lambda returns true even when the change was refused, so a refusal is not taken for
    // an exception: it leaves completed true and changed false, and neither finish() nor the
    // signal follows.
    bool changed = false;
    bool completed = false;
    {
        // The inner block releases the mutex before finish() or the signal, so a directly
        // connected slot can lock it again.
        const QMutexLocker lock(&m_target->operationMutex());
        completed = guardedStep(m_target, this, [&] {
            changed = change();
            return true;
        });
    }
    if (!completed)
        finish(false);
    else if (changed)
        emit modifySccess(changedPort);
}

bool ModifyRunner::changePortLocked(const QString& port)
{
    if (m_target->queryState() != kServiceRunning) {
        sendError(QStringLiteral("message.modifyPortErrorNoRunning"), port);
        return false;
    }
    sendInfo(QStringLiteral("message.modifingPort"), port);
    // Asking for the port already in use, say 3306 on 3306, reports success but answers false: no
    // file is rewritten and no signal is sent.
    if (port == m_target->port()) {
        sendInfo(QStringLiteral("message.modifyPortSuccess"), port);
        return false;
    }
    const ChangeResult result = m_target->changePort(port);
    if (result.failed) {
        sendError(QStringLiteral("message.modifyPortError"), port, result.message);
        return false;
    }
    if (!applyConfigs()) {
        sendError(QStringLiteral("message.modifyPortError"), port);
        return false;
    }
    sendInfo(QStringLiteral("message.modifyPortSuccess"), port);
    return true;
}

void ModifyRunner::doModifyUser(const QString& account, const QString& password)
{
    // Both go into command lines; the refusal names the field, never the value.
    QStringList unsafeFields;
    if (!isCommandSafeValue(account))
        unsafeFields.append(QStringLiteral("account"));
    if (!isCommandSafeValue(password))
        unsafeFields.append(QStringLiteral("password"));
    if (!unsafeFields.isEmpty()) {
        sendError(QStringLiteral("message.modifyUserError"), m_target->port(), unsafeFields.join(QStringLiteral(", ")));
        return;
    }
    runChange([this, account, password] { return changeUserLocked(account, password); }, QString());
}

bool ModifyRunner::changeUserLocked(const QString& account, const QString& password)
{
    const QString port = m_target->port();
    if (m_target->queryState() != kServiceRunning) {
        sendError(QStringLiteral("message.modifyUserErrorNoRunning"), port);
        return false;
    }
    sendInfo(QStringLiteral("message.modifingUser"), port);
    // Both values must match to skip the work; a new password for the same account is a real
    // change.
    if (account == m_target->account() && password == m_target->password()) {
        sendInfo(QStringLiteral("message.modifyUserSuccess"), port);
        return false;
    }
    const ChangeResult result = m_target->changeAccount(account, password);
    if (result.failed) {
        sendError(QStringLiteral("message.modifyUserError"), port, result.message);
        return false;
    }
    // The order matters: the pair is stored only after every file was written, so a failed rewrite
    // leaves the stored account and password as they were.
    if (!applyConfigs() || !storeAccount(account, password)) {
        sendError(QStringLiteral("message.modifyUserError"), port);
        return false;
    }
    sendInfo(QStringLiteral("message.modifyUserSuccess"), port);
    return true;
}

bool ModifyRunner::storeAccount(const QString& account, const QString& password)
{
    bool sealed = false;
    const QString stored = protectUserSecret(password, &sealed);
    // Never the clear text in its place: the change is reported as failed instead.
    if (!sealed)
        return false;
    const QString id = m_target->name();
    // Both keys go out in one call; a target named "mysql" gives "mysql.account" and
    // "mysql.password".
    return storeUserValues(m_userState, {{id + QStringLiteral(".account"), account},
                                         {id + QStringLiteral(".password"), stored}});
}
