// The part of MainWindow through which the user acts: the title-button column, the popup menu
// with its language and theme submenus, and the window's action slots.

#include "mainwindow.h"

#include "closedialog.h"
#include "controller.h"
#include "gcontext.h"
#include "layeredyaml.h"
#include "preinstallchecks.h"
#include "processrunner.h"
#include "rvpopupmenu.h"
#include "userstate.h"
#include "windowgeometry.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <yaml-cpp/yaml.h>

#include <memory>

namespace {

// One key for both sides of closeApp: read before the question and written when the user no longer
// wants it.
const QString kHideCloseTip = QStringLiteral("hideCloseTip");

// Code points of Unicode's private-use area: they appear as icons just in a font that maps them.
const QChar kCloseGlyph(0xECA0);
const QChar kMenuGlyph(0xE62B);

QPushButton* makeIconButton(QChar glyph, const QString& name)
{
    // Made without a parent; the layout it is added to in initTitleButtons hands it to
    // m_titleWrapper, which then owns it.
    auto* button = new QPushButton(glyph);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("forUse", QStringLiteral("iconBtn"));
    return button;
}

// An entry whose object name is the choice it stands for.
RvPopupButton* makeChoice(RvPopupMenu* menu, const QString& name)
{
    auto* entry = new RvPopupButton(menu);
    // The name is data, not just a label: onLangChanged and onThemeChanged pass it on as the new
    // choice, and showMenu compares it with the stored one to set the check mark.
    entry->setObjectName(name);
    menu->addButton(entry);
    return entry;
}

// The configuration's text at the key; the default when absent or not a text.
QString configText(const LayeredYaml* config, const QString& key, const QString& defaultValue)
{
    // No configuration at all is treated like an absent key.
    if (!config)
        return defaultValue;
    try {
        return config->getString(key, defaultValue);
    } catch (const YAML::Exception&) {
        return defaultValue;
    }
}

} // namespace

QString MainWindow::defaultSiteUrl()
{
    return QStringLiteral("https://www.corvane.example/rigdock/");
}

void MainWindow::initTitleButtons()
{
    m_titleWrapper = new QWidget(this);
    m_titleWrapper->setObjectName(QStringLiteral("titleWrapper"));
    m_titleWrapper->setProperty("forUse", QStringLiteral("wrapper"));
    m_titleLayout = new QVBoxLayout(m_titleWrapper);
    // retranslate sets the same margins and spacing again, because the scale may change while the
    // window lives. A change of these numbers belongs in both places.
    m_titleLayout->setContentsMargins(int(scaled(4)), int(scaled(5)), int(scaled(4)), int(scaled(5)));
    m_titleLayout->setSpacing(int(scaled(1)));

    QPushButton* closeButton = makeIconButton(kCloseGlyph, QStringLiteral("closeButton"));
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setProperty("forUse", QStringLiteral("hSplit"));
    line->setObjectName(QStringLiteral("hSplit"));
    QPushButton* menuButton = makeIconButton(kMenuGlyph, QStringLiteral("menuButton"));
    m_titleLayout->addWidget(closeButton);
    m_titleLayout->addWidget(line);
    m_titleLayout->addWidget(menuButton);
    // Gives the column its size from the buttons just added; retranslate and showMenu place things
    // by its width and height.
    m_titleWrapper->adjustSize();
    m_titleWrapper->show();

    // Must follow the creation of m_titleWrapper, which the menu is stacked under.
    initPopupMenu(menuButton);
    connect(closeButton, SIGNAL(clicked()), this, SLOT(closeApp()));
}

