// Loading the product, the application entries and the services from the two configuration
// layers: their order, their kinds, the "enabled" switch, and configuration errors, which skip
// the faulty item and never end the program.

#include "apacheservice.h"
#include "controller.h"
#include "controllertree.h"
#include "groupservice.h"
#include "mysqlservice.h"
#include "productservice.h"

#include <QtTest>

namespace {

QString kindOf(Service* service)
{
    // The real class decides, not the id, so an "apache" can still come out as "group". The first
    // match wins, and whatever matches none is "plain".
    if (dynamic_cast<GroupService*>(service))
        return QStringLiteral("group");
    if (dynamic_cast<ApacheService*>(service))
        return QStringLiteral("apache");
    if (dynamic_cast<MysqlService*>(service))
        return QStringLiteral("mysql");
    if (dynamic_cast<ProductService*>(service))
        return QStringLiteral("product");
    return QStringLiteral("plain");
}

// "<id>:<kind>:<title>:<port>" for each service, in order.
QStringList summary(const QList<Service*>& services)
{
    QStringList lines;
    for (Service* service : services)
        lines << service->name() + ':' + kindOf(service) + ':' + service->title() + ':' + service->port();
    // Without a port the line ends in a colon, as in "alpha:plain:Alpha:".
    return lines;
}

QStringList entrySummary(const QList<Service*>& apps)
{
    QStringList lines;
    // Leaves the port out, so the entry lines have three parts and the service lines four.
    for (Service* app : apps)
        lines << app->name() + ':' + kindOf(app) + ':' + app->title();
    return lines;
}

// Services that are no Windows services: loading them runs no sc.
const QByteArray kNoSc = "    serviceName: \"false\"\n";

} // namespace

// Every test writes its layers before it builds the Controller and then looks only at what the
// constructor loaded.
class TestControllerLoading : public QObject {
    Q_OBJECT

private slots:
    void serviceOrder_data();
    void serviceOrder();
    void entryOrder_data();
    void entryOrder();
    void productFromBothLayers();
    void configurationErrors_data();
    void configurationErrors();
};

