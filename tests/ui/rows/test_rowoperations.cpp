// A row's own operations through its menu: stop, start, reinstall, uninstall, a start that
// fails, a start of a service removed after the menu opened; and the visit and log entries.

#include "controller.h"
#include "gcontext.h"
#include "rowspanel.h"
#include "service.h"
#include "servicecontrol.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// What the stand-in sc leaves as exit status for Windows' 1060, "the service does not exist":
// its low 8 bits.
constexpr int kNoSuchService = 1060 % 256;

// Takes over http and file addresses while it exists, so the row's visit and log actions end up in
// a list the test can read and open no browser or file manager.
class UrlRecorder final : public QObject {
    Q_OBJECT

public:
    UrlRecorder()
    {
        // Qt calls the handler by its name at run time, so "record" must stay a slot that takes
        // one QUrl. A handler holds for the whole process, hence one recorder at a time.
        for (const char* scheme : {"http", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "record");
    }
    ~UrlRecorder() override
    {
        // Gives both schemes back, so that addresses opened after the test function no longer come
        // here.
        for (const char* scheme : {"http", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // In the order of opening: visitAndLog reads the visit at index 0 and the log at index 1.
    QList<QUrl> urls;

public slots:
    void record(const QUrl& url) { urls.append(url); }
};

} // namespace

class TestRowOperations : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the other slots if it fails, so they can rely on the panel
    // and the services set up here.
    void initTestCase();
    void operations_data();
    void operations();
    void slowStartShowsStarting();
    void visitAndLog_data();
    void visitAndLog();

private:
    QByteArray registered(const QString& id, const QByteArray& extra, const QByteArray& arguments = QByteArray());
    Service* service(const QString& id) const;
    // The service manager's name for a service, as opposed to the id of its row: "opstart" is
    // registered as "Rv_opstart".
    QString windowsName(const QString& id) const { return QStringLiteral("Rv_") + id; }

    std::unique_ptr<RowsPanel> m_panel;
    // The port picked for each id, kept because it is known only at run time and is needed again
    // to edit a definition and to build the expected visit address.
    QMap<QString, quint16> m_ports;
};

QByteArray TestRowOperations::registered(const QString& id, const QByteArray& extra, const QByteArray& arguments)
{
    const quint16 port = RowsPanel::freePort();
    m_ports[id] = port;
    // The registration is tried only once the files are in place. QVERIFY cannot be used in a
    // function that returns a value, so a failure is handed back as an empty item for initTestCase
    // to check.
    if (!m_panel->addFakeService(id)
        || !m_panel->registerService(windowsName(id), id, port, QString::fromUtf8(arguments)))
        return QByteArray();
    return RowsPanel::fakeServiceItem(id, windowsName(id), port, extra, arguments);
}

Service* TestRowOperations::service(const QString& id) const
{
    const QList<Service*> services = m_panel->controller()->services();
    for (Service* each : services) {
        if (each->name() == id)
            return each;
    }
    // No service of that name in the controller.
    return nullptr;
}

// Only "opstart" and "opstop" count for the aggregate state; every other service is ignored,
// its actions still allowed.
void TestRowOperations::initTestCase()
{
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));
    // Each operation gets a service of its own, so a row of the table does not inherit what
    // another did to its service. The ports are filled in here as well, which is why the edit of
    // visitbare's definition has to come later.
    const QList<QByteArray> items = {
        registered(QStringLiteral("opstart"), "title: Starter"),
        registered(QStringLiteral("opstop"), "title: Stopper"),
        registered(QStringLiteral("opreinstall"), "title: Again\nignore: true\naccount: keeper\npassword: Old12345"),
        registered(QStringLiteral("opuninstall"), "title: Leaver\nignore: true"),
        registered(QStringLiteral("opfail"), "title: Failer\nignore: true", "--fail 3"),
        registered(QStringLiteral("opremoved"), "title: Gone\nignore: true"),
        registered(QStringLiteral("opslow"), "title: Slow\nignore: true", "--delay 1500"),
        registered(QStringLiteral("visitport"), "ignore: true\nlaunch: kit/index.html\nlog: visitport/"),
        registered(QStringLiteral("visitbare"), "ignore: true\nlaunch: docs/index.html\nlog: bare.log"),
    };
    QByteArray all;
    for (const QByteArray& item : items) {
        // An empty item marks a service that could not be set up; without this check it would just
        // be absent from the definitions.
        QVERIFY(!item.isEmpty());
        all += item;
    }
    // The second visit service's definition has no port: its address falls back to APACHE_PORT.
    all.replace("  port: '" + QByteArray::number(m_ports.value(QStringLiteral("visitbare"))) + "'\n", "");
    // Started before the panel, so that it finds them running: stop and reinstall begin from
    // RUNNING in the table below. The others stay STOPPED.
    for (const QString& id : {QStringLiteral("opstop"), QStringLiteral("opreinstall"), QStringLiteral("visitport"),
                              QStringLiteral("visitbare")})
        QVERIFY(m_panel->startService(windowsName(id)));
    QVERIFY(m_panel->start(all));
    // opstop runs but opstart does not, and one stopped service among those that count is enough
    // for "notInstalled".
    QCOMPARE(m_panel->controller()->state(), QStringLiteral("notInstalled"));
}