void MainWindow::initPopupMenu(QPushButton* menuButton)
{
    // A child of the window, like m_titleWrapper, because stackUnder works between widgets of the
    // same parent. This also makes showMenu's coordinates relative to the window.
    m_popupMenu = new RvPopupMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("popupMenu"));
    // The title buttons stay on top where the two overlap.
    m_popupMenu->stackUnder(m_titleWrapper);

    const QPixmap picture(themeFile(m_controller->theme(), QStringLiteral("/images/theme.png")));
    const int pictureHeight = int(scaled(30));
    m_themePicture = new QLabel(this);
    m_themePicture->setObjectName(QStringLiteral("themePicture"));
    // The height is fixed and the width computed from the picture's size, so the label, which
    // stretches its content, needs no picture of an exact size.
    m_themePicture->resize(pictureWidth(picture.size(), pictureHeight), pictureHeight);
    m_themePicture->setPixmap(picture);
    m_themePicture->setScaledContents(true);

    m_removeServiceButton = new RvPopupButton(m_popupMenu);
    m_viewServiceButton = new RvPopupButton(m_popupMenu);
    m_sysBackupButton = new RvPopupButton(m_popupMenu);
    m_languageButton = new RvPopupButton(m_popupMenu);
    m_viewHelpButton = new RvPopupButton(m_popupMenu);
    m_checkUpdateButton = new RvPopupButton(m_popupMenu);
    m_switchThemeButton = new RvPopupButton(m_popupMenu);
    m_popupMenu->addButton(m_removeServiceButton);
    m_popupMenu->addButton(m_viewServiceButton);
    // The backup button is made in either case, so the connection below and retranslateMenu can
    // use it without a null check.
    if (m_controller->backupEnabled()) {
        m_popupMenu->addButton(m_sysBackupButton);
    } else {
        // In no menu and never shown; owned by the window.
        m_sysBackupButton->setParent(this);
        m_sysBackupButton->hide();
    }
    m_popupMenu->addButton(m_languageButton);
    m_popupMenu->addButton(m_viewHelpButton);
    m_popupMenu->addButton(m_checkUpdateButton);
    m_popupMenu->addButton(m_switchThemeButton);

    // The two submenus are held in local variables, but the window owns them as their parent.
    // Later code reaches them through the entries they are attached to with setSubMenu.
    auto* languageMenu = new RvPopupMenu(this);
    languageMenu->setObjectName(QStringLiteral("languageMenu"));
    // These names are the language codes that setLanguage receives and stores, so they must match
    // what the Controller's language() returns, or no entry gets its check mark.
    m_langZhCnButton = makeChoice(languageMenu, QStringLiteral("zh-cn"));
    m_langZhTwButton = makeChoice(languageMenu, QStringLiteral("zh-tw"));
    m_langEnButton = makeChoice(languageMenu, QStringLiteral("en"));
    languageMenu->adjustSize();
    auto* themeMenu = new RvPopupMenu(this);
    themeMenu->setObjectName(QStringLiteral("themeMenu"));
    m_themeBlueButton = makeChoice(themeMenu, QStringLiteral("blue"));
    m_themeGreenButton = makeChoice(themeMenu, QStringLiteral("green"));
    m_themePinkButton = makeChoice(themeMenu, QStringLiteral("pink"));
    themeMenu->adjustSize();
    m_languageButton->setSubMenu(languageMenu);
    m_switchThemeButton->setSubMenu(themeMenu);

    connect(m_removeServiceButton, SIGNAL(clicked()), this, SLOT(onClickUninstall()));
    connect(m_viewServiceButton, SIGNAL(clicked()), this, SLOT(onClickViewService()));
    connect(m_sysBackupButton, SIGNAL(clicked()), this, SLOT(onClickBackup()));
    connect(m_viewHelpButton, SIGNAL(clicked()), this, SLOT(onClickViewHelp()));
    connect(m_checkUpdateButton, SIGNAL(clicked()), this, SLOT(onClickUpdateHelp()));
    // All three share one slot, which tells them apart by the sender's object name. A new language
    // needs its entry in this list, in retranslateMenu and in showMenu.
    for (RvPopupButton* entry : {m_langZhCnButton, m_langZhTwButton, m_langEnButton})
        connect(entry, SIGNAL(clicked()), this, SLOT(onLangChanged()));
    for (RvPopupButton* entry : {m_themeBlueButton, m_themeGreenButton, m_themePinkButton})
        connect(entry, SIGNAL(clicked()), this, SLOT(onThemeChanged()));

    // The picture is a child of the window, not of the menu, so hiding the menu does not by itself
    // hide the picture. setCompanion makes it known to the menu.
    m_themePicture->hide();
    m_popupMenu->hide();
    m_popupMenu->setCompanion(m_themePicture);
    // The menu opens on the press, not on the release.
    connect(menuButton, SIGNAL(pressed()), this, SLOT(showMenu()));
}

void MainWindow::retranslateMenu()
{
    // Pairs each entry with the key of its text. An entry left out here would get no text, neither
    // at the start nor after a language switch. The backup entry is listed even when it is in no
    // menu.
    const QList<QPair<RvPopupButton*, const char*>> entries = {
        {m_removeServiceButton, "menu.removeService"}, {m_viewServiceButton, "menu.viewService"},
        {m_sysBackupButton, "menu.sysBackup"},         {m_languageButton, "menu.Language"},
        {m_viewHelpButton, "menu.viewHelp"},           {m_checkUpdateButton, "menu.checkUpdate"},
        {m_switchThemeButton, "menu.switchTheme"},     {m_langZhCnButton, "menu.langZhCn"},
        {m_langZhTwButton, "menu.langZhTw"},           {m_langEnButton, "menu.langEN"},
        {m_themeBlueButton, "theme.blue"},             {m_themeGreenButton, "theme.green"},
        {m_themePinkButton, "theme.pink"},
    };
    for (const auto& entry : entries) {
        entry.first->setText(text(QString::fromLatin1(entry.second)));
        entry.first->adjustSize();
    }
    // Called after the loop, when the entries already have their new texts and sizes: first for
    // the two entries with submenus, then for the main menu.
    m_languageButton->adjustSizes();
    m_switchThemeButton->adjustSizes();
    m_popupMenu->adjustSizes();
}

