// A second start of the installed panel while this process holds the instance: it hands its
// message over and ends with 0 without a window, and this process's hidden window comes back.

#include "controller.h"
#include "windowtree.h"
#include "mainwindow.h"
#include "panelfixture.h"
#include "rvapplication.h"

#include <QProcess>
#include <QtTest>

#include <memory>

class TestSecondStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void secondStartRaisesTheWindow();

private:
    std::unique_ptr<WindowTree> m_tree;
    Controller* m_controller = nullptr;
    MainWindow* m_window = nullptr;
};

void TestSecondStart::initTestCase()
{
    auto* application = qobject_cast<RvApplication*>(qApp);
    QVERIFY(application);
    QVERIFY2(!application->isRunning(), "another panel of this user holds the instance");
    m_tree = std::make_unique<WindowTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/config.yml"),
                              "common:\n  envPath: []\nservice:\n  - apache: ~\n    enabled: false\n"
                              "  - mysql: ~\n    enabled: false\n"));
    setUpPanelApplication();
    m_controller = startPanel();
    QVERIFY(connect(application, &SingleInstanceApplication::messageReceived, m_controller,
                    &Controller::toActiveWindow));
    m_window = panelWindow();
    QVERIFY(m_window);
}

void TestSecondStart::secondStartRaisesTheWindow()
{
    m_window->hide();
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(m_tree->path(QStringLiteral("tessaly")), QStringList());
    QVERIFY2(second.waitForStarted(5000), qPrintable(second.errorString()));
    // The hand-over is answered by this process's event loop, so wait in it.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 5000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() == 0, second.readAll().constData());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), 5000);
}

int main(int argc, char** argv)
{
    qRegisterMetaType<std::shared_ptr<std::string>>("std::shared_ptr<std::string>");
    RvApplication application(QStringLiteral("corvane_rigdock_app"), argc, argv);
    TestSecondStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_secondstart.moc"
