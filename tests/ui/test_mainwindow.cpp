// The main window's construction, layout at the test scale, backgrounds, dragging and themes,
// over a tree without services.

#include "controller.h"
#include "gcontext.h"
#include "glang.h"
#include "globalcontrol.h"
#include "windowtree.h"
#include "logcontainer.h"
#include "mainwindow.h"
#include "panelfixture.h"
#include "paths.h"
#include "themestyle.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// The single envPath item is what startWork later waits for as tmp/env/p0.bat; both services are
// disabled.
const QByteArray kConfig = R"(common:
  envPath: ["%ROOT_PATH%bin"]
service:
  - apache: ~
    enabled: false
  - mysql: ~
    enabled: false
)";

// A theme folder below the tree: the blue style sheet (unless without), and pictures of the
// given sizes (an empty size leaves the picture out).
bool writeTheme(const QString& name, bool withSheet, const QSize& shrink, const QSize& extend)
{
    const QString folder = appPath(QStringLiteral("rigdock/res/theme/") + name);
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(folder + QStringLiteral("/images")))
        return false;
    // QFile::copy does not overwrite and returns false when the target exists, so a theme name can
    // be written with its sheet only once per tree. Every caller here uses a name of its own.
    if (withSheet && !QFile::copy(appPath(QStringLiteral("rigdock/res/theme/blue/index.css")), folder + QStringLiteral("/index.css")))
        return false;
    // An omitted picture counts as success. A default QSize() is -1 by -1, which isEmpty() reports
    // as empty, so callers pass it to leave the file out.
    const auto picture = [&](const QString& file, const QSize& size, QColor colour) {
        if (size.isEmpty())
            return true;
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        return image.save(folder + QStringLiteral("/images/") + file);
    };
    return picture(QStringLiteral("shrink_bg.png"), shrink, Qt::darkCyan)
        && picture(QStringLiteral("extend_bg.png"), extend, Qt::darkMagenta);
}

// Maps each widget's object path to its rectangle, so that two layouts can be compared widget by
// widget. The window itself is entered at the origin, which keeps its place on the screen out of
// the comparison; the children's rectangles are relative to their parents anyway. Widgets with
// equal paths would share one entry, the last one found.
QMap<QString, QRect> geometries(QWidget* window)
{
    QMap<QString, QRect> found;
    found.insert(QStringLiteral("window"), QRect(QPoint(), window->size()));
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* child : children)
        found.insert(objectPath(child), child->geometry());
    return found;
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The local position is worked out at the moment of sending, so it stays right when an earlier
    // event has already moved the widget.
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    // sendEvent delivers synchronously: the handler has finished when this returns, and callers
    // can check the result without running the event loop.
    QApplication::sendEvent(widget, &event);
}

// A press at the window's corner, a move by delta with the button held, and the release.
void drag(QWidget* window, Qt::MouseButton button, QPoint delta)
{
    // Taken once, before the press. Later positions are offsets from this global point, not from
    // the window, which may be moving meanwhile.
    const QPoint start = window->mapToGlobal(QPoint(5, 5));
    sendMouse(window, QEvent::MouseButtonPress, start, button, button);
    sendMouse(window, QEvent::MouseMove, start + delta, Qt::NoButton, button);
    sendMouse(window, QEvent::MouseButtonRelease, start + delta, button, Qt::NoButton);
}

} // namespace

// Qt Test runs the slots in the order of declaration, and they all share the one window made by
// initTestCase. The checks of the fresh window therefore come first, and later tests set the log
// and theme they depend on. A test that switches the theme ends on blue for those after it.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void afterConstruction();
    void aboutLinesOpenTheLog();
    void startWork();
    void geometry_data();
    void geometry();
    void leftSquareKeepsItsPlaces();
    void backgrounds_data();
    void backgrounds();
    void drag_data();
    void drag();
    void styleSheetAtTestScale();
    void themeWithoutSheetChangesNothing();
    void switchTheme();
    void themesShareGeometry();
    void systemCloseHides();

