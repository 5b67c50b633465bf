#include "paths.h"
#include "processrunner.h"
#include "standintree.h"

#include <QtTest>

namespace {

// A failing QVERIFY here marks the test as failed but returns only from this helper, so the caller
// carries on. Without permissions the file keeps the default ones, which don't include execution.
void writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

} // namespace

class TestProcessRunner : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void channels_data();
    void channels();
    void inputIsClosed();
    void timeOutEndsTheWholeTree();
    void negativeBoundWaits();
    void batchFiles_data();
    void batchFiles();
    void standInsComeFirst();
    void runCmdQuotesTheCommand();
    void runExe_data();
    void runExe();

private:
    std::unique_ptr<StandinTree> m_tree;
};

void TestProcessRunner::init()
{
    m_tree = std::make_unique<StandinTree>();
    QVERIFY(m_tree->isValid());
    // Repeated for each test, because each tree has its own root.
    setRootPath(m_tree->root());
}

void TestProcessRunner::cleanup()
{
    m_tree.reset();
}

// The rows fix which channel becomes the text: standard output if there is any, and the error
// channel only when output is empty and the child did not succeed. A program that can't start, a
// non-zero exit code and a signal all count as errors.
void TestProcessRunner::channels_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing program") << "/nonexistent/tool" << QStringList() << true << "";
    QTest::newRow("missing bare name") << "rvt-no-such-tool --help" << QStringList() << true << "";
    QTest::newRow("output, exit 0") << R"(/bin/sh -c "echo out")" << QStringList() << false << "out\n";
    // Warnings of a successful child are dropped: the exit code is 0, so the text stays empty.
    QTest::newRow("error channel only, exit 0") << R"(/bin/sh -c "echo oops >&2")" << QStringList() << false << "";
    QTest::newRow("error channel only, exit 2") << R"(/bin/sh -c "echo oops >&2; exit 2")" << QStringList() << true
                                                << "oops\n";
    QTest::newRow("both channels, exit 1") << R"(/bin/sh -c "echo out; echo err >&2; exit 1")" << QStringList()
                                           << true << "out\n";
    QTest::newRow("NUL byte ends the text") << R"(/bin/sh -c "printf 'ab\000cd'")" << QStringList() << false << "ab";
    // In the shell $$ is its own pid, so it kills itself. What it printed before that is kept.
    QTest::newRow("killed by a signal") << R"(/bin/sh -c "echo partial; kill -9 $$")" << QStringList() << true
                                        << "partial\n";
    // Inside a quoted stretch three quotes stand for one literal quote, so the shell receives
    // printf %s '"x"' and prints "x" with its quotes.
    QTest::newRow("triple quotes") << R"(/bin/sh -c "printf %s '"""x"""'")" << QStringList() << false << "\"x\"";
    QTest::newRow("quoted stretch") << R"(printf [%s] "a b" c)" << QStringList() << false << "[a b][c]";
    // With a separate argument list nothing is split or unquoted. The shell puts the first
    // argument after the script into $0, which the script prints.
    QTest::newRow("arguments as given") << "/bin/sh" << QStringList {"-c", "printf '[%s]' \"$0\"", "a \"b\""} << false
                                        << "[a \"b\"]";
    QTest::newRow("UTF-8 text") << R"(/bin/sh -c "printf 'Pässwörd 端口'")" << QStringList() << false
                                << "Pässwörd 端口";
}

void TestProcessRunner::channels()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, error);
    QFETCH(QString, text);
    const ProcessResult result = runProcess(program, arguments);
    QCOMPARE(result.error, error);
    QCOMPARE(result.text, text);
    QVERIFY(!result.timedOut);
}

// At the end of input read returns at once and the echo still runs. If the input were left open,
// the child would sit there until the 20 s limit.
void TestProcessRunner::inputIsClosed()
{
    QElapsedTimer timer;
    timer.start();
    const ProcessResult result = runProcess(R"(/bin/sh -c "read x; echo got")", {}, 20000);
    QVERIFY2(!result.timedOut, "the child waited for input");
    QCOMPARE(result.text, QString("got\n"));
    QVERIFY(timer.elapsed() < 10000);
}

// The shell starts two sleeps in the background and prints their pids. Killing the shell alone
// would leave both running, so each pid is checked. ignoreMessage() also demands the warning: the
// test does not pass if it never appears.
void TestProcessRunner::timeOutEndsTheWholeTree()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Killed /bin/sh and everything it started: no end after 1 s$"));
    QElapsedTimer timer;
    timer.start();
    const ProcessResult result =
        runProcess(R"(/bin/sh -c "sleep 30 & echo $!; sleep 30 & echo $!; wait")", {}, 1000);
    const qint64 elapsed = timer.elapsed();
    QVERIFY(result.error);
    QVERIFY(result.timedOut);
    QVERIFY2(result.text.endsWith("\ntimed out after 1 s"), qPrintable(result.text));
    const QStringList pids = result.text.split('\n').mid(0, 2);
    QCOMPARE(pids.size(), 2);
    for (const QString& pid : pids) {
        QVERIFY(pid.toLongLong() > 0);
        // Retried because a killed process can remain visible for a moment.
        QTRY_VERIFY2(!StandinTree::isAlive(pid.toLongLong()), qPrintable("sleep " + pid + " survived"));
    }
    // About 2 s, counted generously.
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

