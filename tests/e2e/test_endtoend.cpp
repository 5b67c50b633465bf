// The panel's core end to end on the installed tree: Debian's apache2 and mariadbd run by the
// stand-in service manager, driven by the Controller built in this process with a recording
// view, as the window will drive it. Each step builds on the one before:
// configure, construct, the web server alone, one-click setup, authentication, stop,
// uninstall, setup again. A decoy process named httpd.exe runs outside the tree throughout.

#include "constants.h"
#include "controller.h"
#include "envrunner.h"
#include "installedtree.h"
#include "msgresult.h"
#include "paths.h"
#include "preinstallchecks.h"
#include "recordingview.h"
#include "service.h"
#include "serviceinstaller.h"
#include "serviceprobes.h"
#include "usersecret.h"
#include "userstate.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

// The two passwords differ from each other, so a search of the tree for one cannot be satisfied by
// the other.
const QString kDatabasePassword = QStringLiteral("Test1234");
const QString kWebPassword = QStringLiteral("Web12345");
const QString kWebName = QStringLiteral("RigdockApache");
const QString kDatabaseName = QStringLiteral("RigdockMysql");
// Two minutes for the workers of one operation, among them a first start of the database.
constexpr int kOperationMs = 120000;

// The probe closes when it goes out of scope, which leaves the number for a service to bind. 0
// means that no port could be had.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A status of 0 stands for no connection or no readable status line, so it never equals a status
// the tests expect.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// A plain blocking GET over a socket. Credentials are given as "name:password" and sent as Basic
// authentication; when empty, the header is left out.
HttpAnswer httpGet(quint16 port, const QString& path, const QByteArray& credentials = QByteArray())
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    HttpAnswer answer;
    if (!socket.waitForConnected(5000))
        return answer;
    // With HTTP/1.0 and no keep-alive the server closes the connection after the answer, so the
    // end of the stream marks the end of the body.
    QByteArray request = "GET " + path.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (!credentials.isEmpty())
        request += "Authorization: Basic " + credentials.toBase64() + "\r\n";
    socket.write(request + "\r\n");
    QByteArray reply;
    // Ends when the server closes or stays silent for ten seconds. Bytes that came in together
    // with the close are still buffered and are fetched by the readAll after the loop.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        reply += socket.readAll();
    reply += socket.readAll();
    const int headerEnd = reply.indexOf("\r\n\r\n");
    const QList<QByteArray> statusLine = reply.left(reply.indexOf("\r\n")).split(' ');
    // "HTTP/1.1 401 Unauthorized" splits at the spaces into parts of which the second is "401". A
    // part that is no number gives 0.
    answer.status = statusLine.size() >= 2 ? statusLine.at(1).toInt() : 0;
    answer.body = headerEnd < 0 ? QByteArray() : reply.mid(headerEnd + 4);
    return answer;
}

// A connection attempt that gets no reply within five seconds counts as refused too.
bool portRefuses(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return !socket.waitForConnected(5000);
}

// An exit code of -1 covers a program that did not start, crashed or ran out of time, so a check
// for 0 fails in each of these cases.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray(),
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (!process.waitForStarted(10000))
        return result;
    // Closing the channel lets the program see the end of its input once the data is written. One
    // that reads standard input to the end, as htpasswd -i does, would otherwise wait until the
    // time-out.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        // The second wait collects the killed process before the QProcess object is destroyed.
        process.kill();
        process.waitForFinished(10000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files below the folder whose bytes hold the text.
QStringList filesHolding(const QString& folder, const QString& text)
{
    QStringList found;
    // Hidden is needed because names that start with a dot, such as .htaccess, are skipped by
    // default.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            found << file.fileName();
    }
    return found;
}

// Reads the state letter from Linux's /proc. A process that has ended but was not yet collected by
// its parent (state Z) counts as dead.
bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The name stands in parentheses and may itself hold spaces or a ")", so the last one is
    // taken. In "42 (httpd.exe) S 1" it is at index 13, and the state letter two further on, at
    // 15.
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

