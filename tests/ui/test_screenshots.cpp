// Screenshots of the main window on an X server of its own (with_xvfb.sh): at 96 dpi every
// theme and language with the log hidden and shown, the menu with its language submenu open
// and the close question; at 144 dpi two of them with the log hidden and shown. Saved below
// build/screens and checked for size and content, never against reference pictures.

#include "controller.h"
#include "windowtree.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "panelfixture.h"
#include "rvpopupmenu.h"
#include "screenshotcheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

const QString kScreensDir = QStringLiteral(RIGDOCK_SCREENS_DIR);
constexpr int kPaintBoundMs = 10000;

// An unset or non-numeric QT_FONT_DPI reads as 0 and counts as 96; 144 stays 144.
int dpi()
{
    const int value = qEnvironmentVariableIntValue("QT_FONT_DPI");
    return value > 0 ? value : 96;
}

// Window 0 is the root window, so the picture holds the whole screen, including menus and dialogs
// that are top-level windows of their own.
QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

} // namespace

// One panel window serves all rows. Each row therefore sets theme, language and log state itself
// and closes what it opened, so that the next one starts from a known window.
class TestScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void picture_data();
    void picture();

private:
    QString grabChecked(bool logShown, QImage* picture) const;
    void openLanguageMenu();

    std::unique_ptr<WindowTree> m_tree;
    Controller* m_controller = nullptr;
    MainWindow* m_window = nullptr;
};

void TestScreenshots::initTestCase()
{
    // The pictures come from the X root window, so another platform plugin is refused at once.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(QDir().mkpath(kScreensDir));
    m_tree = std::make_unique<WindowTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    // Written before startPanel, so that the configuration with both services disabled is in place
    // when the panel starts.
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/config.yml"),
                              "common:\n  envPath: []\nservice:\n  - apache: ~\n    enabled: false\n"
                              "  - mysql: ~\n    enabled: false\n"));
    setUpPanelApplication();
    m_controller = startPanel();
    m_window = panelWindow();
    QVERIFY(m_window);
    m_window->move(100, 100);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// At 96 dpi this gives 3 themes times 3 languages times 4 states, 36 rows. At another scale it
// gives two chosen pairs times two log states, 4 rows.
void TestScreenshots::picture_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("state");
    const QStringList themes = {QStringLiteral("blue"), QStringLiteral("green"), QStringLiteral("pink")};
    const QStringList languages = {QStringLiteral("zh-cn"), QStringLiteral("zh-tw"), QStringLiteral("en")};
    const QStringList states = {QStringLiteral("log-hidden"), QStringLiteral("log-shown"), QStringLiteral("menu"),
                                QStringLiteral("close-question")};
    for (const QString& theme : themes) {
        for (const QString& language : languages) {
            const bool chosen = (theme == QLatin1String("blue") && language == QLatin1String("en"))
                || (theme == QLatin1String("pink") && language == QLatin1String("zh-tw"));
            if (dpi() != 96 && !chosen)
                continue;
            for (const QString& state : states) {
                if (dpi() != 96 && !state.startsWith(QLatin1String("log-")))
                    continue;
                QTest::addRow("%s-%s-%s", qPrintable(theme), qPrintable(language), qPrintable(state))
                    << theme << language << state;
            }
        }
    }
}

// Grabs until the picture passes its checks (it is painted and flushed) or the bound passes;
// empty when it passed, else the last failure.
QString TestScreenshots::grabChecked(bool logShown, QImage* picture) const
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The window is square with the log hidden and twice as wide with it shown. A height of 570
    // gives 570 x 570 or 1140 x 570, and a scaled height carries over in the same way.
    const int side = m_window->height();
    const QSize expected(logShown ? 2 * side : side, side);
    QElapsedTimer clock;
    clock.start();
    QString failure;
    do {
        // No event loop runs while this loop does, so pending paint events are handled here;
        // without that, each grab could show the same unpainted window.
        QCoreApplication::processEvents();
        *picture = grabScreen();
        // The last picture stays with the caller even when the time runs out, so a failed one can
        // still be saved and looked at.
        failure = checkScreenshot(*picture, screen, m_window->frameGeometry(), expected, logShown);
    } while (!failure.isEmpty() && clock.elapsed() < kPaintBoundMs);
    return failure;
}

void TestScreenshots::openLanguageMenu()
{
    QWidget* menuButton = childNamed(m_window, QStringLiteral("menuButton"));
    pressAt(menuButton);
    auto* menu = m_window->findChild<RvPopupMenu*>(QStringLiteral("popupMenu"));
    auto* languages = m_window->findChild<RvPopupMenu*>(QStringLiteral("languageMenu"));
    // The entry is found by the submenu it carries and not by its text, which changes with the
    // language.
    for (RvPopupButton* entry : menu->findChildren<RvPopupButton*>()) {
        if (entry->subMenu() == languages) {
            // The pointer is placed on the entry and an Enter event is sent by hand too, since the
            // server reports no crossing if the pointer was already there from an earlier row.
            QCursor::setPos(entry->mapToGlobal(entry->rect().center()));
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(entry, &enter);
        }
    }
}

void TestScreenshots::picture()
{
    QFETCH(QString, theme);
    QFETCH(QString, language);
    QFETCH(QString, state);
    m_window->setTheme(theme);
    m_window->setLanguage(language);
    const bool logShown = state == QLatin1String("log-shown");
    // toggleLog only flips the state, so it is called just when the state left by the row before
    // differs.
    if (m_window->isLogVisible() != logShown)
        m_window->toggleLog();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    QImage picture;
    QString failure;
    if (state == QLatin1String("close-question")) {
        // Grabbed while the question is open, then cancelled: the window stays.
        QTimer poll;
        // Started before the click, because the click is to return only once the question is
        // answered. Until then the timer fires in the dialog's event loop, and ticks before the
        // dialog is visible do nothing.
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before the grab: grabChecked processes events, and a timer still running
            // would enter this function again.
            poll.stop();
            failure = grabChecked(false, &picture);
            QTest::mouseClick(ModalDriver::declineButton(dialog), Qt::LeftButton);
        });
        poll.start(20);
        clickAt(childNamed(m_window, QStringLiteral("closeButton")));
        // Only the branch that found the question stops the timer, so this proves that the
        // question appeared.
        QVERIFY(!poll.isActive());
        QVERIFY(m_window->isVisible());
    } else {
        if (state == QLatin1String("menu")) {
            openLanguageMenu();
            // Checked before the grab, as the picture check is told only about the window and its
            // log, not about a menu.
            QVERIFY(m_window->findChild<RvPopupMenu*>(QStringLiteral("languageMenu"))->isVisible());
        }
        failure = grabChecked(logShown, &picture);
        // Closed before the checks below, which leave the slot on failure and would keep the menu
        // open for the next row.
        if (state == QLatin1String("menu"))
            m_window->findChild<RvPopupMenu*>(QStringLiteral("popupMenu"))->forceCloseMenu();
    }
    // For example blue-en-96-menu.png.
    const QString file = QStringLiteral("%1/%2-%3-%4-%5.png").arg(kScreensDir, theme, language).arg(dpi()).arg(state);
    // Saved before the failure is reported, so the picture that failed is on disk.
    QVERIFY2(picture.save(file), qPrintable(file));
    QVERIFY2(failure.isEmpty(), qPrintable(file + QStringLiteral(": ") + failure));
    // Read back to show that the file decodes and has the full screen size.
    QImage saved(file);
    QCOMPARE(saved.size(), QGuiApplication::primaryScreen()->size());
}

QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
