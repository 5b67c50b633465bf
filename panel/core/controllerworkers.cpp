// The Controller's worker routing: what the workers report reaches the window, their finish
// recomputes the aggregate state, and at quit the Controller waits for the workers it started.

#include "controller.h"

#include "appinstaller.h"
#include "backupruner.h"
#include "constants.h"
#include "controllerview.h"
#include "modifyrunner.h"
#include "productservice.h"
#include "service.h"
#include "serviceinstaller.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

// Signals and slots named by text are matched only at run time, so a misspelt name compiles and
// shows up as this warning while the worker runs on unheard. Signals emitted on the worker's
// thread are queued to this object's thread, which lets the slots touch the window.
void Controller::connectWorker(QThread* worker, const char* signal, const char* slot)
{
    if (!connect(worker, signal, this, slot))
        qWarning().noquote() << "Worker" << worker->metaObject()->className() << "not connected:" << signal << slot;
}

// Hands back a worker that is connected and tracked but not started. The caller starts it last, so
// that no early report is lost.
AppInstaller* Controller::makeAppInstaller(const char* finishSlot)
{
    // The worker receives the addresses of the lists, not copies, so both lists and the product
    // have to outlive it.
    auto* worker = new AppInstaller(m_product.get(), &m_apps, &m_services);
    connectWorker(worker, SIGNAL(sendMsg(QVariant)), SLOT(onReceiveMsg(QVariant)));
    connectWorker(worker, SIGNAL(sendResult(bool)), finishSlot);
    connectWorker(worker, SIGNAL(stateChanged(QString)), SLOT(onStateChanged(QString)));
    trackWorker(worker);
    return worker;
}

void Controller::oneClickSetup()
{
    if (!m_product)
        return;
    AppInstaller* worker = makeAppInstaller(SLOT(onOneInstallFinished(bool)));
    // Set before the refresh, because the window picks its buttons by this state, and before the
    // start, so that the finish slot has the last word.
    m_globalState = kStateInstalling;
    refreshGlobalControl();
    worker->startApp();
}

void Controller::oneClickStop()
{
    // The aggregate state stays as it was while the services stop; it is recomputed when the
    // finish slot runs.
    if (m_product)
        makeAppInstaller(SLOT(onOneStopFinished(bool)))->stopApp();
}

void Controller::uninstallAll()
{
    if (m_product)
        makeAppInstaller(SLOT(onOneUninstallFinished(bool)))->uninstallApp();
}

void Controller::reinstallService(Service* service)
{
    if (!service)
        return;
    auto* worker = new ServiceInstaller(service);
    connectWorker(worker, SIGNAL(sendMsg(QVariant)), SLOT(onReceiveMsg(QVariant)));
    // Shares the finish slot of the one-click setup, since one reinstalled service can change the
    // aggregate state.
    connectWorker(worker, SIGNAL(sendResult(bool)), SLOT(onOneInstallFinished(bool)));
    connectWorker(worker, SIGNAL(stateChanged(QString)), SLOT(onServiceStateChanged(QString)));
    trackWorker(worker);
    worker->reinstall();
}

void Controller::startBackup()
{
    if (!m_product)
        return;
    // No finish slot is connected: a backup leaves the aggregate state alone, and its messages are
    // all the window gets.
    auto* worker = new BackupRuner(m_product.get());
    connectWorker(worker, SIGNAL(sendMsg(QVariant)), SLOT(onReceiveMsg(QVariant)));
    trackWorker(worker);
    worker->start();
}

bool Controller::rewriteAllConfigs()
{
    if (!m_product)
        return false;
    // Never started and connected to nothing: its reports are lost, as at every start.
    ModifyRunner runner(m_product.get(), m_apps, m_services);
    return runner.applyConfigs();
}

void Controller::showMessage(const MsgResult& message)
{
    if (m_mainWindow)
        m_mainWindow->appendLog(message);
}

void Controller::refreshGlobalControl()
{
    if (m_mainWindow)
        m_mainWindow->refreshGlobalControl();
}

void Controller::onReceiveMsg(const QVariant& message)
{
    registerMsgResult();
    showMessage(MsgResult::fromVariant(message));
}

// The result is not read, as the state is counted from the services: after a failed setup with one
// counted service down it becomes "notInstalled". No new queries are made here.
void Controller::onOneInstallFinished(bool)
{
    refreshState(false);
    refreshGlobalControl();
}

void Controller::onOneStopFinished(bool ok)
{
    onOneInstallFinished(ok);
}

void Controller::onOneUninstallFinished(bool ok)
{
    onOneInstallFinished(ok);
}

void Controller::onStateChanged(const QString& progress)
{
    if (m_mainWindow)
        m_mainWindow->updateServiceStates(progress);
}

void Controller::onServiceStateChanged(const QString& progress)
{
    // Redraws the buttons from the aggregate state as it stands; that state is recomputed only at
    // the finish.
    refreshGlobalControl();
    onStateChanged(progress);
}

void Controller::toActiveWindow(const QString&)
{
    if (!m_mainWindow)
        return;
    m_mainWindow->raiseView();
    m_mainWindow->activateView();
    m_mainWindow->showView();
}

void Controller::trackWorker(QThread* worker)
{
    // A QPointer turns null when its worker is deleted, so this drops the released ones and keeps
    // the list from growing with every operation.
    m_workers.removeAll(QPointer<QThread>());
    m_workers.append(worker);
    // Released once its last signal, sendResult, has been delivered: finished follows it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
}

bool Controller::anyWorkerRunning() const
{
    for (const QPointer<QThread>& worker : m_workers) {
        // A null entry is a worker that has finished and been deleted.
        if (worker && worker->isRunning())
            return true;
    }
    return false;
}

bool Controller::shutdown(int ms)
{
    // One deadline serves all workers: with ms 5000, a first worker that takes 3000 leaves 2000
    // for the rest. The value -1 waits without limit.
    const QDeadlineTimer deadline(ms);
    for (const QPointer<QThread>& worker : qAsConst(m_workers)) {
        // The first worker that overruns ends the wait, and those after it are not looked at.
        if (worker && !worker->wait(deadline))
            return false;
    }
    return true;
}