// In order: the first two rows take the aggregate state, and with it the one-click panel, to
// "installed" and back.
void TestRowOperations::operations_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("aggregate");
    QTest::addColumn<QString>("message");

    // opstop already runs, so starting opstart makes both counted services run and the aggregate
    // becomes "installed".
    QTest::newRow("STOPPED, start") << "opstart" << "startAction" << "start_success" << "RUNNING" << "installed"
                                    << "message.startSuccess";
    // Needs the row before it: opstart now runs, and stopping opstop alone takes the aggregate
    // back to "notInstalled".
    QTest::newRow("RUNNING, stop") << "opstop" << "stopAction" << "stop_success" << "STOPPED" << "notInstalled"
                                   << "message.stopSuccess";
    // A reinstall ends by starting the service, so the progress speaks of an install and the
    // message of a start.
    QTest::newRow("RUNNING, reinstall") << "opreinstall" << "reinstallAction" << "install_success" << "RUNNING"
                                        << "notInstalled" << "message.startSuccess";
    QTest::newRow("STOPPED, uninstall") << "opuninstall" << "uninstallAction" << "uninstall_success" << ""
                                        << "notInstalled" << "message.uninstallSuccess";
    QTest::newRow("STOPPED, failing start") << "opfail" << "startAction" << "start_error" << "STOPPED"
                                            << "notInstalled" << "message.startError";
    // The progress is install_success, not start_success: starting a service that has gone
    // registers it again and then runs it.
    QTest::newRow("removed after the menu opened, start") << "opremoved" << "startAction" << "install_success"
                                                          << "RUNNING" << "notInstalled" << "message.startSuccess";
}

