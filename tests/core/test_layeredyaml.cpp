/*
 * Checks how LayeredYaml answers a lookup from two YAML documents, asking the installation copy
 * first and the shipped one after it. Most tests parse both layers from short texts in their data
 * rows; two others cover loading from files and the form built from one node. Nulls, empty values
 * and wrong types need the most care, because the layers and the getters treat them differently.
 */
#include "layeredyaml.h"
#include "yamlfile.h"
#include "yamltestutil.h"

#include <QtTest>

// The installation copy (primary) over the shipped default (fallback).
class TestLayeredYaml : public QObject {
    Q_OBJECT

private slots:
    void getString_data();
    void getString();
    void getBool_data();
    void getBool();
    void getIntList_data();
    void getIntList();
    void hasKeyAsksBothLayers_data();
    void hasKeyAsksBothLayers();
    void nullOnlyInFallbackDiffersFromPlainDocument();
    void filesLoadWhenPresent();
    void singleNodeHasEmptyFallback();
};

namespace {

// Parses both layers from memory. An empty text loads as a null document and so stands for a layer
// without any keys.
LayeredYaml layers(const QByteArray& primary, const QByteArray& fallback)
{
    return LayeredYaml(YAML::Load(primary.toStdString()), YAML::Load(fallback.toStdString()));
}

} // namespace

void TestLayeredYaml::getString_data()
{
    QTest::addColumn<QByteArray>("primary");
    QTest::addColumn<QByteArray>("fallback");
    QTest::addColumn<QString>("expected"); // the text, or "bad conversion"
    QTest::newRow("installation wins") << QByteArray("k: etc") << QByteArray("k: shipped") << "etc";
    QTest::newRow("installation empty text wins") << QByteArray("k: ''") << QByteArray("k: shipped") << "";
    // A null in the installation copy counts as not set, so a user can leave a key without a value
    // and still get the default that was shipped.
    QTest::newRow("installation null lets shipped through") << QByteArray("k:") << QByteArray("k: shipped") << "shipped";
    QTest::newRow("installation tilde lets shipped through") << QByteArray("k: ~") << QByteArray("k: shipped") << "shipped";
    QTest::newRow("only shipped") << QByteArray("other: 1") << QByteArray("k: shipped") << "shipped";
    QTest::newRow("neither: default") << QByteArray("other: 1") << QByteArray("other: 2") << "default";
    // Once the search reaches a shipped null, that null is the answer. It cannot be converted to
    // text, so the call throws and the default is not used.
    QTest::newRow("null in both") << QByteArray("k: ~") << QByteArray("k: ~") << "bad conversion";
    // Here the shipped layer has no such key at all, so the default applies, unlike in the rows
    // around it.
    QTest::newRow("null only installed: default") << QByteArray("k: ~") << QByteArray("") << "default";
    QTest::newRow("null only shipped") << QByteArray("") << QByteArray("k:") << "bad conversion";
    // Any installation value that is not null wins, even one of the wrong type. The shipped text
    // is not tried after the failed conversion.
    QTest::newRow("installation map wins") << QByteArray("k: {a: 1}") << QByteArray("k: shipped") << "bad conversion";
    QTest::newRow("shipped sequence") << QByteArray("") << QByteArray("k: [1]") << "bad conversion";
}

void TestLayeredYaml::getString()
{
    QFETCH(QByteArray, primary);
    QFETCH(QByteArray, fallback);
    QFETCH(QString, expected);
    const LayeredYaml yaml = layers(primary, fallback);
    const QString key = QStringLiteral("k");
    // The marker text stands for an exception. The return is needed because the comparison below
    // would call getString again and throw out of the test.
    if (expected == QLatin1String("bad conversion")) {
        QVERIFY_EXCEPTION_THROWN(yaml.getString(key, QStringLiteral("default")), YAML::BadConversion);
        return;
    }
    QCOMPARE(yaml.getString(key, QStringLiteral("default")), expected);
}

void TestLayeredYaml::getBool_data()
{
    QTest::addColumn<QByteArray>("primary");
    QTest::addColumn<QByteArray>("fallback");
    QTest::addColumn<QString>("expected"); // "true", "false" or "bad conversion"
    QTest::newRow("installation wins") << QByteArray("k: off") << QByteArray("k: yes") << "false";
    QTest::newRow("installation null lets shipped through") << QByteArray("k: ~") << QByteArray("k: yes") << "true";
    // The default passed in by the test is true, so "true" here means that neither layer had the
    // key.
    QTest::newRow("neither: default") << QByteArray("") << QByteArray("") << "true";
    QTest::newRow("shipped null") << QByteArray("") << QByteArray("k: ~") << "bad conversion";
    // yaml-cpp reads words such as yes, off and true as booleans, but not numbers.
    QTest::newRow("not a boolean") << QByteArray("k: 1") << QByteArray("") << "bad conversion";
}

void TestLayeredYaml::getBool()
{
    QFETCH(QByteArray, primary);
    QFETCH(QByteArray, fallback);
    QFETCH(QString, expected);
    const LayeredYaml yaml = layers(primary, fallback);
    if (expected == QLatin1String("bad conversion")) {
        QVERIFY_EXCEPTION_THROWN(yaml.getBool(QStringLiteral("k"), true), YAML::BadConversion);
        return;
    }
    QCOMPARE(yaml.getBool(QStringLiteral("k"), true), expected == QLatin1String("true"));
}

