// Installing the web server from its row: the free-port check moves it off a busy port, the
// worker installs and starts it, and two installs in a row install it once.

#include "controller.h"
#include "gcontext.h"
#include "rowspanel.h"
#include "rvoffsetmenu.h"
#include "service.h"
#include "servicecontrol.h"

#include <QAction>
#include <QLabel>
#include <QMutexLocker>
#include <QTcpServer>
#include <QtTest>

#include <memory>

class TestRowInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyInstallIsEnabled();
    void installTwiceBackToBack();

private:
    std::unique_ptr<RowsPanel> m_panel;
    QTcpServer m_holder;
    quint16 m_port = 0;
};

void TestRowInstall::initTestCase()
{
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));
    // P is held for the whole test; P + 1 must be free.
    for (int attempt = 0; attempt < 20 && m_port == 0; ++attempt) {
        QVERIFY(m_holder.listen(QHostAddress::LocalHost, 0));
        QTcpServer next;
        if (next.listen(QHostAddress::LocalHost, m_holder.serverPort() + 1))
            m_port = m_holder.serverPort();
        else
            m_holder.close();
    }
    QVERIFY(m_port != 0);
    QVERIFY(m_panel->addFakeService(QStringLiteral("apache")));
    QVERIFY(m_panel->writeFile(QStringLiteral("bin/apache/auth/.keep"), QByteArray()));
    const QByteArray autoPorts = "autoPorts: [" + QByteArray::number(m_port) + ", " + QByteArray::number(m_port + 10) + "]";
    QVERIFY(m_panel->start(RowsPanel::fakeServiceItem(QStringLiteral("apache"), QStringLiteral("RvRowApache"), m_port,
                                                      "title: Apache\n" + autoPorts)));
}

void TestRowInstall::onlyInstallIsEnabled()
{
    ServiceControl* row = m_panel->row(QStringLiteral("apache"));
    QVERIFY(row);
    openMenu(row);
    QStringList enabled;
    const QList<QAction*> actions = row->menu()->actions();
    for (QAction* action : actions) {
        if (action->isEnabled())
            enabled << action->objectName();
    }
    QCOMPARE(enabled, QStringList{QStringLiteral("installAction")});
}

// The test holds the service's operation mutex while it triggers both: the first worker waits
// for it, so both free-port checks see the port as the user saw it, and the second worker
// then runs after the first one's last step, on a fresh state.
void TestRowInstall::installTwiceBackToBack()
{
    ServiceControl* row = m_panel->row(QStringLiteral("apache"));
    Service* service = m_panel->controller()->apacheService();
    const QString moved = QString::number(m_port + 1);
    const int threads = workerThreadCount();
    {
        QMutexLocker hold(&service->operationMutex());
        QVERIFY(triggerAction(row, QStringLiteral("installAction")));
        QCOMPARE(GContext::instance()->var(QStringLiteral("APACHE_PORT")), moved);
        QVERIFY(m_panel->readFile(QStringLiteral("tmp/rigdock.yml")).contains(moved.toUtf8()));
        QCOMPARE(m_panel->controller()->userValue(QStringLiteral("apache.port")), moved);
        rowAction(row, QStringLiteral("installAction"))->trigger();
        QCOMPARE(workerThreadCount(), threads + 2);
    }
    QTRY_COMPARE_WITH_TIMEOUT(workerThreadCount(), threads, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(row->progress(), QStringLiteral("install_success"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->controller()->state(), QStringLiteral("installed"), 30000);
    QCOMPARE(m_panel->oneClickOffers(), (QStringList{QStringLiteral("window.installed.stop"),
                                                     QStringLiteral("window.installed.visit")}));
    QCOMPARE(row->findChild<QLabel*>(QStringLiteral("statusText"))->text(), moved + QStringLiteral(" Installed"));
    QCOMPARE(m_panel->scState(QStringLiteral("RvRowApache")), QStringLiteral("RUNNING"));
    // The second worker found the service RUNNING: nothing more to install.
    QCOMPARE(m_panel->calls().filter(QStringLiteral("sc create RvRowApache")).size(), 1);
    QCOMPARE(GContext::instance()->var(QStringLiteral("APACHE_PORT")), moved);
    QCOMPARE(m_panel->controller()->userValue(QStringLiteral("apache.port")), moved);
    QCOMPARE(row->progress(), QStringLiteral("install_success"));
}

QTEST_MAIN(TestRowInstall)
#include "test_rowinstall.moc"
