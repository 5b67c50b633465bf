// The shipped language files, read with the panel's YAML library: every key the panel
// looks up, in every language, quoted, and translated without losing a placeholder.

#include "shippedyaml.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Every key the panel looks up, the one list of it.
const QStringList kLanguageKeys = {
    "basics.currentDir", "basics.productVersion", "basics.serviceVersion", "basics.title",
    "common.account", "common.cancel", "common.confirm", "common.copyPassword",
    "common.errorAccount", "common.errorPassword", "common.errorPortEmpty",
    "common.errorPortUsed", "common.errorUseEmpty", "common.modifyAccount",
    "common.modifyPassword", "common.modifyPort", "common.password", "common.setPort",
    "menu.Language", "menu.checkUpdate", "menu.install", "menu.langEN", "menu.langZhCn",
    "menu.langZhTw", "menu.modifyPort", "menu.modifyUser", "menu.reinstall",
    "menu.removeService", "menu.startService", "menu.stopService", "menu.switchTheme",
    "menu.sysBackup", "menu.uninstall", "menu.viewHelp", "menu.viewLog", "menu.viewService",
    "menu.visit",
    "message.backupStarting", "message.backupSuccess", "message.errorBackupScriptNot",
    "message.errorCommand", "message.errorCommandNot", "message.errorConfigNoPath",
    "message.errorConfigNotExist", "message.errorConfigTplNotExist",
    "message.errorPathNotExist", "message.installSuccess", "message.machineKeyError",
    "message.modifingPort",
    "message.modifingUser", "message.modifyPortError", "message.modifyPortErrorNoRunning",
    "message.modifyPortSuccess", "message.modifyUserError", "message.modifyUserErrorNoRunning",
    "message.modifyUserSuccess", "message.startAppError", "message.startAppSuccess",
    "message.startError", "message.startSuccess", "message.startingApp",
    "message.stopAppError", "message.stopAppSuccess", "message.stopError",
    "message.stopSuccess", "message.stopingApp", "message.uninstallAppError",
    "message.uninstallAppSuccess", "message.uninstallError", "message.uninstallSuccess",
    "message.uninstallingApp",
    "serviceStatus.installError", "serviceStatus.installIng", "serviceStatus.installSuccess",
    "serviceStatus.startError", "serviceStatus.startIng", "serviceStatus.startSuccess",
    "serviceStatus.stopError", "serviceStatus.stopIng", "serviceStatus.stopSuccess",
    "serviceStatus.uninstallError", "serviceStatus.uninstallIng",
    "serviceStatus.uninstallSuccess",
    "serviceStatus.running", "serviceStatus.stopped", "serviceStatus.unknown",
    "serviceStatus.paused", "serviceStatus.start_pending", "serviceStatus.stop_pending",
    "theme.blue", "theme.green", "theme.pink", "tray.quit", "tray.show",
    "window.apacheUser", "window.askModifyAuthEnableContnt", "window.askModifyAuthEnableTitle",
    "window.askModifyPasswordRerunTitle", "window.askModifyRerunContent",
    "window.askPasswordDesc", "window.askPasswordTitle", "window.closeTipCheck",
    "window.closeTipDesc", "window.closeTipTitle", "window.installed.stop",
    "window.installed.visit", "window.installing", "window.notInstalled", "window.startLog",
    "window.title",
};

// File names without the suffix, and also the row names of the tests that use addLanguageRows. The
// tests on placeholders and script list their rows themselves, so a language added here does not
// reach them.
const QStringList kLanguages = {"zh-cn", "zh-tw", "en"};

// The language menu names each language in its own script.
const QSet<QString> kOwnScriptKeys = {"menu.langZhCn", "menu.langZhTw"};

// Pairs of a simplified and a traditional form; each file keeps to its own column.
const QStringList kScriptPairs = {
    "启啟", "务務", "动動", "设設", "装裝", "载載", "码碼", "户戶", "语語", "题題",
    "败敗", "运運", "执執", "关關", "闭閉", "显顯", "网網", "护護", "续續", "数數",
    "库庫", "检檢", "备備", "复複", "蓝藍", "绿綠", "帮幫", "录錄", "连連", "体體",
    "将將", "为為", "请請", "输輸", "该該", "写寫", "确確", "资資", "询詢", "隐隱",
    "暂暫", "览覽", "据據", "认認", "项項", "选選", "单單", "页頁", "时時", "这這",
    "个個", "们們", "对對", "开開", "无無", "发發", "进進", "说說", "后後", "从從",
    "会會", "样樣", "须須", "帐帳", "账帳", "应應", "级級", "统統", "线線",
};

QString languagePath(const QString& code)
{
    return treePath("rigdock/lang/" + code + ".yml");
}

