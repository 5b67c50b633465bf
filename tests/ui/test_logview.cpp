// The log view over two services, a group with two members, a service that is no Windows
// service and an ignored one: its tabs, which messages each tab shows, plain-text paragraphs,
// re-rendering, its place in the window and its scrolling.

#include "controller.h"
#include "glang.h"
#include "windowtree.h"
#include "logcontainer.h"
#include "mainwindow.h"
#include "msgresult.h"
#include "panelfixture.h"
#include "service.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// The ids are lower case and differ from the titles, which lets routing tell one from the other.
// The title A<B> would lose text if it were taken for markup. The two disabled services are
// expected to get no tab, and the order of the rest fixes the tab numbers used below.
const QByteArray kConfig = R"(common:
  envPath: ["%ROOT_PATH%bin"]
service:
  - apache: ~
    enabled: false
  - mysql: ~
    enabled: false
  - alpha: ~
    title: Alpha
    serviceName: RvLogAlpha
    port: '18091'
  - beta: ~
    title: A<B>
    serviceName: RvLogBeta
    port: '18092'
  - pair: ~
    title: Pair
    serviceName:
      - one: ~
        serviceName: RvLogOne
        port: '18093'
      - two: ~
        serviceName: RvLogTwo
        port: '18094'
  - site: ~
    title: Site
    serviceName: "false"
  - spare: ~
    title: Spare
    serviceName: RvLogSpare
    ignore: true
)";

// Port and parameters keep their defaults. Tests that need them set them on the result.
MsgResult plain(const QString& message, const QString& serviceId, const QString& extra = QString())
{
    MsgResult result;
    result.message = message;
    result.serviceId = serviceId;
    result.extra = extra;
    return result;
}

} // namespace

// The slots share one window and one log that is not emptied between them. They therefore look for
// texts of their own or at the end of the log, and leave the first tab selected and the language
// English for the next slot.
class TestLogView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tabs();
    void routing_data();
    void routing();
    void extraIsItsOwnParagraph();
    void arrivalOrderKept();
    void languageSwitchRenders();
    void plainText_data();
    void plainText();
    void geometry();
    void wideTabStripEndsAtTheMargin();
    void scrolledToTheNewest();

private:
    QStringList lines() const;
    void selectTab(int id);
    QPushButton* tab(int id) const;

    std::unique_ptr<WindowTree> m_tree;
    // This and the three pointers below are set in initTestCase and are not deleted here.
    Controller* m_controller = nullptr;
    MainWindow* m_window = nullptr;
    LogContainer* m_log = nullptr;
    QTextEdit* m_view = nullptr;
};

void TestLogView::initTestCase()
{
    m_tree = std::make_unique<WindowTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    // The configuration and the language have to be written before startPanel, as the tabs and
    // texts checked later depend on them.
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/config.yml"), kConfig));
    QVERIFY(m_tree->writeFile(QStringLiteral("tmp/rigdock.yml"), "lang: en\n"));
    setUpPanelApplication();
    m_controller = startPanel();
    m_window = panelWindow();
    QVERIFY(m_window);
    // The log has to be opened first: the geometry checks and the clicks on tabs need it visible,
    // which is verified below.
    m_window->toggleLog();
    m_log = m_window->findChild<LogContainer*>();
    m_view = m_log->findChild<QTextEdit*>();
    QVERIFY(m_log && m_view && m_log->isVisible());
}

// Gives one entry for each paragraph of the selected tab only, so select the tab before calling.
QStringList TestLogView::lines() const
{
    return m_view->toPlainText().split(QLatin1Char('\n'));
}

// Tabs are numbered from the left by their x position, since child order need not be screen order.
// An id past the last tab gives null, which tabs() uses to show that there are no more.
QPushButton* TestLogView::tab(int id) const
{
    QList<QPushButton*> tabs;
    const QList<QPushButton*> buttons = m_log->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->property("forUse") == QStringLiteral("tabBtn"))
            tabs.append(button);
    }
    std::sort(tabs.begin(), tabs.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return tabs.value(id);
}

