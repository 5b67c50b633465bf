// The shipped configuration and templates: they point at files and folders that the
// tree holds, name only variables the panel publishes, and never a password variable.

#include "shippedyaml.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Parses the file on each call, so callers do not share a document.
YAML::Node config()
{
    return loadYaml(treePath("rigdock/config.yml"));
}

// Gives the product, its entries and the services one common form, so the tests treat them alike.
// Paths are built as folder + relative path, so folder has to end with a slash.
struct Definition {
    QString name;   // service id or product code
    QString folder; // the folder below the tree that relative targets lie in
    YAML::Node node;
};

// The product, its entries and the services of the shipped configuration.
QList<Definition> definitions()
{
    QList<Definition> result;
    const YAML::Node root = config();
    const YAML::Node app = at(root, {"app"});
    if (app.IsDefined() && app.IsMap()) {
        const QString code = text(at(app, {"code"}));
        result << Definition{code, "app/" + code + "/", app};
        const YAML::Node entries = at(app, {"entries"});
        for (const auto& entry : entries) {
            const QString entryCode = text(at(entry, {"code"}));
            result << Definition{entryCode, "app/" + entryCode + "/", entry};
        }
    }
    const YAML::Node services = at(root, {"service"});
    for (const auto& item : services) {
        // The id is the first key of the item's map, so it has to stand before the other keys. It
        // is lowered before use: an item "Apache" gives the name apache and the folder
        // bin/apache/.
        const QString id = QString::fromStdString(item.begin()->first.as<std::string>()).toLower();
        result << Definition{id, "bin/" + id + "/", item};
    }
    return result;
}

QStringList shippedCommands()
{
    QStringList commands;
    for (const Definition& definition : definitions()) {
        // The command keys are looked up in every definition, whether product, entry or service. A
        // command under a new key has to be added here, or the tests below will not see it.
        for (const char* key : {"beforeCommand", "serviceCommand", "afterCommand",
                                "startCommand", "removeCommand"})
            commands << textList(at(definition.node, {key}));
        // The backup command lies one level deeper, under backup, and so needs a path of two keys.
        commands << textList(at(definition.node, {"backup", "script"}));
    }
    return commands;
}

// The variables the panel publishes for the shipped configuration, with the folders
// that the path variables stand for below the tree.
QMap<QString, QString> publishedVariables()
{
    // Paths are relative to the tree and end with a slash where they name a folder. An empty value
    // beside ROOT_PATH means that just the name matters to these tests.
    QMap<QString, QString> vars = {
        {"ROOT_PATH", ""}, {"APP_PATH", "app/"}, {"BACKUP_PATH", "backup/"},
        {"SERVICE_PATH", "bin/"}, {"CONFIG_TPL_PATH", "etc/"}, {"LOG_PATH", "tmp/logs/"},
        {"SESSION_PATH", "tmp/session/"}, {"AUTH_FILE", "bin/apache/auth/.htaccess"},
        {"AUTH_CONFIG", ""},
    };
    for (const Definition& definition : definitions()) {
        // Variable names use the id in capitals: the service mysql gives MYSQL_PATH with the value
        // bin/mysql/.
        const QString id = definition.name.toUpper();
        vars.insert(id + "_PATH", definition.folder);
        // The product and its entries lie below app/ and publish nothing but their path. The
        // variables that follow belong to services.
        if (!definition.folder.startsWith("bin/"))
            continue;
        for (const char* suffix : {"_SER_NAME", "_PORT", "_ACCOUNT", "_PASSWORD", "_EXE"})
            vars.insert(id + suffix, "");
        if (definition.name == "mysql") {
            vars.insert("MYSQL_ACCOUNT_OLD", "");
            vars.insert("MYSQL_PASSWORD_OLD", "");
        }
    }
    return vars;
}

// Turns "%SERVICE_PATH%php" into "bin/php". The percent signs are part of the search text, so
// MYSQL_PASSWORD does not match inside %MYSQL_PASSWORD_OLD%. A name that is not in the map stays
// as it is.
QString substitute(QString value, const QMap<QString, QString>& vars)
{
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
        value.replace('%' + it.key() + '%', it.value());
    return value;
}