// The scalar leaves of a document by dotted key.
void collectLeaves(const YAML::Node& node, const QString& prefix, QMap<QString, YAML::Node>& leaves)
{
    // Whatever is no map ends the descent, so a list or a null value is stored as a leaf too.
    // Tests that need a text have to check for a scalar themselves.
    if (!node.IsMap()) {
        leaves.insert(prefix, node);
        return;
    }
    for (const auto& entry : node) {
        const QString name = QString::fromStdString(entry.first.as<std::string>());
        // The prefix grows by one name per level: stop inside installed inside window becomes
        // "window.installed.stop". The dot is left out at the top, where the prefix is empty.
        collectLeaves(entry.second, prefix.isEmpty() ? name : prefix + "." + name, leaves);
    }
}

// Reads and flattens the file anew on each call. A document that is undefined or no map gives an
// empty result and no error, so a test that merely walks the leaves would pass on it.
QMap<QString, YAML::Node> languageLeaves(const QString& code)
{
    QMap<QString, YAML::Node> leaves;
    const YAML::Node root = loadYaml(languagePath(code));
    // Without the map check, a root holding a single value would be stored under the empty key.
    if (root.IsDefined() && root.IsMap())
        collectLeaves(root, QString(), leaves);
    return leaves;
}

// What a translation must keep from the English text: its placeholders and its port block.
QString textShape(const QString& value)
{
    // Counts each mark and joins the counts in the order of the list. "${0}<% at ${1}|%>" gives
    // "1,1,1,1,1", and a text without marks gives "0,0,0,0,0". Positions are not compared, so a
    // translation may move a placeholder to suit its grammar.
    QStringList shape;
    for (const char* mark : {"${0}", "${1}", "<%", "|", "%>"})
        shape << QString::number(value.count(QLatin1String(mark)));
    return shape.join(',');
}

// Shared by the _data functions whose tests run once per language. The column name has to match
// the name in the QFETCH of those tests.
void addLanguageRows()
{
    QTest::addColumn<QString>("code");
    for (const QString& code : kLanguages)
        QTest::newRow(qPrintable(code)) << code;
}

} // namespace

// The tests read the files directly and need no panel. Those that walk keys collect the faulty
// ones and verify once at the end, because QVERIFY2 leaves the function at the first failure and
// would name just one key per run.
class TestLanguageFiles : public QObject {
    Q_OBJECT

private slots:
    void keyListHasNoDuplicates();
    void everyKeyPresentAndNonEmpty_data();
    void everyKeyPresentAndNonEmpty();
    void noKeyOutsideTheList_data();
    void noKeyOutsideTheList();
    void everyValueQuoted_data();
    void everyValueQuoted();
    void translationsKeepPlaceholders_data();
    void translationsKeepPlaceholders();
    void chineseFilesKeepToTheirScript_data();
    void chineseFilesKeepToTheirScript();
    void startSuccessHasPortBlock_data();
    void startSuccessHasPortBlock();
};

void TestLanguageFiles::keyListHasNoDuplicates()
{
    // Works on a copy, as removeDuplicates changes the list. It returns how many entries it
    // removed, so 0 means that no key is listed twice.
    QStringList keys = kLanguageKeys;
    QCOMPARE(keys.removeDuplicates(), 0);
}

void TestLanguageFiles::everyKeyPresentAndNonEmpty_data()
{
    addLanguageRows();
}

void TestLanguageFiles::everyKeyPresentAndNonEmpty()
{
    QFETCH(QString, code);
    const auto leaves = languageLeaves(code);
    QStringList faulty;
    for (const QString& key : kLanguageKeys) {
        // A missing key yields a default-constructed node, which is null and no scalar, so the
        // check below catches it together with keys that hold a map or a list.
        const YAML::Node value = leaves.value(key);
        // The scalar check comes first, so text() is asked only about real values. Trimming makes
        // a value of blanks count as empty.
        if (!value.IsScalar() || text(value).trimmed().isEmpty())
            faulty << key;
    }
    QVERIFY2(faulty.isEmpty(), qPrintable(code + " lacks or leaves empty: " + faulty.join(", ")));
}

void TestLanguageFiles::noKeyOutsideTheList_data()
{
    addLanguageRows();
}

// A key the panel never asks for is a misspelt one.
void TestLanguageFiles::noKeyOutsideTheList()
{
    QFETCH(QString, code);
    const auto leaves = languageLeaves(code);
    // A file that could not be read has no keys and so no unknown ones. Without this check it
    // would pass.
    QVERIFY2(!leaves.isEmpty(), qPrintable(languagePath(code) + " holds no texts"));
    QStringList extra;
    for (const QString& key : leaves.keys()) {
        // Together with everyKeyPresentAndNonEmpty this ties the files to the list in both
        // directions: a new text has to be added to kLanguageKeys and to each language file.
        if (!kLanguageKeys.contains(key))
            extra << key;
    }
    QVERIFY2(extra.isEmpty(), qPrintable(code + " has unknown keys: " + extra.join(", ")));
}

