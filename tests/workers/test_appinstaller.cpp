// The whole-installation worker against the stand-in service manager: two fakesvc services, a
// product and an application entry, each with a configuration template.

#include "appinstaller.h"
#include "definitions.h"
#include "layeredyaml.h"
#include "operationtree.h"
#include "productservice.h"
#include "scriptedservice.h"
#include "servicekinds.h"
#include "serviceprobes.h"
#include "signalrecorder.h"
#include "testhost.h"

#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

namespace {

// An upper limit for one whole run, not an expected duration: the wait ends as soon as the run
// does.
constexpr int kRunTimeoutMs = 120000;

// Only the first letter is raised, so "web" becomes "RvtWeb" and "db" becomes "RvtDb". The tests
// spell these names out and also filter the command log by "Rvt", so the prefix must not change
// alone.
QString windowsNameOf(const QString& id)
{
    return QStringLiteral("Rvt") + id.left(1).toUpper() + id.mid(1);
}

// A service's install from missing, as the operations report it.
QStringList installReports(const QString& id)
{
    // The start is nested in the install: for "web" the start's three reports come after
    // "message.installSuccess" and before the closing "web|install_success".
    return {id + "|install_ing", "message.installSuccess", id + "|start_ing", "message.startSuccess",
            id + "|start_success", id + "|install_success"};
}

// Three events for one operation: wrapped("web", "stop", "message.stopSuccess") gives
// "web|stop_ing", "message.stopSuccess", "web|stop_success". With ok false the last one ends in
// "_error"; the message is passed in and does not follow from ok.
QStringList wrapped(const QString& id, const QString& state, const QString& message, bool ok = true)
{
    return {id + "|" + state + "_ing", message, id + "|" + state + (ok ? "_success" : "_error")};
}

} // namespace

class TestAppInstaller : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startFromMissing();
    void startWithoutWindowsServices();
    void stop_data();
    void stop();
    void uninstallRemovesServicesKeepsFolders();
    void missingProductTemplateStopsSetup();
    void failingRemovalStillProcessesTheOthers();
    void startRestartsServiceThatDiedBehindThePanel();
    void raisingItemEndsSetup();

private:
    // A fakesvc service on a free port; a second call for the same id replaces its definition.
    bool addService(const QString& id, const QByteArray& extra = QByteArray());
    void addProductAndEntry();
    // Runs the action ("start", "stop", "uninstall") to its end.
    bool runToEnd(const QString& action);
    bool bringAllTo(const QString& initial);
    // Taken before a run and handed to callsSince() afterwards, this separates the commands of the
    // run from those of the setup.
    int callCount() const { return m_tree->standinTree().calls().size(); }
    QStringList callsSince(int index) const { return m_tree->standinTree().calls().mid(index); }

    std::unique_ptr<OperationTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    // Services keep working with the raw pointers they were given, so a definition must outlive
    // its service. Holding each through its own pointer keeps its address fixed when the vector
    // grows.
    std::vector<std::unique_ptr<LayeredYaml>> m_definitions;
    std::vector<std::unique_ptr<Service>> m_owned;
    ProductService* m_product = nullptr;
    // This list and m_services only refer to objects held by m_owned. The installer receives their
    // addresses, so a test changes what is processed by editing the lists before the run.
    QList<Service*> m_apps;
    QList<Service*> m_services;
    QMap<QString, quint16> m_ports;
    SignalRecorder m_recorder;
};

void TestAppInstaller::init()
{
    m_tree = std::make_unique<OperationTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
    m_recorder.clear();
    // The product and the entry come first because the helper registers the variables of
    // everything in m_owned; addService() does so for its own service.
    addProductAndEntry();
    QVERIFY(addService(QStringLiteral("web")));
    QVERIFY(addService(QStringLiteral("db")));
}

void TestAppInstaller::cleanup()
{
    // Ends whatever still runs while the tree exists. The result is kept and checked last, because
    // a failing check returns at once and would skip the rest of the cleanup.
    const QStringList left = m_tree->endServices();
    m_services.clear();
    m_apps.clear();
    m_product = nullptr;
    // Order matters from here: the services go before the definitions and the host they were built
    // on, and the tree goes last.
    m_owned.clear();
    m_definitions.clear();
    m_ports.clear();
    m_host.reset();
    m_tree.reset();
    QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
}

