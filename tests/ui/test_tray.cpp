// The tray without a tray (offscreen): its menu, its icon, what its activation reasons do, and
// its quit ending the event loop.

#include "controller.h"
#include "glang.h"
#include "windowtree.h"
#include "mainwindow.h"
#include "panelfixture.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>

// Drives the tray of one shared panel window through its QObject parts, the menu's actions and the
// icon's signal, because the offscreen platform has no tray to click. The slots run in the order
// declared and pass the window on, so those that hide or minimize it bring it back. The slot that
// ends the event loop closes the window and therefore stands last.
class TestTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void menuInEveryLanguage_data();
    void menuInEveryLanguage();
    void iconFollowsTheTheme();
    void activation_data();
    void activation();
    void showEntryRestores();
    void quitEndsTheLoop();

private:
    QMenu* trayMenu() const;
    QSystemTrayIcon* trayIcon() const;

    std::unique_ptr<WindowTree> m_tree;
    Controller* m_controller = nullptr;
    MainWindow* m_window = nullptr;
};

void TestTray::initTestCase()
{
    m_tree = std::make_unique<WindowTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/config.yml"),
                              "common:\n  envPath: []\nservice:\n  - apache: ~\n    enabled: false\n"
                              "  - mysql: ~\n    enabled: false\n"));
    setUpPanelApplication();
    m_controller = startPanel();
    m_window = panelWindow();
    QVERIFY(m_window);
    // The other slots use both results without a null check, so a missing menu or icon has to stop
    // the run here.
    QVERIFY(trayMenu() && trayIcon());
}

QMenu* TestTray::trayMenu() const
{
    // A lookup without result stays null through the cast, as does a found widget that is not a
    // menu.
    return qobject_cast<QMenu*>(childWithProperty(m_window, "forUse", QStringLiteral("tray")));
}

QSystemTrayIcon* TestTray::trayIcon() const
{
    return m_window->findChild<QSystemTrayIcon*>();
}

void TestTray::menuInEveryLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("zh-cn") << "zh-cn";
    QTest::newRow("zh-tw") << "zh-tw";
    QTest::newRow("en") << "en";
}

void TestTray::menuInEveryLanguage()
{
    QFETCH(QString, code);
    m_window->setLanguage(code);
    QCOMPARE(trayIcon()->contextMenu(), trayMenu());
    const QList<QAction*> actions = trayMenu()->actions();
    // The order is part of the check: showEntryRestores and quitEndsTheLoop take the entries by
    // position, 0 for show and 1 for quit.
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), GLang::text(QStringLiteral("tray.show")));
    QCOMPARE(actions.at(1)->text(), GLang::text(QStringLiteral("tray.quit")));
    // Comparing with GLang::text alone would also pass if both sides held the same untranslated
    // text, so the label must differ from the bare word and from the other entry.
    QVERIFY(actions.at(0)->text() != QLatin1String("show"));
    QVERIFY(actions.at(0)->text() != actions.at(1)->text());
    QVERIFY(trayIcon()->toolTip().isEmpty());
}

void TestTray::iconFollowsTheTheme()
{
    m_window->setTheme(QStringLiteral("blue"));
    QVERIFY(!trayIcon()->icon().isNull());
    // The cache key stands for the icon's content as Qt holds it, so a different key shows that
    // the theme change set another icon without comparing pixels.
    const qint64 blue = trayIcon()->icon().cacheKey();
    m_window->setTheme(QStringLiteral("pink"));
    QVERIFY(!trayIcon()->icon().isNull());
    QVERIFY(trayIcon()->icon().cacheKey() != blue);
    m_window->setTheme(QStringLiteral("blue"));
}

void TestTray::activation_data()
{
    // The reason travels as an int and is cast back in activation().
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("shows");
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
    QTest::newRow("context") << int(QSystemTrayIcon::Context) << false;
}

void TestTray::activation()
{
    QFETCH(int, reason);
    QFETCH(bool, shows);
    // Hidden first, so that a visible window afterwards can only come from the signal.
    m_window->hide();
    // Emitted from outside in place of a real click. The result is checked right after it without
    // waiting, so the reaction has to happen within the emit.
    emit trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(m_window->isVisible(), shows);
    if (shows)
        QVERIFY(!m_window->isMinimized());
    m_window->show();
}

void TestTray::showEntryRestores()
{
    // The entry has to undo two different states: minimized here and hidden further down.
    m_window->showMinimized();
    trayMenu()->actions().at(0)->trigger();
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->isMinimized());
    m_window->hide();
    trayMenu()->actions().at(0)->trigger();
    QVERIFY(m_window->isVisible());
}

void TestTray::quitEndsTheLoop()
{
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Ends a loop that the quit entry failed to end. The code 7 makes exec return something other
    // than 0, and the flag tells that the time ran out.
    connect(&watchdog, &QTimer::timeout, this, [&watchdogFired] {
        watchdogFired = true;
        qApp->exit(7);
    });
    watchdog.start(30000);
    // Closing the window first: only the quit entry ends the program.
    QTimer::singleShot(0, this, [this] {
        // Runs inside the loop, because a quit asked for before exec has started would be lost. If
        // closing the window or the quit entry did not behave as expected, the watchdog or the
        // exit code would show it.
        m_window->close();
        trayMenu()->actions().at(1)->trigger();
    });
    QCOMPARE(qApp->exec(), 0);
    QVERIFY(!watchdogFired);
}

QTEST_MAIN(TestTray)
#include "test_tray.moc"
