/*
 * Builds a service's row and keeps its look in step with its progress. setup makes the widgets,
 * then the menu, then the first status; retranslate must follow, because only there do the actions
 * get their texts and the button its place. The shared state is m_progress: setProgress stores it,
 * updateStatus turns it into a glyph, style properties and m_statusKey, and renderStatusText turns
 * that key into words. Opening the menu runs refreshMenu, which maps the service's current state
 * to the enabled actions.
 */
#include "servicecontrol.h"

#include "constants.h"
#include "controller.h"
#include "msgresult.h"
#include "rvoffsetmenu.h"
#include "service.h"
#include "serviceactions.h"

#include <QAction>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

namespace {

// Code points from Unicode's private use area: they show as symbols only in an icon font that
// defines them.
const QChar kOkGlyph(0xE742);
const QChar kErrorGlyph(0xE61A);
const QChar kMoreGlyph(0xE62E);

// How a progress text shows: the glyph, the icon's and the text's colour class, the icon's size
// class and the status text's language key.
struct StatusLook {
    QString glyph;
    // Used twice by updateStatus: appended to "icon" for the forUse property, and alone as
    // forColor.
    QString iconColor;
    QString textColor;
    QString iconSize;
    // Kept by updateStatus in m_statusKey, so that a language change can render the text again
    // without a new lookup.
    QString key;
};

// Looks the text up by exact match in a table built on the first call. For example,
// kProgressInstallIng gives the ok glyph in the warning colour beside a text in the success
// colour, while kProgressInstallError gives the error glyph, enlarged, with both in the warning
// colour. kProgressInitSelf has no entry, since its look depends on the service's state and is
// made in updateStatus.
StatusLook progressLook(const QString& progress)
{
    const QString ok(kOkGlyph);
    const QString failed(kErrorGlyph);
    const QString success = QStringLiteral("success");
    const QString warning = QStringLiteral("warning");
    const QString normal = QStringLiteral("normal");
    const QString big = QStringLiteral("big");
    static const QHash<QString, StatusLook> looks = {
        {kProgressStartIng, {ok, success, success, normal, QStringLiteral("serviceStatus.startIng")}},
        {kProgressStartSuccess, {ok, success, success, normal, QStringLiteral("serviceStatus.startSuccess")}},
        {kProgressStartError, {failed, warning, warning, big, QStringLiteral("serviceStatus.startError")}},
        {kProgressInstallIng, {ok, warning, success, normal, QStringLiteral("serviceStatus.installIng")}},
        {kProgressInstallSuccess, {ok, success, success, normal, QStringLiteral("serviceStatus.installSuccess")}},
        {kProgressInstallError, {failed, warning, warning, big, QStringLiteral("serviceStatus.installError")}},
        {kProgressUninstallIng, {ok, warning, success, normal, QStringLiteral("serviceStatus.uninstallIng")}},
        {kProgressUninstallSuccess, {ok, warning, success, normal, QStringLiteral("serviceStatus.uninstallSuccess")}},
        {kProgressUninstallError, {failed, warning, warning, big, QStringLiteral("serviceStatus.uninstallError")}},
        {kProgressStopIng, {ok, warning, success, normal, QStringLiteral("serviceStatus.stopIng")}},
        {kProgressStopSuccess, {ok, warning, success, normal, QStringLiteral("serviceStatus.stopSuccess")}},
        {kProgressStopError, {failed, warning, warning, big, QStringLiteral("serviceStatus.stopError")}},
    };
    // An unlisted text gives an empty glyph, colours and key, but still a valid icon size.
    return looks.value(progress, StatusLook{QString(), QString(), QString(), normal, QString()});
}

// The actions a Windows state allows, in the order visit, view log, modify port, modify
// account, install, uninstall, stop, start, reinstall.
using Allowed = std::array<bool, 9>;

// The positions in each row are those of Allowed and of the action list in refreshMenu; all three
// must change together. For a stopped service, positions 1, 5, 7 and 8 are true: view log,
// uninstall, start and reinstall.
Allowed allowedIn(const QString& state)
{
    if (state == kServiceRunning)
        return {true, true, true, true, false, true, true, false, true};
    // Position 4 alone: install is the one action offered in this state, and no other state offers
    // it.
    if (state == kServiceUnknown)
        return {false, false, false, false, true, false, false, false, false};
    if (state == kServicePaused)
        return {false, true, false, false, false, true, false, false, true};
    if (state == kServiceStopped)
        return {false, true, false, false, false, true, false, true, true};
    // During a transition neither start nor stop is offered, but uninstall and reinstall stay
    // available.
    if (state == kServiceStopPending || state == kServiceStartPending)
        return {false, false, false, false, false, true, false, false, true};
    // The empty braces set all nine flags to false, so a state not listed above disables the whole
    // menu.
    return {};
}

} // namespace

