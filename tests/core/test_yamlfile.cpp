/*
 * Loads small YAML documents from a temporary folder and checks how dotted keys are followed, how
 * values convert, how writes change the tree and what a save leaves on disk. Most tests write a
 * numbered file, open it as a YamlFile, and compare either a node's short description or the exact
 * bytes read back. Three outcomes are kept apart throughout: a missing value falls back to a
 * default, a value of the wrong kind may raise a yaml-cpp exception, and a file that cannot be
 * loaded gives an empty document with the failure flag set.
 */
#include "qyaml.h"
#include "yamlfile.h"
#include "yamltestutil.h"

#include <QtTest>

#include <unistd.h>

class TestYamlFile : public QObject {
    Q_OBJECT

private slots:
    void init();

    void walk_data();
    void walk();
    void walkNeverChangesTheDocument();
    void getString_data();
    void getString();
    void getBool_data();
    void getBool();
    void intList_data();
    void intList();

    void setStringMakesNestedMaps_data();
    void setStringMakesNestedMaps();
    void setStringThroughScalarLeavesDocumentUnchanged_data();
    void setStringThroughScalarLeavesDocumentUnchanged();
    void saveWritesBlockMapsInKeyOrder();
    void saveCreatesMissingFolder();
    void saveReportsFailure_data();
    void saveReportsFailure();
    void saveRoundTrip();

    void nodeConstructorSharesTheTree();
    void nodeConstructorRejectsInvalidNode();
    void missingFileIsEmptyNotFailed_data();
    void missingFileIsEmptyNotFailed();
    void unparsableFileIsEmptyAndFailed();
    void unreadableFileIsEmptyAndFailed();

private:
    QString fileWith(const QByteArray& yaml);
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestYamlFile::init()
{
    QVERIFY(m_dir.isValid());
}

QString TestYamlFile::fileWith(const QByteArray& yaml)
{
    // The counter belongs to the test object and grows with each call, giving doc1.yml, doc2.yml
    // and so on, so no test or data row sees a file left by an earlier one. A write failure aborts
    // the run because QVERIFY returns without a value and cannot be used in a function that
    // returns a string.
    const QString path = m_dir.filePath(QStringLiteral("doc%1.yml").arg(++m_files));
    if (!writeBytes(path, yaml))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestYamlFile::walk_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // describe() of the node, or "subscript error"

    const QByteArray config = "common:\n  theme: blue\n  empty: ''\n  nothing: ~\n"
                              "ports: [80, 8080]\nmysql: secret\n\"80\": eighty\n"
                              "'': {x: inner}\n名称:\n  值: 中文\n";
    QTest::newRow("top-level map") << config << "common" << "map";
    QTest::newRow("nested scalar") << config << "common.theme" << "scalar:blue";
    QTest::newRow("empty text") << config << "common.empty" << "scalar:";
    // A key whose value is null exists: walk gives a null node and hasKey is true. Reading it as
    // text still gives the default, as the getString table shows.
    QTest::newRow("null value is defined") << config << "common.nothing" << "null";
    QTest::newRow("missing key") << config << "common.lang" << "undefined";
    // Once a part is not found, the remaining parts are not an error; the result just stays
    // undefined.
    QTest::newRow("below a missing key") << config << "absent.deeper.still" << "undefined";
    QTest::newRow("below a null") << config << "common.nothing.deeper" << "undefined";
    QTest::newRow("case-sensitive") << config << "Common.theme" << "undefined";
    QTest::newRow("sequence item 0") << config << "ports.0" << "scalar:80";
    QTest::newRow("sequence item 1") << config << "ports.1" << "scalar:8080";
    QTest::newRow("sequence item past the end") << config << "ports.2" << "undefined";
    // A position must be written the way the number prints. "1" finds the second item, but "01" is
    // treated as a name that a sequence does not have.
    QTest::newRow("sequence position with leading zero") << config << "ports.01" << "undefined";
    QTest::newRow("sequence word") << config << "ports.first" << "undefined";
    // A scalar has nothing below it, and stepping into one raises BadSubscript instead of giving
    // an undefined node.
    QTest::newRow("through a scalar") << config << "mysql.password" << "subscript error";
    QTest::newRow("number key") << config << "80" << "scalar:eighty";
    // Empty parts are kept when the key is split. This key has the parts "common", "" and "theme",
    // and common has no entry with an empty name.
    QTest::newRow("two dots: empty part") << config << "common..theme" << "undefined";
    QTest::newRow("trailing dot: empty last part") << config << "common." << "undefined";
    // Splits into "" and "x". The root has an entry with an empty name that holds {x: inner}, so
    // the walk succeeds.
    QTest::newRow("leading dot steps through the empty key") << config << ".x" << "scalar:inner";
    QTest::newRow("empty key finds the empty key") << config << "" << "map";
    QTest::newRow("UTF-8 key") << config << "名称.值" << "scalar:中文";
    QTest::newRow("duplicate key: first entry") << QByteArray("a: first\na: second\n") << "a" << "scalar:first";
    QTest::newRow("scalar root") << QByteArray("just text\n") << "anything" << "subscript error";
    QTest::newRow("sequence root") << QByteArray("- one\n- two\n") << "0" << "scalar:one";
    QTest::newRow("null root") << QByteArray("~\n") << "a" << "undefined";
    QTest::newRow("empty file") << QByteArray() << "a" << "undefined";
    QTest::newRow("comment only") << QByteArray("# nothing\n") << "" << "undefined";
}

void TestYamlFile::walk()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const YamlFile doc(fileWith(yaml));
    if (expected == QLatin1String("subscript error")) {
        QVERIFY_EXCEPTION_THROWN(doc.walk(key), YAML::BadSubscript);
        // hasKey raises as well, so it cannot serve as a guard before walking a key that may pass
        // through a scalar.
        QVERIFY_EXCEPTION_THROWN(doc.hasKey(key), YAML::BadSubscript);
        return;
    }
    QCOMPARE(describe(doc.walk(key)), expected);
    QCOMPARE(doc.hasKey(key), expected != QLatin1String("undefined"));
}

