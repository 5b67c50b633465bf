// The title column, the popup menu and the window's actions: the menu's entries and places,
// the pages it opens, the workers it starts and the close question. Runs twice: with the
// product's backup enabled, and without it over a theme that has no theme picture
// (RIGDOCK_UI_PLAIN=1).

#include "controller.h"
#include "gcontext.h"
#include "glang.h"
#include "windowtree.h"
#include "logcontainer.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "panelfixture.h"
#include "paths.h"
#include "productservice.h"
#include "rvpopupmenu.h"
#include "userstate.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>

namespace {

// An unset or non-numeric variable reads as 0, which selects the run with backup.
bool isPlainRun()
{
    return qEnvironmentVariableIntValue("RIGDOCK_UI_PLAIN") == 1;
}

QByteArray configText()
{
    QByteArray config = R"(common:
  envPath: ["%ROOT_PATH%bin"]
app:
  launch: index.php
  update: { url: "https://update.test/check?v=1" }
)";
    // The two blanks of indent make the added line a child of "app:", so it has to be appended
    // before the "service:" block begins.
    if (isPlainRun())
        config += "  backup: { enabled: false }\n";
    else
        config += "  help: { url: \"https://help.test/page\" }\n";
    return config + R"(service:
  - apache: ~
    enabled: false
  - mysql: ~
    enabled: false
)";
}

} // namespace

// One window serves all the slots, which Qt Test runs in the order declared here. Each test
// therefore has to leave the menus closed and the window shown for the next. menuPlacement() must
// also stay ahead of checkMarks(), since that one switches the theme and the plain run would lose
// its pictureless theme.
class TestWindowActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void slotsInOrder();
    void entries();
    void menuPlacement();
    void checkMarks_data();
    void checkMarks();
    void entryClickClosesEverything();
    void pages_data();
    void pages();
    void workers_data();
    void workers();
    void servicesConsole();
    void closing_data();
    void closing();
    void systemCloseAsksNothing();

private:
    bool logShows(const QString& text) const;
    // The pointer enters the entry that opens the submenu.
    void openSubmenu(RvPopupMenu* submenu);
    RvPopupMenu* menu(const QString& name) const;

    std::unique_ptr<WindowTree> m_tree;
    // The controller and the window come from startPanel() and panelWindow(); this class only
    // borrows them and deletes neither.
    Controller* m_controller = nullptr;
    MainWindow* m_window = nullptr;
};

void TestWindowActions::initTestCase()
{
    // Qt looks up the type of a queued argument by its name, so the name registered here must
    // match the spelling in the slots' signatures.
    qRegisterMetaType<std::shared_ptr<std::string>>("std::shared_ptr<std::string>");
    m_tree = std::make_unique<WindowTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    // The configuration, the theme folder and the user state are written before startPanel(), so
    // that the panel starts with them.
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/config.yml"), configText()));
    QByteArray state = "lang: en\n";
    if (isPlainRun()) {
        // No help page in either layer, and a theme without its picture.
        QByteArray shipped = m_tree->readFile(QStringLiteral("rigdock/config.yml"));
        // replace() does nothing when the shipped line is worded differently. The check after it
        // catches that, as a help address left over here would defeat the "no address" row of
        // pages_data().
        shipped.replace("  help: { url: \"https://help.example.invalid/\" }\n", "");
        QVERIFY(!shipped.contains("help:"));
        QVERIFY(m_tree->writeFile(QStringLiteral("rigdock/config.yml"), shipped));
        const QString blue = m_tree->path(QStringLiteral("rigdock/res/theme/blue/"));
        const QString plain = m_tree->path(QStringLiteral("rigdock/res/theme/plain/"));
        // QFile::copy() creates no folders, so the theme folder and its images folder must exist
        // first.
        QVERIFY(QDir().mkpath(plain + QStringLiteral("images")));
        // The theme picture is left out of this list on purpose; menuPlacement() then expects a
        // picture of width 0.
        for (const QString& file : {QStringLiteral("index.css"), QStringLiteral("images/logo.png"),
                                    QStringLiteral("images/shrink_bg.png"), QStringLiteral("images/extend_bg.png")})
            QVERIFY(QFile::copy(blue + file, plain + file));
        state += "theme: plain\n";
    }
    QVERIFY(m_tree->writeFile(QStringLiteral("tmp/rigdock.yml"), state));
    setUpPanelApplication();
    m_controller = startPanel();
    m_window = panelWindow();
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->activateWindow();
    // The tests send real presses and clicks, so they begin only when the window is on screen and
    // active.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // entries() and workers_data() choose their expectations by isPlainRun(), which holds only if
    // the backup setting has reached the controller.
    QCOMPARE(m_controller->backupEnabled(), !isPlainRun());
}