// Starting at kProgressInitSelf makes the first updateStatus ask the service for its state. The
// widget pointers stay null until setup.
ServiceControl::ServiceControl(Controller* controller, Service* service, QWidget* parent)
    : QWidget(parent)
    , m_progress(kProgressInitSelf)
    , m_controller(controller)
    , m_service(service)
{
    // A QWidget subclass does not paint a style sheet's background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("forUse", QStringLiteral("service"));
}

// Call it once, before any other method that touches the labels, button or menu. The margins and
// spacings are computed here from the scale of the moment, and retranslate does not compute them
// again.
void ServiceControl::setup()
{
    m_rowLayout = new QVBoxLayout(this);
    m_rowLayout->setContentsMargins(int(scaled(10)), 0, 0, 0);
    m_rowLayout->setSpacing(0);

    m_firstLine = new QWidget(this);
    m_firstLineLayout = new QHBoxLayout(m_firstLine);
    m_firstLineLayout->setAlignment(Qt::AlignLeft);
    m_firstLineLayout->setContentsMargins(int(scaled(8)), int(scaled(4)), int(scaled(6)), 0);
    m_firstLineLayout->setSpacing(int(scaled(4)));
    m_titleLabel = makeLabel(QStringLiteral("title"), m_service->title(), m_firstLine);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->adjustSize();
    m_statusIconLabel = new QLabel(m_firstLine);
    m_statusIconLabel->setObjectName(QStringLiteral("statusIcon"));
    m_firstLineLayout->addWidget(m_titleLabel);
    m_firstLineLayout->addWidget(m_statusIconLabel);

    m_secondLine = new QWidget(this);
    m_secondLineLayout = new QHBoxLayout(m_secondLine);
    m_secondLineLayout->setAlignment(Qt::AlignLeft);
    m_secondLineLayout->setContentsMargins(int(scaled(8)), 0, int(scaled(6)), int(scaled(4)));
    m_secondLineLayout->setSpacing(int(scaled(2)));
    m_statusTextLabel = new QLabel(m_secondLine);
    m_statusTextLabel->setObjectName(QStringLiteral("statusText"));
    // A long status text breaks into further lines instead of forcing the row wider.
    m_statusTextLabel->setWordWrap(true);
    m_statusTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_secondLineLayout->addWidget(makeLabel(QStringLiteral("title"), QStringLiteral("@"), m_secondLine));
    m_secondLineLayout->addWidget(m_statusTextLabel);

    m_rowLayout->addWidget(m_firstLine);
    m_rowLayout->addWidget(m_secondLine);

    // Outside the layouts: retranslate keeps it in the row's top-right corner.
    m_moreButton = new QPushButton(QString(kMoreGlyph), this);
    m_moreButton->setObjectName(QStringLiteral("moreButton"));
    m_moreButton->setProperty("forUse", QStringLiteral("serviceMore"));
    m_moreButton->setCursor(Qt::PointingHandCursor);

    // The menu needs m_moreButton as its anchor, and the status needs both status labels, so these
    // two calls come after the widgets.
    buildMenu();
    updateStatus();
}