void TestLayeredYaml::getIntList_data()
{
    QTest::addColumn<QByteArray>("primary");
    QTest::addColumn<QByteArray>("fallback");
    QTest::addColumn<QList<uint>>("expected");
    QTest::newRow("installation wins") << QByteArray("k: [81]") << QByteArray("k: [80, 88]") << QList<uint>{81};
    // An empty list does not win, though an empty text does in getString. A user therefore cannot
    // clear a shipped list by writing [].
    QTest::newRow("installation empty: shipped") << QByteArray("k: []") << QByteArray("k: [80, 88]") << QList<uint>{80, 88};
    // A single number is not taken as a list of one: 81 is passed over without an exception and
    // the shipped 80 is used.
    QTest::newRow("installation scalar: shipped") << QByteArray("k: 81") << QByteArray("k: [80]") << QList<uint>{80};
    QTest::newRow("neither") << QByteArray("") << QByteArray("") << QList<uint>{};
}

void TestLayeredYaml::getIntList()
{
    QFETCH(QByteArray, primary);
    QFETCH(QByteArray, fallback);
    QFETCH(QList<uint>, expected);
    QCOMPARE(layers(primary, fallback).getIntList(QStringLiteral("k")), expected);
}

void TestLayeredYaml::hasKeyAsksBothLayers_data()
{
    QTest::addColumn<QByteArray>("primary");
    QTest::addColumn<QByteArray>("fallback");
    QTest::addColumn<QString>("expected"); // "true", "false" or "subscript error"
    QTest::newRow("installation only") << QByteArray("a: {b: 1}") << QByteArray("") << "true";
    // hasKey asks whether the key exists, not whether it has a value, so a null counts.
    QTest::newRow("shipped only, as null") << QByteArray("") << QByteArray("a: {b: ~}") << "true";
    QTest::newRow("neither") << QByteArray("a: {c: 1}") << QByteArray("a: {d: 1}") << "false";
    // The shipped layer is searched even when the installation copy has the key. Its "a" is a
    // text, so stepping on to "b" throws despite the match already found.
    QTest::newRow("installation found, shipped runs through a text")
        << QByteArray("a: {b: 1}") << QByteArray("a: text") << "subscript error";
}

void TestLayeredYaml::hasKeyAsksBothLayers()
{
    QFETCH(QByteArray, primary);
    QFETCH(QByteArray, fallback);
    QFETCH(QString, expected);
    const LayeredYaml yaml = layers(primary, fallback);
    if (expected == QLatin1String("subscript error")) {
        QVERIFY_EXCEPTION_THROWN(yaml.hasKey(QStringLiteral("a.b")), YAML::BadSubscript);
        // lookup has to fail in the same way as hasKey, so asking hasKey first does not protect a
        // caller from the exception.
        QVERIFY_EXCEPTION_THROWN(yaml.lookup(QStringLiteral("a.b")), YAML::BadSubscript);
        return;
    }
    QCOMPARE(yaml.hasKey(QStringLiteral("a.b")), expected == QLatin1String("true"));
}

void TestLayeredYaml::nullOnlyInFallbackDiffersFromPlainDocument()
{
    const LayeredYaml yaml = layers("", "k: ~");
    QVERIFY(yaml.hasKey(QStringLiteral("k")));
    QCOMPARE(describe(yaml.lookup(QStringLiteral("k"))), QStringLiteral("null"));
    // The same null gives two results: the fallback document alone answers with the default,
    // whereas getString on the layered object throws, as the "null only shipped" row shows.
    QCOMPARE(yaml.fallback()->getString(QStringLiteral("k"), QStringLiteral("default")), QStringLiteral("default"));
}

void TestLayeredYaml::filesLoadWhenPresent()
{
    // The directory and the files in it are removed when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("shipped.yml")), "common:\n  theme: blue\n  version: 1.0.0\n"));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("etc.yml")), "common:\n  theme: green\n"));

    // The installation path comes first. Both files set the theme, so green hides blue, while the
    // version is found in the shipped file alone.
    const LayeredYaml both(dir.filePath(QStringLiteral("etc.yml")), dir.filePath(QStringLiteral("shipped.yml")));
    QCOMPARE(both.getString(QStringLiteral("common.theme")), QStringLiteral("green"));
    QCOMPARE(both.getString(QStringLiteral("common.version")), QStringLiteral("1.0.0"));

    // A missing installation file is no error and acts as an empty layer, as on a system where
    // nothing has been customised.
    const LayeredYaml shippedOnly(dir.filePath(QStringLiteral("absent.yml")), dir.filePath(QStringLiteral("shipped.yml")));
    QCOMPARE(shippedOnly.getString(QStringLiteral("common.theme")), QStringLiteral("blue"));
    // The path is kept although there is no such file.
    QCOMPARE(shippedOnly.primary()->path(), dir.filePath(QStringLiteral("absent.yml")));
}

void TestLayeredYaml::singleNodeHasEmptyFallback()
{
    const LayeredYaml member(YAML::Load("path: httpd/\n"));
    QCOMPARE(member.getString(QStringLiteral("path")), QStringLiteral("httpd/"));
    // With one node given, fallback() can still be called through; it has no keys and an empty
    // path.
    QVERIFY(!member.fallback()->hasKey(QStringLiteral("path")));
    QVERIFY(member.fallback()->path().isEmpty());
}

QTEST_GUILESS_MAIN(TestLayeredYaml)
#include "test_layeredyaml.moc"