// The virtual-machine service connects to the last two by their signatures.
void TestWindowActions::slotsInOrder()
{
    const QMetaObject* meta = m_window->metaObject();
    QStringList found;
    // Starting at methodOffset() skips what the window inherits. Its own methods come in the order
    // of their declaration, and one that is no slot, such as a signal, fails the test.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        found.append(QString::fromLatin1(method.methodSignature()));
    }
    // arg() replaces each occurrence of the lowest place marker, so a single arg(text) fills all
    // three %1 of OnHttpPostData.
    const QString text = QStringLiteral("std::shared_ptr<std::string>");
    const QStringList expected = {
        QStringLiteral("toggleLog()"), QStringLiteral("closeApp()"), QStringLiteral("onLangChanged()"),
        QStringLiteral("onThemeChanged()"), QStringLiteral("onClickViewService()"), QStringLiteral("onClickUninstall()"),
        QStringLiteral("onClickBackup()"), QStringLiteral("onClickViewHelp()"), QStringLiteral("onClickUpdateHelp()"),
        QStringLiteral("OneClickSetup()"), QStringLiteral("oneClickStop()"), QStringLiteral("clickVisit()"),
        QStringLiteral("showMenu()"), QStringLiteral("resized()"),
        QStringLiteral("OnHttpPostData(%1,%1,%1)").arg(text), QStringLiteral("OnNotifyPonderaInfo(%1,int,int)").arg(text),
    };
    // Comparing the lists checks the order as well as the names, so a slot that is added, moved or
    // renamed in the window needs the same change here.
    QCOMPARE(found, expected);
}

// Searches the window's children at any depth and returns null when no menu has that object name.
RvPopupMenu* TestWindowActions::menu(const QString& name) const
{
    return m_window->findChild<RvPopupMenu*>(name);
}

// Looks for a complete line of the log, not a part of one, so the text must be rendered exactly as
// the window renders it.
bool TestWindowActions::logShows(const QString& text) const
{
    return m_window->findChild<LogContainer*>()->findChild<QTextEdit*>()->toPlainText().split(QLatin1Char('\n')).contains(text);
}

void TestWindowActions::openSubmenu(RvPopupMenu* submenu)
{
    const QList<RvPopupButton*> entries = menu(QStringLiteral("popupMenu"))->findChildren<RvPopupButton*>();
    for (RvPopupButton* entry : entries) {
        if (entry->subMenu() == submenu) {
            // The cursor is moved before the event is sent, so that its real position agrees with
            // the enter event. sendEvent() delivers at once, and the caller can check the submenu
            // straight away. If no entry leads to the submenu, nothing happens and that check
            // fails.
            QCursor::setPos(entry->mapToGlobal(entry->rect().center()));
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(entry, &enter);
        }
    }
}