// Goes through a real click, as a user would. A failed check returns only from this helper, not
// from the calling slot.
void TestLogView::selectTab(int id)
{
    clickAt(tab(id));
    QVERIFY(tab(id)->isChecked());
}

void TestLogView::tabs()
{
    QStringList expected = {GLang::text(QStringLiteral("window.startLog"))};
    const QList<Service*> services = m_controller->services();
    for (Service* service : services)
        expected.append(service->title());
    // The expected titles come from the running controller, so they are first held against
    // literals. Otherwise a service lost or reordered there would go unnoticed in the loop below.
    QCOMPARE(expected, (QStringList {QStringLiteral("All"), QStringLiteral("Alpha"), QStringLiteral("A<B>"),
                                     QStringLiteral("Pair"), QStringLiteral("Site"), QStringLiteral("Spare")}));
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY(tab(i));
        QCOMPARE(tab(i)->text(), expected.at(i));
    }
    // Six titles make tabs 0 to 5, so tab 6 must not exist.
    QVERIFY(!tab(expected.size()));
    QVERIFY(tab(0)->isChecked());
}

void TestLogView::routing_data()
{
    QTest::addColumn<QString>("serviceId");
    // Tabs 0 (all), 1 alpha, 2 beta, 3 pair, 4 site, 5 spare.
    QTest::addColumn<QList<int>>("shownIn");
    QTest::newRow("a service's own id") << "alpha" << QList<int> {0, 1};
    // A member's message goes to its group's tab, while the group's own id, in the next row,
    // matches no tab but the first.
    QTest::newRow("a group member") << "two" << QList<int> {0, 3};
    QTest::newRow("the group's own id") << "pair" << QList<int> {0};
    QTest::newRow("no Windows service") << "site" << QList<int> {0, 4};
    QTest::newRow("an ignored service") << "spare" << QList<int> {0, 5};
    // The title is used as the id here, which also shows that titles are not matched.
    QTest::newRow("ids are case-sensitive") << "Alpha" << QList<int> {0};
    QTest::newRow("empty id") << "" << QList<int> {0};
    QTest::newRow("unknown id") << "gamma" << QList<int> {0};
}

void TestLogView::routing()
{
    QFETCH(QString, serviceId);
    QFETCH(QList<int>, shownIn);
    // The id makes the text different in each row, so a message left by an earlier row cannot
    // satisfy this one. Whole lines are compared with case, which keeps "alpha" and "Alpha" apart.
    const QString text = QStringLiteral("routed to ") + (serviceId.isEmpty() ? QStringLiteral("nobody") : serviceId);
    // Appended while another tab is selected: recorded, shown when its tab is.
    selectTab(2);
    m_window->appendLog(plain(text, serviceId));
    for (int id = 0; id <= 5; ++id) {
        selectTab(id);
        // Comparing the two answers checks both directions: the text must be in the listed tabs
        // and absent from the others.
        QVERIFY2(lines().contains(text) == shownIn.contains(id), qPrintable(QStringLiteral("tab %1").arg(id)));
    }
    selectTab(0);
}

void TestLogView::extraIsItsOwnParagraph()
{
    m_window->appendLog(plain(QStringLiteral("install failed"), QStringLiteral("alpha"), QStringLiteral("sc create: 1073")));
    QTextBlock last = m_view->document()->lastBlock();
    QCOMPARE(last.text(), QStringLiteral("sc create: 1073"));
    QCOMPARE(last.previous().text(), QStringLiteral("install failed"));
    // The first tab was showing when the message arrived, this one was not. Checking both covers a
    // message added to the open tab and one shown on switching.
    selectTab(1);
    last = m_view->document()->lastBlock();
    QCOMPARE(last.text(), QStringLiteral("sc create: 1073"));
    QCOMPARE(last.previous().text(), QStringLiteral("install failed"));
    selectTab(0);
}

