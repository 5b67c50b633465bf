/*
 * Checks how a command line is split into words and joined again, how a program name becomes a
 * launch plan, and how a process group is killed. The _data slots supply rows and the slot of the
 * same name runs once for each. The planning tests look programs up through PATH, which they set
 * for the whole test process, so each sets its own value before it plans. The kill test starts a
 * real shell with a background child and watches both end.
 */
#include "commandline.h"
#include "launch.h"

#include <QtTest>

#include <sys/stat.h>

using Words = std::vector<std::string>;

namespace {

// Gone, or a zombie nobody has reaped yet.
bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

} // namespace

// QTest columns and QFETCH carry values as QVariant, which needs the vector type registered.
Q_DECLARE_METATYPE(Words)

class TestLaunch : public QObject {
    Q_OBJECT

private slots:
    void splitCommandLine_data();
    void splitCommandLine();
    void joinGivesTheArgumentsBack_data();
    void joinGivesTheArgumentsBack();
    void planLaunch_data();
    void planLaunch();
    void childPathStartsWithTheToolFolder();
    void killTreeEndsTheWholeGroup();
    void killTreeRefusesInit_data();
    void killTreeRefusesInit();

private:
    void makeTool(const QString& path);
    // Shared by the rows of planLaunch, which write the same tools again each time; removed with
    // the test object.
    QTemporaryDir m_dir {QDir::tempPath() + "/rvtXXXXXX"};
};

void TestLaunch::splitCommandLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Words>("words");
    QTest::newRow("blanks separate") << "sc  query\tRvSmoke " << Words {"sc", "query", "RvSmoke"};
    QTest::newRow("quoted stretch keeps blanks") << R"(sc create X binPath= "C:\a b\x.exe -k")"
                                                 << Words {"sc", "create", "X", "binPath=", R"(C:\a b\x.exe -k)"};
    QTest::newRow("quotes inside a word") << R"(a"b c"d)" << Words {"ab cd"};
    // Each run of three quotes gives one quote character, so the second word is "hi" with its
    // quotes, four characters long.
    QTest::newRow("three quotes are one literal quote") << R"(echo """hi""")" << Words {"echo", R"("hi")"};
    QTest::newRow("literal quote inside a stretch") << R"("say """x""" now")" << Words {R"(say "x" now)"};
    // An empty pair adds no word of its own, so this gives two words, not three.
    QTest::newRow("two quotes are nothing") << R"(a "" b)" << Words {"a", "b"};
    QTest::newRow("unclosed quote runs to the end") << R"(a "b c)" << Words {"a", "b c"};
    QTest::newRow("backslashes stay") << R"(C:\dir\ "x\"")" << Words {R"(C:\dir\)", R"(x\)"};
    QTest::newRow("empty") << "" << Words {};
}

void TestLaunch::splitCommandLine()
{
    QFETCH(QString, line);
    QFETCH(Words, words);
    QCOMPARE(platform::splitCommandLine(line.toStdString()), words);
    // The runner's rule is Qt's own command splitting.
    QStringList qtWords;
    for (const std::string& word : words)
        qtWords << QString::fromStdString(word);
    // The same expected words are held against Qt, so a row passes only when both splitters agree
    // on it.
    QCOMPARE(QProcess::splitCommand(line), qtWords);
}

void TestLaunch::joinGivesTheArgumentsBack_data()
{
    QTest::addColumn<Words>("words");
    QTest::newRow("plain") << Words {"netstat", "-aon"};
    QTest::newRow("blank") << Words {"/c", "netstat -aon|findstr :80"};
    // Words made of nothing but quotes are the hard case, since joining must write each quote so
    // that splitting does not take it for a delimiter.
    QTest::newRow("quote") << Words {R"(a"b)", R"(")", R"(""")"};
    QTest::newRow("quote and blank") << Words {R"(say "x" now)", "tab\there"};
}

void TestLaunch::joinGivesTheArgumentsBack()
{
    QFETCH(Words, words);
    QCOMPARE(platform::splitCommandLine(platform::joinCommandLine(words)), words);
}

