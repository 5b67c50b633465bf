/*
 * Keeps three things in step: the switch on screen, the stored flag and the variables the service
 * registers. A change of the switch runs through settingChanged, which stores, registers, and then
 * either reinstalls the service or undoes all three. A change of the account runs through
 * modifyPassword to changeAccount, which stores the pair at once or hands it to a runner. After a
 * successful modification onModifySccess reinstalls the service and signals on GBus, which comes
 * back through midified to refresh.
 */
#include "apachesetting.h"

#include "askconfirm.h"
#include "constants.h"
#include "controller.h"
#include "gbus.h"
#include "locks.h"
#include "modifyaccount.h"
#include "modifyrunner.h"
#include "msgresult.h"
#include "service.h"
#include "serviceactions.h"
#include "yamlfile.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <memory>
#include <mutex>

namespace {

// Whatever the password's length, so the label tells nothing about it.
const QString kPasswordMask = QStringLiteral("******");

} // namespace

ApacheSetting::ApacheSetting(Controller* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    // The layout is installed before widgets are added, so the parentless labels and buttons
    // become children of this panel, which then deletes them.
    auto* layout = new QHBoxLayout;
    setLayout(layout);
    m_authCheckBox = new QCheckBox;
    m_authCheckBox->setObjectName(QStringLiteral("authCheckBox"));
    m_accountLabel = new QLabel;
    m_accountLabel->setObjectName(QStringLiteral("accountLabel"));
    m_accountLabel->setProperty("forUse", QStringLiteral("setting"));
    m_passwordLabel = new QLabel;
    m_passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
    m_passwordLabel->setProperty("forUse", QStringLiteral("setting"));
    m_modifyPasswordButton = makeLink("modifyPasswordButton");
    m_copyPasswordButton = makeLink("copyPasswordButton");
    layout->addWidget(m_authCheckBox);
    layout->addWidget(m_accountLabel);
    layout->addWidget(m_passwordLabel);
    layout->addWidget(m_modifyPasswordButton);
    layout->addWidget(m_copyPasswordButton);

    m_apacheService = controller->apacheService();
    if (!m_apacheService) {
        hide();
        return;
    }
    // Before the connection, so that mirroring the stored flag stores nothing.
    m_authCheckBox->setChecked(m_apacheService->authEnabled());
    // stateChanged also fires when code sets the box, which is why later corrections go through
    // setSwitchQuietly.
    connectNamed(m_authCheckBox, SIGNAL(stateChanged(int)), this, SLOT(settingChanged(int)));
    connectNamed(GBus::instance(), SIGNAL(midified()), this, SLOT(midified()));
    connectNamed(m_copyPasswordButton, SIGNAL(clicked()), this, SLOT(copyPassword()));
    connectNamed(m_modifyPasswordButton, SIGNAL(clicked()), this, SLOT(modifyPassword()));
}

void ApacheSetting::refresh()
{
    if (!m_apacheService)
        return;
    // Read only to tell whether a password exists: the label shows the mask for one and nothing
    // after the colon for none.
    const QString password = m_apacheService->password();
    m_authCheckBox->setText(text(QStringLiteral("window.apacheUser")));
    m_accountLabel->setText(text(QStringLiteral("common.account")) + labelColon() + m_apacheService->account());
    m_passwordLabel->setText(text(QStringLiteral("common.password")) + labelColon()
                             + (password.isEmpty() ? QString() : kPasswordMask));
    m_modifyPasswordButton->setText(text(QStringLiteral("common.modifyPassword")));
    m_copyPasswordButton->setText(text(QStringLiteral("common.copyPassword")));
    m_authCheckBox->adjustSize();
    m_accountLabel->adjustSize();
    m_passwordLabel->adjustSize();
    m_copyPasswordButton->adjustSize();
    m_modifyPasswordButton->adjustSize();
    // The children are sized first and the panel after them, because the position below depends on
    // the panel's final width.
    adjustSize();

    // The list is found by object name below the same parent. Without it the texts are still
    // updated, but the panel stays where it is.
    QWidget* list = parentWidget() ? parentWidget()->findChild<QWidget*>(QStringLiteral("serviceContainer")) : nullptr;
    if (!list)
        return;
    const int gap = int(scaled(16));
    // With the list at x 100 and 400 wide and the panel 300 wide, x is 100 + 200 - 150 = 150, so
    // both share the centre line at 300.
    move(list->x() + list->width() / 2 - width() / 2, list->y() + list->height() + gap);
}