private:
    // Brings the log to the wanted state. toggleLog only flips it, so the current state is checked
    // first and repeated calls do nothing.
    void setLog(bool shown);

    // The tree is owned here and lives as long as the test object. The two plain pointers are set
    // in initTestCase and not deleted by this class.
    std::unique_ptr<WindowTree> m_tree;
    Controller* m_controller = nullptr;
    MainWindow* m_window = nullptr;
};

void TestMainWindow::initTestCase()
{
    m_tree = std::make_unique<WindowTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    // Both files have to be in place before startPanel below creates the controller.
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/config.yml"), kConfig));
    QVERIFY(m_tree->writeFile(QStringLiteral("tmp/rigdock.yml"), "lang: en\n"));
    setUpPanelApplication();
    m_controller = startPanel();
    m_window = panelWindow();
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The expected pixel values below are chosen by testScale(), so a different scale in the
    // window would make them all meaningless.
    QCOMPARE(GContext::instance()->scale(), testScale());
}

void TestMainWindow::setLog(bool shown)
{
    if (m_window->isLogVisible() != shown)
        m_window->toggleLog();
}

void TestMainWindow::afterConstruction()
{
    // Holds only because no earlier test has toggled the log.
    QVERIFY(!m_window->isLogVisible());
    auto* toggle = qobject_cast<QPushButton*>(childNamed(m_window, QStringLiteral("logToggle")));
    QVERIFY(toggle);
    QCOMPARE(toggle->text(), QString(QChar(0xE646)));
    auto* footer = qobject_cast<QLabel*>(childNamed(m_window, QStringLiteral("footor")));
    QVERIFY(footer);
    const QString expected = GLang::text(m_controller->title()) + QLatin1Char(' ') + m_controller->version();
    QCOMPARE(footer->text(), expected);
    QCOMPARE(m_window->windowTitle(), expected);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_controller->state(), QStringLiteral("notInstalled"));
    QVERIFY(m_window->findChild<GlobalControl*>());
}

void TestMainWindow::aboutLinesOpenTheLog()
{
    auto* view = m_window->findChild<LogContainer*>()->findChild<QTextEdit*>();
    QVERIFY(view);
    QStringList expected;
    const QList<MsgResult> about = m_controller->aboutInfo();
    for (const MsgResult& item : about)
        expected.append(GLang::message(item));
    // Guards the comparison below, which would pass trivially on an empty list.
    QVERIFY(expected.size() >= 3);
    const QStringList shown = view->toPlainText().split(QLatin1Char('\n'));
    // Just the leading lines are compared, so messages logged after the about text do not matter.
    // This counts on each message filling exactly one line.
    QCOMPARE(shown.mid(0, expected.size()), expected);
}

void TestMainWindow::startWork()
{
    // The product's template was written, and the PATH runner ran its one item.
    const QByteArray info = m_tree->readFile(QStringLiteral("app/kit/info.txt"));
    QVERIFY2(info.contains("code=kit"), info.constData());
    // The file appears asynchronously, so it is polled with the event loop running, for up to 30
    // seconds. Numbering starts at 0, so the only item gives p0.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_tree->path(QStringLiteral("tmp/env/p0.bat"))), 30000);
}

void TestMainWindow::geometry_data()
{
    QTest::addColumn<bool>("logShown");
    QTest::newRow("log hidden") << false;
    QTest::newRow("log shown") << true;
}

