// The texts the dialogs and the message window show: every key the kit names is in every
// shipped language file, and the pinned Chinese family has a glyph for every character of them.
#include "uitestharness.h"

#include "layeredyaml.h"
#include "paths.h"

#include <QFontInfo>
#include <QRawFont>
#include <QtTest>

#include <memory>

namespace {

// The keys the dialogs look up, and those their callers give AskConfirm.
const QStringList kDialogKeys = {
    "common.account", "common.cancel", "common.confirm", "common.errorAccount",
    "common.errorPassword", "common.errorPortEmpty", "common.errorPortUsed", "common.errorUseEmpty",
    "common.modifyAccount", "common.modifyPort", "common.password", "common.setPort",
    "window.askPasswordDesc", "window.askPasswordTitle", "window.closeTipCheck",
    "window.closeTipDesc", "window.closeTipTitle", "window.askModifyAuthEnableContnt",
    "window.askModifyAuthEnableTitle", "window.askModifyPasswordRerunTitle",
    "window.askModifyRerunContent",
};

// The message window's texts are fixed, not keys: its button and the install-path error.
const QStringList kFixedTexts = {
    QStringLiteral("确定"),
    QStringLiteral("错误提示"),
    QStringLiteral("无法安装启动服务，因为当前程序所在路径包含中文等特殊字符。程序所在路径必须仅包含数字、"
                   "大小写字母或下划线，请修改路径后重试."),
};

// The family asked for is not the family expected back: initTestCase checks that this name
// resolves to WenQuanYi Micro Hei. That check and the glyph scan both use this function, so they
// judge the same font.
QFont textFont()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(14);
    return font;
}

} // namespace

class TestDialogTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keysPresent_data();
    void keysPresent();
    void fontCovers_data();
    void fontCovers();

private:
    std::unique_ptr<UiTestTree> m_tree;
};

void TestDialogTexts::initTestCase()
{
    m_tree = std::make_unique<UiTestTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    // QFontInfo reports the font that was matched, not the one requested. A failure here keeps the
    // other slots from running, since glyph results from some other family would prove nothing.
    QCOMPARE(QFontInfo(textFont()).family(), QStringLiteral("WenQuanYi Micro Hei"));
}

void TestDialogTexts::keysPresent_data()
{
    QTest::addColumn<QString>("language");
    for (const QString& code : kLanguageCodes)
        QTest::newRow(qPrintable(code)) << code;
}

void TestDialogTexts::keysPresent()
{
    QFETCH(QString, language);
    const LayeredYaml words(QString(), appPath(QStringLiteral("rigdock/lang/") + language + QStringLiteral(".yml")));
    QStringList faulty;
    // Faulty keys are gathered instead of stopping at the first, so one run names them all. A text
    // of nothing but spaces counts as missing.
    for (const QString& key : kDialogKeys) {
        if (!words.hasKey(key) || words.getString(key).trimmed().isEmpty())
            faulty.append(key);
    }
    QVERIFY2(faulty.isEmpty(), qPrintable(faulty.join(QStringLiteral(", "))));
}

void TestDialogTexts::fontCovers_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh-cn") << "zh-cn";
    QTest::newRow("zh-tw") << "zh-tw";
}

void TestDialogTexts::fontCovers()
{
    QFETCH(QString, language);
    const LayeredYaml words(QString(), appPath(QStringLiteral("rigdock/lang/") + language + QStringLiteral(".yml")));
    // The fixed texts are scanned in both rows, because they do not depend on the language.
    QStringList texts = kFixedTexts;
    for (const QString& key : kDialogKeys)
        texts.append(words.getString(key));

    // A raw font is one physical font without fallback, so a character that another family would
    // supply when painting still counts as missing.
    const QRawFont font = QRawFont::fromFont(textFont());
    QCOMPARE(font.familyName(), QStringLiteral("WenQuanYi Micro Hei"));
    QString missing;
    int characters = 0;
    for (const QString& text : texts) {
        // Walking code points keeps a surrogate pair together as one character.
        for (const uint c : text.toUcs4()) {
            ++characters;
            if (!font.supportsCharacter(c))
                missing += QString::fromUcs4(&c, 1);
        }
    }
    // Guards against passing on nothing scanned. The fixed texts give only 68 characters (2 + 4 +
    // 62), so the language file must have supplied text too.
    QVERIFY(characters > 100);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no glyph for: ") + missing));
}

QTEST_MAIN(TestDialogTexts)
#include "test_dialogtexts.moc"