bool TestAppInstaller::addService(const QString& id, const QByteArray& extra)
{
    const quint16 port = StandinTree::freePort();
    // When an id is added again the executable is already there, so the copy is skipped and only
    // the template, definition and port are new.
    const bool copied = QFile::exists(m_tree->path("bin/" + id + "/bin/" + id + ".exe")) || m_tree->addFakeService(id);
    if (port == 0 || !copied
        || !m_tree->writeFile("etc/" + id + "/" + id + ".conf.tpl", "port %" + id.toUpper().toUtf8() + "_PORT%\n"))
        return false;
    // For "web" the entry reads 'web/web.conf.tpl|web.conf', and its template holds "port
    // %WEB_PORT%". The extra text is appended as further YAML lines, so it needs its own line end.
    const QByteArray config = "config: ['" + id.toUtf8() + "/" + id.toUtf8() + ".conf.tpl|" + id.toUtf8() + ".conf']\n";
    m_definitions.push_back(
        definitionFrom(OperationTree::fakeServiceDefinition(id, windowsNameOf(id), port, config + extra)));
    m_owned.emplace_back(makeService(m_host.get(), m_definitions.back().get(), id));
    m_owned.back()->registerVars();
    m_services.append(m_owned.back().get());
    // Inserting an existing id overwrites its port, which keeps bringAllTo() in step with the
    // newest definition.
    m_ports.insert(id, port);
    return true;
}

void TestAppInstaller::addProductAndEntry()
{
    QVERIFY(m_tree->writeFile("etc/kit/info.txt.tpl", "kit at %KIT_PATH%\n"));
    QVERIFY(m_tree->writeFile("etc/docs/info.txt.tpl", "docs at %DOCS_PATH%\n"));
    // The script writes "ran" to the file named by its first argument. The product's afterCommand
    // passes marker.txt, so that file shows whether the command was run.
    QVERIFY(m_tree->writeFile("app/kit/mark.sh", "#!/bin/sh\necho ran > \"$1\"\n", true));
    QVERIFY(m_tree->makeDir("app/docs"));
    m_definitions.push_back(definitionFrom("code: kit\nconfig: ['kit/info.txt.tpl|info.txt']\n"
                                           "afterCommand: ['%KIT_PATH%mark.sh %KIT_PATH%marker.txt']\n"));
    auto product = std::make_unique<ProductService>(m_host.get(), m_definitions.back().get(), QStringLiteral("kit"));
    // The raw pointer is taken before the move below empties the unique_ptr.
    m_product = product.get();
    m_owned.push_back(std::move(product));
    m_definitions.push_back(definitionFrom("code: docs\nconfig: ['docs/info.txt.tpl|info.txt']\n"));
    m_owned.push_back(std::make_unique<ProductService>(m_host.get(), m_definitions.back().get(), QStringLiteral("docs")));
    m_apps.append(m_owned.back().get());
    for (const auto& item : m_owned)
        item->registerVars();
}

// Any action other than "start" or "stop" runs the uninstall. Returns false if the end did not
// arrive within the limit.
bool TestAppInstaller::runToEnd(const QString& action)
{
    AppInstaller installer(m_product, &m_apps, &m_services);
    m_recorder.watch(&installer);
    QSignalSpy ended(&m_recorder, &SignalRecorder::ended);
    if (action == QLatin1String("start"))
        installer.startApp();
    else if (action == QLatin1String("stop"))
        installer.stopApp();
    else
        installer.uninstallApp();
    // The recorder's connections are queued, so the events reach it while this wait runs the event
    // loop.
    const bool done = ended.wait(kRunTimeoutMs);
    // Joins the thread before the installer on the stack is destroyed. This wait has no limit, so
    // it also blocks after a timeout until the run is over.
    installer.wait();
    return done;
}

// Registers each service in the current list and starts it only for "running"; another value
// leaves it registered but not started. The first failure ends the loop, leaving later services
// untouched.
bool TestAppInstaller::bringAllTo(const QString& initial)
{
    for (Service* service : qAsConst(m_services)) {
        const QString windowsName = windowsNameOf(service->name());
        if (!m_tree->registerService(windowsName, service->exe(), m_ports.value(service->name())))
            return false;
        if (initial == QLatin1String("running") && !m_tree->startService(windowsName))
            return false;
    }
    return true;
}

