#include "commandshell.h"
#include "definitions.h"
#include "layeredyaml.h"
#include "recordingproxy.h"
#include "service.h"
#include "testhost.h"
#include "vmpaths.h"
#include "vmtree.h"

#include <QtTest>

#include <csignal>

namespace {

constexpr size_t kCapacity = 40960;

QByteArray prompt()
{
    return QDir::currentPath().toLocal8Bit() + ">";
}

} // namespace

class TestCommandShell : public QObject {
    Q_OBJECT

private slots:
    // One tree for the whole process, as the interpreter is one for the whole process: each
    // test function runs in a process of its own.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void edgeCases_data();
    void edgeCases();
    void lineEndInTheMiddleAddsNone();
    void echoAndNoEchoGiveTheSameOutput();
    void exitEndsTheLoop();
    void commandTooLong();
    void status_data();
    void status();
    void bannerAndFirstLineDelayed();
    void bannerBeyondBoundFailsTheStart();
    void boundBringsFreshInterpreter();
    void unusableHomeStartsNothing();
    void childrenFindTheStandinsFirst();

private:
    // Runs through CommandShell::run with the service and the recording proxy.
    int run(const QByteArray& command, QByteArray* output, size_t capacity = kCapacity);
    QByteArray input() const;

    std::unique_ptr<VmTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<LayeredYaml> m_definition;
    // Holds pointers to the host and the definition, so it is declared after them and destroyed
    // first.
    std::unique_ptr<Service> m_service;
    RecordingProxy m_proxy;
};

void TestCommandShell::init()
{
    // Qt Test calls this before each test function and each data row, so message counts start from
    // zero.
    m_proxy.clear();
}

void TestCommandShell::initTestCase()
{
    m_tree = std::make_unique<VmTree>();
    QVERIFY(m_tree->isValid());
    // The paths come from the environment, so the tree has to be in place before they are worked
    // out.
    setUpVmPaths();
    QVERIFY(vmPaths().isUsable());
    m_host = std::make_unique<TestHost>(m_tree->path("tmp/rigdock.yml"));
    m_definition = definitionFrom("web: ~\n");
    m_service = std::make_unique<Service>(m_host.get(), m_definition.get(), "web");
}

void TestCommandShell::cleanupTestCase()
{
    m_service.reset();
    m_tree.reset();
}

int TestCommandShell::run(const QByteArray& command, QByteArray* output, size_t capacity)
{
    // Filled with 'z' instead of zeros, so an answer without its own terminator would not pass as
    // a clean string.
    std::vector<char> buffer(capacity, 'z');
    // The command travels as an argument of "%s", so percent signs in it are not read as format
    // directives. The result is positive for an answered command, 0 when the bound ran out and -1
    // when the command was not sent.
    const int result = CommandShell::run(buffer.data(), buffer.size(), m_service.get(), &m_proxy, "%s", command.constData());
    *output = QByteArray(buffer.data());
    return result;
}

QByteArray TestCommandShell::input() const
{
    // Joins the input of all interpreters so far. Tests note its size before a command and compare
    // only what was added after it.
    QByteArray all;
    for (const QByteArray& log : m_tree->interpreterInputs())
        all += log;
    return all;
}

void TestCommandShell::edgeCases_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("written");  // "@>" is the prompt
    QTest::addColumn<QByteArray>("output");
    // The echo and the prompt are taken out of the answer. What stays is the command's own output
    // and the empty line printed before the prompt. A command that already ends in \r\n gets no
    // second line end.
    QTest::newRow("line end in the format") << QByteArray("echo one\r\n") << QByteArray("echo one\r\n")
                                            << QByteArray("one\r\n\r\n");
    QTest::newRow("no line end") << QByteArray("echo two") << QByteArray("echo two\r\n") << QByteArray("two\r\n\r\n");
    // The prompt inside the output goes with the other; the echo, changed by that, stays.
    QTest::newRow("prompt in the middle and at the end") << QByteArray("echo \"@>\"x") << QByteArray("echo \"@>\"x\r\n")
                                                         << QByteArray("echo \"\"x\r\n\"\"x\r\n\r\n");
    // Capacity 10 leaves room for nine characters and the terminator, hence "012345678".
    QTest::newRow("output beyond the capacity") << QByteArray("echo 0123456789abcdef")
                                                << QByteArray("echo 0123456789abcdef\r\n") << QByteArray("012345678");
}

