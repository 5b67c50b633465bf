// A configuration without a web server: the panel is built but connected to nothing, stays
// hidden, and neither a language switch nor a settings change reaches a service it does not have.

#include "apachesetting.h"
#include "gbus.h"
#include "mainwindow.h"
#include "rowspanel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

class TestApacheSettingNone : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hiddenAndInert();

private:
    std::unique_ptr<RowsPanel> m_panel;
};

void TestApacheSettingNone::initTestCase()
{
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));
    QVERIFY(m_panel->start("- web: ~\n  serviceName: RvNoneWeb\n  title: Web\n"));
}

void TestApacheSettingNone::hiddenAndInert()
{
    ApacheSetting* panel = m_panel->apachePanel();
    QVERIFY(panel);
    QVERIFY(!panel->service());
    QVERIFY(QTest::qWaitForWindowExposed(m_panel->window()));
    QVERIFY(!panel->isVisible());

    m_panel->setLanguage(QStringLiteral("zh-cn"));
    GBus::instance()->emitMidified();
    // Connected to nothing: a press on the switch or a link reaches no slot.
    panel->findChild<QCheckBox*>(QStringLiteral("authCheckBox"))->click();
    panel->findChild<QPushButton*>(QStringLiteral("copyPasswordButton"))->click();
    panel->findChild<QPushButton*>(QStringLiteral("modifyPasswordButton"))->click();
    // Called by name, as a connection would call them, the slots return at once.
    QVERIFY(QMetaObject::invokeMethod(panel, "settingChanged", Q_ARG(int, Qt::Checked)));
    QVERIFY(QMetaObject::invokeMethod(panel, "copyPassword"));
    QVERIFY(QMetaObject::invokeMethod(panel, "modifyPassword"));
    QVERIFY(QMetaObject::invokeMethod(panel, "onModifySccess", Q_ARG(QString, QStringLiteral("80"))));
    QVERIFY(!panel->isVisible());
    // refresh returned at once: no text was ever set.
    QVERIFY(panel->findChild<QCheckBox*>(QStringLiteral("authCheckBox"))->text().isEmpty());
    m_panel->setLanguage(QStringLiteral("en"));
}

QTEST_MAIN(TestApacheSettingNone)
#include "test_apachesettingnone.moc"