void TestControllerLoading::serviceOrder_data()
{
    QTest::addColumn<QByteArray>("shipped");
    QTest::addColumn<QByteArray>("installation");
    QTest::addColumn<QStringList>("expected");

    // The installation's mysql and apache lead in that order, and pondera follows from the shipped
    // file. Layers merge key by key: mysql keeps the shipped title Db and gains port 3307, while
    // apache's 81 replaces 80. Pondera has no title, so its id with a capital serves.
    QTest::newRow("installation order first, then shipped ids, each over its shipped item")
        << QByteArray("service:\n  - apache: ~\n    title: Web\n    port: 80\n" + kNoSc
                      + "  - mysql: ~\n    title: Db\n" + kNoSc + "  - pondera: ~\n" + kNoSc)
        << QByteArray("service:\n  - mysql: ~\n    port: 3307\n  - apache: ~\n    port: 81\n")
        << QStringList{"mysql:mysql:Db:3307", "apache:apache:Web:81", "pondera:plain:Pondera:"};
    // The file lists zeta first, yet alpha comes out first: without an installation order the ids
    // are sorted.
    QTest::newRow("shipped ids alone, ascending")
        << QByteArray("service:\n  - zeta: ~\n" + kNoSc + "  - alpha: ~\n" + kNoSc) << QByteArray()
        << QStringList{"alpha:plain:Alpha:", "zeta:plain:Zeta:"};
    // The id is lowered to "apache", which also lets it be recognised as the Apache kind.
    QTest::newRow("first key with a capital")
        << QByteArray("service:\n  - Apache: ~\n" + kNoSc) << QByteArray()
        << QStringList{"apache:apache:Apache:"};
    // One key in the installation is enough to drop mysql, although the shipped item says nothing
    // about being enabled.
    QTest::newRow("installation switches the shipped service off")
        << QByteArray("service:\n  - mysql: ~\n" + kNoSc + "  - web: ~\n" + kNoSc)
        << QByteArray("service:\n  - mysql: ~\n    enabled: false\n") << QStringList{"web:plain:Web:"};
    // A null counts as not given, so the shipped "false" still holds and mysql stays away.
    QTest::newRow("installation null leaves the shipped switch off")
        << QByteArray("service:\n  - mysql: ~\n    enabled: false\n" + kNoSc + "  - web: ~\n" + kNoSc)
        << QByteArray("service:\n  - mysql: ~\n    enabled: ~\n") << QStringList{"web:plain:Web:"};
    // The counterpart of the row before: together they show that a null neither switches on nor
    // off.
    QTest::newRow("installation null leaves the shipped switch on")
        << QByteArray("service:\n  - mysql: ~\n    enabled: true\n" + kNoSc)
        << QByteArray("service:\n  - mysql: ~\n    enabled: ~\n") << QStringList{"mysql:mysql:Mysql:"};
    // The sequence outranks the id; by its id alone this service would be of the apache kind.
    QTest::newRow("a serviceName sequence makes a group, also for apache")
        << QByteArray("service:\n  - apache: ~\n    serviceName:\n      - web: ~\n        serviceName: \"false\"\n")
        << QByteArray() << QStringList{"apache:group:Apache:"};
    // The installation's text replaces the shipped sequence as a whole, so no group members are
    // left over.
    QTest::newRow("a text over a shipped sequence makes no group")
        << QByteArray("service:\n  - db: ~\n    serviceName:\n      - one: ~\n        serviceName: \"false\"\n")
        << QByteArray("service:\n  - db: ~\n    serviceName: \"false\"\n") << QStringList{"db:plain:Db:"};
    // web keeps its place ahead of db but takes the second item's title. "First" is lost, and port
    // 80 still comes in from the shipped item.
    QTest::newRow("an id listed twice: its first place, its second item")
        << QByteArray("service:\n  - web: ~\n    port: 80\n" + kNoSc)
        << QByteArray("service:\n  - web: ~\n    title: First\n  - db: ~\n" + kNoSc
                      + "  - web: ~\n    title: Second\n")
        << QStringList{"web:plain:Second:80", "db:plain:Db:"};
    // A file without services is no error; the list is simply empty.
    QTest::newRow("no service section anywhere") << QByteArray("common:\n  theme: blue\n") << QByteArray()
                                                 << QStringList();
}

void TestControllerLoading::serviceOrder()
{
    QFETCH(QByteArray, shipped);
    QFETCH(QByteArray, installation);
    QFETCH(QStringList, expected);
    ControllerTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.writeShipped(shipped));
    // An empty column means that the installation copy does not exist, which is different from an
    // empty file.
    if (!installation.isEmpty())
        QVERIFY(tree.writeInstallation(installation));
    Controller controller;
    QCOMPARE(summary(controller.services()), expected);
}

void TestControllerLoading::entryOrder_data()
{
    QTest::addColumn<QByteArray>("shipped");
    QTest::addColumn<QByteArray>("installation");
    QTest::addColumn<QStringList>("expected");

    // Sorting goes by character code, so "A" comes before "a" and "a" before "b". The title of a
    // one-letter code is expected unchanged, in small letters too.
    QTest::newRow("codes ascending, upper case first")
        << QByteArray("app:\n  entries:\n    - code: b\n    - code: A\n    - code: a\n") << QByteArray()
        << QStringList{"A:product:A", "a:product:a", "b:product:b"};
    // Unlike services, entries do not follow the installation's order: kit is listed first there,
    // but docs sorts ahead of it. The title Manual replaces Docs, and kit gets its title from its
    // code.
    QTest::newRow("installation entry over the shipped one, and one of its own")
        << QByteArray("app:\n  entries:\n    - code: docs\n      title: Docs\n      launch: d.html\n")
        << QByteArray("app:\n  entries:\n    - code: kit\n    - code: docs\n      title: Manual\n")
        << QStringList{"docs:product:Manual", "kit:product:Kit"};
    // The product's own code does not count as an entry.
    QTest::newRow("no entries") << QByteArray("app:\n  code: kit\n") << QByteArray() << QStringList();
}

