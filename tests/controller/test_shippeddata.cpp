// The shipped data files, read from the sources of the tree with the panel's YAML
// library: every language key in every language, texts that agree across languages,
// configuration that points at files and folders that exist, and no password
// variable in any template or command.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <yaml-cpp/yaml.h>

namespace {

// The macro must expand to a string literal, since it is joined with the slash at compile time.
// The closing slash lets every relative path below be appended directly.
const QString kTree = QStringLiteral(RIGDOCK_TREE_SOURCE "/");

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
    "message.errorPathNotExist", "message.installSuccess", "message.modifingPort",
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

// Each code is also the base name of a file in rigdock/lang, and it names the test rows made by
// addLanguageRows().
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

// A missing file and a syntax error both end up as a warning and an undefined node. Callers then
// see a document without content, so they need a check of their own that something was read.
YAML::Node loadFile(const QString& path)
{
    try {
        return YAML::LoadFile(path.toStdString());
    } catch (const YAML::Exception& e) {
        qWarning("%s: %s", qPrintable(path), e.what());
        return YAML::Node(YAML::NodeType::Undefined);
    }
}

QString languagePath(const QString& code)
{
    return kTree + "rigdock/lang/" + code + ".yml";
}

// The scalar leaves of a document by dotted key.
void collectLeaves(const YAML::Node& node, const QString& prefix, QMap<QString, YAML::Node>& leaves)
{
    // Whatever is not a map counts as a leaf, so a list or a null under a key is recorded too and
    // is left for the tests to reject.
    if (!node.IsMap()) {
        leaves.insert(prefix, node);
        return;
    }
    // Nested names are joined by dots: the map menu with the key install inside gives
    // "menu.install". The top level has an empty prefix and so gets no leading dot.
    for (const auto& entry : node) {
        const QString name = QString::fromStdString(entry.first.as<std::string>());
        collectLeaves(entry.second, prefix.isEmpty() ? name : prefix + "." + name, leaves);
    }
}

// The result is empty when the file cannot be loaded or its top level is no map. Tests that only
// look for bad entries would pass on it, so noKeyOutsideTheList() demands at least one leaf.
QMap<QString, YAML::Node> languageLeaves(const QString& code)
{
    QMap<QString, YAML::Node> leaves;
    const YAML::Node root = loadFile(languagePath(code));
    // Without this test a document that is not a map would be stored as one leaf under an empty
    // key.
    if (root.IsMap())
        collectLeaves(root, QString(), leaves);
    return leaves;
}

// The node below a path of map keys; an undefined node when any step is missing.
// Recursive, since assigning a YAML::Node would overwrite the node it refers to.
YAML::Node at(const YAML::Node& node, const char* const* key, const char* const* end)
{
    // The whole path has been walked, so this is the node asked for. An empty path returns the
    // starting node.
    if (key == end)
        return node;
    // The node is const here, so looking up an absent key does not add it. The lookup gives an
    // invalid node instead, which is replaced by a plain undefined one whose type can be queried.
    if (!node.IsDefined() || !node.IsMap() || !node[*key])
        return YAML::Node(YAML::NodeType::Undefined);
    return at(node[*key], key + 1, end);
}

// Lets callers write the path in braces. The array behind the list lives until the call returns,
// which is long enough as the result keeps no pointer into it.
YAML::Node at(const YAML::Node& node, std::initializer_list<const char*> path)
{
    return at(node, path.begin(), path.end());
}

// A missing key gives an invalid node, whose type queries throw.
QString text(const YAML::Node& node)
{
    // The order of the two tests matters, because IsScalar() throws on an invalid node. A list, a
    // map and a null give an empty text as well, so a caller cannot tell them from a missing key.
    return node.IsDefined() && node.IsScalar() ? QString::fromStdString(node.Scalar()) : QString();
}

// What a translation must keep from the English text: its placeholders and its port block.
QString textShape(const QString& value)
{
    // Only the counts are kept, so a translation may move its placeholders. "${0} up<%: ${1}|%>"
    // gives "1,1,1,1,1", and a text without marks gives "0,0,0,0,0".
    QStringList shape;
    for (const char* mark : {"${0}", "${1}", "<%", "|", "%>"})
        shape << QString::number(value.count(QLatin1String(mark)));
    return shape.join(',');
}

// Sequence or single text, as the panel reads list keys.
QStringList textList(const YAML::Node& node)
{
    // A single text gives one item and a sequence gives one per element, where an element that is
    // no scalar becomes an empty text. A map or a missing node gives an empty list.
    QStringList items;
    if (!node.IsDefined())
        return items;
    if (node.IsScalar())
        items << text(node);
    if (node.IsSequence()) {
        for (const auto& item : node)
            items << text(item);
    }
    return items;
}

// The file is parsed anew on each call. Nodes share ownership of their document, so those handed
// out by definitions() stay usable after the root here is gone.
YAML::Node config()
{
    return loadFile(kTree + "rigdock/config.yml");
}

// The folder ends in a slash and is relative to the tree, so a target is appended to it as it
// stands.
struct Definition {
    QString name;   // service id or product code
    QString folder; // the folder below the tree that relative targets lie in
    YAML::Node node;
};

// The product, its entries and the services of the shipped configuration.
QList<Definition> definitions()
{
    // An unreadable configuration yields an empty list here, which the minimum counts in the tests
    // turn into a failure.
    QList<Definition> result;
    const YAML::Node root = config();
    const YAML::Node app = at(root, {"app"});
    if (app.IsDefined() && app.IsMap()) {
        const QString code = text(at(app, {"code"}));
        result << Definition{code, "app/" + code + "/", app};
        const YAML::Node entries = at(app, {"entries"});
        // Iterating over an undefined node makes no rounds, so a product without entries needs no
        // special case.
        for (const auto& entry : entries) {
            const QString entryCode = text(at(entry, {"code"}));
            result << Definition{entryCode, "app/" + entryCode + "/", entry};
        }
    }
    const YAML::Node services = at(root, {"service"});
    for (const auto& item : services) {
        // The first key of a service item is its id, so it has to stay first in the item; the
        // other settings are read from the same map. A first key "Apache" gives the id "apache"
        // and the folder "bin/apache/".
        const QString id = QString::fromStdString(item.begin()->first.as<std::string>()).toLower();
        result << Definition{id, "bin/" + id + "/", item};
    }
    return result;
}

// Flattens the commands of all definitions into one list, without a note of where each came from.
// Keys a definition lacks add nothing.
QStringList shippedCommands()
{
    QStringList commands;
    for (const Definition& definition : definitions()) {
        // A command under a key not named here goes unchecked, so a new kind of command has to be
        // added to this list.
        for (const char* key : {"beforeCommand", "serviceCommand", "afterCommand",
                                "startCommand", "removeCommand"})
            commands << textList(at(definition.node, {key}));
        commands << textList(at(definition.node, {"backup", "script"}));
    }
    return commands;
}

// The variables the panel publishes for the shipped configuration, with the folders
// that the path variables stand for below the tree.
QMap<QString, QString> publishedVariables()
{
    // Folders are relative to the tree, hence ROOT_PATH is empty. AUTH_CONFIG is empty for another
    // reason: it stands for no path, and only its name is needed to recognise a reference.
    QMap<QString, QString> vars = {
        {"ROOT_PATH", ""}, {"APP_PATH", "app/"}, {"BACKUP_PATH", "backup/"},
        {"SERVICE_PATH", "bin/"}, {"CONFIG_TPL_PATH", "etc/"}, {"LOG_PATH", "tmp/logs/"},
        {"SESSION_PATH", "tmp/session/"}, {"AUTH_FILE", "bin/apache/auth/.htaccess"},
        {"AUTH_CONFIG", ""},
    };
    for (const Definition& definition : definitions()) {
        const QString id = definition.name.toUpper();
        vars.insert(id + "_PATH", definition.folder);
        // The product and its entries lie below app/ and get only their _PATH variable. Services
        // go on to the variables below.
        if (!definition.folder.startsWith("bin/"))
            continue;
        // The values do not matter to unknownReferences(), which looks only at names. In
        // substitute() such a reference would vanish from a path: "a%MYSQL_PORT%b" becomes "ab".
        for (const char* suffix : {"_SER_NAME", "_PORT", "_ACCOUNT", "_PASSWORD", "_EXE"})
            vars.insert(id + suffix, "");
        if (definition.name == "mysql") {
            vars.insert("MYSQL_ACCOUNT_OLD", "");
            vars.insert("MYSQL_PASSWORD_OLD", "");
        }
    }
    return vars;
}

// Turns "%SERVICE_PATH%mysql/" into "bin/mysql/". A name that is not in the map stays in the text
// with its percent signs, so a path built from it shows up as missing.
QString substitute(QString value, const QMap<QString, QString>& vars)
{
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
        value.replace('%' + it.key() + '%', it.value());
    return value;
}

QStringList templateFiles()
{
    QStringList files;
    // Without the Hidden flag, files whose names begin with a dot, such as .htaccess, would be
    // left out on Unix and escape the template tests.
    QDirIterator it(kTree + "etc", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; sorting keeps the failure messages the same from run to run.
    files.sort();
    return files;
}

// A file that cannot be opened reads like an empty one. noTemplateNamesAPassword() rejects both
// for the templates, and configPointsAtShippedFiles() demands that add_path.bat exists.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList unknownReferences(const QString& value, const QMap<QString, QString>& vars)
{
    // Only names in capitals, digits and underscores count, so batch forms like "%~dp0" are passed
    // over. In "%ROOT_PATH%bin %NOPE_PORT%" both names are found and NOPE_PORT alone is reported,
    // once for each time it occurs.
    static const QRegularExpression reference(QStringLiteral("%([A-Z][A-Z0-9_]*)%"));
    QStringList unknown;
    auto match = reference.globalMatch(value);
    while (match.hasNext()) {
        const QString name = match.next().captured(1);
        if (!vars.contains(name))
            unknown << name;
    }
    return unknown;
}

} // namespace

// Qt Test runs the private slots in the order declared and takes the rows of a test from the slot
// with the same name and "_data". Each test reads its files afresh, so none depends on another
// having run.
class TestShippedData : public QObject {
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
    void noTemplateNamesAPassword();
    void noCommandNamesAPassword();
    void everyReferenceNamesAVariable();
    void configPointsAtShippedFiles();
};

void TestShippedData::keyListHasNoDuplicates()
{
    QStringList keys = kLanguageKeys;
    // The call returns how many items it dropped. It works on a copy, as the shared list is const.
    QCOMPARE(keys.removeDuplicates(), 0);
}

// The column name has to match the one the tests fetch with QFETCH. Each language becomes a row,
// so one faulty file does not hide the result of the next.
static void addLanguageRows()
{
    QTest::addColumn<QString>("code");
    for (const QString& code : kLanguages)
        QTest::newRow(qPrintable(code)) << code;
}

void TestShippedData::everyKeyPresentAndNonEmpty_data()
{
    addLanguageRows();
}

void TestShippedData::everyKeyPresentAndNonEmpty()
{
    QFETCH(QString, code);
    const auto leaves = languageLeaves(code);
    QStringList faulty;
    for (const QString& key : kLanguageKeys) {
        // For an absent key the map returns a default node, which is null and not a scalar, so
        // missing keys and empty texts are caught by the same condition.
        const YAML::Node value = leaves.value(key);
        if (!value.IsScalar() || text(value).trimmed().isEmpty())
            faulty << key;
    }
    QVERIFY2(faulty.isEmpty(), qPrintable(code + " lacks or leaves empty: " + faulty.join(", ")));
}

void TestShippedData::noKeyOutsideTheList_data()
{
    addLanguageRows();
}

// A key the panel never asks for is a misspelt one.
void TestShippedData::noKeyOutsideTheList()
{
    QFETCH(QString, code);
    const auto leaves = languageLeaves(code);
    // An unreadable file has no leaves and hence no unknown keys, so the test would pass without
    // this check.
    QVERIFY2(!leaves.isEmpty(), qPrintable(languagePath(code) + " holds no texts"));
    QStringList extra;
    for (const QString& key : leaves.keys()) {
        if (!kLanguageKeys.contains(key))
            extra << key;
    }
    QVERIFY2(extra.isEmpty(), qPrintable(code + " has unknown keys: " + extra.join(", ")));
}

void TestShippedData::everyValueQuoted_data()
{
    addLanguageRows();
}

// Unquoted, "Yes", "No" or "1.0" would read as other types or change under an editor.
void TestShippedData::everyValueQuoted()
{
    QFETCH(QString, code);
    const auto leaves = languageLeaves(code);
    QStringList plain;
    for (auto it = leaves.cbegin(); it != leaves.cend(); ++it) {
        // yaml-cpp gives a quoted scalar the tag "!" and a plain one "?". The tag is the only
        // trace of the quotes left after parsing, since the text itself no longer has them.
        if (it.value().Tag() != "!")
            plain << it.key();
    }
    QVERIFY2(plain.isEmpty(), qPrintable(code + " has unquoted values: " + plain.join(", ")));
}

void TestShippedData::translationsKeepPlaceholders_data()
{
    // English has no row, being the text the other two are compared with.
    QTest::addColumn<QString>("code");
    QTest::newRow("zh-cn") << "zh-cn";
    QTest::newRow("zh-tw") << "zh-tw";
}

void TestShippedData::translationsKeepPlaceholders()
{
    QFETCH(QString, code);
    const auto english = languageLeaves("en");
    const auto translated = languageLeaves(code);
    QStringList differing;
    for (const QString& key : kLanguageKeys) {
        // A key missing from both files gives equal shapes and passes here;
        // everyKeyPresentAndNonEmpty() is the test that reports it.
        if (textShape(text(english.value(key))) != textShape(text(translated.value(key))))
            differing << key;
    }
    QVERIFY2(differing.isEmpty(),
        qPrintable(code + " differs from en in placeholders or port block: " + differing.join(", ")));
}

void TestShippedData::chineseFilesKeepToTheirScript_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("foreignColumn");
    // The number is the position in a pair that must not occur: for "启啟", position 1 is the
    // traditional form barred from zh-cn, and position 0 the simplified one barred from zh-tw.
    QTest::newRow("zh-cn has no traditional forms") << "zh-cn" << 1;
    QTest::newRow("zh-tw has no simplified forms") << "zh-tw" << 0;
}