// Makes all nine actions but adds only those that apply to the service. The others still exist, so
// retranslate and refreshMenu can go through the full set without null checks.
void ServiceControl::buildMenu()
{
    m_menu = new RvOffsetMenu(m_moreButton, this);
    m_menu->setObjectName(QStringLiteral("serviceMenu"));
    m_menu->setProperty("forUse", QStringLiteral("menu"));
    m_menu->setProperty("forRadius", QStringLiteral("radiusMenu"));
    // Lets the corners outside a rounded menu show what lies behind; on Windows this works only
    // together with the frameless flag below.
    m_menu->setAttribute(Qt::WA_TranslucentBackground);
    // setWindowFlags replaces the whole set, so Popup has to be named again or the menu would lose
    // its popup behaviour.
    m_menu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);

    m_visitAction = makeAction("visitAction", SLOT(onVisitClick()));
    m_viewLogAction = makeAction("viewLogAction", SLOT(onViewLogClick()));
    m_modifyPortAction = makeAction("modifyPortAction", SLOT(onModifyPortClick()));
    m_modifyAccountAction = makeAction("modifyAccountAction", SLOT(onModifyAccountClick()));
    m_installAction = makeAction("installAction", SLOT(onInstallClick()));
    m_uninstallAction = makeAction("uninstallAction", SLOT(onUninstallClick()));
    m_stopAction = makeAction("stopAction", SLOT(onStopServiceClick()));
    m_startAction = makeAction("startAction", SLOT(onStartServiceClick()));
    m_reinstallAction = makeAction("reinstallAction", SLOT(onReinstallClick()));

    if (!m_service->launch().isEmpty())
        m_menu->addAction(m_visitAction);
    if (!m_service->log().isEmpty())
        m_menu->addAction(m_viewLogAction);
    if (m_service->hasPort())
        m_menu->addAction(m_modifyPortAction);
    if (m_service->hasAccount())
        m_menu->addAction(m_modifyAccountAction);
    // These five are in every row's menu; the state decides only whether they are enabled.
    m_menu->addActions({m_installAction, m_uninstallAction, m_stopAction, m_startAction, m_reinstallAction});

    // setMenu does not take ownership: the menu belongs to the row, its parent.
    m_moreButton->setMenu(m_menu);
    // The menu opens shifted so that this copy lies exactly over the row's own button.
    m_menuGlyphButton = new QPushButton(QString(kMoreGlyph), m_menu);
    m_menuGlyphButton->setObjectName(QStringLiteral("menuGlyphButton"));
    m_menuGlyphButton->setProperty("forUse", QStringLiteral("serviceMore"));
    // No layout manages this button, so it must be given its size and place by hand.
    m_menuGlyphButton->adjustSize();
    m_menuGlyphButton->move(int(scaled(2)), int(scaled(3)));

    // aboutToShow comes before the menu is visible, so the user meets the entries already enabled
    // or disabled for the current state.
    connectNamed(m_menu, SIGNAL(aboutToShow()), this, SLOT(refreshMenu()));
}

// Uses the stored m_statusKey for the status text. Call it again after the row's width changes,
// too, since the button's place is computed from that width and no layout moves it.
void ServiceControl::retranslate()
{
    m_visitAction->setText(text(QStringLiteral("menu.visit")));
    m_viewLogAction->setText(text(QStringLiteral("menu.viewLog")));
    m_modifyPortAction->setText(text(QStringLiteral("menu.modifyPort")));
    m_modifyAccountAction->setText(text(QStringLiteral("menu.modifyUser")));
    m_installAction->setText(text(QStringLiteral("menu.install")));
    m_uninstallAction->setText(text(QStringLiteral("menu.uninstall")));
    m_stopAction->setText(text(QStringLiteral("menu.stopService")));
    m_startAction->setText(text(QStringLiteral("menu.startService")));
    m_reinstallAction->setText(text(QStringLiteral("menu.reinstall")));

    // A style sheet rule that selects on forLang is evaluated when the label is polished, so
    // changing the property alone would leave the old language's style.
    style()->unpolish(m_statusTextLabel);
    m_statusTextLabel->setProperty("forLang", m_controller->language());
    style()->polish(m_statusTextLabel);
    renderStatusText();

    // Size first, because the place depends on it: with a row 200 wide, a button 20 wide and a
    // scaled gap of 2, x becomes 178.
    m_moreButton->adjustSize();
    m_moreButton->move(width() - m_moreButton->width() - int(scaled(2)), int(scaled(3)));
    // Counted from the button's lower left corner, this cancels the inset of the menu's glyph
    // button. With a button 20 high and a scale of 1, the menu starts 23 higher, 3 above the
    // button's top, and the copy's own 3 brings it level.
    m_menu->setOffset(-int(scaled(2)), -(m_moreButton->height() + int(scaled(3))));
}