void TestYamlFile::walkNeverChangesTheDocument()
{
    const QString path = fileWith("ports: [80, 8080]\nmysql:\n  port: '3306'\n");
    YamlFile doc(path);
    doc.walk(QStringLiteral("ports.1"));
    // With yaml-cpp, a subscript on a non-const node can add an entry for a missing key. Neither
    // missing nor deeper may turn up in the saved file.
    doc.walk(QStringLiteral("mysql.missing.deeper"));
    doc.getString(QStringLiteral("absent"));
    YAML::Node copy = doc.walk(QStringLiteral("mysql"));
    // A YAML::Node is a handle to shared data, so these two writes would reach the document if
    // walk returned the stored node instead of a detached copy.
    copy["port"] = "1";
    copy["added"] = "2";
    QVERIFY(doc.save());
    // Saving rewrites the text: the quotes around 3306 are dropped, the flow sequence stays in
    // brackets and there is no final line end. The value 1 and the key added are absent.
    QCOMPARE(readBytes(path), QByteArray("ports: [80, 8080]\nmysql:\n  port: 3306"));
}

void TestYamlFile::getString_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("scalar") << "mysql.port" << "3306";
    QTest::newRow("empty text") << "mysql.account" << "";
    // The key password is present but has no value, which YAML reads as null. Only the quoted ''
    // of account counts as an empty text.
    QTest::newRow("null gives default") << "mysql.password" << "default";
    QTest::newRow("missing gives default") << "mysql.missing" << "default";
    QTest::newRow("sequence gives default") << "ports" << "default";
    QTest::newRow("map gives default") << "mysql" << "default";
    QTest::newRow("UTF-8 value") << "title" << "控制面板";
}

void TestYamlFile::getString()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const YamlFile doc(fileWith("mysql:\n  port: 3306\n  account: ''\n  password:\nports: [1]\ntitle: 控制面板\n"));
    QCOMPARE(doc.getString(key, QStringLiteral("default")), expected);
}

void TestYamlFile::getBool_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<QString>("expected"); // "true", "false" or "bad conversion"
    QTest::newRow("true") << QByteArray("true") << false << "true";
    QTest::newRow("yes") << QByteArray("yes") << false << "true";
    QTest::newRow("True") << QByteArray("True") << false << "true";
    QTest::newRow("on") << QByteArray("on") << false << "true";
    QTest::newRow("off") << QByteArray("off") << true << "false";
    QTest::newRow("No") << QByteArray("No") << true << "false";
    // A scalar that is not a YAML boolean word raises an exception and does not fall back to the
    // default. The number 1 is such a scalar.
    QTest::newRow("the number 1") << QByteArray("1") << false << "bad conversion";
    QTest::newRow("a word") << QByteArray("maybe") << false << "bad conversion";
    QTest::newRow("null gives default") << QByteArray("~") << true << "true";
    QTest::newRow("map gives default") << QByteArray("{a: b}") << true << "true";
    // The default is false here, so the row would fail if the single item true were read in place
    // of the sequence.
    QTest::newRow("sequence gives default") << QByteArray("[true]") << false << "false";
}