// AUTH_CONFIG stays "Require all granted" without an account and a password, so the switch
// would claim a protection that is not in force: the account dialog comes first.
void ApacheSetting::settingChanged(int)
{
    if (!m_apacheService)
        return;
    const bool on = m_authCheckBox->isChecked();
    // Returns before anything is stored, so the flag keeps its value. Nothing in this slot turns
    // the switch on again after the dialog; the user ticks it once more.
    if (on && (m_apacheService->account().isEmpty() || m_apacheService->password().isEmpty())) {
        setSwitchQuietly(false);
        modifyPassword();
        return;
    }
    // Read before storing, because a declined restart restores this value.
    const bool previous = m_apacheService->authEnabled();
    storeAuthEnabled(on);
    // Follows the store, so that the registered variables are built from the new flag.
    m_apacheService->registerVars();
    // Without a running server there is nothing to restart, and the stored flag simply stays.
    if (m_apacheService->queryState() != kServiceRunning)
        return;

    // Without a parent the dialog belongs to this pointer alone, and its answer must be read
    // before the function returns.
    const auto question = std::make_unique<AskConfirm>(text(QStringLiteral("window.askModifyAuthEnableTitle")),
                                                       text(QStringLiteral("window.askModifyAuthEnableContnt")), nullptr);
    question->show();
    question->exec();
    if (question->isConfirmed()) {
        m_controller->reinstallService(m_apacheService);
        return;
    }
    // The running server keeps its configuration: switch, flag and AUTH_CONFIG follow it.
    setSwitchQuietly(previous);
    storeAuthEnabled(previous);
    m_apacheService->registerVars();
}

void ApacheSetting::midified()
{
    refresh();
}

// The system clipboard only, never the selection; the clear text goes nowhere else.
void ApacheSetting::copyPassword()
{
    if (!m_apacheService)
        return;
    QGuiApplication::clipboard()->setText(m_apacheService->password(), QClipboard::Clipboard);
}

void ApacheSetting::modifyPassword()
{
    if (!m_apacheService)
        return;
    // The dialog has no parent and is deleted on return; account and password are taken from it
    // while it still exists.
    const auto dialog = std::make_unique<ModifyAccount>(m_apacheService, nullptr);
    dialog->show();
    dialog->exec();
    if (dialog->isConfirmed())
        changeAccount(dialog->account(), dialog->password());
}

void ApacheSetting::onModifySccess(const QString&)
{
    if (!m_apacheService)
        return;
    // The reinstall is requested before the signal, which also reaches this panel's own refresh.
    m_controller->reinstallService(m_apacheService);
    GBus::instance()->emitMidified();
}

void ApacheSetting::onReciveMsg(const QVariant& message)
{
    registerMsgResult();
    m_controller->showMessage(MsgResult::fromVariant(message));
}

// Only a server that enforces the old credentials needs the runner and a restart; otherwise
// the new pair is stored for its next configuration.
void ApacheSetting::changeAccount(const QString& account, const QString& password)
{
    // Either condition is enough to store directly: a stopped server enforces nothing, and a
    // running one without authentication doesn't check the pair. Only running with authentication
    // on goes on to the question.
    if (m_apacheService->queryState() != kServiceRunning || !m_apacheService->authEnabled()) {
        storeAccount(m_controller, m_apacheService, account, password);
        return;
    }
    const auto question = std::make_unique<AskConfirm>(text(QStringLiteral("window.askModifyPasswordRerunTitle")),
                                                       text(QStringLiteral("window.askModifyRerunContent")), nullptr);
    question->show();
    question->exec();
    // Declining drops the new pair: it is neither stored nor handed to the runner, so the old
    // credentials stay in force.
    if (question->isConfirmed())
        newModifyRunner(m_controller, m_apacheService, this)->modifyUser(account, password);
}

// False when there is no user state, when the key can't be set, or when saving fails.
bool ApacheSetting::storeAuthEnabled(bool on)
{
    YamlFile* userState = m_controller->userState();
    if (!userState)
        return false;
    // A service named "Apache" gives the key "apache.enableAuth".
    const QString key = m_apacheService->name().toLower() + QStringLiteral(".enableAuth");
    // Held until save() has returned, so another holder of this mutex can't change the state
    // between the edit and the save.
    const std::lock_guard lock(userStateMutex());
    // Caught here because this runs inside a slot, and Qt doesn't support exceptions that leave
    // one.
    try {
        userState->setBool(key, on);
    } catch (const YAML::Exception& error) {
        qDebug().noquote() << "User state not changed at" << key << ":" << error.what();
        return false;
    }
    return userState->save();
}

void ApacheSetting::setSwitchQuietly(bool on)
{
    // Without the blocker setChecked would enter settingChanged again, which would store the flag
    // and could ask a second time. Signals resume when the blocker leaves scope.
    const QSignalBlocker blocker(m_authCheckBox);
    m_authCheckBox->setChecked(on);
}

QPushButton* ApacheSetting::makeLink(const char* objectName)
{
    auto* link = new QPushButton;
    link->setObjectName(QString::fromLatin1(objectName));
    link->setProperty("forUse", QStringLiteral("link"));
    link->setCursor(Qt::PointingHandCursor);
    return link;
}