// The third non-empty line of sc's report, where it names the state.
QString stateLine(const QString& scReport)
{
    // Splitting at either character leaves an empty piece inside each "\r\n". Those are dropped
    // together with the blank lines, so the count is the same for both kinds of line ending.
    const QStringList lines = scReport.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    return lines.size() >= 3 ? lines.at(2) : QString();
}

} // namespace

// The steps share one tree, one controller and the running services, and Qt Test runs them in the
// order declared. A step picked out alone lacks what the earlier ones set up; without construct()
// there is not even a controller.
class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void construct();
    void webServerAlone();
    void oneClickSetup();
    void authentication();
    void oneClickStop();
    void uninstallAll();
    void setupAgain();

private:
    Service* service(const QString& id) const;
    // Waits for the workers the Controller started, then for their last signals.
    void finishOperations();
    bool logged(const QString& key) const;
    QStringList loggedKeys() const;
    // The database client over TCP as root, the password in a 0600 client file.
    Run sql(const QString& password, const QString& statement) const;
    void recordServicePids();

    std::unique_ptr<InstalledTree> m_tree;
    // Kept apart from the installed tree: sql() writes the password in plain text here, and the
    // searches for leaked passwords go through the tree.
    QTemporaryDir m_outside{QStringLiteral("/tmp/rvtoutXXXXXX")};
    QProcess m_decoy;
    quint16 m_webPort = 0;
    quint16 m_databasePort = 0;
    // Declared before m_controller, which is given its address, so that it is destroyed after the
    // controller.
    RecordingUi m_ui;
    std::unique_ptr<Controller> m_controller;
    // Collected while the services run, because a service that is gone can no longer be asked for
    // its process. cleanupTestCase checks that all of them have ended.
    QList<qint64> m_servicePids;
    // Set by the prompt callback. The setup steps require it to stay false, since the password is
    // already stored.
    bool m_prompted = false;
};

void TestEndToEnd::initTestCase()
{
    QVERIFY(m_outside.isValid());
    m_tree = std::make_unique<InstalledTree>();
    QVERIFY2(m_tree->isValid(), m_tree->installLog().constData());
    m_tree->useInThisProcess();
    qputenv("RIGDOCK_SCM_SETTLE_MS", "300");
    setRootPath(m_tree->root());

    const QString decoy = m_outside.filePath(QStringLiteral("decoy/httpd.exe"));
    QVERIFY(QDir().mkpath(QFileInfo(decoy).path()));
    QVERIFY(QFile::copy(QStringLiteral(RIGDOCK_FAKESVC), decoy));
    m_decoy.start(decoy, {QStringLiteral("--port"), QString::number(freePort())});
    QVERIFY(m_decoy.waitForStarted(10000));

    m_webPort = freePort();
    m_databasePort = freePort();
    // Each probe is closed before the next one opens, so the system may hand out the same number
    // twice.
    QVERIFY(m_webPort && m_databasePort && m_webPort != m_databasePort);
    const QByteArray web = QByteArray::number(m_webPort);
    const QByteArray database = QByteArray::number(m_databasePort);
    QFile installation(m_tree->path(QStringLiteral("etc/rigdock/config.yml")));
    QVERIFY(QDir().mkpath(m_tree->path(QStringLiteral("etc/rigdock"))));
    QVERIFY(installation.open(QIODevice::WriteOnly));
    // The port and both automatic choices are the same number, so choosing a free port cannot lead
    // away from it. With 40001 the lines read port: "40001" and autoPorts: [40001, 40001].
    installation.write("service:\n  - apache: ~\n    port: \"" + web + "\"\n    autoPorts: [" + web + ", " + web
                       + "]\n  - mysql: ~\n    port: \"" + database + "\"\n    autoPorts: [" + database + ", "
                       + database + "]\n");
    installation.close();
    QFile userState(m_tree->path(QStringLiteral("tmp/rigdock.yml")));
    QVERIFY(userState.open(QIODevice::WriteOnly));
    // Stored in protected form. In plain text, the user state itself would turn up in
    // oneClickSetup's search for the password.
    userState.write("mysql:\n  password: \"" + protectUserSecret(kDatabasePassword).toLatin1() + "\"\n");
    userState.close();
    // An unexpected question is answered at once with an empty answer and noted, so it shows up as
    // a failed check and does not block the run.
    setPasswordPrompt([this](const QString&, const QString&) {
        m_prompted = true;
        return PasswordAnswer();
    });
}

