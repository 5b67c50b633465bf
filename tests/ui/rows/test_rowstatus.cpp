// A row's status: the glyph, the style hooks and the text of every progress text and of the
// initial state, the re-polish that lets the theme's rules follow, the re-rendering after a
// language switch, and which row a progress text reaches.

#include "controller.h"
#include "rowspanel.h"
#include "service.h"
#include "servicecontainer.h"
#include "servicecontrol.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

// Builds one panel over fake services and compares what its rows display with fixed tables.
// initTestCase() brings the services into known states before the panel starts, and the test
// functions then push progress texts into rows, directly or through the list, and read the two
// status labels back. They share the panel, so the progress that one function leaves on a row is
// still there for the next, and those that compare exact texts set their starting progress first.
// An id is a state prefix plus "port" or "bare", which is how status() finds its rows.
const QString kOk = QString(QChar(0xE742));
// Both code points lie in Unicode's private use area, so their look depends on the icon font. The
// tests compare the character, not its shape.
const QString kFailed = QString(QChar(0xE61A));

// Puts the prefix before each line and keeps the line's own indentation, so nested YAML stays
// nested: "- a: ~\n  b: c\n" with four blanks becomes "    - a: ~\n      b: c\n".
QByteArray indented(const QByteArray& text, const QByteArray& prefix)
{
    QByteArray result;
    for (const QByteArray& line : text.split('\n')) {
        // The newline at the end of the text makes split() give an empty last piece. Without this
        // test it would add a line holding nothing but the prefix.
        if (!line.isEmpty())
            result += prefix + line + "\n";
    }
    return result;
}

// The object name is the link to the label inside the row. findChild() searches nested widgets too
// and gives null when no label has that name.
QLabel* statusIcon(ServiceControl* row)
{
    return row->findChild<QLabel*>(QStringLiteral("statusIcon"));
}

QLabel* statusText(ServiceControl* row)
{
    return row->findChild<QLabel*>(QStringLiteral("statusText"));
}

// Counts log lines, so a line adds one at most. The closing bracket ties the match to the start of
// a logged command, and longer commands such as "sc queryex" match too. Callers compare two
// counts, as the total alone depends on what ran before.
int scQueries(const QStringList& calls)
{
    int count = 0;
    for (const QString& line : calls)
        count += line.contains(QLatin1String("] sc query")) ? 1 : 0;
    return count;
}

} // namespace

class TestRowStatus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void status_data();
    void status();
    void themeRulesFollow();
    void languageSwitchQueriesNothing();
    void distribution_data();
    void distribution();
    void groupRowShowsMembers();

private:
    // A Windows service registered with fakesvc; portInDefinition false leaves "port" out.
    QByteArray registeredItem(const QString& id, bool portInDefinition);

    // Created in initTestCase() and shared by the test functions. It dies with the test object,
    // which QTEST_MAIN destroys before the application object, as widgets need.
    std::unique_ptr<RowsPanel> m_panel;
    // The port by id, also for the ids whose definition leaves it out. status() looks it up for
    // the "port" rows alone.
    QMap<QString, quint16> m_ports;
};

// Makes the service first and then its definition, named "Rv_" plus the id in both, so that the
// row finds the service. An empty result means that one of the two setup steps failed.
QByteArray TestRowStatus::registeredItem(const QString& id, bool portInDefinition)
{
    const quint16 port = RowsPanel::freePort();
    m_ports[id] = port;
    if (!m_panel->addFakeService(id) || !m_panel->registerService(QStringLiteral("Rv_") + id, id, port))
        return QByteArray();
    // For "runport" this gives "- runport: ~" and below it "  serviceName: Rv_runport". The two
    // blanks make serviceName a key of the same map as the id.
    QByteArray item = "- " + id.toUtf8() + ": ~\n  serviceName: Rv_" + id.toUtf8() + "\n";
    // The quotes make YAML read the number as a string.
    if (portInDefinition)
        item += "  port: '" + QByteArray::number(port) + "'\n";
    return item;
}