void TestMainWindow::geometry()
{
    QFETCH(bool, logShown);
    setLog(logShown);
    const float scale = testScale();
    // The unit of the whole layout: 570 at scale 1, 855 at 1.5. The second literal of each pair
    // below belongs to 1.5.
    const int height = int(570 * scale);
    // The shown log adds a second square to the right: 1140 by 570 instead of 570 by 570.
    QCOMPARE(m_window->size(), QSize(logShown ? 2 * height : height, height));

    QWidget* logo = childNamed(m_window, QStringLiteral("logo"));
    // Centred in the left square: (570 - 60) / 2 is 255, and (855 - 90) / 2 is 382.5, cut to 382.
    QCOMPARE(logo->geometry(), scale == 1.0f ? QRect(255, 118, 60, 60) : QRect(382, 177, 90, 90));

    auto* panel = m_window->findChild<GlobalControl*>();
    QCOMPARE(panel->y(), height / 3);
    // Centred on height / 2, not on half the window's width, since the left part stays a square
    // when the log doubles the width.
    QCOMPARE(panel->x(), height / 2 - panel->width() / 2);
    // 265 is not the cut product, as 176 * 1.5 is 264; keep it as a literal.
    const int minimum = scale == 1.0f ? 176 : 265;
    const QList<QPushButton*> buttons = panel->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        // isVisibleTo ignores whether the panel itself is on screen and skips just the buttons
        // that are hidden within it.
        if (button->isVisibleTo(panel))
            QVERIFY2(button->width() >= minimum, qPrintable(objectPath(button)));
    }
    QCOMPARE(panel->layout()->spacing(), scale == 1.0f ? 16 : 24);

    QWidget* toggle = childNamed(m_window, QStringLiteral("logToggle"));
    // The toggle leaves its own width free at the right edge of the left square; the title column
    // below mirrors this at the left edge.
    QCOMPARE(toggle->pos(), QPoint(height - 2 * toggle->width(), height / 2 - toggle->height() / 2));
    QWidget* column = childNamed(m_window, QStringLiteral("titleWrapper"));
    QCOMPARE(column->pos(), QPoint(column->width(), height / 2 - column->height() / 2));
    QWidget* footer = childNamed(m_window, QStringLiteral("footor"));
    // The cut to int comes after the subtraction. With a footer 21 high, 570 - 81.9 is 488.1 and
    // gives 488; cutting the product first would give 489.
    QCOMPARE(footer->pos(), QPoint(height / 2 - footer->width() / 2, int(height - footer->height() * 3.9)));

    auto* log = m_window->findChild<LogContainer*>();
    QCOMPARE(log->isVisible(), logShown);
    if (!logShown)
        return;
    // The log starts at nine tenths of the left square and overlaps it up to the window's right
    // edge: 513 + 627 is 1140. At 1.5 the halves go opposite ways, 769.5 to 770 and 940.5 to 940,
    // so the sum is still 1710.
    QCOMPARE(log->geometry(), scale == 1.0f ? QRect(513, 0, 627, 570) : QRect(770, 0, 940, 855));
    QWidget* tabs = childWithProperty(log, "forUse", QStringLiteral("tabContainer"));
    QCOMPARE(tabs->pos(), scale == 1.0f ? QPoint(97, 20) : QPoint(145, 30));
    QWidget* text = log->findChild<QTextEdit*>();
    const int gap = scale == 1.0f ? 10 : 15;
    // The height of the tabs cancels out, so the text ends at a fixed line: 20 + 10 + 530 is 560,
    // one gap above 570, and 30 + 15 + 795 is 840, one gap above 855.
    QCOMPARE(text->geometry(), scale == 1.0f ? QRect(97, 20 + tabs->height() + gap, 500, 530 - tabs->height())
                                             : QRect(145, 30 + tabs->height() + gap, 750, 795 - tabs->height()));
}

void TestMainWindow::leftSquareKeepsItsPlaces()
{
    const QStringList names = {QStringLiteral("logo"), QStringLiteral("footor"), QStringLiteral("logToggle"),
                               QStringLiteral("titleWrapper")};
    // The places are recorded with the log hidden, then compared after the window has doubled its
    // width.
    setLog(false);
    QMap<QString, QRect> hidden;
    for (const QString& name : names)
        hidden.insert(name, childNamed(m_window, name)->geometry());
    const QRect panelHidden = m_window->findChild<GlobalControl*>()->geometry();
    setLog(true);
    for (const QString& name : names)
        QCOMPARE(childNamed(m_window, name)->geometry(), hidden.value(name));
    QCOMPARE(m_window->findChild<GlobalControl*>()->geometry(), panelHidden);
    setLog(false);
}

void TestMainWindow::backgrounds_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QSize>("extend");
    QTest::addColumn<int>("unscaledWidth");
    // The expected width is a whole number of squares: 1140 / 570 gives two, 1000 / 570 is about
    // 1.75 and gives one, and no picture gives none.
    QTest::newRow("2:1 picture") << "wide" << QSize(1140, 570) << 1140;
    QTest::newRow("1000x570 gives a square") << "narrow" << QSize(1000, 570) << 570;
    QTest::newRow("missing picture") << "bare" << QSize() << 0;
}

