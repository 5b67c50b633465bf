// The window end to end on the installed tree, with Debian's apache2 and mariadbd run by the
// stand-in service manager: the setup click with a weak stored database password, the visit,
// the stop, and the uninstall-all entry.

#include "controller.h"
#include "glang.h"
#include "globalcontrol.h"
#include "windowtree.h"
#include "logcontainer.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "panelfixture.h"
#include "rvpopupmenu.h"
#include "usersecret.h"

#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// The first password is stored before the start and has to make the setup ask; the second is the
// one typed into the dialog.
const QString kWeakPassword = QStringLiteral("weak");
const QString kNewPassword = QStringLiteral("Valid123");
// Upper limit in milliseconds for one operation on the real servers; the waits end as soon as the
// result appears.
constexpr int kOperationMs = 120000;

struct HttpAnswer {
    // 0 means that no usable reply came, whether the connection or the status line failed.
    int status = 0;
    QByteArray body;
};

HttpAnswer httpGet(const QUrl& url)
{
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    HttpAnswer answer;
    if (!socket.waitForConnected(5000))
        return answer;
    // An HTTP/1.0 request without keep-alive makes the server close the connection after the
    // reply, and that ends the read loop below. Only the path is sent, so a query in the address
    // would be lost.
    socket.write("GET " + url.path().toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    // The loop also ends after 10 seconds of silence, so a server that holds the connection open
    // can't hang the test.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        reply += socket.readAll();
    // The last bytes may arrive together with the disconnect, which ends the loop before they are
    // read.
    reply += socket.readAll();
    // "HTTP/1.1 200 OK" splits into three parts and part 1 gives 200. An empty reply yields a
    // single empty part, so the status stays 0.
    const QList<QByteArray> statusLine = reply.left(reply.indexOf("\r\n")).split(' ');
    answer.status = statusLine.size() >= 2 ? statusLine.at(1).toInt() : 0;
    // The body starts after the four characters of the blank line; without that line there is no
    // body.
    const int bodyStart = reply.indexOf("\r\n\r\n");
    answer.body = bodyStart < 0 ? QByteArray() : reply.mid(bodyStart + 4);
    return answer;
}

// True whenever no connection comes about within 5 seconds, so a timeout counts the same as a
// refusal.
bool portRefuses(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return !socket.waitForConnected(5000);
}

} // namespace

// The slots are one continuous story and depend on their order: the setup click, the wait for the
// servers, the visit, the database login and the stop, with the uninstall as cleanup. Each step
// works on the state that the previous one left, so none can run alone or be moved.
class TestWindowEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void setupAsksForThePassword();
    void setupReachesInstalled();
    void visit();
    void databaseTakesTheNewPassword();
    void stop();

private:
    bool logShows(const QString& key) const;
    QPushButton* panelButton(const QString& key) const;
    // Returns the client's exit code, 0 for a successful login, or -1 when the client could not be
    // run to its end.
    int sqlLogin(const QString& password) const;

    std::unique_ptr<WindowTree> m_tree;
    // Holds the client file with the password and is deleted with the test object.
    QTemporaryDir m_scratch;
    quint16 m_webPort = 0;
    quint16 m_databasePort = 0;
    Controller* m_controller = nullptr;
    MainWindow* m_window = nullptr;
};

void TestWindowEndToEnd::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    m_tree = std::make_unique<WindowTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    m_webPort = WindowTree::freePort();
    m_databasePort = WindowTree::freePort();
    // Both servers run at the same time, so they need two different ports.
    QVERIFY(m_webPort && m_databasePort && m_webPort != m_databasePort);
    const QByteArray web = QByteArray::number(m_webPort);
    const QByteArray database = QByteArray::number(m_databasePort);
    // Both autoPorts values repeat the port itself, which leaves no other number to move to. The
    // visit and the database login use m_webPort and m_databasePort directly and would miss a
    // server on another port.
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/config.yml"),
                              "service:\n  - apache: ~\n    port: \"" + web + "\"\n    autoPorts: [" + web + ", " + web
                                  + "]\n  - mysql: ~\n    port: \"" + database + "\"\n    autoPorts: [" + database
                                  + ", " + database + "]\n"));
    bool protectedOk = false;
    // The weak password is stored protected, in the form the panel itself would have saved, so the
    // setup has to reveal it before judging it.
    const QString stored = protectUserSecret(kWeakPassword, &protectedOk);
    QVERIFY(protectedOk);
    QVERIFY(m_tree->writeFile(QStringLiteral("tmp/rigdock.yml"),
                              "lang: en\nmysql:\n  password: \"" + stored.toLatin1() + "\"\n"));
    setUpPanelApplication();
    m_controller = startPanel();
    m_window = panelWindow();
    QVERIFY(m_window);
    // The story begins with nothing installed; the setup button looked up later depends on this
    // state.
    QCOMPARE(m_controller->state(), QStringLiteral("notInstalled"));
}

void TestWindowEndToEnd::cleanupTestCase()
{
    // The window is still null when initTestCase() stopped early, and then there is nothing to
    // uninstall.
    if (!m_window)
        return;
    // The uninstall-all entry, as a user ends the environment.
    pressAt(childNamed(m_window, QStringLiteral("menuButton")));
    const QList<RvPopupButton*> entries =
        m_window->findChild<RvPopupMenu*>(QStringLiteral("popupMenu"))->findChildren<RvPopupButton*>();
    for (RvPopupButton* entry : entries) {
        if (entry->text() == GLang::text(QStringLiteral("menu.removeService")))
            clickAt(entry);
    }
    // The uninstall runs in a worker, so its success line is awaited before the controller is shut
    // down.
    QTRY_VERIFY_WITH_TIMEOUT(logShows(QStringLiteral("message.uninstallAppSuccess")), kOperationMs);
    QVERIFY(m_controller->shutdown(kOperationMs));
}