// The order matters: first the workers finish and the controller goes, then the service manager is
// reset, then the processes are checked. The tree goes last, because the reset program is run from
// it.
void TestEndToEnd::cleanupTestCase()
{
    // There is no controller if construct() never ran or initTestCase failed.
    if (m_controller)
        QVERIFY(m_controller->shutdown(kOperationMs));
    m_controller.reset();
    // The callback holds a pointer to this object, so it is replaced before the object goes away.
    setPasswordPrompt(PasswordPrompt());
    // setupAgain leaves both services running, and the reset has to end them before the check of
    // the process ids.
    const Run reset = run(m_tree->path(QStringLiteral("rigdock/platform/bin/scsim")), {QStringLiteral("reset")});
    QCOMPARE(reset.exitCode, 0);
    for (qint64 pid : qAsConst(m_servicePids))
        QVERIFY2(!isAlive(pid), qPrintable(QStringLiteral("service process %1 still runs").arg(pid)));
    QCOMPARE(::kill(pid_t(m_decoy.processId()), SIGTERM), 0);
    QVERIFY(m_decoy.waitForFinished(10000));
    m_tree.reset();
}

Service* TestEndToEnd::service(const QString& id) const
{
    for (Service* candidate : m_controller->services()) {
        if (candidate->name() == id)
            return candidate;
    }
    return nullptr;
}

// The steps go on using the controller after this, so shutdown serves here as a wait for the
// running workers and not as a farewell.
void TestEndToEnd::finishOperations()
{
    QVERIFY(m_controller->shutdown(kOperationMs));
    // The finished workers' last signals are queued for this thread.
    QCoreApplication::processEvents();
    // Delivers what the handlers just run have posted in turn.
    QCoreApplication::sendPostedEvents();
}

// The message field holds a key such as "message.startAppSuccess" and not the text a user would
// read.
QStringList TestEndToEnd::loggedKeys() const
{
    QStringList keys;
    for (const MsgResult& message : m_ui.view->messages)
        keys << message.message;
    return keys;
}

// Looks through everything logged since the list was last cleared, including earlier steps.
bool TestEndToEnd::logged(const QString& key) const
{
    return loggedKeys().contains(key);
}