void TestMainWindow::backgrounds()
{
    QFETCH(QString, theme);
    QFETCH(QSize, extend);
    QFETCH(int, unscaledWidth);
    // The row without an extended picture leaves out the narrow one too, which the check with the
    // log hidden needs.
    QVERIFY(writeTheme(theme, true, extend.isEmpty() ? QSize() : QSize(570, 570), extend));
    setLog(true);
    m_window->setTheme(theme);
    QCOMPARE(m_window->width(), int(GScale::scaled(unscaledWidth)));
    QCOMPARE(m_window->height(), int(GScale::scaled(570)));
    if (extend.isEmpty()) {
        // Kept as written: a missing narrow picture gives a window of width 0 as well.
        setLog(false);
        QCOMPARE(m_window->width(), 0);
        QCOMPARE(m_window->height(), int(GScale::scaled(570)));
    }
    // Leaves the window at its normal width for the next row and the next test.
    m_window->setTheme(QStringLiteral("blue"));
    setLog(false);
    QCOMPARE(m_window->width(), int(GScale::scaled(570)));
}

void TestMainWindow::drag_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QPoint>("moved");
    QTest::addColumn<bool>("relayout");
    // The limit applies to each axis and ignores the sign: 3 and 3 add up to 6 without a relayout,
    // while 4 or -4 on one axis causes one.
    QTest::newRow("left, 3 and 3") << int(Qt::LeftButton) << QPoint(3, 3) << QPoint(3, 3) << false;
    QTest::newRow("left, -3 and 3") << int(Qt::LeftButton) << QPoint(-3, 3) << QPoint(-3, 3) << false;
    QTest::newRow("left, 4 and 0") << int(Qt::LeftButton) << QPoint(4, 0) << QPoint(4, 0) << true;
    QTest::newRow("left, 0 and -4") << int(Qt::LeftButton) << QPoint(0, -4) << QPoint(0, -4) << true;
    QTest::newRow("right does not move") << int(Qt::RightButton) << QPoint(40, 40) << QPoint(0, 0) << false;
}

// The helper is called as ::drag because this slot hides its name inside the class.
void TestMainWindow::drag()
{
    QFETCH(int, button);
    QFETCH(QPoint, delta);
    QFETCH(QPoint, moved);
    QFETCH(bool, relayout);
    setLog(false);
    m_window->move(300, 200);
    // Read back rather than assumed to be 300, 200, since the window system may place the window
    // elsewhere.
    const QPoint start = m_window->pos();
    const QSize size = m_window->size();
    // A relayout shows itself: computeScale restores the scale, and the window its size.
    GContext::instance()->setScale(2.0f);
    m_window->resize(100, 100);

    ::drag(m_window, Qt::MouseButton(button), delta);
    QCOMPARE(m_window->pos(), start + moved);
    QCOMPARE(GContext::instance()->scale(), relayout ? testScale() : 2.0f);
    QCOMPARE(m_window->size(), relayout ? size : QSize(100, 100));

    // Rows without a relayout would otherwise leave scale 2 and the 100 by 100 window to the tests
    // that follow.
    GContext::instance()->setScale(testScale());
    m_window->resized();
    QCOMPARE(m_window->size(), size);
}

void TestMainWindow::styleSheetAtTestScale()
{
    const std::optional<QString> expected = themeStyleSheet(m_controller->theme(), testScale());
    // Also protects the dereference below: QVERIFY leaves the test when there is no sheet.
    QVERIFY(expected && !expected->isEmpty());
    QCOMPARE(qApp->styleSheet(), *expected);
    // A relayout lays out again but keeps the sheet, whatever the scale meanwhile.
    GContext::instance()->setScale(2.0f);
    m_window->resized();
    QCOMPARE(qApp->styleSheet(), *expected);
}