void TestLogView::arrivalOrderKept()
{
    const QStringList sent = {QStringLiteral("order 1"), QStringLiteral("order 2"), QStringLiteral("order 3"),
                              QStringLiteral("order 4")};
    // The ids alternate, so the alpha tab must pick out orders 1 and 3 without disturbing their
    // order. The last has no id and belongs to the first tab alone.
    const QStringList ids = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("alpha"), QString()};
    for (int i = 0; i < sent.size(); ++i)
        m_window->appendLog(plain(sent.at(i), ids.at(i)));
    // The log already holds lines from earlier slots, so only the four sent here are kept, in the
    // order shown.
    const auto shownOrder = [this, &sent] {
        QStringList shown;
        for (const QString& line : lines()) {
            if (sent.contains(line))
                shown.append(line);
        }
        return shown;
    };
    QCOMPARE(shownOrder(), sent);
    selectTab(1);
    QCOMPARE(shownOrder(), (QStringList {sent.at(0), sent.at(2)}));
    // Going back renders the full list again, which must not group the messages by service.
    selectTab(0);
    QCOMPARE(shownOrder(), sent);
}

void TestLogView::languageSwitchRenders()
{
    // The message is a key, not a text. It has to be kept as such, since the line can change
    // language later only if it is looked up anew.
    MsgResult started = plain(QStringLiteral("message.startSuccess"), QStringLiteral("alpha"));
    started.port = QStringLiteral("18091");
    started.param0 = QStringLiteral("Alpha");
    started.param1 = QStringLiteral("18091");
    m_window->appendLog(started);
    QVERIFY(lines().contains(QStringLiteral("Alpha started on port 18091")));
    m_window->setLanguage(QStringLiteral("zh-cn"));
    // The English line must be replaced, not left standing beside the Chinese one.
    QVERIFY(!lines().contains(QStringLiteral("Alpha started on port 18091")));
    QVERIFY(lines().contains(QStringLiteral("Alpha启动成功，端口 18091")));
    // The about lines are rendered again too.
    QVERIFY(lines().contains(GLang::message(m_controller->aboutInfo().first())));
    m_window->setLanguage(QStringLiteral("en"));
    QVERIFY(lines().contains(QStringLiteral("Alpha started on port 18091")));
}

void TestLogView::plainText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("param0");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("shown");
    // The carriage return and newline together make one break, not two, and the tags and ampersand
    // come out as typed.
    QTest::newRow("markup in extra") << "copy failed" << "" << "" << "a <b>b</b> & c\r\nline 2"
                                     << "copy failed\na <b>b</b> & c\nline 2";
    // Without a port the same key drops that part of the sentence: compare "A<B> started" with
    // "Alpha started on port 8080" in the last row.
    QTest::newRow("markup in a title") << "message.startSuccess" << "" << "A<B>" << ""
                                       << "A<B> started";
    QTest::newRow("bare newline and carriage return") << "one\ntwo\rthree" << "" << "" << ""
                                                      << "one\ntwo\nthree";
    // Dots also occur in keys, so a text that merely contains them must come through unchanged.
    QTest::newRow("plain text with dots") << "disk.img imported in 3.5 s" << "" << "" << ""
                                          << "disk.img imported in 3.5 s";
    // Port and parameter are filled in on purpose. If placeholders were replaced in plain text,
    // ${0} would turn into p.
    QTest::newRow("plain text with a block") << "x <%a|b%> ${0}" << "80" << "p" << ""
                                             << "x <%a|b%> ${0}";
    QTest::newRow("a key with a port") << "message.startSuccess" << "8080" << "Alpha" << ""
                                       << "Alpha started on port 8080";
}

