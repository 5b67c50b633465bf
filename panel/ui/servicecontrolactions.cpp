// The row's actions and the slots that answer its workers.

#include "servicecontrol.h"

#include "askconfirm.h"
#include "constants.h"
#include "controller.h"
#include "gbus.h"
#include "gcontext.h"
#include "modifyaccount.h"
#include "modifyport.h"
#include "modifyrunner.h"
#include "msgresult.h"
#include "preinstallchecks.h"
#include "service.h"
#include "serviceactions.h"
#include "serviceinstaller.h"

#include <QDebug>
#include <QStringList>

#include <memory>

void ServiceControl::onVisitClick()
{
    m_service->openVisitUrl();
}

void ServiceControl::onViewLogClick()
{
    m_service->openLog();
}

void ServiceControl::onModifyPortClick()
{
    // Without a parent the dialog is a top-level window, and the unique_ptr alone deletes it when
    // the method returns.
    const auto dialog = std::make_unique<ModifyPort>(m_service, nullptr);
    dialog->show();
    // Blocks until the dialog closes, so the answer is final when it is read below; cancelling
    // starts no runner.
    dialog->exec();
    if (dialog->isConfirmed())
        newModifyRunner(m_controller, m_service, this)->modifyPort(dialog->port());
}

void ServiceControl::onModifyAccountClick()
{
    const auto dialog = std::make_unique<ModifyAccount>(m_service, nullptr);
    dialog->show();
    dialog->exec();
    if (dialog->isConfirmed())
        changeAccount(dialog->account(), dialog->password());
}

// The web server's credentials only guard its pages: while its authentication is off, or it is
// not running, they are stored for its next configuration. Any other service's account lives
// inside the service itself, so only its runner, on a running service, can change it.
void ServiceControl::changeAccount(const QString& account, const QString& password)
{
    // Queried after the dialog has closed, since the service may have started or stopped while it
    // was open.
    const QString state = m_service->queryState();
    if (m_service == m_controller->apacheService()) {
        // Storing needs no question, as no restart follows. Only a running web server with its
        // authentication on goes through the confirmation and a runner.
        if (state != kServiceRunning || !m_service->authEnabled())
            storeAccount(m_controller, m_service, account, password);
        else
            confirmAccountChange(account, password);
        return;
    }
    // The new pair is dropped here: the user gets an error with the service's title and port, and
    // nothing is stored.
    if (state != kServiceRunning) {
        m_controller->showMessage(MsgResult::error(m_service, QStringLiteral("message.modifyUserErrorNoRunning"),
                                                   m_service->title(), m_service->port(), QString()));
        return;
    }
    confirmAccountChange(account, password);
}

// Declining leaves the account as it was, because the new pair is passed on only after the
// confirmation.
void ServiceControl::confirmAccountChange(const QString& account, const QString& password)
{
    const auto question = std::make_unique<AskConfirm>(text(QStringLiteral("window.askModifyPasswordRerunTitle")),
                                                       text(QStringLiteral("window.askModifyRerunContent")), nullptr);
    question->show();
    question->exec();
    if (question->isConfirmed())
        newModifyRunner(m_controller, m_service, this)->modifyUser(account, password);
}

void ServiceControl::onInstallClick()
{
    // Both calls return before the installer is made, so whatever they settle in the service is in
    // place when the installation starts.
    assignFreePort(m_service, m_controller->userState());
    checkMysqlPassword(m_service, m_controller->userState(), parentWidget());
    startInstaller(SLOT(onSingleInstallFinished(bool)), &ServiceInstaller::install);
}

void ServiceControl::onStopServiceClick()
{
    startInstaller(SLOT(onSingleStopFinished(bool)), &ServiceInstaller::stop);
}

void ServiceControl::onStartServiceClick()
{
    // Start goes through the installer's restart, not through a separate start operation.
    startInstaller(SLOT(onSingleStartFinished(bool)), &ServiceInstaller::restart);
}

void ServiceControl::onReinstallClick()
{
    startInstaller(SLOT(onSingleReinstallFinished(bool)), &ServiceInstaller::reinstall);
}

void ServiceControl::onUninstallClick()
{
    startInstaller(SLOT(onSingleUninstallFinished(bool)), &ServiceInstaller::uninstall);
}

void ServiceControl::onReciveMsg(const QVariant& message)
{
    // Done before fromVariant below, which has to unpack the message type from the variant.
    registerMsgResult();
    m_controller->showMessage(MsgResult::fromVariant(message));
}

// The flag is ignored, here and in the other finish slots: a failed operation may also have
// changed the service, so the refresh is the same.
void ServiceControl::onSingleInstallFinished(bool)
{
    finishOperation();
}

void ServiceControl::onSingleStopFinished(bool)
{
    finishOperation();
}

// The credentials the service now runs with are the old pair of its next account change.
void ServiceControl::onSingleReinstallFinished(bool)
{
    // The variables are named after the service in capitals: "mysql" gives "MYSQL_ACCOUNT_OLD" and
    // "MYSQL_PASSWORD_OLD".
    const QString upper = m_service->name().toUpper();
    GContext::instance()->setVar(upper + QStringLiteral("_ACCOUNT_OLD"), m_service->account());
    GContext::instance()->setVar(upper + QStringLiteral("_PASSWORD_OLD"), m_service->password());
    finishOperation();
}

void ServiceControl::onSingleUninstallFinished(bool)
{
    finishOperation();
}

void ServiceControl::onSingleStartFinished(bool)
{
    finishOperation();
}

// The id part is not compared: a group's row shows its members' progress.
void ServiceControl::onStateChanged(const QString& text)
{
    // Keeping empty parts makes "mysql|" two parts with an empty progress, which blanks the glyph.
    // In "a|b|c" only "b" is used.
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    // A text without a separator gives one part; it is logged and the row keeps its present look.
    if (parts.size() < 2) {
        qDebug().noquote() << "service row" << serviceId() << "ignores a progress text without '|':" << text;
        return;
    }
    setProgress(parts.at(1));
}

// The argument is not used: the reinstall works from the service object. Its outcome arrives
// separately, through onSingleReinstallFinished.
void ServiceControl::onModifySccess(const QString&)
{
    updateStatus();
    onReinstallClick();
    GBus::instance()->emitMidified();
}

// Takes the finish slot as a SLOT() string with a bool parameter, and the operation as a member
// pointer. All connections are made before the operation starts, so that no early report is lost.
void ServiceControl::startInstaller(const char* finishSlot, void (ServiceInstaller::*start)())
{
    // Has no parent, so the deleteLater connected to finished is what frees it.
    auto* installer = new ServiceInstaller(m_service);
    connectNamed(installer, SIGNAL(sendMsg(QVariant)), this, SLOT(onReciveMsg(QVariant)));
    connectNamed(installer, SIGNAL(sendResult(bool)), this, finishSlot);
    connectNamed(installer, SIGNAL(stateChanged(QString)), this, SLOT(onStateChanged(QString)));
    // Queued behind the runner's last report, so every report is delivered first.
    connectNamed(installer, SIGNAL(finished()), installer, SLOT(deleteLater()));
    (installer->*start)();
}

// The common end of all five finish slots: the Controller's state is refreshed first, then its
// global control.
void ServiceControl::finishOperation()
{
    m_controller->refreshState(true);
    m_controller->refreshGlobalControl();
}
