#include "constants.h"
#include "ponderafixture.h"

#include <QtTest>

#include <atomic>

class TestPonderaThreads : public QObject {
    Q_OBJECT

private slots:
    void stateQueriesDuringAnInstall();
};

// A worker installs, slowed down in its import, while this thread asks the state again and
// again: every exchange is whole, each command followed at once by its status line.
void TestPonderaThreads::stateQueriesDuringAnInstall()
{
    PonderaFixture fixture;
    QVERIFY(fixture.isValid());
    QVERIFY(fixture.tree().setKnob("VBoxManage.import.delay-ms", "3000"));
    PonderaService& service = fixture.service();
    RecordingProxy proxy;
    std::atomic<bool> installed {false};
    JoiningThread worker([&] { installed = service.installService(&proxy); });
    const QStringList valid = {kServiceStartPending, kServiceRunning, kServicePaused,
                               kServiceStopPending,  kServiceStopped, kServiceUnknown};
    // Once VirtualBox is there every query goes through the interpreter, during the import.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.tree().callsOf("msiexec").isEmpty(), 60000);
    QVERIFY(!worker.isDone());
    QStringList answers;
    for (int i = 0; i < 20; ++i)
        answers << service.queryState();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isDone(), 120000);
    QVERIFY(installed);
    for (const QString& answer : answers)
        QVERIFY2(valid.contains(answer), qPrintable(answer));

    const QStringList lines = fixture.namesOf(fixture.allInput());
    QVERIFY(lines.size() > 10);
    QCOMPARE(lines.mid(0, 3), QStringList({"P1", "P2", "P3"}));
    for (int i = 3; i < lines.size(); ++i) {
        QVERIFY2(!lines[i].startsWith("?"), qPrintable(lines[i]));
        const bool isCommand = lines[i].startsWith("C");
        QCOMPARE(lines[i] == "R", !isCommand);
        QCOMPARE(i % 2 == 0, lines[i] == "R");
    }
    QVERIFY(lines.contains("C4"));
    // The install's own four lists and the twenty of this thread, some of them before the machine
    // starts (the install lists three times before it): the two threads took turns.
    QCOMPARE(lines.count("C1"), 4 + 20);
    QVERIFY2(lines.mid(0, lines.indexOf("C5")).count("C1") >= 4, qPrintable(lines.join(' ')));
    QVERIFY(fixture.machines().value(0).startsWith("Pondera running "));
}

QTEST_GUILESS_MAIN(TestPonderaThreads)
#include "test_ponderathreads.moc"