void TestAppInstaller::startFromMissing()
{
    QVERIFY(runToEnd(QStringLiteral("start")));
    // The events prove the order: "web" is finished before "db" begins, and one opening and one
    // closing message enclose both.
    QCOMPARE(m_recorder.events(), QStringList("message.startingApp") + installReports("web") + installReports("db")
                                      + QStringList({"message.startAppSuccess", "result:true"}));
    QCOMPARE(serviceState(QStringLiteral("RvtWeb")), QStringLiteral("RUNNING"));
    QCOMPARE(serviceState(QStringLiteral("RvtDb")), QStringLiteral("RUNNING"));
    QCOMPARE(m_tree->readFile("app/kit/marker.txt"), QByteArray("ran\n"));
    // The templates end in "\n" and the rendered files in "\r\n", so rendering changes line ends
    // as well as variables. The folder variable carries its closing slash.
    QCOMPARE(m_tree->readFile("app/kit/info.txt"), "kit at " + m_tree->path("app/kit/").toUtf8() + "\r\n");
    QCOMPARE(m_tree->readFile("app/docs/info.txt"), "docs at " + m_tree->path("app/docs/").toUtf8() + "\r\n");
    QCOMPARE(m_tree->readFile("bin/web/web.conf"), "port " + QByteArray::number(m_ports.value("web")) + "\r\n");
    QVERIFY(!m_recorder.message(QStringLiteral("message.startingApp")).isError);
    QVERIFY(!m_recorder.message(QStringLiteral("message.startAppSuccess")).isError);
}

void TestAppInstaller::startWithoutWindowsServices()
{
    // Only the list is emptied; the objects stay in m_owned. The product and the entry must still
    // be processed.
    m_services.clear();
    QVERIFY(runToEnd(QStringLiteral("start")));
    QCOMPARE(m_recorder.events(), QStringList({"message.startingApp", "message.startAppSuccess", "result:true"}));
    QCOMPARE(m_tree->readFile("app/kit/marker.txt"), QByteArray("ran\n"));
}

void TestAppInstaller::stop_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("both running") << "running"
                                  << QStringList("message.stopingApp") + wrapped("web", "stop", "message.stopSuccess")
            + wrapped("db", "stop", "message.stopSuccess") + QStringList({"message.stopAppSuccess", "result:true"});
    // A service that is already stopped adds no events of its own, yet the whole run still counts
    // as a success.
    QTest::newRow("both already stopped")
        << "stopped" << QStringList({"message.stopingApp", "message.stopAppSuccess", "result:true"});
}

void TestAppInstaller::stop()
{
    QFETCH(QString, initial);
    QFETCH(QStringList, events);
    QVERIFY(bringAllTo(initial));
    const int before = callCount();
    QVERIFY(runToEnd(QStringLiteral("stop")));
    QCOMPARE(m_recorder.events(), events);
    QCOMPARE(serviceState(QStringLiteral("RvtWeb")), QStringLiteral("STOPPED"));
    QCOMPARE(serviceState(QStringLiteral("RvtDb")), QStringLiteral("STOPPED"));
    // State queries are allowed here, but no command that would change a service may appear in the
    // log.
    if (initial == QLatin1String("stopped")) {
        const QStringList calls = callsSince(before);
        for (const QString& control : QStringList {"] net ", "] sc delete", "] sc stop", "] taskkill"})
            QVERIFY2(calls.filter(control).isEmpty(), qPrintable(calls.join('\n')));
    }
}

void TestAppInstaller::uninstallRemovesServicesKeepsFolders()
{
    QVERIFY(bringAllTo(QStringLiteral("running")));
    QVERIFY(runToEnd(QStringLiteral("uninstall")));
    QStringList expected("message.uninstallingApp");
    // A running service is stopped before it is removed, so each id contributes six events: three
    // for the stop, then three for the uninstall.
    for (const QString& id : QStringList {"web", "db"})
        expected += wrapped(id, "stop", "message.stopSuccess") + wrapped(id, "uninstall", "message.uninstallSuccess");
    QCOMPARE(m_recorder.events(), expected << "message.uninstallAppSuccess" << "result:true");
    for (const QString& id : QStringList {"web", "db"}) {
        // The query has to fail for the removed service, while its folder and executable must
        // still be on disk.
        const StandinTree::Result query = m_tree->standinTree().run("sc", {"query", windowsNameOf(id)});
        QCOMPARE(query.exitCode, StandinTree::exitStatusFor(1060));
        QVERIFY(QFileInfo(m_tree->path("bin/" + id)).isDir());
        QVERIFY(QFileInfo(m_tree->path("bin/" + id + "/bin/" + id + ".exe")).isFile());
    }
}

void TestAppInstaller::missingProductTemplateStopsSetup()
{
    // init() wrote this template, so the product is the only item whose configuration fails.
    QVERIFY(QFile::remove(m_tree->path("etc/kit/info.txt.tpl")));
    const int before = callCount();
    QVERIFY(runToEnd(QStringLiteral("start")));
    QCOMPARE(m_recorder.events(), QStringList({"message.startingApp", "message.errorConfigTplNotExist",
                                               "message.startAppError", "result:false"}));
    QVERIFY(m_recorder.message(QStringLiteral("message.startAppError")).isError);
    // The product's commands ran all the same; nothing after the product was touched.
    QCOMPARE(m_tree->readFile("app/kit/marker.txt"), QByteArray("ran\n"));
    QVERIFY(!QFile::exists(m_tree->path("app/docs/info.txt")));
    QVERIFY(!QFile::exists(m_tree->path("bin/web/web.conf")));
    const QStringList calls = callsSince(before);
    // Both services have names starting with "Rvt", so an empty filter means that they were not
    // even queried.
    QVERIFY2(calls.filter("Rvt").isEmpty(), qPrintable(calls.join('\n')));
}