// The services get their states before start() receives the definitions. If a check fails here, Qt
// Test skips the test functions, which could not work without the panel.
void TestRowStatus::initTestCase()
{
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));

    QByteArray items;
    for (const QString& id : {QStringLiteral("stoppedport"), QStringLiteral("runport"), QStringLiteral("pendingport")})
        items += registeredItem(id, true);
    for (const QString& id : {QStringLiteral("stoppedbare"), QStringLiteral("runbare"), QStringLiteral("pendingbare")})
        items += registeredItem(id, false);
    QVERIFY(!items.contains("\n\n"));
    // The "stopped" services are left as registered, the "run" ones are started and the "pending"
    // ones are forced below.
    for (const QString& id : {QStringLiteral("runport"), QStringLiteral("runbare")})
        QVERIFY(m_panel->startService(QStringLiteral("Rv_") + id));
    // PAUSE_PENDING is neither running nor stopped, which gives status() a state without a text of
    // its own.
    for (const QString& id : {QStringLiteral("pendingport"), QStringLiteral("pendingbare")})
        QVERIFY(m_panel->forceState(QStringLiteral("Rv_") + id, QStringLiteral("PAUSE_PENDING")));
    // No fake service is added for these two: distribution() looks at their progress and not at a
    // service.
    items += "- alpha: ~\n  serviceName: Rv_alpha\n- beta: ~\n  serviceName: Rv_beta\n";

    // A group whose second member starts slowly: its start shows on the group's row.
    QByteArray group = "- pair: ~\n  title: Pair\n  serviceName:\n";
    for (const QString& id : {QStringLiteral("first"), QStringLiteral("second")}) {
        QVERIFY(m_panel->addFakeService(id));
        // Goes inside the quoted binPath, behind the port, so it reaches the service program as an
        // argument. It keeps "start_ing" on the group's row long enough to be seen by polling.
        const QByteArray extra = id == QLatin1String("second") ? " --delay 2500" : "";
        const QByteArray upper = id.toUpper().toUtf8();
        // The command names its variables after the id in upper case: "first" uses
        // %FIRST_SER_NAME%, %FIRST_EXE% and %FIRST_PORT%. The YAML value is in single quotes, so
        // the double quotes around binPath need no escaping there.
        const QByteArray member = "- " + id.toUtf8() + ": ~\n  serviceName: Rv_" + id.toUtf8() + "\n  port: '"
            + QByteArray::number(RowsPanel::freePort()) + "'\n  exePath: bin/" + id.toUtf8() + ".exe\n"
            + "  serviceCommand: ['sc create %" + upper + "_SER_NAME% binPath= \"%" + upper + "_EXE% --port %" + upper
            + "_PORT%" + extra + "\" ready= tcp:%" + upper + "_PORT%']\n";
        // Four blanks place the member's list item below the group's serviceName key, which stands
        // at two.
        group += indented(member, "    ");
    }
    items += group;
    QVERIFY(m_panel->start(items));
}

// Each data row is tried on a row with a port and on one without. Icon and text have separate
// colours because they can differ: "install_ing" has a warning icon beside a success text.
void TestRowStatus::status_data()
{
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<QString>("iconColor");
    QTest::addColumn<QString>("iconSize");
    QTest::addColumn<QString>("textColor");
    QTest::addColumn<QString>("text");

    const QString s = QStringLiteral("success");
    const QString w = QStringLiteral("warning");
    const QString n = QStringLiteral("normal");
    const QString b = QStringLiteral("big");
    const QString stopped = QStringLiteral("stopped");
    // text: "%1 " stands for the port and its blank, absent without a port.
    QTest::newRow("start_ing") << "start_ing" << stopped << kOk << s << n << s << "%1Starting";
    QTest::newRow("start_success") << "start_success" << stopped << kOk << s << n << s << "%1Running";
    // The four failure texts are the ones with the other glyph, the big icon and the warning
    // colour on the text.
    QTest::newRow("start_error") << "start_error" << stopped << kFailed << w << b << w << "%1Start failed";
    QTest::newRow("install_ing") << "install_ing" << stopped << kOk << w << n << s << "%1Installing";
    QTest::newRow("install_success") << "install_success" << stopped << kOk << s << n << s << "%1Installed";
    QTest::newRow("install_error") << "install_error" << stopped << kFailed << w << b << w << "%1Install failed";
    QTest::newRow("uninstall_ing") << "uninstall_ing" << stopped << kOk << w << n << s << "%1Uninstalling";
    QTest::newRow("uninstall_success") << "uninstall_success" << stopped << kOk << w << n << s << "%1Uninstalled";
    QTest::newRow("uninstall_error") << "uninstall_error" << stopped << kFailed << w << b << w << "%1Uninstall failed";
    QTest::newRow("stop_ing") << "stop_ing" << stopped << kOk << w << n << s << "%1Stopping";
    QTest::newRow("stop_success") << "stop_success" << stopped << kOk << w << n << s << "%1Stopped";
    QTest::newRow("stop_error") << "stop_error" << stopped << kFailed << w << b << w << "%1Stop failed";
    // For "init_self" the service's state chooses the text, so these rows differ in the service
    // and not in the progress. "Up" also differs from the "Running" of "start_success".
    QTest::newRow("init_self, RUNNING") << "init_self" << "run" << kOk << s << n << s << "%1Up";
    QTest::newRow("init_self, STOPPED") << "init_self" << stopped << kOk << w << n << s << "%1Down";
    // The key "serviceStatus." alone: a missing key shows its last part, here nothing.
    QTest::newRow("init_self, unreadable state") << "init_self" << "pending" << kOk << w << n << s << "";
    // Earlier data rows have left a glyph and a text on these same rows, so this also shows that
    // nothing stays behind. The hooks shrink to "icon" and "lbl", and the size falls back to
    // normal.
    QTest::newRow("unknown text") << "paused" << stopped << QString() << QString() << n << QString() << QString();
}