void TestYamlFile::getBool()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, defaultValue);
    QFETCH(QString, expected);
    const YamlFile doc(fileWith("flag: " + value + "\n"));
    if (expected == QLatin1String("bad conversion")) {
        QVERIFY_EXCEPTION_THROWN(doc.getBool(QStringLiteral("flag"), defaultValue), YAML::BadConversion);
        return;
    }
    QCOMPARE(doc.getBool(QStringLiteral("flag"), defaultValue), expected == QLatin1String("true"));
    QCOMPARE(doc.getBool(QStringLiteral("missing"), defaultValue), defaultValue);
}

void TestYamlFile::intList_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QList<uint>>("expected");
    QTest::addColumn<bool>("badConversion");
    QTest::newRow("numbers") << QByteArray("[80, 8080]") << QList<uint>{80, 8080} << false;
    // The negative item is replaced, not dropped, so the list keeps its length and the positions
    // of its items.
    QTest::newRow("negative becomes 0") << QByteArray("[80, -1]") << QList<uint>{80, 0} << false;
    QTest::newRow("empty sequence") << QByteArray("[]") << QList<uint>{} << false;
    // A single number is not taken as a list of one; the result is empty. yamlNodeList treats a
    // scalar the other way and returns one item.
    QTest::newRow("scalar") << QByteArray("80") << QList<uint>{} << false;
    QTest::newRow("map") << QByteArray("{a: 1}") << QList<uint>{} << false;
    QTest::newRow("null") << QByteArray("~") << QList<uint>{} << false;
    // One bad item fails the whole call, so the valid 80 before it is not returned either.
    QTest::newRow("word item") << QByteArray("[80, http]") << QList<uint>{} << true;
    // 4294967296 is one more than the largest 32-bit unsigned value. It must raise and not wrap
    // around to 0.
    QTest::newRow("beyond 32 bits") << QByteArray("[4294967296]") << QList<uint>{} << true;
}

void TestYamlFile::intList()
{
    QFETCH(QByteArray, value);
    QFETCH(QList<uint>, expected);
    QFETCH(bool, badConversion);
    const YamlFile doc(fileWith("ports: " + value + "\n"));
    if (badConversion) {
        QVERIFY_EXCEPTION_THROWN(doc.intList(QStringLiteral("ports")), YAML::BadConversion);
        return;
    }
    QCOMPARE(doc.intList(QStringLiteral("ports")), expected);
}

void TestYamlFile::setStringMakesNestedMaps_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("empty document") << QByteArray() << "mysql.password" << QByteArray("mysql:\n  password: v");
    QTest::newRow("one part") << QByteArray("a: 1\n") << "b" << QByteArray("a: 1\nb: v");
    QTest::newRow("replaces a value") << QByteArray("a: 1\nb: 2\n") << "a" << QByteArray("a: v\nb: 2");
    QTest::newRow("null root") << QByteArray("~\n") << "a.b" << QByteArray("a:\n  b: v");
    // A level without a value is filled with a map in place, so mysql stays ahead of x in the
    // saved file.
    QTest::newRow("null level") << QByteArray("mysql:\nx: 1\n") << "mysql.port" << QByteArray("mysql:\n  port: v\nx: 1");
    QTest::newRow("keeps the other keys")
        << QByteArray("mysql:\n  port: 1\n  account: root\n") << "mysql.password"
        << QByteArray("mysql:\n  port: 1\n  account: root\n  password: v");
    // Writing to a position changes the kind of the node: the items a and b become entries 0 and
    // 1, and entry 1 then takes the new value. After this intList would give an empty list for the
    // key, as it does for a map.
    QTest::newRow("sequence level becomes a map by position")
        << QByteArray("list:\n  - a\n  - b\n") << "list.1" << QByteArray("list:\n  0: a\n  1: v");
    // Setting a scalar on a key that holds a map discards the whole subtree, here b: 1.
    QTest::newRow("map value replaced by a scalar") << QByteArray("a:\n  b: 1\n") << "a" << QByteArray("a: v");
}