void TestLanguageFiles::everyValueQuoted_data()
{
    addLanguageRows();
}

// Unquoted, "Yes", "No" or "1.0" would read as other types or change under an editor.
void TestLanguageFiles::everyValueQuoted()
{
    QFETCH(QString, code);
    const auto leaves = languageLeaves(code);
    QStringList plain;
    for (auto it = leaves.cbegin(); it != leaves.cend(); ++it) {
        // yaml-cpp gives a scalar without an explicit tag the tag "!" if it was quoted and "?" if
        // it was plain. The parsed value alone no longer shows the difference.
        if (it.value().Tag() != "!")
            plain << it.key();
    }
    QVERIFY2(plain.isEmpty(), qPrintable(code + " has unquoted values: " + plain.join(", ")));
}

void TestLanguageFiles::translationsKeepPlaceholders_data()
{
    // English is the reference of the comparison and would merely be compared with itself, so it
    // gets no row.
    QTest::addColumn<QString>("code");
    QTest::newRow("zh-cn") << "zh-cn";
    QTest::newRow("zh-tw") << "zh-tw";
}

void TestLanguageFiles::translationsKeepPlaceholders()
{
    QFETCH(QString, code);
    const auto english = languageLeaves("en");
    const auto translated = languageLeaves(code);
    QStringList differing;
    // Walks the key list and not the leaves of one file, so both languages are asked for the same
    // keys.
    for (const QString& key : kLanguageKeys) {
        if (textShape(text(english.value(key))) != textShape(text(translated.value(key))))
            differing << key;
    }
    QVERIFY2(differing.isEmpty(),
        qPrintable(code + " differs from en in placeholders or port block: " + differing.join(", ")));
}

void TestLanguageFiles::chineseFilesKeepToTheirScript_data()
{
    QTest::addColumn<QString>("code");
    // Index into a pair of kScriptPairs of the form that must not occur: 0 is the simplified one,
    // 1 the traditional one. For zh-cn the column is 1, so of the pair "启啟" the second character
    // is the forbidden one.
    QTest::addColumn<int>("foreignColumn");
    QTest::newRow("zh-cn has no traditional forms") << "zh-cn" << 1;
    QTest::newRow("zh-tw has no simplified forms") << "zh-tw" << 0;
}

void TestLanguageFiles::chineseFilesKeepToTheirScript()
{
    QFETCH(QString, code);
    QFETCH(int, foreignColumn);
    const auto leaves = languageLeaves(code);
    QStringList faulty;
    for (auto it = leaves.cbegin(); it != leaves.cend(); ++it) {
        // These two names are written in the script of the language they name, so one of them
        // would count as foreign in either file.
        if (kOwnScriptKeys.contains(it.key()))
            continue;
        const QString value = text(it.value());
        // Only the listed pairs are recognised. A key is reported once for each foreign character
        // found, with that character in brackets.
        for (const QString& pair : kScriptPairs) {
            // at() picks a single UTF-16 unit, so an entry of the pair list has to consist of
            // exactly two characters that take one unit each.
            if (value.contains(pair.at(foreignColumn)))
                faulty << it.key() + " (" + pair.at(foreignColumn) + ")";
        }
    }
    QVERIFY2(faulty.isEmpty(), qPrintable(code + " mixes scripts: " + faulty.join(", ")));
}

void TestLanguageFiles::startSuccessHasPortBlock_data()
{
    addLanguageRows();
}

// Title outside the block, the port only in the alternative shown with a port.
void TestLanguageFiles::startSuccessHasPortBlock()
{
    QFETCH(QString, code);
    const QString value = text(languageLeaves(code).value("message.startSuccess"));
    // Splits the text into what precedes the block, its two alternatives and what follows. "${0}
    // up<% on ${1}|%>!" gives "${0} up", " on ${1}", an empty text and "!". A dot matches no line
    // break, so a text with a break inside it has no match.
    static const QRegularExpression block(QStringLiteral("^(.*)<%(.*)\\|(.*)%>(.*)$"));
    const auto match = block.match(value);
    QVERIFY2(match.hasMatch(), qPrintable("no <%...|...%> block in \"" + value + "\""));
    // The parts before and after the block are judged together, so the title may stand on either
    // side of it.
    const QString outside = match.captured(1) + match.captured(4);
    QVERIFY2(outside.contains("${0}"), qPrintable(value));
    QVERIFY2(!outside.contains("${1}"), qPrintable(value));
    // The alternative before the bar is the one with the port, the one after it has to do without.
    // Swapping them in a translation fails here, although textShape would see no difference.
    QVERIFY2(match.captured(2).contains("${1}"), qPrintable(value));
    QVERIFY2(!match.captured(3).contains("${1}"), qPrintable(value));
}

// The tests read files and use neither an event loop nor widgets, so no application object is
// created.
QTEST_APPLESS_MAIN(TestLanguageFiles)
#include "test_languagefiles.moc"