// kNoTimeout has to mean waiting without a limit, not a limit that has already passed. The child
// needs 0.3 s, and its output must still arrive complete.
void TestProcessRunner::negativeBoundWaits()
{
    const ProcessResult result = runProcess(R"(/bin/sh -c "sleep 0.3; echo done")", {}, kNoTimeout);
    QVERIFY(!result.error);
    QCOMPARE(result.text, QString("done\n"));
}

// The scripts print two arguments in brackets, so a missing second one shows as []. Their lines
// end in CR LF. A CR that got through to the shell would turn up in the text, which is expected to
// end in a plain line feed.
void TestProcessRunner::batchFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("program");     // @/ stands for the test's tree
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF batch with arguments") << "job.bat" << "@/job.bat" << QStringList {"one", "two words"}
                                                << false << "[one][two words]\n";
    QTest::newRow("command line of a batch") << "job.bat" << "@/job.bat one \"two words\"" << QStringList()
                                             << false << "[one][two words]\n";
    QTest::newRow(".CMD") << "RUN.CMD" << "@/RUN.CMD" << QStringList {"x"} << false << "[x][]\n";
    QTest::newRow("failing batch") << "fail.bat" << "@/fail.bat" << QStringList {"3"} << true << "[3][]\n";
    QTest::newRow("missing batch") << "job.bat" << "@/gone.bat" << QStringList {"x"} << true << "";
}

void TestProcessRunner::batchFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, error);
    QFETCH(QString, text);
    // fail.bat exits with its first argument, so the row passing 3 yields an error and still keeps
    // its output.
    const QByteArray script = file == "fail.bat" ? "echo \"[$1][$2]\"\r\nexit \"$1\"\r\n" : "echo \"[$1][$2]\"\r\n";
    writeFile(m_tree->path(file), script);
    // replace() changes program itself, but only its start, so the check for gone.bat below still
    // works.
    const ProcessResult result = runProcess(program.replace("@/", m_tree->root()), arguments);
    QCOMPARE(result.error, error);
    QCOMPARE(result.text, text);
    // A missing batch file counts as a child that cannot start: nothing runs.
    QCOMPARE(m_tree->calls().isEmpty(), program.endsWith("gone.bat"));
}

// A second sc is put at the front of PATH, and the tree's own one must still be the one that
// answers. The child's PATH must begin with the tool directory, followed by the inherited entries.
void TestProcessRunner::standInsComeFirst()
{
    const QString fakes = m_tree->path("fakes");
    QVERIFY(QDir().mkpath(fakes));
    writeFile(fakes + "/sc", "#!/bin/sh\necho FAKE\n", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(fakes) + ":" + path);
    const ProcessResult query = runProcess("sc query RvNone");
    const ProcessResult childPath = runProcess(R"(/bin/sh -c "echo $PATH")");
    // Restored before the checks, since one that does not hold returns at once and would leave the
    // changed PATH to later tests.
    qputenv("PATH", path);
    QVERIFY(query.error);
    QVERIFY2(query.text.contains("FAILED 1060"), qPrintable(query.text));
    // toolDir() ends in a slash, which the PATH entry doesn't have, hence chopped(1).
    QVERIFY(childPath.text.startsWith(m_tree->toolDir().chopped(1) + ":" + fakes + ":"));
}

// The whole line has to reach the command interpreter unchanged, pipe and backslashes included.
// printf then writes the lines a80 and b, and findstr passes on the one containing 80. With the
// backslashes lost there would be the single line a80nbn.
void TestProcessRunner::runCmdQuotesTheCommand()
{
    const ProcessResult piped = runCmd("printf a80\\nb\\n | findstr 80");
    QVERIFY(!piped.error);
    QCOMPARE(piped.text, QString("a80\n"));
    QCOMPARE(runCmd("rvt-no-such-tool").error, true);
}

// Empty text has two causes, which the column "runs" keeps apart: the program was never started,
// as for a line without an exe, or it ran and did not exit with 0.
void TestProcessRunner::runExe_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("runs");
    QTest::newRow("version query") << "@/version.exe -v" << "version 1.2\n" << true;
    QTest::newRow("no exe in it") << "/bin/echo version" << "" << false;
    QTest::newRow("empty") << "" << "" << false;
    QTest::newRow("failing") << "@/version.exe --fail" << "" << true;
}

void TestProcessRunner::runExe()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, text);
    QFETCH(bool, runs);
    // The script touches this file before doing anything else, so its existence proves a start
    // even when no text comes back.
    const QString marker = m_tree->path("ran");
    writeFile(m_tree->path("version.exe"),
              ("#!/bin/sh\ntouch " + marker + "\n[ \"$1\" = --fail ] && exit 1\necho version 1.2\n").toUtf8(),
              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The :: is needed because the test method of the same name hides the free function.
    QCOMPARE(::runExe(commandLine.replace("@/", m_tree->root())), text);
    QCOMPARE(QFileInfo::exists(marker), runs);
}

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "test_processrunner.moc"