void TestCommandShell::edgeCases()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, output);
    // The output column is not translated, because no prompt may remain in an answer.
    command.replace("@>", prompt());
    written.replace("@>", prompt());
    // Starting here keeps the interpreter's set-up lines out of the bytes compared below.
    QVERIFY(CommandShell::start());
    const QByteArray before = input();
    QByteArray answer;
    // The other rows get a buffer large enough for their whole output.
    const size_t capacity = QTest::currentDataTag() == QByteArray("output beyond the capacity") ? 10 : kCapacity;
    QVERIFY(run(command, &answer, capacity) > 0);
    QCOMPARE(answer, output);
    QCOMPARE(input().mid(before.size()), written);
    // Reported as formatted, line end or none.
    const QList<MsgResult> messages = m_proxy.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(!messages[0].isError);
    QCOMPARE(messages[0].message, QString::fromLocal8Bit(command));
    QCOMPARE(messages[0].serviceId, QString("web"));
    m_proxy.clear();
    // The next exchange is in step.
    QVERIFY(run("echo next", &answer) > 0);
    // Output cut off at the capacity must still have been read to its end, or the rest would turn
    // up in this answer.
    QCOMPARE(answer, QByteArray("next\r\n\r\n"));
    m_proxy.clear();
}

void TestCommandShell::lineEndInTheMiddleAddsNone()
{
    QByteArray answer;
    // The first command starts the interpreter, so its set-up lines are already counted in
    // "before".
    QVERIFY(run("echo warm", &answer) > 0);
    const QByteArray before = input();
    // Only the first line is complete, so only "three" is printed; "echo four" waits in the
    // interpreter without a line end.
    QVERIFY(run("echo three\r\necho four", &answer) > 0);
    // The echo is not the command, so it stays.
    QCOMPARE(answer, QByteArray("echo three\r\nthree\r\n\r\n"));
    QCOMPARE(input().mid(before.size()), QByteArray("echo three\r\necho four"));
}

void TestCommandShell::echoAndNoEchoGiveTheSameOutput()
{
    QByteArray echoed, silent;
    QVERIFY(run("echo same words", &echoed) > 0);
    // Without an echo there is nothing to strip, and the answer must still be the same to the
    // byte.
    QVERIFY(m_tree->setKnob("cmd.noecho"));
    QVERIFY(run("echo same words", &silent) > 0);
    QCOMPARE(silent, echoed);
    QCOMPARE(echoed, QByteArray("same words\r\n\r\n"));
}

void TestCommandShell::exitEndsTheLoop()
{
    // The second value bounds a command and the third the start, in milliseconds.
    CommandShell::setBounds(60000, 60000, 10000);
    QByteArray answer;
    QVERIFY(run("echo alive", &answer) > 0);
    QElapsedTimer timer;
    timer.start();
    // The exit command itself counts as answered, with empty output.
    QVERIFY(run("exit 3", &answer) > 0);
    // 30 seconds is half the command bound, so staying below it shows that the read ended with the
    // interpreter and not with the timeout.
    QVERIFY2(timer.elapsed() < 30000, "the read waited for its bound");
    QCOMPARE(answer, QByteArray());
    m_proxy.clear();
    // A write now would raise SIGPIPE unless it is ignored; this process must survive it.
    QCOMPARE(run("echo lost", &answer), -1);
    QCOMPARE(answer, QByteArray("command interpreter not running"));
    // A command that could not be sent is still reported to the proxy.
    QCOMPARE(m_proxy.messages().size(), 1);
    QCOMPARE(m_proxy.messages()[0].message, QString("echo lost"));
    // Not started again.
    QCOMPARE(run("echo lost again", &answer), -1);
    // One input log means that no second interpreter was started.
    QCOMPARE(m_tree->interpreterInputs().size(), 1);
}

