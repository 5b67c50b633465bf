/*
 * Parses short YAML texts and checks the helpers that list a map's keys, turn a node into a list
 * of nodes and decode UTF-8 text. The cases centre on nodes that are not what a caller hopes for:
 * null, undefined, invalid or of another kind. The two helpers differ on an invalid node, since
 * yamlMapKeys raises and yamlNodeList gives an empty list.
 */
#include "yamlnodes.h"
#include "yamltestutil.h"

#include <QtTest>

class TestYamlNodes : public QObject {
    Q_OBJECT

private slots:
    void yamlMapKeys_data();
    void yamlMapKeys();
    void yamlMapKeysSkipsPlaceholders();
    void yamlMapKeysRaises();
    void yamlNodeList_data();
    void yamlNodeList();
    void yamlNodeListOfInvalidNodeIsEmpty();
    void fromStdDecodesUtf8();
};

void TestYamlNodes::yamlMapKeys_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("number and word keys in map order") << QByteArray("80: a\nhttp: b\n") << QStringList{"80", "http"};
    QTest::newRow("order as written, not sorted") << QByteArray("zeta: 1\nalpha: 2\n") << QStringList{"zeta", "alpha"};
    QTest::newRow("UTF-8 key") << QByteArray("名称: 1\n") << QStringList{"名称"};
    QTest::newRow("sequence") << QByteArray("[a, b]") << QStringList{};
    QTest::newRow("scalar") << QByteArray("a") << QStringList{};
    QTest::newRow("null") << QByteArray("~") << QStringList{};
    QTest::newRow("empty document") << QByteArray("") << QStringList{};
}

void TestYamlNodes::yamlMapKeys()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QStringList, expected);
    // The :: picks the free function; without it the call would mean the test slot of the same
    // name.
    QCOMPARE(::yamlMapKeys(YAML::Load(yaml.toStdString())), expected);
}

void TestYamlNodes::yamlMapKeysSkipsPlaceholders()
{
    YAML::Node map = YAML::Load("a: 1\n");
    map["placeholder"]; // the non-const subscript adds an undefined entry
    QCOMPARE(::yamlMapKeys(map), QStringList{"a"});
    // On a non-const map the subscript gives an undefined node that is still valid, so the result
    // is empty. The same lookup on a const map gives an invalid node and raises InvalidNode, as
    // the next test shows.
    QCOMPARE(::yamlMapKeys(map["missing"]), QStringList{});
}

void TestYamlNodes::yamlMapKeysRaises()
{
    // Keys are returned as text, so a key that does not convert to a string, here a sequence and
    // then a null, raises instead of being skipped.
    QVERIFY_EXCEPTION_THROWN(::yamlMapKeys(YAML::Load("? [a, b]\n: 1\n")), YAML::BadConversion);
    QVERIFY_EXCEPTION_THROWN(::yamlMapKeys(YAML::Load("~: 1\n")), YAML::BadConversion);
    const YAML::Node map = YAML::Load("a: 1\n");
    QVERIFY_EXCEPTION_THROWN(::yamlMapKeys(map["missing"]), YAML::InvalidNode);
}

void TestYamlNodes::yamlNodeList_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QStringList>("expected"); // describe() of each item
    QTest::newRow("sequence") << QByteArray("[a, {b: 1}]") << QStringList{"scalar:a", "map"};
    // A scalar becomes a list of one, so a caller can loop over net start and [net start] in the
    // same way.
    QTest::newRow("scalar is one item") << QByteArray("net start") << QStringList{"scalar:net start"};
    QTest::newRow("map is one item") << QByteArray("{a: 1}") << QStringList{"map"};
    QTest::newRow("empty sequence") << QByteArray("[]") << QStringList{};
    // Null gives no items, not a list with one null node in it.
    QTest::newRow("null") << QByteArray("~") << QStringList{};
    QTest::newRow("empty document") << QByteArray("") << QStringList{};
}

void TestYamlNodes::yamlNodeList()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QStringList, expected);
    QStringList items;
    // The parsed root is a temporary that is gone before the first pass of the loop. The items
    // remain valid because each YAML::Node shares ownership of the tree's memory.
    for (const YAML::Node& item : ::yamlNodeList(YAML::Load(yaml.toStdString())))
        items.append(describe(item));
    QCOMPARE(items, expected);
}

void TestYamlNodes::yamlNodeListOfInvalidNodeIsEmpty()
{
    const YAML::Node map = YAML::Load("a: 1\n");
    QVERIFY(::yamlNodeList(map["missing"]).isEmpty());
    YAML::Node mutableMap = YAML::Load("a: 1\n");
    QVERIFY(::yamlNodeList(mutableMap["undefined"]).isEmpty());
}

void TestYamlNodes::fromStdDecodesUtf8()
{
    // Each character takes three bytes, so six bytes must give two characters. Decoding them as
    // Latin-1 would give six.
    QCOMPARE(::fromStd("\xe4\xb8\xad\xe6\x96\x87"), QStringLiteral("中文"));
}

QTEST_GUILESS_MAIN(TestYamlNodes)
#include "test_yamlnodes.moc"