void TestControllerLoading::entryOrder()
{
    QFETCH(QByteArray, shipped);
    QFETCH(QByteArray, installation);
    QFETCH(QStringList, expected);
    ControllerTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.writeShipped(shipped));
    if (!installation.isEmpty())
        QVERIFY(tree.writeInstallation(installation));
    Controller controller;
    QCOMPARE(entrySummary(controller.apps()), expected);
    // No row sets a path, so each entry has to fall back to app/<code>/ below the root.
    for (Service* app : controller.apps())
        QCOMPARE(app->path(), tree.path("app/" + app->name() + "/"));
}

void TestControllerLoading::productFromBothLayers()
{
    ControllerTree tree;
    QVERIFY(tree.isValid());
    // The code stands only in this layer, while launch and the nested backup switch stand in both.
    // The test thus shows that a key missing from the installation survives and that merging
    // reaches into nested maps.
    QVERIFY(tree.writeShipped("app:\n  code: kit\n  launch: kit/index.html\n  backup:\n    enabled: true\n"));
    QVERIFY(tree.writeInstallation("app:\n  launch: kit/start.html\n  backup:\n    enabled: false\n"));
    Controller controller;
    // Checked first, because the name is read through this pointer below.
    QVERIFY(controller.product());
    QCOMPARE(controller.productCode(), QStringLiteral("kit"));
    QCOMPARE(controller.product()->name(), QStringLiteral("kit"));
    QCOMPARE(controller.productLaunch(), QStringLiteral("kit/start.html"));
    // The shipped layer says true, so false can only come from the installation.
    QCOMPARE(controller.backupEnabled(), false);
}