void TestLaunch::makeTool(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestLaunch::planLaunch_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("startable");
    QTest::addColumn<QString>("expectedProgram");  // relative to the test folder, or absolute
    QTest::addColumn<QStringList>("expectedArguments");
    // sc exists in both tools and path, so this row fails if PATH is searched before the tool
    // folder.
    QTest::newRow("tool folder first") << "sc" << true << "tools/sc" << QStringList {"x"};
    QTest::newRow("name plus .exe") << "only" << true << "tools/only.exe" << QStringList {"x"};
    QTest::newRow("then PATH") << "pathtool" << true << "path/pathtool" << QStringList {"x"};
    QTest::newRow("missing") << "nosuchtool" << false << "nosuchtool" << QStringList {"x"};
    QTest::newRow("path given") << "/bin/sh" << true << "/bin/sh" << QStringList {"x"};
    QTest::newRow("missing path") << "/nonexistent/sc" << false << "/nonexistent/sc" << QStringList {"x"};
    // "@/" stands for the test folder and is filled in by the test. A batch file is not started
    // itself: cmd from the tool folder gets /c, the file and then the caller's arguments.
    QTest::newRow("batch file") << "@/job.bat" << true << "tools/cmd" << QStringList {"/c", "@/job.bat", "x"};
    QTest::newRow("batch file in capitals") << "@/JOB.CMD" << true << "tools/cmd"
                                            << QStringList {"/c", "@/JOB.CMD", "x"};
    // The plan still names cmd, which exists, so startable has to depend on the batch file and not
    // on the program alone.
    QTest::newRow("missing batch file") << "@/gone.bat" << false << "tools/cmd"
                                        << QStringList {"/c", "@/gone.bat", "x"};
}

void TestLaunch::planLaunch()
{
    QFETCH(QString, program);
    QFETCH(bool, startable);
    QFETCH(QString, expectedProgram);
    QFETCH(QStringList, expectedArguments);
    const QString base = m_dir.path() + "/";
    for (const char* tool : {"tools/sc", "tools/only.exe", "tools/cmd", "path/pathtool", "path/sc"})
        makeTool(base + tool);
    makeTool(base + "job.bat");
    makeTool(base + "JOB.CMD");
    qputenv("PATH", QFile::encodeName(base + "path:/usr/bin:/bin"));

    const auto resolve = [&](QString text) { return text.replace("@/", base); };
    const platform::LaunchPlan plan =
        platform::planLaunch((base + "tools/").toStdString(), resolve(program).toStdString(), {"x"});
    QCOMPARE(plan.startable, startable);
    // "tools/sc" gets the test folder in front, while "/bin/sh" and the bare "nosuchtool" are
    // compared as they stand.
    const bool inTestFolder = expectedProgram.contains('/') && !expectedProgram.startsWith('/');
    const QString expected = inTestFolder ? base + expectedProgram : expectedProgram;
    QCOMPARE(QString::fromStdString(plan.program), expected);
    QStringList arguments;
    for (const std::string& argument : plan.arguments)
        arguments << QString::fromStdString(argument);
    for (QString& argument : expectedArguments)
        argument = resolve(argument);
    QCOMPARE(arguments, expectedArguments);
}

void TestLaunch::childPathStartsWithTheToolFolder()
{
    qputenv("PATH", "/usr/bin:/bin");
    const platform::LaunchPlan plan = platform::planLaunch("/opt/kit/rigdock/platform/bin/", "sh", {});
    // The slash that ends the tool folder is dropped in the path list. sh is not in that folder,
    // so it is found through PATH, where /usr/bin comes before /bin.
    QCOMPARE(QString::fromStdString(plan.childPath), QString("/opt/kit/rigdock/platform/bin:/usr/bin:/bin"));
    QCOMPARE(QString::fromStdString(plan.program), QString("/usr/bin/sh"));
}

class GroupLeader : public QProcess {
protected:
    // Qt calls this in the child between fork and exec, so the setup applies to the shell and to
    // what it starts.
    void setupChildProcess() override { platform::childSetup(); }
};

void TestLaunch::killTreeEndsTheWholeGroup()
{
    GroupLeader shell;
    // The shell prints the background sleep's pid, then stays alive in the second sleep, so both
    // are running when the kill comes.
    shell.start("/bin/sh", {"-c", "sleep 30 & echo $!; sleep 30"});
    QVERIFY(shell.waitForStarted());
    QTRY_VERIFY(shell.canReadLine());
    const qint64 background = shell.readLine().trimmed().toLongLong();
    QVERIFY(background > 0);
    QVERIFY(platform::killTree(shell.processId()));
    QVERIFY(shell.waitForFinished(5000));
    // The background sleep is not our child and cannot be waited for, so its state is polled; a
    // zombie counts as ended.
    QTRY_VERIFY_WITH_TIMEOUT(!isAlive(background), 5000);
}

void TestLaunch::killTreeRefusesInit_data()
{
    // For kill(), 0 means the caller's own group and -1 every process it may signal, and a group
    // kill of pid 1 turns into that same -1. Letting one of these through could end the test run
    // itself.
    QTest::addColumn<qint64>("pid");
    QTest::newRow("0") << qint64(0);
    QTest::newRow("1") << qint64(1);
    QTest::newRow("negative") << qint64(-1);
}

void TestLaunch::killTreeRefusesInit()
{
    QFETCH(qint64, pid);
    QVERIFY(!platform::killTree(pid));
}

QTEST_GUILESS_MAIN(TestLaunch)
#include "test_launch.moc"