QStringList templateFiles()
{
    QStringList files;
    // Hidden files are asked for explicitly, since names with a leading dot, such as .htaccess,
    // would otherwise be skipped on Unix.
    QDirIterator it(treePath("etc"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order, and sorting keeps the messages the same from run to run.
    files.sort();
    return files;
}

// Returns the referenced names that vars lacks. With ROOT_PATH known, "%ROOT_PATH%x %FOO%" gives
// FOO. Names in lower case are not taken for references, and a name used twice is returned twice.
QStringList unknownReferences(const QString& value, const QMap<QString, QString>& vars)
{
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

// The tests compare files in the source tree with each other and start nothing. A variable or
// folder rule that changes in the panel has to be repeated in publishedVariables and definitions
// above, or the checks compare with outdated names.
class TestShippedConfig : public QObject {
    Q_OBJECT

private slots:
    void noTemplateNamesAPassword();
    void noCommandNamesAPassword();
    void everyReferenceNamesAVariable();
    void configPointsAtShippedFiles();
};

void TestShippedConfig::noTemplateNamesAPassword()
{
    const QStringList files = templateFiles();
    // The loop below would pass on an empty list, so a lower limit shows that the templates were
    // really found.
    QVERIFY2(files.size() >= 4, qPrintable("templates found: " + files.join(", ")));
    for (const QString& file : files) {
        const QString content = readText(file);
        QVERIFY2(!content.isEmpty(), qPrintable(file + " is empty or unreadable"));
        // Searches for the ending and not for whole names, so it covers the password variables of
        // all services as well as MYSQL_PASSWORD_OLD. everyReferenceNamesAVariable would accept
        // them, because the panel does publish them.
        QVERIFY2(!content.contains("_PASSWORD", Qt::CaseInsensitive), qPrintable(file));
    }
}

void TestShippedConfig::noCommandNamesAPassword()
{
    const QStringList commands = shippedCommands();
    // Guards against a renamed key or an unread configuration, which would leave no commands to
    // check.
    QVERIFY2(commands.size() >= 5, qPrintable("commands found: " + commands.join(" ; ")));
    for (const QString& command : commands)
        QVERIFY2(!command.contains("_PASSWORD", Qt::CaseInsensitive), qPrintable(command));
}

// A misspelt reference stays in the written file as it is, silently.
void TestShippedConfig::everyReferenceNamesAVariable()
{
    const auto vars = publishedVariables();
    QStringList faulty;
    for (const QString& file : templateFiles()) {
        for (const QString& name : unknownReferences(readText(file), vars))
            faulty << QFileInfo(file).fileName() + ": " + name;
    }
    for (const QString& command : shippedCommands()) {
        for (const QString& name : unknownReferences(command, vars))
            faulty << command + ": " + name;
    }
    auto pathsVars = vars;
    // ENV_PATH is added to a copy, so it is accepted in add_path.bat alone and still reported in a
    // template or a command.
    pathsVars.insert("ENV_PATH", "");
    for (const QString& name : unknownReferences(readText(treePath("rigdock/add_path.bat")), pathsVars))
        faulty << "add_path.bat: " + name;
    QVERIFY2(faulty.isEmpty(), qPrintable(faulty.join("\n")));
}

// Templates, their targets' folders, the programs and the PATH folders must exist,
// or writing a configuration fails with "message.errorConfigNotExist" and the like.
void TestShippedConfig::configPointsAtShippedFiles()
{
    const auto vars = publishedVariables();
    QStringList missing;
    // The two helpers collect missing paths instead of failing, so one run names them all. Both
    // take paths relative to the tree.
    const auto requireFile = [&](const QString& path) {
        if (!QFileInfo(treePath(path)).isFile())
            missing << path;
    };
    const auto requireFolder = [&](const QString& path) {
        if (!QFileInfo(treePath(path)).isDir())
            missing << path;
    };
    int configCount = 0;
    for (const Definition& definition : definitions()) {
        for (const QString& pair : textList(at(definition.node, {"config"}))) {
            // An entry has the form template|target: the template lies below etc/, the target
            // below the definition's own folder.
            const QStringList parts = pair.split('|');
            QCOMPARE(parts.size(), 2);
            requireFile("etc/" + substitute(parts[0], vars));
            // The target file itself is not required, just the folder it goes into. For the
            // service apache, a target conf/x.conf asks for the folder bin/apache/conf.
            requireFolder(QFileInfo(definition.folder + substitute(parts[1], vars)).path());
            ++configCount;
        }
        // Takes the part before the first bar, or the whole text if there is none. A definition
        // without a program gives an empty text and is skipped.
        const QString exe = text(at(definition.node, {"exePath"})).section('|', 0, 0);
        if (!exe.isEmpty())
            requireFile(definition.folder + exe);
        requireFolder(definition.folder);
    }
    // Counted over all definitions, so an unread config key cannot pass as "nothing missing".
    QVERIFY2(configCount >= 4, qPrintable(QString::number(configCount) + " configuration files"));
    const QStringList envPath = textList(at(config(), {"common", "envPath"}));
    QVERIFY(!envPath.isEmpty());
    // These folders are resolved from the root of the tree and not from a service folder, so they
    // get no prefix.
    for (const QString& folder : envPath)
        requireFolder(substitute(folder, vars));
    requireFile("rigdock/add_path.bat");
    requireFile("rigdock/backup.bat");
    QVERIFY2(missing.isEmpty(), qPrintable("missing below the tree: " + missing.join(", ")));
}

// Nothing here needs an event loop, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestShippedConfig)
#include "test_shippedconfig.moc"
