// The installed program: the install lays the binaries and the stand-ins out as the panel
// expects; tessaly loads and stays in its event loop; a second start hands over and ends; a
// tree whose path breaks the rule gets the error message and loads nothing.
// Each case installs its own tree below /tmp and runs tessaly with its own home folder, so
// that its single-instance key is its own.

#include "installedtree.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

const QString kTitle = QStringLiteral("错误提示");
const QString kText = QStringLiteral("无法安装启动服务，因为当前程序所在路径包含中文等特殊字符。程序所在路径必须仅包含"
                                     "数字、大小写字母或下划线，请修改路径后重试.");

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

class TestTessaly : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void installLayout_data();
    void installLayout();
    void keepsRunningAndHandsOverASecondStart();
    void invalidPathShowsTheErrorAndLoadsNothing();

private:
    // One installed tree for the layout rows.
    std::unique_ptr<InstalledTree> m_layout;
};

void TestTessaly::initTestCase()
{
    m_layout = std::make_unique<InstalledTree>();
    QVERIFY2(m_layout->isValid(), m_layout->installLog().constData());
}

void TestTessaly::cleanupTestCase()
{
    m_layout.reset();
}

void TestTessaly::installLayout_data()
{
    QTest::addColumn<QString>("program");
    for (const char* program : {"tessaly", "bin/mysql/bin/setpass.exe", "bin/mysql/bin/mysqld.exe",
                                "bin/apache/bin/httpd.exe", "rigdock/platform/bin/sc", "rigdock/platform/bin/net",
                                "rigdock/platform/bin/cmd", "rigdock/platform/bin/taskkill",
                                "rigdock/platform/bin/netstat", "rigdock/platform/bin/findstr",
                                "rigdock/platform/bin/scsim"})
        QTest::newRow(program) << program;
}

void TestTessaly::installLayout()
{
    QFETCH(QString, program);
    QVERIFY2(isExecutableFile(m_layout->path(program)), qPrintable(m_layout->path(program)));
}

void TestTessaly::keepsRunningAndHandsOverASecondStart()
{
    InstalledTree tree;
    QVERIFY2(tree.isValid(), tree.installLog().constData());
    QProcess first;
    tree.startPanel(&first);
    QVERIFY(first.waitForStarted(10000));
    // Two queries per shipped service: the constructor's state refresh, then its row's first
    // status in the window.
    QTRY_COMPARE_WITH_TIMEOUT(tree.queries().size(), 4, 30000);
    QCOMPARE(first.state(), QProcess::Running);

    QProcess second;
    tree.startPanel(&second);
    QVERIFY(second.waitForStarted(10000));
    QVERIFY2(second.waitForFinished(5000), "the second start did not end within 5 s");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(tree.queries().size(), 4);
    QCOMPARE(first.state(), QProcess::Running);

    QCOMPARE(::kill(pid_t(first.processId()), SIGTERM), 0);
    QVERIFY(first.waitForFinished(10000));
    QVERIFY(!QFileInfo::exists(tree.path("tmp/rigdock.yml")));
}

// The error is the message window, which ends the program once the user closes it; from
// here it is ended by its pid.
void TestTessaly::invalidPathShowsTheErrorAndLoadsNothing()
{
    InstalledTree tree(QStringLiteral("/tmp/rvt-XXXXXX"));
    QVERIFY2(tree.isValid(), tree.installLog().constData());
    QProcess panel;
    tree.startPanel(&panel);
    QVERIFY(panel.waitForStarted(10000));
    QVERIFY(!panel.waitForFinished(3000));
    QCOMPARE(panel.state(), QProcess::Running);
    QVERIFY(tree.queries().isEmpty());
    QVERIFY(!QFileInfo::exists(tree.path("tmp/rigdock.yml")));
    QVERIFY(!QFileInfo::exists(tree.path("tmp/env/p0.bat")));
    // Shown by the window, not written out as without a user interface.
    const QString errors = QString::fromUtf8(panel.readAllStandardError());
    QVERIFY2(!errors.contains(kTitle) && !errors.contains(kText), qPrintable(errors));
    QVERIFY(panel.processId() > 0);
    QCOMPARE(::kill(pid_t(panel.processId()), SIGTERM), 0);
    QVERIFY(panel.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestTessaly)
#include "test_tessaly.moc"