void TestControllerLoading::configurationErrors_data()
{
    QTest::addColumn<QByteArray>("shipped");
    QTest::addColumn<QByteArray>("installation");
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<QStringList>("apps");
    QTest::addColumn<QString>("productCode");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("title");

    // Both values differ from the defaults "blue" and "window.title", so a row can tell whether
    // the common section survived the error elsewhere.
    const QByteArray common = "common:\n  theme: green\n  title: Panel\n";
    // The text has no key to take an id from; it is skipped and web after it still loads.
    QTest::newRow("a scalar service item")
        << QByteArray(common + "service:\n  - just a text\n  - web: ~\n" + kNoSc) << QByteArray()
        << QStringList{"web"} << QStringList() << QString() << "green" << "Panel";
    // An empty map has no first key, so it gives no id either.
    QTest::newRow("an empty map as service item")
        << QByteArray(common + "service:\n  - {}\n  - web: ~\n" + kNoSc) << QByteArray() << QStringList{"web"}
        << QStringList() << QString() << "green" << "Panel";
    // A section has to be a list. The installation's map is passed over as a whole: db does not
    // appear, and the shipped web stays.
    QTest::newRow("a map as the installation's service section")
        << QByteArray(common + "service:\n  - web: ~\n" + kNoSc) << QByteArray("service:\n  db: ~\n")
        << QStringList{"web"} << QStringList() << QString() << "green" << "Panel";
    // "maybe" is no boolean, and the service is dropped rather than taken as enabled; db is not
    // affected.
    QTest::newRow("enabled: maybe")
        << QByteArray(common + "service:\n  - web: ~\n    enabled: maybe\n" + kNoSc + "  - db: ~\n" + kNoSc)
        << QByteArray() << QStringList{"db"} << QStringList() << QString() << "green" << "Panel";
    // One faulty command in the list costs the whole service, not just that command.
    QTest::newRow("a command that is no text")
        << QByteArray(common + "service:\n  - web: ~\n    beforeCommand: [{a: b}]\n" + kNoSc + "  - db: ~\n" + kNoSc)
        << QByteArray() << QStringList{"db"} << QStringList() << QString() << "green" << "Panel";
    // The first entry lacks a code and the last has a list for one, so only docs is left. The
    // product's code kit is read independently of them.
    QTest::newRow("an entry without code")
        << QByteArray(common + "app:\n  code: kit\n  entries:\n    - title: Lost\n    - code: docs\n    - code: [x]\n")
        << QByteArray() << QStringList() << QStringList{"docs"} << "kit" << "green" << "Panel";
    // The product loses only its code, which becomes empty; the entries below the same section
    // still load.
    QTest::newRow("a map as app.code")
        << QByteArray(common + "app:\n  code: {a: 1}\n  entries:\n    - code: docs\n") << QByteArray()
        << QStringList() << QStringList{"docs"} << QString() << "green" << "Panel";
    // Lists where texts belong give the defaults, with no attempt to use their first item.
    QTest::newRow("a list as common.theme")
        << QByteArray("common:\n  theme: [green, pink]\n  title: [x]\n") << QByteArray() << QStringList()
        << QStringList() << QString() << "blue" << "window.title";
    // The whole section is unusable, so each of its values falls back, while the service section
    // of the same file is still read.
    QTest::newRow("common is a text")
        << QByteArray("common: text\nservice:\n  - web: ~\n" + kNoSc) << QByteArray() << QStringList{"web"}
        << QStringList() << QString() << "blue" << "window.title";
    // A syntax error costs the complete file: even web, which stands before the unclosed bracket,
    // is not loaded.
    QTest::newRow("an unparsable shipped file")
        << QByteArray("service:\n  - web: ~\n  - [unclosed\n") << QByteArray() << QStringList() << QStringList()
        << QString() << "blue" << "window.title";
    // The loss stays within one layer, so everything from the shipped file still applies.
    QTest::newRow("an unparsable installation copy")
        << QByteArray(common + "service:\n  - web: ~\n" + kNoSc) << QByteArray("service: [\n") << QStringList{"web"}
        << QStringList() << QString() << "green" << "Panel";
}

void TestControllerLoading::configurationErrors()
{
    QFETCH(QByteArray, shipped);
    QFETCH(QByteArray, installation);
    QFETCH(QStringList, services);
    QFETCH(QStringList, apps);
    QFETCH(QString, productCode);
    QFETCH(QString, theme);
    QFETCH(QString, title);
    ControllerTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.writeShipped(shipped));
    if (!installation.isEmpty())
        QVERIFY(tree.writeInstallation(installation));
    // The pointer lets the construction stand inside the try block while the object is used after
    // it.
    std::unique_ptr<Controller> controller;
    try {
        controller = std::make_unique<Controller>();
    } catch (const std::exception& error) {
        // Ends the test with the exception's text, since a faulty configuration must not throw out
        // of the constructor.
        QFAIL(error.what());
    }
    // Names alone are compared here; kinds and titles belong to the order tests.
    QStringList loaded;
    for (Service* service : controller->services())
        loaded << service->name();
    QCOMPARE(loaded, services);
    QStringList codes;
    for (Service* app : controller->apps())
        codes << app->name();
    QCOMPARE(codes, apps);
    // The product has to exist in every row, also where its code is empty or the shipped file
    // cannot be parsed.
    QVERIFY(controller->product());
    QCOMPARE(controller->productCode(), productCode);
    QCOMPARE(controller->theme(), theme);
    QCOMPARE(controller->title(), title);
    // No row sets a version, so the default has to appear each time.
    QCOMPARE(controller->version(), QStringLiteral("1.0.0"));
}

QTEST_MAIN(TestControllerLoading)
#include "test_controllerloading.moc"
