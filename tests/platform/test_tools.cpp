#include "standintree.h"

#include <QtTest>

#include <QTcpServer>
#include <QUdpSocket>

#include <unistd.h>

namespace {

// The arguments cmd gets when the panel runs a command through it: "cmd.exe /c "<command>""
// as one command line, split as the runner splits.
QStringList cmdArguments(const QString& command)
{
    // mid(1) drops "cmd.exe", since the tool's name goes to run() separately. splitCommand turns
    // three quotes in a row into one literal quote, so the command printf [%s] """x""" gives two
    // arguments: /c and printf [%s] "x".
    return QProcess::splitCommand("cmd.exe /c \"" + command + "\"").mid(1);
}

// Must return void, because a failing QVERIFY leaves with a plain return. That return ends only
// this helper: the test is marked as failed, but its caller goes on. The content is flushed and
// the file closed when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// QTest finds the tests through the meta-object, so a test has to be a private slot, and a table
// has to carry its test's name plus _data.
class TestTools : public QObject {
    Q_OBJECT

private slots:
    // init and cleanup are reserved names: QTest calls them around each test function, and around
    // each row when there is a table.
    void init();
    void cleanup();
    void cmd_data();
    void cmd();
    void refusedOperatorRunsNothing_data();
    void refusedOperatorRunsNothing();
    void findstr_data();
    void findstr();
    void setxStoresForLater();
    void setxBadUsage_data();
    void setxBadUsage();
    void startIsRecorded();
    void netstatShowsOurListeners();
    void netstatBadUsage();
    void everyCallIsLogged();
    void badUsageChangesNothing_data();
    void badUsageChangesNothing();

private:
    std::unique_ptr<StandinTree> m_tree;
};

void TestTools::init()
{
    // A new tree starts with an empty call log, which the tests that count calls rely on.
    m_tree = std::make_unique<StandinTree>();
    // When this fails, QTest does not run the test function, so no test works on a tree that could
    // not be set up.
    QVERIFY(m_tree->isValid());
}

void TestTools::cleanup()
{
    m_tree.reset();
}

void TestTools::cmd_data()
{
    QTest::addColumn<QStringList>("arguments");  // @/ stands for the test's tree
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    // The raw string passes \n as a backslash and an n, which printf turns into line ends. Three
    // lines go into the pipe (a, b80, c80x), and the two that contain 80 come out.
    QTest::newRow("pipeline") << cmdArguments(R"(printf a\nb80\nc80x\n|findstr 80)") << 0
                              << QByteArray("b80\nc80x\n") << QByteArray();
    // printf succeeds with 0 and findstr finds nothing and gives 1, so the expected 1 can only
    // come from the last stage.
    QTest::newRow("exit code of the last stage") << cmdArguments("printf abc | findstr zzz") << 1 << QByteArray()
                                                 << QByteArray();
    // RVT_GREETING is set in cmd() and found here by its lower-case name. An unknown name keeps
    // its percent signs, and %% stays as two characters.
    QTest::newRow("variables in any case") << cmdArguments("echo %rvt_greeting% %RVT_UNKNOWN% %%") << 0
                                           << QByteArray("hello %RVT_UNKNOWN% %%\n") << QByteArray();
    QTest::newRow("quoted argument stays one") << cmdArguments(R"(printf [%s]\n "a b" c)") << 0
                                               << QByteArray("[a b]\n[c]\n") << QByteArray();
    QTest::newRow("triple quotes") << cmdArguments(R"(printf [%s] """x""")") << 0 << QByteArray("[\"x\"]")
                                   << QByteArray();
    // The tripled quotes reach cmd as literal ones, and between them &, | and > are plain text:
    // nothing is refused or split, and printf gets the whole string with its quotes.
    QTest::newRow("operators inside quotes") << cmdArguments(R"(printf %s """a&b|c>d""")") << 0
                                             << QByteArray("\"a&b|c>d\"") << QByteArray();
    // A Unix exit status carries only eight bits, so a code such as 9009 cannot arrive whole. The
    // expected value therefore goes through exitStatusFor.
    QTest::newRow("unknown program") << cmdArguments("nosuchprogram x") << StandinTree::exitStatusFor(9009)
                                     << QByteArray()
                                     << QByteArray("'nosuchprogram' is not recognized as an internal or external command,\r\n"
                                                   "operable program or batch file.\r\n");
    // As the runner's batch shim calls it: cmd /c <file> <arguments>.
    QTest::newRow("batch file with arguments") << QStringList {"/c", "@/job.bat", "one", "two words"} << 0
                                               << QByteArray("[@/job.bat][one][two words]\n") << QByteArray();
    // Both the switch and the file's extension are accepted in capitals. The name itself matches
    // the case in which cmd() writes the file.
    QTest::newRow("batch file in capitals") << QStringList {"/C", "@/JOB.CMD", "x"} << 0 << QByteArray("upper x\n")
                                            << QByteArray();
    QTest::newRow("missing batch file") << QStringList {"/c", "@/gone.bat"} << StandinTree::exitStatusFor(9009)
                                        << QByteArray()
                                        << QByteArray("'@/gone.bat' is not recognized as an internal or external command,\r\n"
                                                      "operable program or batch file.\r\n");
    // The exit code 1 is also what findstr gives when nothing matches, so it is the syntax message
    // that shows the line was refused.
    QTest::newRow("empty stage") << cmdArguments("printf a | | findstr a") << 1 << QByteArray()
                                 << QByteArray("The syntax of the command is incorrect.\r\n");
    // sc reports this failure on its standard output, so the text belongs in the out column and
    // err stays empty.
    QTest::newRow("stand-ins come first") << cmdArguments("sc query RvNone") << StandinTree::exitStatusFor(1060)
                                          << QByteArray("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
                                                        "The specified service does not exist as an installed service.\r\n\r\n")
                                          << QByteArray();
    QTest::newRow("nothing") << QStringList {"/c"} << 0 << QByteArray() << QByteArray();
}

void TestTools::cmd()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    // Used as a bare prefix, both for the file names below and in place of "@/", whose slash is
    // replaced too. It therefore has to end with a slash.
    const QString root = m_tree->path("");
    // CR LF line ends, as a Windows editor writes them; the CRs must not reach the shell.
    writeFile(root + "job.bat", "printf '[%s]' \"$0\" \"$1\" \"$2\"\r\necho\r\n");
    writeFile(root + "JOB.CMD", "echo upper \"$1\"\r\n");
    // Set in the test's own environment before run(), so that the child process can inherit it.
    qputenv("RVT_GREETING", "hello");
    arguments.replaceInStrings("@/", root);
    const StandinTree::Result result = m_tree->run("cmd", arguments);
    // Checked first, because the output and exit code of a process that did not finish mean
    // nothing.
    QVERIFY(result.finished);
    // The expected texts name the tree as "@/" as well, since its real path is known only at run
    // time. QCOMPARE returns at the first mismatch, so a difference in the text is reported before
    // one in the exit code.
    QCOMPARE(result.out, out.replace("@/", root.toUtf8()));
    QCOMPARE(result.err, err.replace("@/", root.toUtf8()));
    QCOMPARE(result.exitCode, exitCode);
}

void TestTools::refusedOperatorRunsNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("operatorText");
    QTest::newRow("&") << "touch @ran & echo x" << "&";
    // A doubled operator has to be named whole: a message about "operator & is not supported" does
    // not contain "operator && is not supported", so the row would fail.
    QTest::newRow("&&") << "touch @ran && echo x" << "&&";
    QTest::newRow("||") << "touch @ran || echo x" << "||";
    QTest::newRow(">") << "echo x > @ran" << ">";
    QTest::newRow(">>") << "echo x >> @ran" << ">>";
    QTest::newRow("<") << "touch @ran < /dev/null" << "<";
    QTest::newRow("^") << "touch @ran ^x" << "^";
    QTest::newRow("(") << "(touch @ran)" << "(";
    QTest::newRow(")") << "touch @ran)" << ")";
    // The & appears only once %RVT_AMP% is replaced, so the search for operators has to see the
    // expanded command.
    QTest::newRow("from a variable") << "touch @ran %RVT_AMP% echo" << "&";
}

void TestTools::refusedOperatorRunsNothing()
{
    QFETCH(QString, command);
    QFETCH(QString, operatorText);
    qputenv("RVT_AMP", "&");
    // The rows either touch this file or redirect into it, so its presence would show that some
    // part of the refused command ran.
    const QString marker = m_tree->path("ran");
    command.replace("@ran", marker);
    const StandinTree::Result result = m_tree->run("cmd", cmdArguments(command));
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("operator " + operatorText.toUtf8() + " is not supported"), result.err.constData());
    QVERIFY(!QFileInfo::exists(marker));
    QCOMPARE(m_tree->calls().size(), 1);
}

void TestTools::findstr_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    // The lines end in CR LF, in LF and in nothing at all. The expected outputs repeat these
    // endings, so a matching line has to pass through byte for byte.
    const QByteArray text = "alpha 80\r\nbeta\r\nGamma :80\nlast foo bar";
    QTest::newRow("one word") << QStringList {":80"} << text << 0 << QByteArray("Gamma :80\n");
    // Without /C: the text is split at the blank: "beta" matches the second line and "bar" the
    // last. The /C: rows below keep the blank as part of one search text.
    QTest::newRow("words are alternatives") << QStringList {"beta bar"} << text << 0 << QByteArray("beta\r\nlast foo bar");
    QTest::newRow("literal with a blank") << QStringList {"/C:foo bar"} << text << 0 << QByteArray("last foo bar");
    QTest::newRow("literal is not split") << QStringList {"/C:alpha beta"} << text << 1 << QByteArray();
    QTest::newRow("case matters") << QStringList {"gamma"} << text << 1 << QByteArray();
    QTest::newRow("ignoring case") << QStringList {"/i", "GAMMA"} << text << 0 << QByteArray("Gamma :80\n");
    QTest::newRow("empty input") << QStringList {"x"} << QByteArray() << 1 << QByteArray();
    // Exit code 2 marks bad usage and 1 marks a search without a match; the three rows from here
    // on expect 2.
    QTest::newRow("no search text") << QStringList {} << text << 2 << QByteArray();
    QTest::newRow("unknown option") << QStringList {"/R", "x"} << text << 2 << QByteArray();
    QTest::newRow("empty literal") << QStringList {"/C:"} << text << 2 << QByteArray();
}

void TestTools::findstr()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    const StandinTree::Result result = m_tree->run("findstr", arguments, input);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, out);
    // Something must be written to the error stream exactly when the exit code is 2; a search that
    // merely finds nothing stays silent.
    QCOMPARE(result.err.isEmpty(), exitCode != 2);
}

void TestTools::setxStoresForLater()
{
    const QByteArray saved = "\r\nSUCCESS: Specified value was saved.\r\n";
    QCOMPARE(m_tree->run("setx", {"RvtHome", "/first"}).out, saved);
    // The name differs from the first call only in case, so it replaces that entry: the user file
    // read below has one line, with the new spelling and the new value.
    QCOMPARE(m_tree->run("setx", {"RVTHOME", "/home/u/.local/share/Pondera/.VirtualBox"}).out, saved);
    // /M sends the value to the machine file, and the user file must not show it.
    QCOMPARE(m_tree->run("setx", {"/M", "RvtMachine", "a value"}).exitCode, 0);
    QFile user(m_tree->scmRoot() + "/env/user");
    QVERIFY(user.open(QIODevice::ReadOnly));
    QCOMPARE(user.readAll(), QByteArray("RVTHOME=/home/u/.local/share/Pondera/.VirtualBox\n"));
    QFile machine(m_tree->scmRoot() + "/env/machine");
    QVERIFY(machine.open(QIODevice::ReadOnly));
    QCOMPARE(machine.readAll(), QByteArray("RvtMachine=a value\n"));
    // The running environment does not change.
    QCOMPARE(m_tree->run("cmd", cmdArguments("echo %RvtHome%")).out, QByteArray("%RvtHome%\n"));
}

void TestTools::setxBadUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList {};
    QTest::newRow("name only") << QStringList {"A"};
    QTest::newRow("three words") << QStringList {"A", "B", "C"};
    // Entries are stored as NAME=value lines, so the name A=B with the value C would read back as
    // A with the value B=C.
    QTest::newRow("= in the name") << QStringList {"A=B", "C"};
    // Stored as it is, this value would put a second entry, C=D, on a line of its own.
    QTest::newRow("line break in the value") << QStringList {"A", "B\nC=D"};
}

void TestTools::setxBadUsage()
{
    QFETCH(QStringList, arguments);
    const StandinTree::Result result = m_tree->run("setx", arguments);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QByteArray("ERROR: Invalid syntax.\r\n"));
    // The tree is new for each row, so a missing file proves that nothing was stored.
    QVERIFY(!QFileInfo::exists(m_tree->scmRoot() + "/env/user"));
}

void TestTools::startIsRecorded()
{
    QCOMPARE(m_tree->run("start", {"services.msc"}).exitCode, 0);
    // The second log line shows the quoting: an empty argument is written as "" and one with a
    // blank is put in quotes, while services.msc stays bare.
    QCOMPARE(m_tree->run("start", {"", "a b"}).exitCode, 0);
    QFile log(m_tree->scmRoot() + "/logs/start.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("services.msc\n\"\" \"a b\"\n"));
}

void TestTools::netstatShowsOurListeners()
{
    const quint16 port = StandinTree::freePort();
    QTcpServer v4, v6;
    QUdpSocket udp;
    QVERIFY(v4.listen(QHostAddress::LocalHost, port));
    // AnyIPv6 listens on IPv6 only, so it can share the port number with the IPv4 listener. UDP
    // has a port space of its own.
    QVERIFY(v6.listen(QHostAddress::AnyIPv6, port));
    QVERIFY(udp.bind(QHostAddress::LocalHost, port));
    const StandinTree::Result result = m_tree->run("netstat", {"-aon"});
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = QString::fromUtf8(result.out).split("\r\n");
    QCOMPARE(lines.mid(0, 4), QStringList({"", "Active Connections", "",
                                           "  Proto  Local Address          Foreign Address        State           PID"}));
    // Builds a line in the padded columns of the header above. The PID is that of the test
    // process, because it owns the sockets itself. UDP has no state, so that column is 15 blanks.
    const auto row = [](const char* proto, const QString& local, const char* remote, const char* state) {
        return QString::asprintf("  %-6s %-22s %-22s %-15s %lld", proto, qPrintable(local), remote, state,
                                 qint64(getpid()));
    };
    const QString p = QString::number(port);
    QVERIFY(lines.contains(row("TCP", "127.0.0.1:" + p, "0.0.0.0:0", "LISTENING")));
    QVERIFY(lines.contains(row("TCP", "[::]:" + p, "[::]:0", "LISTENING")));
    QVERIFY(lines.contains(row("UDP", "127.0.0.1:" + p, "*:*", "")));
    // Depends on the two checks before it: indexOf gives -1 for a missing line, and a missing TCP
    // line would then count as coming first.
    QVERIFY(lines.indexOf(row("TCP", "[::]:" + p, "[::]:0", "LISTENING"))
            < lines.indexOf(row("UDP", "127.0.0.1:" + p, "*:*", "")));
}

void TestTools::netstatBadUsage()
{
    // No switch, one letter too few and one too many: the letters must not be accepted piecemeal.
    for (const QStringList& arguments : {QStringList {}, QStringList {"-an"}, QStringList {"-aonb"}}) {
        const StandinTree::Result result = m_tree->run("netstat", arguments);
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.out.isEmpty());
    }
}

void TestTools::everyCallIsLogged()
{
    QCOMPARE(m_tree->calls(), QStringList());
    m_tree->run("cmd", cmdArguments("netstat -aon|findstr :1"));
    const QStringList calls = m_tree->calls();
    QCOMPARE(calls.size(), 3);
    QVERIFY(calls[0].endsWith("] cmd /c netstat -aon|findstr :1"));
    // The two stages of a pipe run side by side, so either may be logged first. Only the cmd call
    // has a fixed place, before both.
    QVERIFY(calls[1].contains("] netstat -aon") || calls[1].contains("] findstr :1"));
}

void TestTools::badUsageChangesNothing_data()
{
    // The first element is the tool to run and the rest are its arguments.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("net without arguments") << QStringList {"net"} << QByteArray("usage: net");
    QTest::newRow("net unknown verb") << QStringList {"net", "pause", "RvKept"} << QByteArray("usage: net");
    QTest::newRow("net start without name") << QStringList {"net", "start"} << QByteArray("usage: net");
    QTest::newRow("scsim without verb") << QStringList {"scsim"} << QByteArray("usage: scsim");
    QTest::newRow("scsim force without state") << QStringList {"scsim", "force", "RvKept"} << QByteArray("usage: scsim");
    QTest::newRow("scsim force unknown state") << QStringList {"scsim", "force", "RvKept", "SLEEPING"}
                                               << QByteArray("unknown state SLEEPING");
    QTest::newRow("scsim reset with argument") << QStringList {"scsim", "reset", "now"} << QByteArray("usage: scsim");
    QTest::newRow("cmd without /c") << QStringList {"cmd", "/k", "echo"} << QByteArray("only cmd /c");
}

void TestTools::badUsageChangesNothing()
{
    QFETCH(QStringList, command);
    QFETCH(QByteArray, message);
    // Gives the bad calls a record they could damage. The record's file name is the service name
    // in lower case, rvkept.yml.
    QCOMPARE(m_tree->run("sc", {"create", "RvKept", "binPath=", "/bin/sleep 60"}).exitCode, 0);
    const QString record = m_tree->scmRoot() + "/services/rvkept.yml";
    QFile before(record);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray kept = before.readAll();
    const StandinTree::Result result = m_tree->run(command.first(), command.mid(1));
    // Only failure is required here, not a particular code; the message tells which check refused
    // the call.
    QVERIFY(result.exitCode != 0);
    QVERIFY2(result.err.contains(message), result.err.constData());
    // Opened anew after the call, so that the comparison reads what is on disk now and not the
    // earlier handle's data.
    QFile after(record);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), kept);
}

// The guiless main makes a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTools)
#include "test_tools.moc"