void TestYamlFile::setStringMakesNestedMaps()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QString, key);
    QFETCH(QByteArray, saved);
    const QString path = fileWith(yaml);
    YamlFile doc(path);
    doc.setString(key, QStringLiteral("v"));
    // The new value must be readable from memory before anything is saved.
    QCOMPARE(doc.getString(key), QStringLiteral("v"));
    QVERIFY(doc.save());
    QCOMPARE(readBytes(path), saved);
}

void TestYamlFile::setStringThroughScalarLeavesDocumentUnchanged_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QString>("key");
    QTest::newRow("level is a scalar") << QByteArray("mysql: secret\nother: 1\n") << "mysql.password";
    // The walk gets through a and fails below b, two parts before the end. No half-built levels
    // may remain after the exception.
    QTest::newRow("deeper level is a scalar") << QByteArray("a:\n  b: text\n") << "a.b.c.d";
    // The sequence must not have been turned into a map by the time the scalar item 0 stops the
    // write.
    QTest::newRow("sequence item is a scalar") << QByteArray("list:\n  - a\n  - b\n") << "list.0.x";
    QTest::newRow("scalar root") << QByteArray("text\n") << "a";
}

void TestYamlFile::setStringThroughScalarLeavesDocumentUnchanged()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QString, key);
    const QString path = fileWith(yaml);
    YamlFile doc(path);
    // Saving first brings the file into the form that save produces. Without this step the
    // comparison at the end would also see differences in formatting, such as the dropped final
    // line end.
    QVERIFY(doc.save());
    const QByteArray before = readBytes(path);
    QVERIFY_EXCEPTION_THROWN(doc.setString(key, QStringLiteral("v")), YAML::BadSubscript);
    // setBool has to follow the same rule, and the document must still be unchanged after both
    // failed writes.
    QVERIFY_EXCEPTION_THROWN(doc.setBool(key, true), YAML::BadSubscript);
    QVERIFY(doc.save());
    QCOMPARE(readBytes(path), before);
}

void TestYamlFile::saveWritesBlockMapsInKeyOrder()
{
    const QString path = m_dir.filePath(QStringLiteral("state.yml"));
    YamlFile doc(path);
    // No file exists at this path yet, so the document starts empty and the first write creates
    // both levels.
    doc.setString(QStringLiteral("mysql.password"), QStringLiteral("x"));
    QVERIFY(doc.save());
    QCOMPARE(readBytes(path), QByteArray("mysql:\n  password: x"));
    doc.setBool(QStringLiteral("hideCloseTip"), true);
    QVERIFY(doc.save());
    // Keys are saved in the order they were added. Sorted by name, hideCloseTip would come before
    // mysql.
    QCOMPARE(readBytes(path), QByteArray("mysql:\n  password: x\nhideCloseTip: true"));
}

void TestYamlFile::saveCreatesMissingFolder()
{
    const QString path = m_dir.filePath(QStringLiteral("new/tmp/rigdock.yml"));
    YamlFile doc(path);
    doc.setString(QStringLiteral("theme"), QStringLiteral("pink"));
    QVERIFY(doc.save());
    QCOMPARE(YamlFile(path).getString(QStringLiteral("theme")), QStringLiteral("pink"));
}

void TestYamlFile::saveReportsFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("path is a folder") << "folder";
    // The empty path selects a default-constructed YamlFile, which has no file to save to.
    QTest::newRow("no file") << "";
}