void TestCommandShell::commandTooLong()
{
    QByteArray answer;
    QVERIFY(run("echo warm", &answer) > 0);
    const QByteArray before = input();
    // "echo " is 5 bytes, and with 4089 more the command has 4094, one above the longest accepted
    // length of 4093.
    const QByteArray tooLong = "echo " + QByteArray(4089, 'x');
    QCOMPARE(tooLong.size(), 4094);
    QCOMPARE(run(tooLong, &answer), -1);
    QCOMPARE(answer, QByteArray("command too long"));
    // A refused command leaves no bytes behind, not even its beginning.
    QCOMPARE(input(), before);
    const QByteArray longest = tooLong.left(4093);
    QVERIFY(run(longest, &answer) > 0);
    // 4093 bytes less the 5 of "echo " leave 4088 characters of output.
    QCOMPARE(answer, QByteArray(4088, 'x') + "\r\n\r\n");
    QCOMPARE(input().mid(before.size()), longest + "\r\n");
}

void TestCommandShell::status_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("success") << QByteArray("echo fine") << 0 << QByteArray("fine\r\n\r\n");
    // The program prints nothing, so only the empty line before the prompt remains.
    QTest::newRow("a program's exit code") << QByteArray("sh -c \"exit 7\"") << 7 << QByteArray("\r\n");
    // 9009 is the status the Windows command interpreter sets for a command it cannot find.
    QTest::newRow("a missing program") << QByteArray("nosuchprogram") << 9009
                                       << QByteArray("'nosuchprogram' is not recognized as an internal or external "
                                                     "command,\r\noperable program or batch file.\r\n\r\n");
    QTest::newRow("a failing built-in") << QByteArray("cd /nonexistent/folder") << 1
                                        << QByteArray("The system cannot find the path specified.\r\n\r\n");
    // The printed text looks like a status line with 5, but it has to stay in the output while the
    // real status 2 is reported. Its bare \n comes from sh.
    QTest::newRow("a status line printed by the command counts only after it")
        << QByteArray("sh -c \"echo '##rc=5## '; exit 2\"") << 2 << QByteArray("##rc=5## \n\r\n");
}

void TestCommandShell::status()
{
    QFETCH(QByteArray, command);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    std::vector<char> buffer(1000);
    // Starts as kNoStatus, so a status that was never filled in fails the comparison.
    int read = CommandShell::kNoStatus;
    // Passes no service and no proxy, so the call has to work without either. %ERRORLEVEL% holds
    // the result of the last command, so another line in between could change the status.
    QVERIFY(CommandShell::runChecked(buffer.data(), buffer.size(), nullptr, nullptr, &read,
                                     CommandShell::Bound::Command, "%s", command.constData())
            > 0);
    QCOMPARE(read, status);
    QCOMPARE(QByteArray(buffer.data()), output);
    // The status line follows its command at once.
    QVERIFY(input().endsWith(command + "\r\necho ##rc=%ERRORLEVEL%##\r\n"));
}

void TestCommandShell::bannerAndFirstLineDelayed()
{
    // Both delays are set before the first run, which starts the interpreter. A late banner must
    // not end up in the answer to the first command, nor shift the second.
    QVERIFY(m_tree->setKnob("cmd.banner-delay-ms", "500"));
    QVERIFY(m_tree->setKnob("cmd.first-line-delay-ms", "500"));
    QByteArray answer;
    QVERIFY(run("echo one", &answer) > 0);
    QCOMPARE(answer, QByteArray("one\r\n\r\n"));
    QVERIFY(run("echo two", &answer) > 0);
    QCOMPARE(answer, QByteArray("two\r\n\r\n"));
}