void TestLogView::plainText()
{
    QFETCH(QString, message);
    QFETCH(QString, port);
    QFETCH(QString, param0);
    QFETCH(QString, extra);
    QFETCH(QString, shown);
    MsgResult result = plain(message, QStringLiteral("beta"), extra);
    result.port = port;
    result.param0 = param0;
    // The key's text takes the port as its second parameter as well, so both fields are set, as in
    // languageSwitchRenders.
    result.param1 = port;
    m_window->appendLog(result);
    const QString text = m_view->toPlainText();
    // The leading newline makes the match start at a paragraph, so extra text before the message
    // would fail. It relies on the log already holding earlier lines.
    QVERIFY2(text.endsWith(QLatin1Char('\n') + shown), qPrintable(text.right(200)));
    QVERIFY(!text.contains(QLatin1Char('\r')));
}

void TestLogView::geometry()
{
    const float scale = testScale();
    // In both cases the log reaches the window's right edge: 513 + 627 = 1140 and 770 + 940 =
    // 1710.
    QCOMPARE(m_log->geometry(), scale == 1.0f ? QRect(513, 0, 627, 570) : QRect(770, 0, 940, 855));
    QWidget* tabs = childWithProperty(m_log, "forUse", QStringLiteral("tabContainer"));
    QCOMPARE(tabs->pos(), scale == 1.0f ? QPoint(97, 20) : QPoint(145, 30));
    const int right = scale == 1.0f ? 30 : 45;
    // The strip fills the room between the margins: 627 - 97 - 30 = 500, and 940 - 145 - 45 = 750
    // at the larger scale. These are also the widths expected of the text view below.
    QCOMPARE(tabs->width(), m_log->width() - tabs->x() - right);
    QCOMPARE(m_view->x(), tabs->x());
    QCOMPARE(m_view->width(), scale == 1.0f ? 500 : 750);
}

void TestLogView::wideTabStripEndsAtTheMargin()
{
    // A long "all" tab makes the strip wider than the room between the margins.
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/lang/en.yml"),
                              "window:\n  startLog: \"" + QByteArray(60, 'W') + "\"\n"));
    // Setting the language already in use must read its files again, or the text just written
    // would not reach the tab.
    m_window->setLanguage(QStringLiteral("en"));
    QWidget* tabs = childWithProperty(m_log, "forUse", QStringLiteral("tabContainer"));
    // At scale 1.0 the left margin is 40 + 57 = 97 and the right one 30.
    const int left = int(GScale::scaled(40) + m_log->height() * 0.1f);
    const int right = int(GScale::scaled(30));
    QVERIFY2(tabs->width() > m_log->width() - left - right, qPrintable(QString::number(tabs->width())));
    // The right end stays at the margin and the strip grows to the left: in a log 627 wide, a
    // strip of 600 would start at 627 - 30 - 600 = -3.
    QCOMPARE(tabs->x() + tabs->width(), m_log->width() - right);
    QVERIFY(tabs->x() < left);
    // The file has to go and the language be set again, or the long tab would stay for the slots
    // that follow.
    QFile::remove(m_tree->path(QStringLiteral("etc/rigdock/lang/en.yml")));
    m_window->setLanguage(QStringLiteral("en"));
    QCOMPARE(tabs->x(), left);
}

void TestLogView::scrolledToTheNewest()
{
    for (int i = 0; i < 200; ++i)
        m_window->appendLog(plain(QStringLiteral("line %1").arg(i), QString()));
    QScrollBar* bar = m_view->verticalScrollBar();
    // Without overflow, value and maximum would both be 0 and the next check would pass without
    // any scrolling.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(m_view->textCursor().block().text(), QStringLiteral("line 199"));
    // Never trimmed: the first lines are still there.
    QCOMPARE(lines().first(), GLang::message(m_controller->aboutInfo().first()));
    QVERIFY(lines().contains(QStringLiteral("line 0")));
}

QTEST_MAIN(TestLogView)
#include "test_logview.moc"