void TestWindowActions::entries()
{
    QStringList expected = {QStringLiteral("menu.removeService"), QStringLiteral("menu.viewService"),
                            QStringLiteral("menu.sysBackup"),     QStringLiteral("menu.Language"),
                            QStringLiteral("menu.viewHelp"),      QStringLiteral("menu.checkUpdate"),
                            QStringLiteral("menu.switchTheme")};
    if (isPlainRun())
        expected.removeAt(2);
    RvPopupMenu* main = menu(QStringLiteral("popupMenu"));
    QVERIFY(main);
    // Only direct children are counted, which keeps the buttons of nested menus out of the
    // comparison.
    const QList<RvPopupButton*> entries = main->findChildren<RvPopupButton*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(entries.size(), expected.size());
    // In layout order, top to bottom.
    QList<RvPopupButton*> ordered = entries;
    // findChildren() follows the order of creation, which need not be the order on screen. The
    // entries share one parent, so their y values can be compared directly.
    std::sort(ordered.begin(), ordered.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(ordered.at(i)->text(), GLang::text(expected.at(i)));
    QCOMPARE(menu(QStringLiteral("languageMenu"))->findChildren<RvPopupButton*>().size(), 3);
    // The count is three in both runs: the extra "plain" theme folder gets no entry of its own.
    QCOMPARE(menu(QStringLiteral("themeMenu"))->findChildren<RvPopupButton*>().size(), 3);
}

void TestWindowActions::menuPlacement()
{
    RvPopupMenu* main = menu(QStringLiteral("popupMenu"));
    auto* picture = qobject_cast<QLabel*>(childNamed(m_window, QStringLiteral("themePicture")));
    QWidget* column = childNamed(m_window, QStringLiteral("titleWrapper"));
    QVERIFY(!main->isVisible());
    QVERIFY(!picture->isVisible());
    // The label keeps its scaled height even when the theme has no picture; only its width shows
    // the difference.
    QCOMPARE(picture->height(), int(GScale::scaled(30)));
    if (isPlainRun())
        QCOMPARE(picture->width(), 0);
    else
        QVERIFY(picture->width() > 0);

    pressAt(childNamed(m_window, QStringLiteral("menuButton")));
    QVERIFY(main->isVisible());
    QVERIFY(picture->isVisible());
    // The menu starts at the middle of the title column, level with its top. The division is an
    // integer one: a column at x 0 with width 101 gives 50.
    const int middle = column->x() + column->width() / 2;
    QCOMPARE(main->pos(), QPoint(middle, column->y()));
    // The picture starts a quarter of its width left of the menu's edge, and a tenth of its height
    // hangs below the menu. With the column at y 0, a menu 200 high and a picture of 40 by 30, it
    // sits 10 to the left at y 200 - 27 = 173 and ends at 203.
    QCOMPARE(picture->pos(), QPoint(middle - picture->width() / 4,
                                    int(column->y() + main->height() - picture->height() * 0.9)));
    main->forceCloseMenu();
    QVERIFY(!main->isVisible());
    QVERIFY(!picture->isVisible());
}

void TestWindowActions::checkMarks_data()
{
    QTest::addColumn<QString>("menuName");
    QTest::addColumn<QString>("choice");
    // The rows build on each other: within each menu the second row switches away from the choice
    // of the first. They end on "en" and "blue", which the later tests then run with.
    QTest::newRow("zh-tw") << "languageMenu" << "zh-tw";
    QTest::newRow("en") << "languageMenu" << "en";
    QTest::newRow("pink") << "themeMenu" << "pink";
    QTest::newRow("blue") << "themeMenu" << "blue";
}

void TestWindowActions::checkMarks()
{
    QFETCH(QString, menuName);
    QFETCH(QString, choice);
    RvPopupMenu* submenu = menu(menuName);
    // The entries of both submenus carry the language or theme code as their object name, so the
    // choice also serves to find the button.
    auto* entry = submenu->findChild<RvPopupButton*>(choice);
    QVERIFY(entry);
    pressAt(childNamed(m_window, QStringLiteral("menuButton")));
    openSubmenu(submenu);
    QVERIFY(submenu->isVisible());
    clickAt(entry);
    QVERIFY(!menu(QStringLiteral("popupMenu"))->isVisible());
    const QString current = menuName == QLatin1String("themeMenu") ? m_controller->theme() : m_controller->language();
    QCOMPARE(current, choice);

    // The menu is opened again so that the marks are read as a user would next see them, after the
    // choice has been applied.
    pressAt(childNamed(m_window, QStringLiteral("menuButton")));
    const QList<RvPopupButton*> entries = submenu->findChildren<RvPopupButton*>();
    for (RvPopupButton* each : entries) {
        const auto* mark = each->findChild<QLabel*>();
        QVERIFY(mark);
        // The submenu itself is closed here, so isVisible() would be false for every mark.
        // isVisibleTo() asks whether the mark would show once its entry does.
        QCOMPARE(mark->isVisibleTo(each), each->objectName() == choice);
    }
    menu(QStringLiteral("popupMenu"))->forceCloseMenu();
}

void TestWindowActions::entryClickClosesEverything()
{
    // The recorder must exist before the click, because it collects the address that the entry
    // opens.
    UrlRecorder recorder;
    RvPopupMenu* main = menu(QStringLiteral("popupMenu"));
    RvPopupMenu* languages = menu(QStringLiteral("languageMenu"));
    pressAt(childNamed(m_window, QStringLiteral("menuButton")));
    openSubmenu(languages);
    QVERIFY(main->isVisible() && languages->isVisible());
    const QList<RvPopupButton*> entries = main->findChildren<RvPopupButton*>(QString(), Qt::FindDirectChildrenOnly);
    // The entry is found by its text in the current language, so the search works whatever
    // language the earlier tests left behind.
    auto help = std::find_if(entries.begin(), entries.end(),
                             [](RvPopupButton* entry) { return entry->text() == GLang::text(QStringLiteral("menu.viewHelp")); });
    QVERIFY(help != entries.end());
    clickAt(*help);
    QVERIFY(!main->isVisible());
    QVERIFY(!languages->isVisible());
    QVERIFY(!childNamed(m_window, QStringLiteral("themePicture"))->isVisible());
    QCOMPARE(recorder.urls.size(), 1);
}

void TestWindowActions::pages_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("apachePort");
    QTest::addColumn<QString>("expected");
    // The plain run has no help address in either configuration layer, and the window then falls
    // back to its default site.
    if (isPlainRun())
        QTest::newRow("help, no address") << "onClickViewHelp" << "" << MainWindow::defaultSiteUrl();
    else
        QTest::newRow("help, set") << "onClickViewHelp" << "" << "https://help.test/page";
    QTest::newRow("update, set") << "onClickUpdateHelp" << "" << "https://update.test/check?v=1";
    QTest::newRow("visit with port") << "clickVisit" << "8080" << "http://127.0.0.1:8080/index.php";
    QTest::newRow("visit without port") << "clickVisit" << "" << "http://127.0.0.1/index.php";
}

