/*
 * Checks platform::ServiceManager against services that the sc, net and scsim commands have set up
 * in a temporary tree. A setUp word in each row says how far to take the service: not created,
 * created, running, forced into a state, or with its record file overwritten. The manager is built
 * after that preparation and takes no arguments, finding the tree through the RIGDOCK_SCM_ROOT
 * environment variable. Querying the status and reading the binary path are tested apart, because
 * a service with an unreadable status still has a readable configuration.
 */
#include "servicemanager.h"
#include "standintree.h"

#include <QtTest>

// Test data columns hold values through Qt's meta-type system, so the enum is declared to it for
// addColumn() and QFETCH.
Q_DECLARE_METATYPE(platform::ServiceQueryOutcome)

class TestServiceManager : public QObject {
    Q_OBJECT

private slots:
    void query_data();
    void query();
    void unusableFolderIsNotOpen_data();
    void unusableFolderIsNotOpen();
    void binaryPath_data();
    void binaryPath();
};

void TestServiceManager::query_data()
{
    QTest::addColumn<QString>("setUp");  // what the service is before the query
    QTest::addColumn<QString>("name");
    QTest::addColumn<platform::ServiceQueryOutcome>("outcome");
    // Service state number as sc prints it: 1 stopped, 4 running, 7 paused. It is 0 whenever the
    // outcome is not Ok.
    QTest::addColumn<int>("state");
    using Outcome = platform::ServiceQueryOutcome;
    QTest::newRow("missing") << "none" << "RvProbe" << Outcome::NoService << 0;
    // A name with a blank gives the same answer as a missing service, not an error of its own.
    QTest::newRow("name that is no service name") << "none" << "a b" << Outcome::NoService << 0;
    QTest::newRow("stopped") << "created" << "RvProbe" << Outcome::Ok << 1;
    QTest::newRow("name in another case") << "created" << "rvPROBE" << Outcome::Ok << 1;
    QTest::newRow("running") << "running" << "RvProbe" << Outcome::Ok << 4;
    QTest::newRow("forced paused") << "PAUSED" << "RvProbe" << Outcome::Ok << 7;
    QTest::newRow("forced unreadable") << "UNREADABLE" << "RvProbe" << Outcome::Unreadable << 0;
    QTest::newRow("unparsable record") << "garbage" << "RvProbe" << Outcome::Unreadable << 0;
}

void TestServiceManager::query()
{
    QFETCH(QString, setUp);
    QFETCH(QString, name);
    QFETCH(platform::ServiceQueryOutcome, outcome);
    QFETCH(int, state);
    StandinTree tree;
    QVERIFY(tree.isValid());
    if (setUp != "none") {
        const auto created = tree.run("sc", {"create", "RvProbe", "binPath=", "/bin/sleep 60"});
        QVERIFY2(created.exitCode == 0, created.out.constData());
    }
    if (setUp == "running")
        QCOMPARE(tree.run("net", {"start", "RvProbe"}).exitCode, 0);
    if (setUp == "PAUSED" || setUp == "UNREADABLE")
        QCOMPARE(tree.run("scsim", {"force", "RvProbe", setUp}).exitCode, 0);
    if (setUp == "garbage") {
        // The record's file name is the service name in lower case. Another spelling would create
        // a second file here and leave the real record intact.
        QFile record(tree.scmRoot() + "/services/rvprobe.yml");
        QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // An opened bracket that is never closed is invalid YAML. The file object goes out of
        // scope with this block, which flushes the text before the manager reads it.
        record.write("name: [unclosed\n");
    }
    const platform::ServiceManager manager;
    QVERIFY(manager.isOpen());
    const platform::ServiceQuery result = manager.query(name.toStdString());
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.state, state);
}

void TestServiceManager::unusableFolderIsNotOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("writable by others") << "open";
    QTest::newRow("a file") << "file";
}

// Puts an unsuitable folder, or a plain file, where the tree should be. The manager must then
// report that it is not open and still answer queries with NoService.
void TestServiceManager::unusableFolderIsNotOpen()
{
    QFETCH(QString, kind);
    StandinTree tree;
    QVERIFY(tree.isValid());
    const QString folder = tree.path("shared");
    if (kind == "open") {
        QVERIFY(QDir().mkpath(folder));
        // The hex digits are Qt's permission flags for owner, user, group and other, so 0x7777
        // grants everything to everyone, as mode 0777 does. Setting it explicitly gets round the
        // umask.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    } else {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    qputenv("RIGDOCK_SCM_ROOT", QFile::encodeName(folder));
    const platform::ServiceManager manager;
    // The variable is put back before the checks, since a failed check returns at once. The
    // manager has already settled on its folder in the constructor.
    qputenv("RIGDOCK_SCM_ROOT", QFile::encodeName(tree.scmRoot()));
    QVERIFY(!manager.isOpen());
    QCOMPARE(manager.query("RvProbe").outcome, platform::ServiceQueryOutcome::NoService);
}

void TestServiceManager::binaryPath_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("binaryPath");
    QTest::newRow("missing") << "none" << "RvProbe" << "";
    // The command line comes back exactly as registered, with the quotes around the path and the
    // arguments after it.
    QTest::newRow("registered") << "created" << "RvProbe" << "\"/opt/a b/probe.exe\" --serve 1";
    QTest::newRow("name in another case") << "created" << "RVPROBE" << "\"/opt/a b/probe.exe\" --serve 1";
    // A name that would lead out of the services folder gives an empty path, even though RvProbe
    // itself exists.
    QTest::newRow("name that is no service name") << "created" << "../RvProbe" << "";
    QTest::newRow("forced unreadable status keeps the configuration") << "UNREADABLE" << "RvProbe"
                                                                     << "\"/opt/a b/probe.exe\" --serve 1";
    QTest::newRow("unparsable record") << "garbage" << "RvProbe" << "";
}

// Failure has no separate signal here: a missing service, a bad name and an unparsable record all
// give an empty string.
void TestServiceManager::binaryPath()
{
    QFETCH(QString, setUp);
    QFETCH(QString, name);
    QFETCH(QString, binaryPath);
    StandinTree tree;
    QVERIFY(tree.isValid());
    if (setUp != "none") {
        const auto created = tree.run("sc", {"create", "RvProbe", "binPath=", "\"/opt/a b/probe.exe\" --serve 1"});
        QVERIFY2(created.exitCode == 0, created.out.constData());
    }
    if (setUp == "UNREADABLE")
        QCOMPARE(tree.run("scsim", {"force", "RvProbe", setUp}).exitCode, 0);
    if (setUp == "garbage") {
        QFile record(tree.scmRoot() + "/services/rvprobe.yml");
        QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write("name: [unclosed\n");
    }
    const platform::ServiceManager manager;
    QVERIFY(manager.isOpen());
    QCOMPARE(QString::fromStdString(manager.binaryPath(name.toStdString())), binaryPath);
}

QTEST_GUILESS_MAIN(TestServiceManager)
#include "test_servicemanager.moc"