// Goes over TCP because the port and the password check are what is being tested. The client file
// is rewritten on each call, so a wrong password from one call does not linger into the next.
Run TestEndToEnd::sql(const QString& password, const QString& statement) const
{
    const QString file = m_outside.filePath(QStringLiteral("client.cnf"));
    QFile client(file);
    if (!client.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // Set while the file is still empty, so the password is never in a file that others may read.
    client.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    client.write("[client]\nuser=root\npassword=" + password.toUtf8() + "\nhost=127.0.0.1\nport="
                 + QByteArray::number(m_databasePort) + "\nprotocol=TCP\n");
    // Writes the buffered text to disk before the client program opens the file.
    client.close();
    // The client accepts --defaults-file only as its first option. -N drops the column names and
    // -B the table frame, so that SELECT 1 prints just "1".
    return run(QStringLiteral("/usr/bin/mariadb"),
               {QStringLiteral("--defaults-file=") + file, QStringLiteral("-N"), QStringLiteral("-B"),
                QStringLiteral("-e"), statement});
}

// Called after each step that starts services. A reinstalled service may have a new process, so
// ids are added and not replaced; a reply that is no positive number is skipped.
void TestEndToEnd::recordServicePids()
{
    for (const QString& name : {kWebName, kDatabaseName}) {
        const qint64 pid = servicePid(name).toLongLong();
        if (pid > 0 && !m_servicePids.contains(pid))
            m_servicePids << pid;
    }
}

void TestEndToEnd::construct()
{
    m_controller = std::make_unique<Controller>(&m_ui);
    // The controller creates the view through m_ui while it is constructed. Later steps read
    // messages and calls from it.
    QVERIFY(m_ui.view);
    QCOMPARE(m_controller->services().size(), 2);
    QCOMPARE(m_controller->state(), kStateNotInstalled);

    // What the window does while it is built.
    auto* paths = new EnvRunner(m_controller->config());
    // The runner deletes itself once its thread has ended and this thread handles events. The
    // QPointer below turns null at that moment and so shows that the deletion took place.
    connect(paths, &QThread::finished, paths, &QObject::deleteLater);
    QPointer<EnvRunner> pathsWatch(paths);
    paths->start();
    QVERIFY(m_controller->rewriteAllConfigs());
    for (const MsgResult& line : m_controller->aboutInfo())
        m_controller->showMessage(line);
    // The wait itself handles no events, so the object still exists when it returns. The polling
    // after it lets the deletion happen.
    QVERIFY(paths->wait(60000));
    QTRY_VERIFY(pathsWatch.isNull());

    const QByteArray conf = readFile(m_tree->path(QStringLiteral("bin/apache/conf/httpd.conf")));
    QVERIFY2(conf.contains("Listen 127.0.0.1:" + QByteArray::number(m_webPort)), conf.constData());
    QVERIFY(QFile::exists(m_tree->path(QStringLiteral("tmp/env/p0.bat"))));
    // Both the number of lines and their order count: Apache's folder first, then MySQL's, each
    // appended to PATH.
    const QStringList lines =
        QString::fromUtf8(readFile(m_tree->path(QStringLiteral("tmp/env/path.sh")))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, QStringList({"export PATH=\"$PATH:" + m_tree->path("bin/apache/bin") + "\"",
                                 "export PATH=\"$PATH:" + m_tree->path("bin/mysql/bin") + "\""}));

    // Asks the system's Apache directly, so the expected version text follows whatever is
    // installed on the machine.
    const Run version = run(QStringLiteral("/usr/sbin/apache2"), {QStringLiteral("-version")});
    QVERIFY(version.out.contains(QStringLiteral("Apache/2.4")));
    bool found = false;
    for (const MsgResult& line : m_ui.view->messages) {
        if (line.message == QLatin1String("basics.serviceVersion") && line.serviceId == QLatin1String("apache")) {
            QCOMPARE(line.param1, version.out.trimmed());
            found = true;
        }
    }
    // Without this, a report that never came would pass, since the comparison inside the loop
    // would not run.
    QVERIFY(found);
}

void TestEndToEnd::webServerAlone()
{
    Service* apache = m_controller->apacheService();
    QVERIFY(apache);
    assignFreePort(apache, m_controller->userState());
    // The choice must come back to the configured port, because httpd.conf was already written
    // with it and the requests below go there.
    QCOMPARE(apache->port(), QString::number(m_webPort));

    // The lambdas write to these by reference. With this object as context they run in the test's
    // own thread, so the lists need no lock.
    QStringList progress;
    QStringList messages;
    QList<bool> results;
    auto* installer = new ServiceInstaller(apache);
    connect(installer, &Runner::stateChanged, this, [&progress](const QString& text) { progress << text; });
    connect(installer, &Runner::sendMsg, this,
            [&messages](const QVariant& message) { messages << MsgResult::fromVariant(message).message; });
    connect(installer, &Runner::sendResult, this, [&results](bool ok) { results << ok; });
    connect(installer, &QThread::finished, installer, &QObject::deleteLater);
    installer->install();
    // The polling runs the event loop that delivers the worker's signals; a blocking wait on the
    // thread would leave the lists empty.
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 60000);
    QCOMPARE(results.first(), true);
    // Installing includes starting, so install_success closes the progress list after
    // start_success. The messages come in the other order, the installation first.
    QCOMPARE(progress,
             QStringList({"apache|install_ing", "apache|start_ing", "apache|start_success", "apache|install_success"}));
    QCOMPARE(messages, QStringList({"message.installSuccess", "message.startSuccess"}));
    QCOMPARE(serviceState(kWebName), kServiceRunning);
    // Asks again through the sc program in a process of its own, so the state must be held by the
    // service manager and not only inside this process.
    const Run query = run(m_tree->path(QStringLiteral("rigdock/platform/bin/sc")), {QStringLiteral("query"), kWebName});
    QVERIFY2(stateLine(query.out).contains(kServiceRunning), qPrintable(query.out));

    const HttpAnswer page = httpGet(m_webPort, QStringLiteral("/kit/index.html"));
    QCOMPARE(page.status, 200);
    QCOMPARE(page.body, readFile(m_tree->path(QStringLiteral("app/kit/index.html"))));
    recordServicePids();
}