bool TestWindowEndToEnd::logShows(const QString& key) const
{
    const QStringList lines =
        m_window->findChild<LogContainer*>()->findChild<QTextEdit*>()->toPlainText().split(QLatin1Char('\n'));
    return lines.contains(GLang::text(key));
}

// Finds the button by its text in the current language and returns null when none matches, so the
// caller has to know that the text exists.
QPushButton* TestWindowEndToEnd::panelButton(const QString& key) const
{
    const QList<QPushButton*> buttons = m_window->findChild<GlobalControl*>()->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == GLang::text(key))
            return button;
    }
    return nullptr;
}

int TestWindowEndToEnd::sqlLogin(const QString& password) const
{
    // The password in a client file only its owner reads, never on a command line.
    const QString file = m_scratch.filePath(QStringLiteral("client.cnf"));
    QFile client(file);
    if (!client.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    // The permissions are narrowed while the file is still empty, before the password is written
    // into it.
    client.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Host, port and protocol force a TCP login on the tested port; otherwise the client could
    // take the local socket and reach another server.
    client.write("[client]\nuser=root\npassword=" + password.toUtf8() + "\nhost=127.0.0.1\nport="
                 + QByteArray::number(m_databasePort) + "\nprotocol=TCP\n");
    // Closed before the client starts, so that it finds the complete file.
    client.close();
    QProcess sql;
    // The client accepts --defaults-file only as its first argument. It then reads no other option
    // file, so settings of the machine can't change the login.
    sql.start(QStringLiteral("/usr/bin/mariadb"), {QStringLiteral("--defaults-file=") + file, QStringLiteral("-N"),
                                                    QStringLiteral("-B"), QStringLiteral("-e"), QStringLiteral("SELECT 1")});
    // Also false when the program can't be started, so a missing client gives -1 and not a code of
    // its own.
    if (!sql.waitForFinished(60000))
        return -1;
    return sql.exitStatus() == QProcess::NormalExit ? sql.exitCode() : -1;
}

void TestWindowEndToEnd::setupAsksForThePassword()
{
    QPushButton* setup = panelButton(QStringLiteral("window.notInstalled"));
    QVERIFY(setup && setup->isVisible());
    ModalDriver driver;
    // The driver is prepared first, because the click returns only after the password dialog has
    // been answered.
    driver.answer(ModalDriver::Answer::Confirm, {kNewPassword});
    clickAt(setup);
    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    // userValue() gives the password back in clear, although the state file holds it protected.
    QCOMPARE(m_controller->userValue(QStringLiteral("mysql.password")), kNewPassword);
    // The indicator at once.
    QCOMPARE(m_controller->state(), QStringLiteral("installing"));
    QVERIFY(panelButton(QStringLiteral("window.installing"))->isVisible());
}

void TestWindowEndToEnd::setupReachesInstalled()
{
    // The operation started by the previous test is still running, and the wait keeps the event
    // loop turning until it ends.
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), QStringLiteral("installed"), kOperationMs);
    QVERIFY(panelButton(QStringLiteral("window.installed.stop"))->isVisible());
    QVERIFY(panelButton(QStringLiteral("window.installed.visit"))->isVisible());
    QVERIFY(!panelButton(QStringLiteral("window.installing"))->isVisible());
    QVERIFY(logShows(QStringLiteral("message.startAppSuccess")));
}

void TestWindowEndToEnd::visit()
{
    UrlRecorder recorder;
    clickAt(panelButton(QStringLiteral("window.installed.visit")));
    QCOMPARE(recorder.urls.size(), 1);
    const QUrl url = recorder.urls.first();
    // The port in the address shows that the panel uses the configured one and not a default.
    QCOMPARE(url.toString(), QStringLiteral("http://127.0.0.1:%1/kit/index.html").arg(m_webPort));
    const HttpAnswer answer = httpGet(url);
    QCOMPARE(answer.status, 200);
    // Comparing with the file in the tree proves that the page comes from this installation and
    // not from some other server.
    QCOMPARE(answer.body, m_tree->readFile(QStringLiteral("app/kit/index.html")));
}

void TestWindowEndToEnd::databaseTakesTheNewPassword()
{
    // The good login comes first and shows that client and server work. The failure of the weak
    // password after it can then be put down to the password, since -1 for a client that did not
    // run would also pass the second check.
    QCOMPARE(sqlLogin(kNewPassword), 0);
    QVERIFY(sqlLogin(kWeakPassword) != 0);
}

void TestWindowEndToEnd::stop()
{
    clickAt(panelButton(QStringLiteral("window.installed.stop")));
    QTRY_VERIFY_WITH_TIMEOUT(logShows(QStringLiteral("message.stopAppSuccess")), kOperationMs);
    // The button may change a moment after the log line appears, so it gets a short wait of its
    // own.
    QTRY_VERIFY_WITH_TIMEOUT(panelButton(QStringLiteral("window.notInstalled"))->isVisible(), 10000);
    // The log and the button only tell what the panel believes; the closed ports show that the
    // servers have really gone.
    QVERIFY(portRefuses(m_webPort));
    QVERIFY(portRefuses(m_databasePort));
}

QTEST_MAIN(TestWindowEndToEnd)
#include "test_windowe2e.moc"
