#include "interpreterprocess.h"

#include <QtTest>

#include <csignal>

class TestInterpreterProcess : public QObject {
    Q_OBJECT

private slots:
    void init();
    void echoRoundTrip();
    void peekNeverBlocks();
    void killedChildFailsCleanly();
    void childHoldsOnlyItsStandardDescriptors();
    void missingProgramDoesNotStart();
    void closeLeavesNoZombie();
    void killEndsEverythingItStarted();
    void killWithoutStartDoesNothing();

private:
    QByteArray readUntil(platform::InterpreterProcess& shell, const QByteArray& end);
    std::unique_ptr<platform::InterpreterProcess> m_shell;
};

namespace {

bool processExists(qint64 pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Present and not a zombie.
bool isAliveProcess(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

} // namespace

void TestInterpreterProcess::init()
{
    m_shell = std::make_unique<platform::InterpreterProcess>();
    QVERIFY(m_shell->start("", "/bin/sh"));
    QVERIFY(m_shell->processId() > 0);
}

// Reads what peek reports, never more, until the text ends with end (bounded by count and time).
QByteArray TestInterpreterProcess::readUntil(platform::InterpreterProcess& shell, const QByteArray& end)
{
    QByteArray text;
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 1000 && timer.elapsed() < 10000 && !text.endsWith(end); ++round) {
        size_t available = 0;
        if (!shell.peek(&available))
            break;
        if (available == 0) {
            QTest::qWait(10);
            continue;
        }
        const std::optional<std::string> chunk = shell.read(available);
        if (!chunk)
            break;
        text += QByteArray::fromStdString(*chunk);
    }
    return text;
}

void TestInterpreterProcess::echoRoundTrip()
{
    QVERIFY(m_shell->write("echo hello; echo oops >&2; echo done\n"));
    // Standard error comes through the same pipe.
    QCOMPARE(readUntil(*m_shell, "done\n"), QByteArray("hello\noops\ndone\n"));
}

void TestInterpreterProcess::peekNeverBlocks()
{
    QElapsedTimer timer;
    timer.start();
    size_t available = 99;
    QVERIFY(m_shell->peek(&available));
    QCOMPARE(available, size_t(0));
    QVERIFY2(timer.elapsed() < 1000, "peek waited for output");
    QVERIFY(m_shell->running());
}

void TestInterpreterProcess::killedChildFailsCleanly()
{
    // With the default action a write to the dead child's pipe would end this test process.
    std::signal(SIGPIPE, SIG_DFL);
    platform::InterpreterProcess shell;
    QVERIFY(shell.start("", "/bin/sh"));
    const qint64 pid = shell.processId();
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    size_t available = 0;
    QTRY_VERIFY_WITH_TIMEOUT(!shell.peek(&available), 1000);
    QVERIFY(!shell.write("echo lost\n"));
    QVERIFY(!shell.write(std::string(1 << 20, 'x')));
    QTRY_VERIFY(!shell.running());
    QVERIFY2(!processExists(pid), "the child is left as a zombie");
}

void TestInterpreterProcess::childHoldsOnlyItsStandardDescriptors()
{
    QTemporaryFile busy;  // a descriptor of ours that must not leak into the child
    QVERIFY(busy.open());
    platform::InterpreterProcess shell;
    QVERIFY(shell.start("", "/bin/sh"));
    // Once it answers, the loader has closed what it opened while starting.
    QVERIFY(shell.write("echo ready\n"));
    QCOMPARE(readUntil(shell, "ready\n"), QByteArray("ready\n"));
    const QString folder = QStringLiteral("/proc/%1/fd").arg(shell.processId());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList({"0", "1", "2"}));
}

void TestInterpreterProcess::missingProgramDoesNotStart()
{
    platform::InterpreterProcess shell;
    QVERIFY(!shell.start("", "/nonexistent/interpreter"));
    QVERIFY(!shell.running());
    size_t available = 0;
    QVERIFY(!shell.peek(&available));
    QVERIFY(!shell.write("x"));
}

void TestInterpreterProcess::closeLeavesNoZombie()
{
    const qint64 pid = m_shell->processId();
    m_shell->close();
    QVERIFY(!m_shell->running());
    QVERIFY(!processExists(pid));
}

void TestInterpreterProcess::killEndsEverythingItStarted()
{
    // A grandchild that would outlive a kill of the interpreter alone.
    QVERIFY(m_shell->write("sleep 300 & echo $!\n"));
    const QByteArray answer = readUntil(*m_shell, "\n");
    bool isNumber = false;
    const qint64 grandchild = answer.trimmed().toLongLong(&isNumber);
    QVERIFY2(isNumber && grandchild > 0, answer.constData());
    const qint64 pid = m_shell->processId();
    QVERIFY(processExists(grandchild));
    m_shell->kill();
    QVERIFY(!m_shell->running());
    QCOMPARE(m_shell->processId(), qint64(0));
    QVERIFY2(!processExists(pid), "the interpreter is left as a zombie");
    // The grandchild's parent is gone, so whoever adopts it reaps it; it must not stay alive.
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(grandchild) || !isAliveProcess(grandchild), 5000);
    QVERIFY(!m_shell->write("echo lost\n"));
    // Started again, it is a new child.
    QVERIFY(m_shell->start("", "/bin/sh"));
    QVERIFY(m_shell->write("echo again\n"));
    QCOMPARE(readUntil(*m_shell, "again\n"), QByteArray("again\n"));
}

void TestInterpreterProcess::killWithoutStartDoesNothing()
{
    platform::InterpreterProcess shell;
    shell.kill();
    QVERIFY(!shell.running());
    QVERIFY(shell.start("", "/bin/sh"));
    QVERIFY(shell.running());
}

QTEST_GUILESS_MAIN(TestInterpreterProcess)
#include "test_interpreterprocess.moc"