// The web server is already installed and running from the step before, so this setup has to cope
// with it while it adds the database.
void TestEndToEnd::oneClickSetup()
{
    assignFreePorts(m_controller->services(), m_controller->userState());
    // The stored password has to satisfy this check, so the prompt must not be called.
    checkMysqlPasswords(m_controller->filteredServices(false, false), m_controller->userState(), nullptr);
    QVERIFY(!m_prompted);
    m_controller->oneClickSetup();
    // The state changes before oneClickSetup returns, while the workers are still busy. It is
    // checked before finishOperations, after which it reads installed.
    QCOMPARE(m_controller->state(), kStateInstalling);
    finishOperations();
    QVERIFY2(logged(QStringLiteral("message.startAppSuccess")), qPrintable(loggedKeys().join(", ")));
    QCOMPARE(m_controller->state(), kStateInstalled);

    const Run login = sql(kDatabasePassword, QStringLiteral("SELECT 1"));
    QVERIFY2(login.exitCode == 0, qPrintable(login.err));
    QCOMPARE(login.out.trimmed(), QStringLiteral("1"));
    // Shows that a password is really demanded; a server that lets anyone in would also pass the
    // login above. The error text tells a refused login from a failed connection.
    const Run wrong = sql(QStringLiteral("Wrong1234"), QStringLiteral("SELECT 1"));
    QVERIFY(wrong.exitCode != 0);
    QVERIFY2(wrong.err.contains(QStringLiteral("Access denied")), qPrintable(wrong.err));
    // Left behind on purpose: setupAgain looks for it to show that the data outlives an uninstall.
    const Run created = sql(kDatabasePassword, QStringLiteral("CREATE DATABASE keepme"));
    QVERIFY2(created.exitCode == 0, qPrintable(created.err));
    // By now the configuration, logs and data of both services exist, and none of these files may
    // hold the password in plain text.
    const QStringList holding = filesHolding(m_tree->root(), kDatabasePassword);
    QVERIFY2(holding.isEmpty(), qPrintable(holding.join(", ")));
    recordServicePids();
}