void TestAppInstaller::failingRemovalStillProcessesTheOthers()
{
    // Drops both services from init() out of the list and adds them again, "web" with a removal
    // command aimed at a service that is not registered. The old objects stay in m_owned until
    // cleanup().
    m_services.clear();
    QVERIFY(addService(QStringLiteral("web"), "removeCommand: 'sc delete RvtNone'\n"));
    QVERIFY(addService(QStringLiteral("db")));
    QVERIFY(bringAllTo(QStringLiteral("stopped")));
    QVERIFY(runToEnd(QStringLiteral("uninstall")));
    QCOMPARE(m_recorder.events(), QStringList("message.uninstallingApp")
                                      + wrapped("web", "uninstall", "message.uninstallError", false)
                                      + wrapped("db", "uninstall", "message.uninstallSuccess")
                                      + QStringList({"message.uninstallAppError", "result:false"}));
    QVERIFY(m_recorder.message(QStringLiteral("message.uninstallAppError")).isError);
    // "web" is still registered because its removal failed, while "db" after it is gone. One
    // failure is enough to make the overall result false.
    QCOMPARE(serviceState(QStringLiteral("RvtWeb")), QStringLiteral("STOPPED"));
    QCOMPARE(serviceState(QStringLiteral("RvtDb")), QStringLiteral("UNKNOWN"));
}

void TestAppInstaller::startRestartsServiceThatDiedBehindThePanel()
{
    QVERIFY(bringAllTo(QStringLiteral("running")));
    for (Service* service : qAsConst(m_services)) {
        // Puts RUNNING into the cached state. After the kill below that value is stale, so the run
        // can only succeed by looking at the real state.
        service->refreshState();
        QCOMPARE(service->state(), QStringLiteral("RUNNING"));
    }
    const qint64 pid = servicePid(QStringLiteral("RvtWeb")).toLongLong();
    // Guards the kill: a pid that cannot be parsed becomes 0, which would signal the test's own
    // process group, and -1 would signal every process it may reach.
    QVERIFY(pid > 1);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(serviceState(QStringLiteral("RvtWeb")), QStringLiteral("STOPPED"), 10000);

    QVERIFY(runToEnd(QStringLiteral("start")));
    // Only "web" reports, with a start and no install, since it is still registered. "db" never
    // stopped running and stays silent.
    QCOMPARE(m_recorder.events(), QStringList("message.startingApp") + wrapped("web", "start", "message.startSuccess")
                                      + QStringList({"message.startAppSuccess", "result:true"}));
    QCOMPARE(serviceState(QStringLiteral("RvtWeb")), QStringLiteral("RUNNING"));
    // A connection shows that the new process really listens on its port, which the reported state
    // alone would not.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_ports.value("web"));
    QVERIFY2(socket.waitForConnected(10000), qPrintable(socket.errorString()));
}

void TestAppInstaller::raisingItemEndsSetup()
{
    m_definitions.push_back(definitionFrom("serviceName: 'false'\n"));
    auto item = std::make_unique<ScriptedService>(m_host.get(), m_definitions.back().get(), QStringLiteral("tool"));
    item->setRaising(QStringLiteral("writeConfigs"));
    // Placed first, so that "web" and "db" come after the item that raises and any work on them
    // would show in the log.
    m_services.prepend(item.get());
    m_owned.push_back(std::move(item));
    const int before = callCount();
    QVERIFY(runToEnd(QStringLiteral("start")));
    QCOMPARE(m_recorder.events(), QStringList({"message.startingApp", "message.errorCommand",
                                               "message.startAppError", "result:false"}));
    const MsgResult error = m_recorder.message(QStringLiteral("message.errorCommand"));
    QVERIFY(error.isError);
    QCOMPARE(error.serviceId, QStringLiteral("tool"));
    // The exception becomes an ordinary error message: the item's id is in serviceId and
    // yaml-cpp's own text, "bad conversion", is in extra.
    QVERIFY2(error.extra.contains(QStringLiteral("bad conversion")), qPrintable(error.extra));
    QVERIFY2(callsSince(before).filter("Rvt").isEmpty(), qPrintable(callsSince(before).join('\n')));
}

QTEST_GUILESS_MAIN(TestAppInstaller)
#include "test_appinstaller.moc"