void TestRowStatus::status()
{
    QFETCH(QString, progress);
    QFETCH(QString, rows);
    QFETCH(QString, glyph);
    QFETCH(QString, iconColor);
    QFETCH(QString, iconSize);
    QFETCH(QString, textColor);
    QFETCH(QString, text);

    for (const QString& kind : {QStringLiteral("port"), QStringLiteral("bare")}) {
        // "run" and "bare" give "runbare", one of the ids made in initTestCase().
        const QString id = rows + kind;
        ServiceControl* row = m_panel->row(id);
        QVERIFY2(row, qPrintable(id));
        row->setProgress(progress);
        QLabel* icon = statusIcon(row);
        QLabel* label = statusText(row);
        QCOMPARE(icon->text(), glyph);
        QCOMPARE(icon->property("forUse").toString(), QStringLiteral("icon") + iconColor);
        QCOMPARE(icon->property("forColor").toString(), iconColor);
        QCOMPARE(icon->property("iconSize").toString(), iconSize);
        QCOMPARE(label->property("forUse").toString(), QStringLiteral("lbl") + textColor);
        QCOMPARE(label->property("forColor").toString(), textColor);
        QCOMPARE(label->property("forLang").toString(), QStringLiteral("en"));
        // With port 50123 the expected text "%1Starting" becomes "50123 Starting". Without a port
        // the marker and its blank vanish together and "Starting" remains.
        const QString port = kind == QLatin1String("port") ? QString::number(m_ports.value(id)) + QLatin1Char(' ') : QString();
        // arg() prints a warning when the string has no marker, so texts without one are compared
        // as they are.
        QCOMPARE(label->text(), text.contains(QLatin1String("%1")) ? text.arg(port) : text);
    }
}

// The theme selects the icon's size on "iconSize": without a re-polish the new value never
// reaches the font.
void TestRowStatus::themeRulesFollow()
{
    // Kept to be put back at the end, as the style sheet belongs to the whole application and
    // later functions use it too.
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QLabel[iconSize=\"normal\"] { font-size: 9px; }\n"
                                       "QLabel[iconSize=\"big\"] { font-size: 21px; }\n"));
    ServiceControl* row = m_panel->row(QStringLiteral("stoppedport"));
    row->setProgress(QStringLiteral("start_success"));
    QCOMPARE(statusIcon(row)->font().pixelSize(), 9);
    // From normal to big and back again below, so the rule must take hold in both directions.
    row->setProgress(QStringLiteral("start_error"));
    QCOMPARE(statusIcon(row)->font().pixelSize(), 21);
    row->setProgress(QStringLiteral("stop_success"));
    QCOMPARE(statusIcon(row)->font().pixelSize(), 9);
    qApp->setStyleSheet(sheet);
}