void TestShippedData::chineseFilesKeepToTheirScript()
{
    QFETCH(QString, code);
    QFETCH(int, foreignColumn);
    const auto leaves = languageLeaves(code);
    QStringList faulty;
    for (auto it = leaves.cbegin(); it != leaves.cend(); ++it) {
        if (kOwnScriptKeys.contains(it.key()))
            continue;
        const QString value = text(it.value());
        // Each pair has to be exactly two characters of one UTF-16 unit each, because at() counts
        // units.
        for (const QString& pair : kScriptPairs) {
            if (value.contains(pair.at(foreignColumn)))
                faulty << it.key() + " (" + pair.at(foreignColumn) + ")";
        }
    }
    QVERIFY2(faulty.isEmpty(), qPrintable(code + " mixes scripts: " + faulty.join(", ")));
}

void TestShippedData::startSuccessHasPortBlock_data()
{
    addLanguageRows();
}

// Title outside the block, the port only in the alternative shown with a port.
void TestShippedData::startSuccessHasPortBlock()
{
    QFETCH(QString, code);
    // A missing key becomes an empty text, which the pattern does not match, so it fails at the
    // first check below.
    const QString value = text(languageLeaves(code).value("message.startSuccess"));
    // "${0} up<%, port ${1}|, no port%>" splits into "${0} up", ", port ${1}", ", no port" and an
    // empty rest. The dot does not match a line break, so the text has to be a single line.
    static const QRegularExpression block(QStringLiteral("^(.*)<%(.*)\\|(.*)%>(.*)$"));
    const auto match = block.match(value);
    QVERIFY2(match.hasMatch(), qPrintable("no <%...|...%> block in \"" + value + "\""));
    // The title may stand before or after the block, which leaves the word order to each language.
    const QString outside = match.captured(1) + match.captured(4);
    QVERIFY2(outside.contains("${0}"), qPrintable(value));
    QVERIFY2(!outside.contains("${1}"), qPrintable(value));
    QVERIFY2(match.captured(2).contains("${1}"), qPrintable(value));
    QVERIFY2(!match.captured(3).contains("${1}"), qPrintable(value));
}