void TestWindowActions::pages()
{
    QFETCH(QString, slot);
    QFETCH(QString, apachePort);
    QFETCH(QString, expected);
    UrlRecorder recorder;
    GContext::instance()->setVar(QStringLiteral("APACHE_PORT"), apachePort);
    // invokeMethod() returns false for an unknown slot name. Within the same thread it calls the
    // slot directly, so the recorder is already filled on the next line.
    QVERIFY(QMetaObject::invokeMethod(m_window, slot.toLatin1().constData()));
    QCOMPARE(recorder.urls.size(), 1);
    QCOMPARE(recorder.urls.first().toString(), expected);
}

void TestWindowActions::workers_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("key");
    QTest::newRow("uninstall all") << "onClickUninstall" << "message.uninstallingApp";
    // The row exists only when the product's backup is enabled, as in the menu.
    if (!isPlainRun())
        QTest::newRow("backup") << "onClickBackup" << "message.backupStarting";
}

void TestWindowActions::workers()
{
    QFETCH(QString, slot);
    QFETCH(QString, key);
    ProductService* product = m_controller->product();
    // The expected line is built with the same message functions and arguments as the log's. The
    // backup message names the product with its title and port, while the uninstall message
    // belongs to no service and passes a typed null pointer.
    const QString rendered = key == QLatin1String("message.backupStarting")
        ? GLang::message(MsgResult::info(product, key, product->title(), product->port()))
        : GLang::message(MsgResult::info(static_cast<ProductService*>(nullptr), key));
    // The line must be absent first; otherwise an older one would satisfy the wait below.
    QVERIFY(!logShows(rendered));
    QVERIFY(QMetaObject::invokeMethod(m_window, slot.toLatin1().constData()));
    // At once, without a question.
    QVERIFY(!QApplication::activeModalWidget());
    // The worker reports from its own thread, so the event loop has to keep running while the test
    // waits for the line.
    QTRY_VERIFY_WITH_TIMEOUT(logShows(rendered), 30000);
}

void TestWindowActions::servicesConsole()
{
    const QString calls = m_tree->scmRoot() + QStringLiteral("/logs/calls.log");
    // The call log is read right after this without waiting, so the slot must have issued its
    // command before it returns.
    QVERIFY(QMetaObject::invokeMethod(m_window, "onClickViewService"));
    QFile log(calls);
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(calls));
    QVERIFY2(log.readAll().contains("start services.msc"), qPrintable(calls));
}