void TestMainWindow::themeWithoutSheetChangesNothing()
{
    setLog(false);
    // Its pictures are 2:1 and 1:1 the wrong way round: loaded, they would change the size.
    QVERIFY(writeTheme(QStringLiteral("nosheet"), false, QSize(1140, 570), QSize(570, 570)));
    const QString sheet = qApp->styleSheet();
    const QSize size = m_window->size();
    const QImage before = m_window->grab().toImage();
    // Without a sheet the switch leaves sheet and size alone, yet the next relayout takes the
    // theme's pictures: with the log hidden the 1140 by 570 one applies, and the width doubles.
    m_window->setTheme(QStringLiteral("nosheet"));
    QCOMPARE(qApp->styleSheet(), sheet);
    QCOMPARE(m_window->size(), size);
    m_window->resized();
    QCOMPARE(m_window->size(), QSize(int(GScale::scaled(1140)), size.height()));
    m_window->setTheme(QStringLiteral("blue"));
    QCOMPARE(m_window->size(), size);
    QCOMPARE(m_window->grab().toImage(), before);
}

void TestMainWindow::switchTheme()
{
    setLog(false);
    m_window->setTheme(QStringLiteral("blue"));
    auto* logo = qobject_cast<QLabel*>(childNamed(m_window, QStringLiteral("logo")));
    auto* picture = qobject_cast<QLabel*>(childNamed(m_window, QStringLiteral("themePicture")));
    auto* tray = m_window->findChild<QSystemTrayIcon*>();
    QVERIFY(logo && picture && tray);
    const QString sheet = qApp->styleSheet();
    const QImage background = m_window->grab().toImage();
    // A cache key changes when a new pixmap or icon is set, so a different key proves replacement,
    // not a different look. The grabbed images cover the look.
    const qint64 logoKey = logo->pixmap(Qt::ReturnByValue).cacheKey();
    const qint64 iconKey = m_window->windowIcon().cacheKey();
    const qint64 trayKey = tray->icon().cacheKey();
    const qint64 pictureKey = picture->pixmap(Qt::ReturnByValue).cacheKey();

    m_window->setTheme(QStringLiteral("green"));
    QCOMPARE(qApp->styleSheet(), *themeStyleSheet(QStringLiteral("green"), testScale()));
    QVERIFY(qApp->styleSheet() != sheet);
    QVERIFY(m_window->grab().toImage() != background);
    QVERIFY(logo->pixmap(Qt::ReturnByValue).cacheKey() != logoKey);
    QVERIFY(m_window->windowIcon().cacheKey() != iconKey);
    QVERIFY(tray->icon().cacheKey() != trayKey);
    // The theme picture must keep its key: switching does not give this label a new pixmap.
    QCOMPARE(picture->pixmap(Qt::ReturnByValue).cacheKey(), pictureKey);
    // The choice is also written to the settings file, not just held by the controller.
    QVERIFY(m_tree->readFile(QStringLiteral("tmp/rigdock.yml")).contains("theme: green"));
    QCOMPARE(m_controller->theme(), QStringLiteral("green"));
    m_window->setTheme(QStringLiteral("blue"));
}

void TestMainWindow::themesShareGeometry()
{
    for (bool shown : {false, true}) {
        setLog(shown);
        // Needed on both passes, as the first one ends on pink.
        m_window->setTheme(QStringLiteral("blue"));
        const QMap<QString, QRect> blue = geometries(m_window);
        for (const QString& theme : {QStringLiteral("green"), QStringLiteral("pink")}) {
            m_window->setTheme(theme);
            const QMap<QString, QRect> other = geometries(m_window);
            // Compared first, because value() returns a default rectangle for an unknown path and
            // an additional widget would go unnoticed in the loop.
            QCOMPARE(other.keys(), blue.keys());
            for (auto it = blue.cbegin(); it != blue.cend(); ++it)
                QVERIFY2(other.value(it.key()) == it.value(), qPrintable(theme + QLatin1Char(' ') + it.key()));
        }
    }
    m_window->setTheme(QStringLiteral("blue"));
    setLog(false);
}

void TestMainWindow::systemCloseHides()
{
    m_window->show();
    // close() returns false when the close event is ignored, so the window was hidden by its
    // handler and not closed.
    QVERIFY(m_window->close() == false);
    QVERIFY(!m_window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    m_window->show();
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