void TestEndToEnd::authentication()
{
    Service* apache = m_controller->apacheService();
    // The values are stored first, then registerVars and the reinstallation follow, so that the
    // new configuration is built with authentication switched on.
    QVERIFY(storeUserValues(m_controller->userState(), {{QStringLiteral("apache.password"), protectUserSecret(kWebPassword)},
                                                        {QStringLiteral("apache.enableAuth"), QStringLiteral("true")}}));
    apache->registerVars();
    // oneClickSetup may have left the same entry in the list, which would satisfy the check below
    // without any reinstallation.
    m_ui.view->calls.clear();
    m_controller->reinstallService(apache);
    finishOperations();
    QVERIFY2(m_ui.view->calls.contains(QStringLiteral("updateServiceStates apache|install_success")),
             qPrintable(m_ui.view->calls.join(", ")));
    // The global control must be refreshed after the last service update, or it would show a state
    // from before the end.
    QCOMPARE(m_ui.view->calls.last(), QStringLiteral("refreshGlobalControl"));
    QCOMPARE(serviceState(kWebName), kServiceRunning);

    // No credentials, a wrong password, the right one: the three together rule out a server that
    // refuses everybody or accepts any password.
    QCOMPARE(httpGet(m_webPort, QStringLiteral("/kit/index.html")).status, 401);
    QCOMPARE(httpGet(m_webPort, QStringLiteral("/kit/index.html"), "admin:Wrong1234").status, 401);
    QCOMPARE(httpGet(m_webPort, QStringLiteral("/kit/index.html"), "admin:" + kWebPassword.toUtf8()).status, 200);
    // Checks the password file with Apache's own tool: -v compares and changes nothing, -i takes
    // the password from standard input and so keeps it off the command line.
    const Run verify = run(QStringLiteral("/usr/bin/htpasswd"),
                           {QStringLiteral("-v"), QStringLiteral("-i"), m_tree->path(QStringLiteral("bin/apache/auth/.htaccess")),
                            QStringLiteral("admin")},
                           kWebPassword.toUtf8());
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.err));
    const QStringList holding = filesHolding(m_tree->root(), kWebPassword);
    QVERIFY2(holding.isEmpty(), qPrintable(holding.join(", ")));
    recordServicePids();
}

void TestEndToEnd::oneClickStop()
{
    m_controller->oneClickStop();
    finishOperations();
    QVERIFY2(logged(QStringLiteral("message.stopAppSuccess")), qPrintable(loggedKeys().join(", ")));
    QCOMPARE(serviceState(kWebName), kServiceStopped);
    QCOMPARE(serviceState(kDatabaseName), kServiceStopped);
    // The reported state alone could be wrong; a closed port shows that the server process no
    // longer listens.
    QVERIFY(portRefuses(m_webPort));
    QVERIFY(portRefuses(m_databasePort));
}

void TestEndToEnd::uninstallAll()
{
    m_controller->uninstallAll();
    finishOperations();
    QVERIFY2(logged(QStringLiteral("message.uninstallAppSuccess")), qPrintable(loggedKeys().join(", ")));
    for (const QString& name : {kWebName, kDatabaseName}) {
        const Run query = run(m_tree->path(QStringLiteral("rigdock/platform/bin/sc")), {QStringLiteral("query"), name});
        // 1060 is the Windows code for a service that does not exist. An exit status here keeps
        // only the low eight bits: 1060 = 4 * 256 + 36, so 36 arrives.
        QCOMPARE(query.exitCode, 1060 & 0xFF);
    }
    // The decoy shares the file name httpd.exe with the web server and has to survive both the
    // stop and the uninstall.
    QCOMPARE(m_decoy.state(), QProcess::Running);
    // Uninstalling removes the services but keeps the database files, on which setupAgain builds.
    QVERIFY(QFileInfo(m_tree->path(QStringLiteral("bin/mysql/data/mysql"))).isDir());
}

// Meets a data folder that is already filled, unlike the first setup, and must take it over with
// its password and databases.
void TestEndToEnd::setupAgain()
{
    assignFreePorts(m_controller->services(), m_controller->userState());
    checkMysqlPasswords(m_controller->filteredServices(false, false), m_controller->userState(), nullptr);
    QVERIFY(!m_prompted);
    // The success key from oneClickSetup is still in the list and would hide a failure of this
    // run.
    m_ui.view->messages.clear();
    m_controller->oneClickSetup();
    QCOMPARE(m_controller->state(), kStateInstalling);
    finishOperations();
    QVERIFY2(logged(QStringLiteral("message.startAppSuccess")), qPrintable(loggedKeys().join(", ")));
    QCOMPARE(m_controller->state(), kStateInstalled);
    recordServicePids();
    const Run databases = sql(kDatabasePassword, QStringLiteral("SHOW DATABASES"));
    QVERIFY2(databases.exitCode == 0, qPrintable(databases.err));
    // The output has one name per line, so splitting it finds the exact name and not just a part
    // of a longer one.
    QVERIFY2(databases.out.split('\n').contains(QStringLiteral("keepme")), qPrintable(databases.out));
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