void TestRowOperations::operations()
{
    QFETCH(QString, id);
    QFETCH(QString, action);
    QFETCH(QString, progress);
    QFETCH(QString, state);
    QFETCH(QString, aggregate);
    QFETCH(QString, message);

    ServiceControl* row = m_panel->row(id);
    QVERIFY(row);
    const qint64 pid = m_panel->servicePid(windowsName(id));
    // The panel's messages pile up over all rows of the table; this count marks where those of the
    // present row begin.
    const int messages = m_panel->messages().size();
    openMenu(row);
    QVERIFY(rowAction(row, action)->isEnabled());
    // Deleted between opening the menu and triggering, so the action is still enabled from the
    // time when the service existed.
    if (id == QLatin1String("opremoved"))
        QCOMPARE(m_panel->runTool(QStringLiteral("sc"), {QStringLiteral("delete"), windowsName(id)}).exitCode, 0);
    rowAction(row, action)->trigger();

    QTRY_COMPARE_WITH_TIMEOUT(row->progress(), progress, 30000);
    // A removed service is an empty state to sc but "UNKNOWN" to the controller's Service, so the
    // empty column is translated for this comparison only.
    QTRY_COMPARE_WITH_TIMEOUT(service(id)->state(), state.isEmpty() ? QStringLiteral("UNKNOWN") : state, 30000);
    QCOMPARE(m_panel->scState(windowsName(id)), state);
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->controller()->state(), aggregate, 10000);
    // The one-click panel has to follow the aggregate: stop and visit when installed, otherwise
    // the single notInstalled entry.
    const QStringList offers = aggregate == QLatin1String("installed")
        ? QStringList{QStringLiteral("window.installed.stop"), QStringLiteral("window.installed.visit")}
        : QStringList{QStringLiteral("window.notInstalled")};
    QCOMPARE(m_panel->oneClickOffers(), offers);

    bool logged = false;
    const QList<MsgResult> received = m_panel->messages().mid(messages);
    for (const MsgResult& each : received) {
        // Other messages may arrive during the same operation; only the expected key for this very
        // service counts.
        if (each.message != message || each.serviceId != id)
            continue;
        logged = true;
        // The key tells which flag to expect: message.startError must be marked as an error,
        // message.startSuccess must not.
        QCOMPARE(each.isError, message.endsWith(QLatin1String("Error")));
        if (each.isError)
            QVERIFY2(!each.extra.isEmpty(), "a failed start names what failed");
    }
    // Without this the loop would also pass when no message matched.
    QVERIFY2(logged, qPrintable(message));

    // A new process id shows that the service was really replaced and not left running. The
    // account and password from the definition must be found in variables named after the
    // upper-case id.
    if (id == QLatin1String("opreinstall")) {
        QVERIFY(pid != 0);
        QVERIFY(m_panel->servicePid(windowsName(id)) != 0);
        QVERIFY(m_panel->servicePid(windowsName(id)) != pid);
        QCOMPARE(GContext::instance()->var(QStringLiteral("OPREINSTALL_ACCOUNT_OLD")), QStringLiteral("keeper"));
        QCOMPARE(GContext::instance()->var(QStringLiteral("OPREINSTALL_PASSWORD_OLD")), QStringLiteral("Old12345"));
    }
    // An exit status keeps only 8 bits, so 1060 arrives as 1060 - 4 * 256 = 36.
    if (id == QLatin1String("opuninstall"))
        QCOMPARE(m_panel->runTool(QStringLiteral("sc"), {QStringLiteral("query"), windowsName(id)}).exitCode,
                 kNoSuchService);
    if (id == QLatin1String("opfail")) {
        QLabel* icon = row->findChild<QLabel*>(QStringLiteral("statusIcon"));
        QCOMPARE(icon->text(), QString(QChar(0xE61A)));
        QCOMPARE(icon->property("iconSize").toString(), QStringLiteral("big"));
        QCOMPARE(icon->property("forColor").toString(), QStringLiteral("warning"));
    }
}

void TestRowOperations::slowStartShowsStarting()
{
    ServiceControl* row = m_panel->row(QStringLiteral("opslow"));
    QVERIFY(triggerAction(row, QStringLiteral("startAction")));
    // The service's --delay 1500 keeps this passing state up long enough to be seen; the wait only
    // polls, and a quick start could slip through between two looks.
    QTRY_COMPARE_WITH_TIMEOUT(row->progress(), QStringLiteral("start_ing"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(row->progress(), QStringLiteral("start_success"), 30000);
    QCOMPARE(m_panel->scState(windowsName(QStringLiteral("opslow"))), QStringLiteral("RUNNING"));
}

void TestRowOperations::visitAndLog_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("visit");
    QTest::addColumn<QString>("log");

    // %1 stands for the port, which is not fixed in advance and is filled in by the test.
    QTest::newRow("own port") << "visitport" << "http://127.0.0.1:%1/kit/index.html" << "tmp/logs/visitport/";
    QTest::newRow("no port: APACHE_PORT") << "visitbare" << "http://127.0.0.1:18555/docs/index.html"
                                          << "tmp/logs/bare.log";
}

void TestRowOperations::visitAndLog()
{
    QFETCH(QString, id);
    QFETCH(QString, visit);
    QFETCH(QString, log);

    // Set for both rows, so the "own port" row also shows that a port in the definition wins over
    // APACHE_PORT.
    GContext::instance()->setVar(QStringLiteral("APACHE_PORT"), QStringLiteral("18555"));
    ServiceControl* row = m_panel->row(id);
    UrlRecorder recorder;
    QVERIFY(triggerAction(row, QStringLiteral("visitAction")));
    QVERIFY(triggerAction(row, QStringLiteral("viewLogAction")));
    // Checked without waiting: both addresses must have been opened by the time the actions
    // return, and nothing besides them.
    QCOMPARE(recorder.urls.size(), 2);
    // arg() is called only where there is a placeholder, as Qt prints a warning when it finds
    // none.
    QCOMPARE(recorder.urls.at(0), QUrl(visit.contains(QLatin1String("%1")) ? visit.arg(m_ports.value(id)) : visit));
    QCOMPARE(recorder.urls.at(1), QUrl::fromLocalFile(m_panel->root() + log));
}

// The moc file is included below because the Q_OBJECT classes are defined in this source file and
// not in a header.
QTEST_MAIN(TestRowOperations)
#include "test_rowoperations.moc"