void TestWindowActions::closing_data()
{
    QTest::addColumn<bool>("hideTip");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("stored");
    // -1 stands for "no dialog expected" and lies outside the answers that the driver takes.
    const int none = -1;
    QTest::newRow("cancel") << false << int(ModalDriver::Answer::Decline) << false << true << false;
    QTest::newRow("ok, box clear") << false << int(ModalDriver::Answer::Confirm) << false << false << false;
    QTest::newRow("ok, box ticked") << false << int(ModalDriver::Answer::Confirm) << true << false << true;
    // Escape is not the same as Cancel here: it hides the window as OK does, but stores nothing.
    // Only Cancel keeps the window open.
    QTest::newRow("escape") << false << int(ModalDriver::Answer::Escape) << false << false << false;
    // The stored value is true because the row itself sets it before the click, not because of an
    // answer.
    QTest::newRow("switched off") << true << none << false << false << true;
}

void TestWindowActions::closing()
{
    QFETCH(bool, hideTip);
    QFETCH(int, answer);
    QFETCH(bool, tick);
    QFETCH(bool, visible);
    QFETCH(bool, stored);
    // Written for each row, since the "box ticked" row leaves the tip switched off for the next
    // one.
    QVERIFY(storeUserValues(m_controller->userState(), {{QStringLiteral("hideCloseTip"),
                                                         hideTip ? QStringLiteral("true") : QStringLiteral("false")}}));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    ModalDriver driver;
    QTimer ticker;
    if (tick) {
        // Ticks the box and confirms, where the driver would only confirm.
        connect(&ticker, &QTimer::timeout, this, [&ticker] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Stopped before the click so that it can't fire again. A stopped timer is also how
            // the test later knows that the dialog was seen.
            ticker.stop();
            modal->findChild<QCheckBox*>()->setChecked(true);
            QTest::mouseClick(ModalDriver::confirmButton(modal), Qt::LeftButton);
        });
        ticker.start(10);
    } else if (answer >= 0) {
        driver.answer(ModalDriver::Answer(answer));
    }
    // The window is only hidden on closing. A lastWindowClosed signal would mean that Qt sees the
    // application as finished.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    bool sawDialog = false;
    // The click runs inside exec(), as it does in the real program, because quitting needs a
    // running event loop. The exit is queued behind it with code 42, so an ordinary quit caused by
    // the click would end exec() first, with 0, and fail the comparison.
    QTimer::singleShot(0, this, [&] {
        clickAt(childNamed(m_window, QStringLiteral("closeButton")));
        sawDialog = tick ? !ticker.isActive() : driver.isDone();
        QTimer::singleShot(0, qApp, [] { qApp->exit(42); });
    });
    QCOMPARE(qApp->exec(), 42);
    QCOMPARE(lastClosed.count(), 0);
    if (answer >= 0)
        QVERIFY2(sawDialog, qPrintable(driver.failure()));
    QCOMPARE(m_window->isVisible(), visible);
    // The setting is checked twice, in the controller's memory and then in the file, since either
    // could be updated without the other.
    QCOMPARE(m_controller->userBool(QStringLiteral("hideCloseTip"), false), stored);
    QCOMPARE(m_tree->readFile(QStringLiteral("tmp/rigdock.yml")).contains("hideCloseTip: true"), stored);
    m_window->show();
}

void TestWindowActions::systemCloseAsksNothing()
{
    // The question is switched on here, so its absence can't be put down to the setting.
    QVERIFY(storeUserValues(m_controller->userState(), {{QStringLiteral("hideCloseTip"), QStringLiteral("false")}}));
    m_window->show();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QTimer::singleShot(0, this, [this] {
        // close() takes the path of a close request from the system, not that of the window's own
        // button that closing() clicks.
        m_window->close();
        QTimer::singleShot(0, qApp, [] { qApp->exit(42); });
    });
    QCOMPARE(qApp->exec(), 42);
    QVERIFY(!m_window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(lastClosed.count(), 0);
    m_window->show();
}

QTEST_MAIN(TestWindowActions)
#include "test_windowactions.moc"
