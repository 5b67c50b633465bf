// The Controller's worker routing: what the workers report reaches the window, their finish
// recomputes the aggregate state, and at quit the Controller waits for the workers it started.

#include "controller.h"

#include "controllerview.h"

#include <QDeadlineTimer>
#include <QThread>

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
    m_workers.removeAll(QPointer<QThread>());
    m_workers.append(worker);
    // Released once its last signal, sendResult, has been delivered: finished follows it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
}

bool Controller::anyWorkerRunning() const
{
    for (const QPointer<QThread>& worker : m_workers) {
        if (worker && worker->isRunning())
            return true;
    }
    return false;
}

bool Controller::shutdown(int ms)
{
    const QDeadlineTimer deadline(ms);
    for (const QPointer<QThread>& worker : qAsConst(m_workers)) {
        if (worker && !worker->wait(deadline))
            return false;
    }
    return true;
}