void MainWindow::showMenu()
{
    // The menu opens with its left edge at the middle of the title column and its top level with
    // the column's. For a column at (40, 100) and 40 wide, that is (60, 100). With a menu 200 high
    // and a picture 80 by 30, the picture goes to (40, 273), so its lowest 3 pixels reach below
    // the menu's bottom at 300.
    const QPoint corner = m_titleWrapper->pos();
    const int middle = corner.x() + m_titleWrapper->width() / 2;
    m_popupMenu->move(middle, corner.y());
    // The picture sits on the menu's bottom, a quarter of its width left of the menu.
    m_themePicture->move(middle - m_themePicture->width() / 4,
                         int(corner.y() + m_popupMenu->height() - m_themePicture->height() * 0.9));
    m_themePicture->show();
    m_popupMenu->show();

    // The marks are worked out at each opening from the Controller's stored values, so they follow
    // a choice made since the last time.
    for (RvPopupButton* entry : {m_themeBlueButton, m_themeGreenButton, m_themePinkButton}) {
        entry->showCheckMark(false);
        entry->showCheckMark(entry->objectName() == m_controller->theme());
    }
    for (RvPopupButton* entry : {m_langZhCnButton, m_langZhTwButton, m_langEnButton}) {
        entry->showCheckMark(false);
        entry->showCheckMark(entry->objectName() == m_controller->language());
    }
}

void MainWindow::closeApp()
{
    // The default is false, so the question is asked until the user has switched it off.
    if (m_controller->userBool(kHideCloseTip, false)) {
        hide();
        return;
    }
    auto dialog = std::make_unique<CloseDialog>(nullptr);
    dialog->show();
    // Blocks here in the dialog's own event loop until it is closed. The return value is not used;
    // isCanceled decides.
    dialog->exec();
    if (dialog->isCanceled())
        return;
    // Left by Escape or the window's close, the dialog counts as confirmed without the box.
    if (dialog->dontAskAgain())
        storeUserValues(m_controller->userState(), {{kHideCloseTip, QStringLiteral("true")}});
    // The dialog is destroyed before the window hides, not at the end of the method.
    dialog.reset();
    hide();
}

void MainWindow::onLangChanged()
{
    // sender() is null when the slot is called directly and not through a signal; then nothing
    // changes. A click on the "zh-tw" entry leads to setLanguage("zh-tw").
    if (QObject* entry = sender())
        setLanguage(entry->objectName());
}

void MainWindow::onThemeChanged()
{
    if (QObject* entry = sender())
        setTheme(entry->objectName());
}

void MainWindow::onClickViewService()
{
    // Opens the Windows Services console, which lists the system's services and not just those of
    // the panel.
    runCmd(QStringLiteral("start services.msc"));
}

void MainWindow::onClickUninstall()
{
    m_controller->uninstallAll();
}

void MainWindow::onClickBackup()
{
    m_controller->startBackup();
}

void MainWindow::onClickViewHelp()
{
    // Read at each click, not kept. A missing key, or a value that is not a text, leads to the
    // default page.
    openUrl(configText(m_controller->config(), QStringLiteral("app.help.url"), defaultSiteUrl()));
}

void MainWindow::onClickUpdateHelp()
{
    openUrl(configText(m_controller->config(), QStringLiteral("app.update.url"), defaultSiteUrl()));
}

void MainWindow::OneClickSetup()
{
    // The port step is given all services, the password check a filtered list. Both work with the
    // user state and return before the setup starts.
    assignFreePorts(m_controller->services(), m_controller->userState());
    checkMysqlPasswords(m_controller->filteredServices(false, false), m_controller->userState(), this);
    // The setup goes ahead even when the password dialog was cancelled.
    m_controller->oneClickSetup();
}

void MainWindow::oneClickStop()
{
    m_controller->oneClickStop();
}

void MainWindow::clickVisit()
{
    // An empty port leaves the number out, so the browser uses HTTP's standard port 80. Otherwise
    // port "8080" and launch "index.php" give an address ending in ":8080/index.php". The slash is
    // added here, so launch needs none in front.
    const QString port = GContext::instance()->var(QStringLiteral("APACHE_PORT"));
    const QString launch = m_controller->productLaunch();
    const QString host = port.isEmpty() ? QStringLiteral("http://127.0.0.1/")
                                        : QStringLiteral("http://127.0.0.1:") + port + QLatin1Char('/');
    openUrl(host + launch);
}

void MainWindow::OnHttpPostData(std::shared_ptr<std::string> url, std::shared_ptr<std::string> body,
                                std::shared_ptr<std::string> response)
{
    // Without a URL or a place for the reply, the method returns at once and sends nothing. The
    // signal must come from another thread: a blocking queued connection within one thread would
    // wait for itself forever.
    if (!url || !response)
        return;
    // URL and body are handed over as C strings, so each ends at its first zero byte; this suits
    // text, not binary data.
    m_httpRequest.setUrl(url->c_str());
    if (body)
        m_httpRequest.setBody(body->c_str());
    // The result flag is not used: the worker reads response.
    m_httpRequest.send(response.get());
}

void MainWindow::OnNotifyPonderaInfo(std::shared_ptr<std::string> domain, int httpPort, int httpsPort)
{
    Q_UNUSED(domain)
    Q_UNUSED(httpPort)
    Q_UNUSED(httpsPort)
}

void MainWindow::openUrl(const QString& address)
{
    // Tolerant mode mends small slips in an address typed into the configuration, such as a space,
    // which becomes %20. The system's default browser then opens it.
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}