// An unchanged query count shows that the new texts come from what the rows already hold, even for
// "Up", which depends on the service's state.
void TestRowStatus::languageSwitchQueriesNothing()
{
    ServiceControl* running = m_panel->row(QStringLiteral("runport"));
    ServiceControl* installed = m_panel->row(QStringLiteral("stoppedbare"));
    running->setProgress(QStringLiteral("init_self"));
    installed->setProgress(QStringLiteral("install_success"));
    const QString port = QString::number(m_ports.value(QStringLiteral("runport")));
    QCOMPARE(statusText(running)->text(), port + QStringLiteral(" Up"));

    // Taken after both setProgress() calls, so that queries they cause are not blamed on the
    // language switch.
    const int queries = scQueries(m_panel->calls());
    m_panel->setLanguage(QStringLiteral("zh-cn"));
    QCOMPARE(statusText(running)->text(), port + QStringLiteral(" 运行中"));
    QCOMPARE(statusText(running)->property("forLang").toString(), QStringLiteral("zh-cn"));
    QCOMPARE(statusText(installed)->text(), QStringLiteral("已安装"));
    // Also leaves the panel in English for the functions that follow.
    m_panel->setLanguage(QStringLiteral("en"));
    QCOMPARE(statusText(running)->text(), port + QStringLiteral(" Up"));
    QCOMPARE(statusText(installed)->text(), QStringLiteral("Installed"));
    QCOMPARE(scQueries(m_panel->calls()), queries);
}

// distribution() first sets both rows to "stop_ing", so that value in a column means the text did
// not reach the row.
void TestRowStatus::distribution_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("alpha");
    QTest::addColumn<QString>("beta");

    QTest::newRow("the row of the id") << "alpha|start_success" << "start_success" << "stop_ing";
    QTest::newRow("the other row") << "beta|install_error" << "stop_ing" << "install_error";
    QTest::newRow("ids compare case-sensitively") << "Alpha|start_success" << "stop_ing" << "stop_ing";
    QTest::newRow("an id without a row") << "gamma|start_success" << "stop_ing" << "stop_ing";
    // The member has no row of its own here, and distribution() checks that its group's row does
    // not take the text either.
    QTest::newRow("a group member's id") << "first|start_success" << "stop_ing" << "stop_ing";
    QTest::newRow("no bar") << "alpha" << "stop_ing" << "stop_ing";
    QTest::newRow("empty text") << "" << "stop_ing" << "stop_ing";
    // The bar makes the difference: "alpha" alone is ignored, while "alpha|" sets an empty
    // progress.
    QTest::newRow("empty progress") << "alpha|" << "" << "stop_ing";
    QTest::newRow("parts after the second are dropped") << "beta|stop_error|x" << "stop_ing" << "stop_error";
}

void TestRowStatus::distribution()
{
    QFETCH(QString, text);
    QFETCH(QString, alpha);
    QFETCH(QString, beta);

    ServiceControl* pair = m_panel->row(QStringLiteral("pair"));
    // Compared with itself afterwards, so the test does not depend on which progress the group's
    // row starts with.
    const QString pairBefore = pair->progress();
    for (const QString& id : {QStringLiteral("alpha"), QStringLiteral("beta")})
        m_panel->row(id)->setProgress(QStringLiteral("stop_ing"));
    m_panel->list()->updateStates(text);
    QCOMPARE(m_panel->row(QStringLiteral("alpha"))->progress(), alpha);
    QCOMPARE(m_panel->row(QStringLiteral("beta"))->progress(), beta);
    QCOMPARE(pair->progress(), pairBefore);
}

// The group's own texts are install texts only; "start_ing" on its row comes from a member.
void TestRowStatus::groupRowShowsMembers()
{
    ServiceControl* pair = m_panel->row(QStringLiteral("pair"));
    QVERIFY(triggerAction(pair, QStringLiteral("installAction")));
    // This text passes, so it is polled for first. Waiting for the final text before it would miss
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(pair->progress(), QStringLiteral("start_ing"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->scState(QStringLiteral("Rv_second")), QStringLiteral("RUNNING"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(pair->progress(), QStringLiteral("install_success"), 30000);
    // Needs no waiting, as the group's row has already reported the whole install as done.
    QCOMPARE(m_panel->scState(QStringLiteral("Rv_first")), QStringLiteral("RUNNING"));
}

QTEST_MAIN(TestRowStatus)
#include "test_rowstatus.moc"
