// The tray icon in a real tray: trayer on an X server of its own (with_xvfb.sh). A left click
// on the icon brings the hidden window back; a right click opens the tray's menu. Skips only
// when no tray comes up.

#include "controller.h"
#include "windowtree.h"
#include "mainwindow.h"
#include "panelfixture.h"

#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>

namespace {

// This and the height go to trayer's command line and into trayPanel(), so both places describe
// the same panel.
constexpr int kTrayWidth = 200;
constexpr int kTrayHeight = 32;

// Where trayer, started below, shows its panel: the screen's bottom right corner.
QRect trayPanel()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is the last column inside, hence the + 1. On a screen 1024 wide it is 1023,
    // so the panel starts at 1024 - 200 = 824 and ends at column 1023.
    return QRect(screen.right() + 1 - kTrayWidth, screen.bottom() + 1 - kTrayHeight, kTrayWidth, kTrayHeight);
}

// False if xdotool cannot be started, takes longer than 10 seconds, crashes or reports an error.
bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Moves and clicks in one xdotool run, through the X server and not through Qt events. Buttons are
// numbered as in X: 1 is left, 3 is right.
bool clickOn(const QRect& rect, int button)
{
    const QPoint centre = rect.center();
    return xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                    QStringLiteral("click"), QString::number(button)});
}

} // namespace

class TestRealTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void leftClickBringsTheWindowBack();
    void rightClickOpensTheMenu();

private:
    QSystemTrayIcon* trayIcon() const { return m_window->findChild<QSystemTrayIcon*>(); }

    QProcess m_trayer;
    std::unique_ptr<WindowTree> m_tree;
    MainWindow* m_window = nullptr;
};

void TestRealTray::initTestCase()
{
    // The tests need a real X connection; on another Qt platform they fail here.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom"),
                                              QStringLiteral("--align"), QStringLiteral("right"),
                                              QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                              QStringLiteral("--width"), QString::number(kTrayWidth),
                                              QStringLiteral("--height"), QString::number(kTrayHeight)});
    QVERIFY2(m_trayer.waitForStarted(10000), qPrintable(m_trayer.errorString()));
    // A trayer that cannot be started has failed the check above. The skip covers one that runs
    // without offering a tray, and it skips the tests below as well.
    if (!QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 15000))
        QSKIP("no system tray came up");

    m_tree = std::make_unique<WindowTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    // Written before startPanel(), so that the panel starts with both services disabled.
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/config.yml"),
                              "common:\n  envPath: []\nservice:\n  - apache: ~\n    enabled: false\n"
                              "  - mysql: ~\n    enabled: false\n"));
    setUpPanelApplication();
    startPanel();
    m_window = panelWindow();
    QVERIFY(m_window);
    QVERIFY(trayIcon());
    // Before the tray embeds it, the icon has a geometry of its own elsewhere.
    QTRY_VERIFY_WITH_TIMEOUT(!trayIcon()->geometry().isEmpty() && trayPanel().contains(trayIcon()->geometry()), 15000);
}

void TestRealTray::cleanupTestCase()
{
    // Asks trayer to end first and kills it if it is still there after 5 seconds.
    if (m_trayer.state() != QProcess::NotRunning) {
        m_trayer.terminate();
        if (!m_trayer.waitForFinished(5000))
            m_trayer.kill();
    }
}

void TestRealTray::leftClickBringsTheWindowBack()
{
    m_window->hide();
    // Confirms that the window is gone, so that its return can be put down to the click.
    QTRY_VERIFY(!m_window->isVisible());
    QVERIFY(clickOn(trayIcon()->geometry(), 1));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), 10000);
}

void TestRealTray::rightClickOpensTheMenu()
{
    auto* menu = qobject_cast<QMenu*>(childWithProperty(m_window, "forUse", QStringLiteral("tray")));
    QVERIFY(menu);
    QVERIFY(!menu->isVisible());
    QVERIFY(clickOn(trayIcon()->geometry(), 3));
    // The click travels through the X server and the tray, so the menu opens some time after
    // xdotool has finished.
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 10000);
    menu->hide();
}

QTEST_MAIN(TestRealTray)
#include "test_realtray.moc"
