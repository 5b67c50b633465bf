// Changing the web server's port from its row: the dialog refuses a busy port, the runner moves
// the server and the reinstall that follows makes it listen on the new port.

#include "controller.h"
#include "gcontext.h"
#include "modaldriver.h"
#include "rowspanel.h"
#include "service.h"
#include "servicecontrol.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Tells whether something listens on the port at the loopback address. It blocks for up to a
// second and needs no event loop.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// Runs the steps on the next modal dialog, inside its exec().
void onNextDialog(QObject* context, std::function<void(QWidget*)> steps)
{
    // Must be set up before the dialog opens: exec() blocks the caller but runs an event loop of
    // its own, and that is where this timer fires.
    auto* poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, context, [poll, steps]() {
        QWidget* dialog = QApplication::activeModalWidget();
        // No dialog yet, or one not shown yet: look again at the next tick.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the steps run, since they may process events and a further tick would
        // start them a second time. The timer is inside its own signal here, so it is deleted
        // later and not at once.
        poll->stop();
        poll->deleteLater();
        // The steps have to close the dialog in the end, otherwise the exec() underneath does not
        // return.
        steps(dialog);
    });
    poll->start();
}

void enterPort(QWidget* dialog, const QString& port)
{
    auto* edit = dialog->findChild<QLineEdit*>();
    // keyClicks adds to the text already there, so the field is emptied first.
    edit->clear();
    QTest::keyClicks(edit, port);
    // click() returns after the dialog has dealt with the entry, so the caller can look at once
    // whether it was refused.
    ModalDriver::confirmButton(dialog)->click();
}

// Finds the label by the beginning of its style sheet, so a change to that colour in the dialog
// makes this return null.
QLabel* errorLine(QWidget* dialog)
{
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->styleSheet().startsWith(QLatin1String("color:#DD7920;")))
            return label;
    }
    return nullptr;
}

// Marks errors in the text, so a search for "message.startSuccess" does not match an entry of that
// key flagged as an error.
QStringList keysOf(const QList<MsgResult>& messages)
{
    QStringList keys;
    for (const MsgResult& each : messages)
        keys << each.message + (each.isError ? QStringLiteral(" (error)") : QString());
    return keys;
}

} // namespace

class TestRowPort : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // The order matters: this test expects no messages at all and the original port, the next one
    // moves the port, and the last works with the moved one.
    void cancelledChangesNothing();
    void busyPortThenFreePort();
    void stoppedAfterTheMenuOpened();

private:
    ServiceControl* row() const { return m_panel->row(QStringLiteral("apache")); }
    QString storedPort() const { return m_panel->controller()->userValue(QStringLiteral("apache.port")); }

    std::unique_ptr<RowsPanel> m_panel;
    // The port the server begins with. It is not updated after the move, so the test can check
    // that the old port was given up.
    quint16 m_port = 0;
};

void TestRowPort::initTestCase()
{
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));
    m_port = RowsPanel::freePort();
    QVERIFY(m_panel->addFakeService(QStringLiteral("apache")));
    // An empty file, written so that the folder bin/apache/auth exists.
    QVERIFY(m_panel->writeFile(QStringLiteral("bin/apache/auth/.keep"), QByteArray()));
    QVERIFY(m_panel->registerService(QStringLiteral("RvPortApache"), QStringLiteral("apache"), m_port));
    // The port can be changed only while the server runs; stoppedAfterTheMenuOpened checks the
    // refusal.
    QVERIFY(m_panel->startService(QStringLiteral("RvPortApache")));
    QVERIFY(m_panel->start(RowsPanel::fakeServiceItem(QStringLiteral("apache"), QStringLiteral("RvPortApache"), m_port,
                                                      "title: Apache")));
}