void TestShippedData::noTemplateNamesAPassword()
{
    const QStringList files = templateFiles();
    // Guards against a loop over nothing: with a wrong or empty folder there would be no template
    // to object to.
    QVERIFY2(files.size() >= 4, qPrintable("templates found: " + files.join(", ")));
    for (const QString& file : files) {
        const QString content = readAll(file);
        QVERIFY2(!content.isEmpty(), qPrintable(file + " is empty or unreadable"));
        // The match ignores case and is by part of a name, so MYSQL_PASSWORD_OLD is caught as
        // well.
        QVERIFY2(!content.contains("_PASSWORD", Qt::CaseInsensitive), qPrintable(file));
    }
}

void TestShippedData::noCommandNamesAPassword()
{
    const QStringList commands = shippedCommands();
    // The minimum makes sure that commands were really found; a configuration that failed to load
    // would give none.
    QVERIFY2(commands.size() >= 5, qPrintable("commands found: " + commands.join(" ; ")));
    for (const QString& command : commands)
        QVERIFY2(!command.contains("_PASSWORD", Qt::CaseInsensitive), qPrintable(command));
}

// A misspelt reference stays in the written file as it is, silently.
void TestShippedData::everyReferenceNamesAVariable()
{
    const auto vars = publishedVariables();
    QStringList faulty;
    for (const QString& file : templateFiles()) {
        for (const QString& name : unknownReferences(readAll(file), vars))
            faulty << QFileInfo(file).fileName() + ": " + name;
    }
    for (const QString& command : shippedCommands()) {
        for (const QString& name : unknownReferences(command, vars))
            faulty << command + ": " + name;
    }
    auto pathsVars = vars;
    // Only add_path.bat may use ENV_PATH. It goes into a copy of the map, so the same name in a
    // template or a command is still reported.
    pathsVars.insert("ENV_PATH", "");
    for (const QString& name : unknownReferences(readAll(kTree + "rigdock/add_path.bat"), pathsVars))
        faulty << "add_path.bat: " + name;
    QVERIFY2(faulty.isEmpty(), qPrintable(faulty.join("\n")));
}

