// The service probes over Wine's own sc, run under Wine.
#include "processrunner.h"
#include "serviceprobes.h"

#include <QtTest>

class TestProbesWin32 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stateOfWineServices_data();
    void stateOfWineServices();
    void binaryAndPidAreEmptyWhereWinePrintsNothing_data();
    void binaryAndPidAreEmptyWhereWinePrintsNothing();
};

void TestProbesWin32::initTestCase()
{
    // A fresh prefix starts RpcSs only on demand. The result does not matter: "already
    // running" is a failure too, and the table checks the state.
    QVERIFY(!runProcess(QStringLiteral("net start RpcSs")).timedOut);
}

void TestProbesWin32::stateOfWineServices_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("state");
    QTest::newRow("running") << "RpcSs" << "RUNNING";
    QTest::newRow("stopped, started on demand only") << "StiSvc" << "STOPPED";
    QTest::newRow("missing: sc ends non-zero") << "RigdockNoSuchService" << "UNKNOWN";
}

void TestProbesWin32::stateOfWineServices()
{
    QFETCH(QString, name);
    QFETCH(QString, state);
    QCOMPARE(serviceState(name), state);
}

void TestProbesWin32::binaryAndPidAreEmptyWhereWinePrintsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("running") << "RpcSs";
    QTest::newRow("missing") << "RigdockNoSuchService";
}

// Wine's sc knows only query, start, stop, create and delete: "qc" and "queryex" print nothing
// and end non-zero, even for a running service. The probes must then answer empty, never a
// piece of some other line; Windows' real reports are covered by the parser tests on Linux.
void TestProbesWin32::binaryAndPidAreEmptyWhereWinePrintsNothing()
{
    QFETCH(QString, name);
    for (const QString& verb : {QStringLiteral("qc"), QStringLiteral("queryex")}) {
        const ProcessResult report = runProcess(QStringLiteral("sc %1 %2").arg(verb, name));
        QVERIFY2(report.error && report.text.trimmed().isEmpty(), qPrintable(verb + QLatin1String(": ") + report.text));
    }
    QCOMPARE(serviceBinary(name), QString());
    QCOMPARE(servicePid(name), QString());
}

QTEST_GUILESS_MAIN(TestProbesWin32)
#include "test_probes_win32.moc"
