// Where the web-server panel stands: centred under the service list, one gap below it, for one
// line of rows and for two (ROWS_COUNT 1 or 4), at both scales; and its colon and place after a
// language switch, inside the window in every language.

#include "apachesetting.h"
#include "mainwindow.h"
#include "panelfixture.h"
#include "rowspanel.h"
#include "servicecontainer.h"

#include <QLabel>
#include <QtTest>

#include <memory>

class TestApachePanelPlace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void place();
    void languages_data();
    void languages();

private:
    std::unique_ptr<RowsPanel> m_panel;
};

void TestApachePanelPlace::initTestCase()
{
    const int rows = qEnvironmentVariableIntValue("ROWS_COUNT");
    QVERIFY2(rows == 1 || rows == 4, "ROWS_COUNT must be 1 or 4");
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));
    QByteArray items = "- apache: ~\n  serviceName: RvPlaceApache\n  title: Apache\n  account: admin\n";
    for (int i = 2; i <= rows; ++i)
        items += "- p" + QByteArray::number(i) + ": ~\n  serviceName: RvPlace" + QByteArray::number(i) + "\n";
    QVERIFY(m_panel->start(items));
    QCOMPARE(m_panel->list()->rows().size(), rows);
}

void TestApachePanelPlace::place()
{
    const bool large = testScale() > 1;
    const bool twoLines = m_panel->list()->rows().size() > 3;
    const int centre = large ? 427 : 285;
    const int top = large ? (twoLines ? 608 : 507) : (twoLines ? 405 : 338);
    ApacheSetting* panel = m_panel->apachePanel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->x() + panel->width() / 2, centre);
    QCOMPARE(panel->y(), top);
}

void TestApachePanelPlace::languages_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");

    // No password: nothing after the colon.
    QTest::newRow("zh-cn") << "zh-cn" << "账户：admin" << "密码：";
    QTest::newRow("zh-tw") << "zh-tw" << "帳戶：admin" << "密碼：";
    QTest::newRow("en") << "en" << "Account: admin" << "Password: ";
}

void TestApachePanelPlace::languages()
{
    QFETCH(QString, code);
    QFETCH(QString, account);
    QFETCH(QString, password);

    ApacheSetting* panel = m_panel->apachePanel();
    const int centre = panel->x() + panel->width() / 2;
    const int top = panel->y();
    m_panel->setLanguage(code);
    QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("accountLabel"))->text(), account);
    QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("passwordLabel"))->text(), password);
    QCOMPARE(panel->x() + panel->width() / 2, centre);
    QCOMPARE(panel->y(), top);
    // Every language's texts fit inside the window, with the log hidden.
    const int windowWidth = panel->window()->width();
    QVERIFY2(panel->x() >= 0 && panel->x() + panel->width() <= windowWidth,
             qPrintable(QStringLiteral("%1 wide at %2 in %3").arg(panel->width()).arg(panel->x()).arg(windowWidth)));
}

QTEST_MAIN(TestApachePanelPlace)
#include "test_apachepanelplace.moc"