// Templates, their targets' folders, the programs and the PATH folders must exist,
// or writing a configuration fails with "message.errorConfigNotExist" and the like.
void TestShippedData::configPointsAtShippedFiles()
{
    const auto vars = publishedVariables();
    QStringList missing;
    // Both helpers take paths relative to the tree and only note what is missing, so that one run
    // lists every gap.
    const auto requireFile = [&](const QString& path) {
        if (!QFileInfo(kTree + path).isFile())
            missing << path;
    };
    const auto requireFolder = [&](const QString& path) {
        if (!QFileInfo(kTree + path).isDir())
            missing << path;
    };
    int configCount = 0;
    for (const Definition& definition : definitions()) {
        for (const QString& pair : textList(at(definition.node, {"config"}))) {
            const QStringList parts = pair.split('|');
            // QCOMPARE leaves the test when the count is wrong, which keeps parts[1] below within
            // the list.
            QCOMPARE(parts.size(), 2);
            requireFile("etc/" + substitute(parts[0], vars));
            // The target is written later and need not exist yet, so only its folder is required:
            // "bin/apache/" with "conf/httpd.conf" asks for "bin/apache/conf".
            requireFolder(QFileInfo(definition.folder + substitute(parts[1], vars)).path());
            ++configCount;
        }
        // The program is the part before the first bar, or the whole text when there is no bar.
        // The key is optional, and an empty result is skipped.
        const QString exe = text(at(definition.node, {"exePath"})).section('|', 0, 0);
        if (!exe.isEmpty())
            requireFile(definition.folder + exe);
        requireFolder(definition.folder);
    }
    // Shows that the loop met real pairs, as a renamed key would otherwise leave nothing to check.
    QVERIFY2(configCount >= 4, qPrintable(QString::number(configCount) + " configuration files"));
    const QStringList envPath = textList(at(config(), {"common", "envPath"}));
    QVERIFY(!envPath.isEmpty());
    for (const QString& folder : envPath)
        requireFolder(substitute(folder, vars));
    requireFile("rigdock/add_path.bat");
    requireFile("rigdock/backup.bat");
    QVERIFY2(missing.isEmpty(), qPrintable("missing below the tree: " + missing.join(", ")));
}

// No application object is created; the tests only read files and parse text, and need no event
// loop.
QTEST_APPLESS_MAIN(TestShippedData)
#include "test_shippeddata.moc"
