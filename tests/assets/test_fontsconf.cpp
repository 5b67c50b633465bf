// tests/fonts.conf, which ctest sets as FONTCONFIG_FILE: the panel's text family resolves to
// one installed family, so text measurements repeat on every machine.
#include <QtTest>

#include <QFileInfo>
#include <QFontInfo>
#include <QRawFont>

class TestFontsConf : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void resolvesTextFamily_data();
    void resolvesTextFamily();
};

void TestFontsConf::initTestCase()
{
    const QFileInfo config(qEnvironmentVariable("FONTCONFIG_FILE"));
    QVERIFY2(config.isFile(), "FONTCONFIG_FILE does not name a file");
    QCOMPARE(config.fileName(), QStringLiteral("fonts.conf"));
    QCOMPARE(config.dir().dirName(), QStringLiteral("tests"));
}

void TestFontsConf::resolvesTextFamily_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("text");
    // main's application font, with the message window's fixed caption.
    QTest::newRow("application font") << 14 << QStringLiteral("确定");
    // At scale 1.5 and with traditional characters, as the zh-tw texts use.
    QTest::newRow("scaled, traditional") << 21 << QStringLiteral("確定取消設定");
}

void TestFontsConf::resolvesTextFamily()
{
    QFETCH(int, pixelSize);
    QFETCH(QString, text);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(pixelSize);
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("WenQuanYi Micro Hei"));
    const QRawFont raw = QRawFont::fromFont(font);
    QCOMPARE(raw.familyName(), QStringLiteral("WenQuanYi Micro Hei"));
    for (const QChar c : text)
        QVERIFY2(raw.supportsCharacter(c), qPrintable(QString(c)));
}

QTEST_MAIN(TestFontsConf)
#include "test_fontsconf.moc"