void TestYamlFile::saveReportsFailure()
{
    QFETCH(QString, path);
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    YamlFile doc = path.isEmpty() ? YamlFile() : YamlFile(m_dir.filePath(path));
    doc.setString(QStringLiteral("theme"), QStringLiteral("pink"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^YAML file not saved")));
    QVERIFY(!doc.save());
    // A failed save leaves the document in memory as it was, so the value set before it is not
    // lost.
    QCOMPARE(doc.getString(QStringLiteral("theme")), QStringLiteral("pink"));
}

void TestYamlFile::saveRoundTrip()
{
    const QString path = fileWith("# comments are not kept\ntheme: blue\nmysql: {port: 3306}\n");
    {
        YamlFile doc(path);
        // Written without quotes, the colon followed by a blank would read as a map entry and the
        // # after a blank as a comment. The value survives only if save quotes and escapes it.
        doc.setString(QStringLiteral("mysql.password"), QStringLiteral("p: \"q\" #"));
        doc.setString(QStringLiteral("lang"), QStringLiteral("zh-tw"));
        doc.setBool(QStringLiteral("apache.enableAuth"), false);
        QVERIFY(doc.save());
    }
    const YamlFile reread(path);
    QCOMPARE(reread.getString(QStringLiteral("theme")), QStringLiteral("blue"));
    QCOMPARE(reread.getString(QStringLiteral("mysql.port")), QStringLiteral("3306"));
    QCOMPARE(reread.getString(QStringLiteral("mysql.password")), QStringLiteral("p: \"q\" #"));
    QCOMPARE(reread.getString(QStringLiteral("lang")), QStringLiteral("zh-tw"));
    // The default passed is the opposite of the stored value, so false can come only from the
    // file.
    QCOMPARE(reread.getBool(QStringLiteral("apache.enableAuth"), true), false);
    QVERIFY(!readBytes(path).contains("comments"));
}

void TestYamlFile::nodeConstructorSharesTheTree()
{
    YAML::Node node = YAML::Load("port: 80\n");
    // The document and the caller's node refer to the same tree. The checks below go both ways: a
    // write through doc shows in node, and a write through node shows in doc.
    YamlFile doc(node);
    doc.setString(QStringLiteral("account"), QStringLiteral("root"));
    QCOMPARE(describe(node["account"]), QStringLiteral("scalar:root"));
    node["port"] = "81";
    QCOMPARE(doc.getString(QStringLiteral("port")), QStringLiteral("81"));
    QVERIFY(doc.path().isEmpty());
}

void TestYamlFile::nodeConstructorRejectsInvalidNode()
{
    const YAML::Node map = YAML::Load("a: 1\n");
    const YAML::Node invalid = map["missing"]; // a const lookup of a missing key is invalid
    // The braces matter: with parentheses, YamlFile(invalid) used as a statement would declare a
    // new variable named invalid instead of building an object from the node.
    QVERIFY_EXCEPTION_THROWN(YamlFile{invalid}, YAML::InvalidNode);
    // A default-constructed node is null but valid, so it is accepted and acts as an empty
    // document.
    const YamlFile empty{YAML::Node()};
    QVERIFY(!empty.hasKey(QStringLiteral("a")));
}

void TestYamlFile::missingFileIsEmptyNotFailed_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << "absent.yml";
    // Loading treats a folder like a missing file and reports no failure. The problem appears when
    // saving to the same path, which saveReportsFailure covers.
    QTest::newRow("path is a folder") << "folder";
}

void TestYamlFile::missingFileIsEmptyNotFailed()
{
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    const YamlFile doc(m_dir.filePath(name));
    QVERIFY(!doc.loadFailed());
    QVERIFY(!doc.hasKey(QStringLiteral("theme")));
    QCOMPARE(doc.getString(QStringLiteral("theme"), QStringLiteral("blue")), QStringLiteral("blue"));
    QCOMPARE(doc.intList(QStringLiteral("ports")), QList<uint>());
}

void TestYamlFile::unparsableFileIsEmptyAndFailed()
{
    const QString path = QFINDTESTDATA("data/broken.yml");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^YAML file not loaded")));
    const YamlFile doc(path);
    QVERIFY(doc.loadFailed());
    // The error text has to begin with the path of the file, so that a message shown from it tells
    // which file is meant.
    QVERIFY2(doc.loadError().startsWith(path + QStringLiteral(":6:")), qPrintable(doc.loadError()));
    QVERIFY(!doc.hasKey(QStringLiteral("theme")));

    // Loading the same file directly through QYaml also sets the failure flag, and the root it
    // hands back is null, not a partly read tree.
    QYaml loader;
    const YAML::Node root = loader.load(path);
    QVERIFY(loader.failed());
    QCOMPARE(describe(root), QStringLiteral("null"));
}

void TestYamlFile::unreadableFileIsEmptyAndFailed()
{
    if (::geteuid() == 0)
        QSKIP("root reads every file");
    const QString path = fileWith("theme: blue\n");
    // The file exists but its owner may only write to it. That must count as a failed load, in
    // contrast to a missing file, which is just an empty document.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot read")));
    const YamlFile doc(path);
    QVERIFY(doc.loadFailed());
    QVERIFY(!doc.hasKey(QStringLiteral("theme")));
}

QTEST_GUILESS_MAIN(TestYamlFile)
#include "test_yamlfile.moc"