void TestRowPort::cancelledChangesNothing()
{
    // The whole state file is compared byte for byte, so any write that changes it is noticed.
    const QByteArray state = m_panel->readFile(QStringLiteral("tmp/rigdock.yml"));
    ModalDriver driver;
    // A new port is supplied before declining, so the test covers a value that was entered and
    // then dropped.
    driver.answer(ModalDriver::Answer::Decline, {QString::number(RowsPanel::freePort())});
    QVERIFY(triggerAction(row(), QStringLiteral("modifyPortAction")));
    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QVERIFY(!driver.dialog());
    QCOMPARE(m_panel->readFile(QStringLiteral("tmp/rigdock.yml")), state);
    QCOMPARE(GContext::instance()->var(QStringLiteral("APACHE_PORT")), QString::number(m_port));
    QVERIFY(m_panel->messages().isEmpty());
}

void TestRowPort::busyPortThenFreePort()
{
    QTcpServer busy;
    // Port 0 lets the system choose. The server lives until the function ends and keeps its port
    // busy all that time.
    QVERIFY(busy.listen(QHostAddress::LocalHost, 0));
    const quint16 moved = RowsPanel::freePort();
    bool refused = false;
    QString error;
    // The steps run inside triggerAction below, while the local variables captured by reference
    // still exist.
    onNextDialog(this, [&](QWidget* dialog) {
        enterPort(dialog, QString::number(busy.serverPort()));
        refused = dialog->isVisible();
        // Read before the second entry, because accepting the free port closes the dialog.
        error = errorLine(dialog) && errorLine(dialog)->isVisible() ? errorLine(dialog)->text() : QString();
        enterPort(dialog, QString::number(moved));
    });
    QVERIFY(triggerAction(row(), QStringLiteral("modifyPortAction")));
    QVERIFY2(refused, "a busy port closed the dialog");
    QCOMPARE(error, QStringLiteral("This port is in use"));

    QTRY_COMPARE_WITH_TIMEOUT(storedPort(), QString::number(moved), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(row()->progress(), QStringLiteral("install_success"), 30000);
    // Polled, as the new process may need a moment after the reported success before it listens.
    QTRY_VERIFY_WITH_TIMEOUT(accepts(moved), 20000);
    // The server must have moved, not merely have gained a second port.
    QVERIFY(!accepts(m_port));
    QCOMPARE(GContext::instance()->var(QStringLiteral("APACHE_PORT")), QString::number(moved));
    const QStringList keys = keysOf(m_panel->messages());
    // Index 0 works because the cancelled change before this left no messages. The start message
    // may come anywhere after these two.
    QVERIFY2(keys.indexOf(QStringLiteral("message.modifingPort")) == 0, qPrintable(keys.join(", ")));
    QVERIFY2(keys.indexOf(QStringLiteral("message.modifyPortSuccess")) == 1, qPrintable(keys.join(", ")));
    QVERIFY2(keys.contains(QStringLiteral("message.startSuccess")), qPrintable(keys.join(", ")));
}

void TestRowPort::stoppedAfterTheMenuOpened()
{
    const QString port = storedPort();
    const int before = m_panel->messages().size();
    openMenu(row());
    QAction* change = rowAction(row(), QStringLiteral("modifyPortAction"));
    QVERIFY(change->isEnabled());
    // Stops the server behind the open menu, whose action was enabled while it still ran.
    QCOMPARE(m_panel->runTool(QStringLiteral("net"), {QStringLiteral("stop"), QStringLiteral("RvPortApache")}).exitCode, 0);
    // Taken before the runner starts, as the baseline that shows below when its thread has ended.
    const int threads = workerThreadCount();
    ModalDriver driver;
    driver.answer(ModalDriver::Answer::Confirm, {QString::number(RowsPanel::freePort())});
    change->trigger();
    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->messages().size(), before + 1, 20000);
    const MsgResult refusal = m_panel->messages().constLast();
    QCOMPARE(refusal.message, QStringLiteral("message.modifyPortErrorNoRunning"));
    QVERIFY(refusal.isError);
    QCOMPARE(storedPort(), port);
    // The runner has ended and its reports are in: that one was the only one.
    QTRY_COMPARE_WITH_TIMEOUT(workerThreadCount(), threads, 20000);
    // Delivers what the ended thread may still have queued; only then does an unchanged count
    // prove that no second message came.
    QCoreApplication::processEvents();
    QCOMPARE(m_panel->messages().size(), before + 1);
}

QTEST_MAIN(TestRowPort)
#include "test_rowport.moc"