void TestCommandShell::bannerBeyondBoundFailsTheStart()
{
    // The start may take 300 ms but the banner needs 5000, so the first run fails.
    CommandShell::setBounds(60000, 60000, 300);
    QVERIFY(m_tree->setKnob("cmd.banner-delay-ms", "5000"));
    QByteArray answer;
    QCOMPARE(run("echo one", &answer), -1);
    QCOMPARE(answer, QByteArray("command interpreter not running"));
    // The interpreter was ended at once, and a failed start is not tried again.
    const QStringList started = m_tree->callsOf("cmd");
    QCOMPARE(started.size(), 1);
    // The process id stands between the brackets of the recorded call: "x[1234] y" gives 1234.
    const qint64 pid = started[0].section('[', 1).section(']', 0, 0).toLongLong();
    QVERIFY(!StandinTree::isAlive(pid));
    QCOMPARE(run("echo two", &answer), -1);
    QCOMPARE(m_tree->callsOf("cmd").size(), 1);
}

void TestCommandShell::boundBringsFreshInterpreter()
{
    // The command bound of 2000 ms is the "2 s" in the message below.
    CommandShell::setBounds(60000, 2000, 10000);
    QByteArray answer;
    QVERIFY(run("echo first", &answer) > 0);
    QElapsedTimer timer;
    timer.start();
    // The prompt changes with the folder, so the panel's never comes back.
    QCOMPARE(run("cd /", &answer), 0);
    QVERIFY(timer.elapsed() < 20000);
    QVERIFY2(answer.endsWith("timed out after 2 s"), answer.constData());
    const QStringList started = m_tree->callsOf("cmd");
    QCOMPARE(started.size(), 1);
    // The interpreter that hung must be gone before another takes its place, or both would run
    // side by side.
    QVERIFY(!StandinTree::isAlive(started[0].section('[', 1).section(']', 0, 0).toLongLong()));
    QVERIFY(run("echo second", &answer) > 0);
    QCOMPARE(answer, QByteArray("second\r\n\r\n"));
    const QList<QByteArray> inputs = m_tree->interpreterInputs();
    QCOMPARE(inputs.size(), 2);
    const QByteArray home = m_tree->userHome().toLocal8Bit();
    // The second interpreter gets the code page and home lines again before its first command,
    // since it inherits nothing set in the old one.
    QCOMPARE(inputs[1], "chcp 437\r\nsetx /m \"VBOX_USER_HOME\" \"" + home + "\"\r\nset \"VBOX_USER_HOME=" + home
                            + "\"\r\necho second\r\n");
}

void TestCommandShell::unusableHomeStartsNothing()
{
    // The folder exists, so it is the percent sign in its name that makes the home unusable.
    const QString odd = m_tree->path("a%b");
    QVERIFY(QDir().mkpath(odd));
    qputenv("LOCALAPPDATA", QFile::encodeName(odd));
    // Changing LOCALAPPDATA has no effect until the paths are worked out again.
    setUpVmPaths();
    QByteArray answer;
    QCOMPARE(run("echo one", &answer), -1);
    QCOMPARE(answer, QByteArray("command interpreter not running"));
    QVERIFY(m_tree->interpreterInputs().isEmpty());
    QVERIFY(m_tree->callsOf("cmd").isEmpty());
    // Nothing was started, so nothing failed: a usable home lets it start.
    qputenv("LOCALAPPDATA", QFile::encodeName(m_tree->localAppData()));
    setUpVmPaths();
    QVERIFY(run("echo two", &answer) > 0);
    QCOMPARE(answer, QByteArray("two\r\n\r\n"));
}

void TestCommandShell::childrenFindTheStandinsFirst()
{
    // Set before the first run, because the interpreter takes its environment when it starts.
    qputenv("PATH", "/usr/bin:/bin");
    QByteArray answer;
    QVERIFY(run("printenv PATH", &answer) > 0);
    // toolDir() ends in a separator, which chopped(1) removes. The \n is printenv's own; the \r\n
    // is the empty line before the prompt.
    QCOMPARE(answer, m_tree->standins().toolDir().chopped(1).toLocal8Bit() + ":/usr/bin:/bin\n\r\n");
}

// Runs on a core application without a display. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCommandShell)
#include "test_commandshell.moc"