void ServiceControl::updateStatus()
{
    // For kProgressInitSelf this lookup finds nothing, and the branch below replaces the whole
    // result.
    StatusLook look = progressLook(m_progress);
    if (m_progress == kProgressInitSelf) {
        const QString state = m_service->queryState();
        // The language key is built from the state: a state "Running" would give
        // "serviceStatus.running". Each state therefore needs a language entry in lower case. Only
        // the icon's colour tells running from the rest; the text keeps the success colour.
        look = {QString(kOkGlyph), state == kServiceRunning ? QStringLiteral("success") : QStringLiteral("warning"),
                QStringLiteral("success"), QStringLiteral("normal"), QStringLiteral("serviceStatus.") + state.toLower()};
    }

    // The theme's rules select on these properties: without the re-polish they never apply.
    style()->unpolish(m_statusIconLabel);
    style()->unpolish(m_statusTextLabel);
    m_statusIconLabel->setText(look.glyph);
    // Gives names such as "iconsuccess" or "iconwarning"; a progress without an entry leaves just
    // "icon".
    m_statusIconLabel->setProperty("forUse", QStringLiteral("icon") + look.iconColor);
    m_statusIconLabel->setProperty("forColor", look.iconColor);
    m_statusIconLabel->setProperty("iconSize", look.iconSize);
    m_statusKey = look.key;
    renderStatusText();
    m_statusTextLabel->setProperty("forUse", QStringLiteral("lbl") + look.textColor);
    m_statusTextLabel->setProperty("forColor", look.textColor);
    m_statusTextLabel->setProperty("forLang", m_controller->language());
    style()->polish(m_statusIconLabel);
    style()->polish(m_statusTextLabel);
}

// The text stays in force until the next call, and while it is not kProgressInitSelf, updateStatus
// does not query the service. Setting kProgressInitSelf returns the row to showing the real state.
void ServiceControl::setProgress(const QString& text)
{
    m_progress = text;
    updateStatus();
}

QString ServiceControl::serviceId() const
{
    return m_service->name();
}

void ServiceControl::refreshMenu()
{
    // In the order of Allowed, since the loop below pairs the two by index.
    const QList<QAction*> actions = {m_visitAction, m_viewLogAction, m_modifyPortAction,
                                     m_modifyAccountAction, m_installAction, m_uninstallAction,
                                     m_stopAction, m_startAction, m_reinstallAction};
    // Everything is disabled first, so the early return for an ignored service leaves no entry
    // enabled from an earlier opening.
    for (QAction* action : actions)
        action->setEnabled(false);
    // A fresh query: the cached state may be older than what another program did since.
    const QString state = m_service->queryState();
    if (m_service->ignore() && !m_controller->allowIgnoredActions())
        return;
    const Allowed allowed = allowedIn(state);
    for (int i = 0; i < actions.size(); ++i)
        actions.at(i)->setEnabled(allowed.at(size_t(i)));
}

QLabel* ServiceControl::makeLabel(const QString& forUse, const QString& text, QWidget* parent) const
{
    auto* label = new QLabel(text, parent);
    // Set before the label is first polished, so the theme's rule applies without a repolish.
    label->setProperty("forUse", forUse);
    return label;
}

// Needs m_menu to exist: it owns the action, even one that is not added to it. The slot must be a
// SLOT() string, because the connection is made by name. The text comes later, from retranslate.
QAction* ServiceControl::makeAction(const char* objectName, const char* slot)
{
    auto* action = new QAction(m_menu);
    action->setObjectName(QString::fromLatin1(objectName));
    connectNamed(action, SIGNAL(triggered()), this, slot);
    return action;
}

// The port fills both the "<%...|...%>" choice and "${0}", so a text may name it.
void ServiceControl::renderStatusText()
{
    MsgResult record;
    record.message = m_statusKey;
    record.port = m_service->port();
    record.param0 = record.port;
    // With port 8080, a "${0}" still present in the language text becomes "8080".
    m_statusTextLabel->setText(message(record).replace(QLatin1String("${0}"), record.port));
    // Fits the label to the new text, which may be longer or shorter than the last.
    m_statusTextLabel->adjustSize();
}
