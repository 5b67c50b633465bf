// What the Controller publishes and tells: the substitution variables, where a later writer
// of a name wins, the about information with each service's version, and the shipped English
// rendering of a start message.

#include "controller.h"
#include "controllertree.h"
#include "gcontext.h"
#include "glang.h"
#include "msgresult.h"

#include <QFile>
#include <QtTest>

namespace {

// "<message>|<serviceId>|<param0>|<param1>", with port and extra checked empty.
QStringList describe(const QList<MsgResult>& items)
{
    QStringList lines;
    for (const MsgResult& item : items) {
        QString line = item.message + '|' + item.serviceId + '|' + item.param0 + '|' + item.param1;
        // The marker makes the comparison in the test fail and shows which item carried an error
        // flag, a port or an extra text.
        if (item.isError || !item.port.isEmpty() || !item.extra.isEmpty())
            line += QStringLiteral("|unexpected fields");
        lines << line;
    }
    return lines;
}

QByteArray versionedService(const QByteArray& id)
{
    // The version 1.2 is the configured fallback, which a test can tell from what a program
    // prints. The title is the id in capitals, so it differs from a title derived from the id.
    return "  - " + id + ": ~\n    serviceName: \"false\"\n    exePath: bin/v.exe\n    version: \"1.2\"\n    title: "
        + id.toUpper() + "\n";
}

} // namespace

// Each test makes its own tree first, since that sets the base path, and writes its files before
// the Controller is built or the language is loaded.
class TestControllerInfo : public QObject {
    Q_OBJECT

private slots:
    void baseVariables();
    void laterWriterWins_data();
    void laterWriterWins();
    void aboutInformation();
    void shippedStartMessageInEnglish_data();
    void shippedStartMessageInEnglish();
};

void TestControllerInfo::baseVariables()
{
    ControllerTree tree;
    QVERIFY(tree.isValid());
    // No configuration file exists in this tree, so these variables come from the Controller
    // alone. ROOT_PATH is the root itself, with its closing slash.
    Controller controller;
    const QMap<QString, QString> expected = {
        {"ROOT_PATH", ""},       {"APP_PATH", "app/"}, {"BACKUP_PATH", "backup/"},   {"SERVICE_PATH", "bin/"},
        {"CONFIG_TPL_PATH", "etc/"}, {"LOG_PATH", "tmp/logs/"}, {"SESSION_PATH", "tmp/session/"},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(GContext::instance()->var(it.key()), tree.root() + it.value());
}

void TestControllerInfo::laterWriterWins_data()
{
    // The tree's folder is not known when the rows are made, so a path is given relative to it and
    // recognised by its closing slash.
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("expected");

    // The id "root" gives the name ROOT_PATH, which the base variables already use; the service's
    // folder replaces the tree's root.
    QTest::newRow("a service root over ROOT_PATH")
        << QByteArray("service:\n  - root: ~\n    serviceName: \"false\"\n") << "ROOT_PATH" << "bin/root/";
    // Service and entry both claim APACHE_PATH, and the entry's folder below app/ is the one that
    // stays.
    QTest::newRow("an entry apache over the service's APACHE_PATH")
        << QByteArray("service:\n  - apache: ~\n    serviceName: \"false\"\napp:\n  entries:\n    - code: apache\n")
        << "APACHE_PATH" << "app/apache/";
    // Both claim KIT_PATH; the entry's "other/" gives way to the product's folder app/kit/.
    QTest::newRow("the product over an entry of the same code")
        << QByteArray("app:\n  code: kit\n  entries:\n    - code: kit\n      path: other/\n") << "KIT_PATH" << "app/kit/";
    // Nothing competes here: the id "web" with port 8123 gives WEB_PORT as plain text.
    QTest::newRow("a service's own port")
        << QByteArray("service:\n  - web: ~\n    serviceName: \"false\"\n    port: 8123\n") << "WEB_PORT" << "8123";
}

void TestControllerInfo::laterWriterWins()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, variable);
    QFETCH(QString, expected);
    ControllerTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.writeShipped(config));
    Controller controller;
    const QString value = GContext::instance()->var(variable);
    // "bin/root/" is compared with the root in front, "8123" as it stands.
    QCOMPARE(value, expected.endsWith('/') ? tree.root() + expected : expected);
}

void TestControllerInfo::aboutInformation()
{
    ControllerTree tree;
    QVERIFY(tree.isValid());
    // The services are listed out of order to show the sorting. "bare" has neither version nor
    // title, so its version is expected empty and its title becomes "Bare".
    QVERIFY(tree.writeShipped("common:\n  version: 3.1.4\napp:\n  code: kit\n  version: 2.0\nservice:\n"
                              + versionedService("printing") + versionedService("silent")
                              + versionedService("failing") + versionedService("missing")
                              + "  - bare: ~\n    serviceName: \"false\"\n    exePath: bin/v.exe\n"));
    // Prints a version and succeeds, so 9.9 replaces the configured 1.2.
    QVERIFY(tree.writeFile("bin/printing/bin/v.exe", "#!/bin/sh\necho 9.9\n", true));
    // Succeeds without output, so the configured 1.2 stays.
    QVERIFY(tree.writeFile("bin/silent/bin/v.exe", "#!/bin/sh\nexit 0\n", true));
    // Prints 8.8 but exits with 1, so the output is dropped and 1.2 stays. "missing" gets no
    // program at all and ends the same way.
    QVERIFY(tree.writeFile("bin/failing/bin/v.exe", "#!/bin/sh\necho 8.8\nexit 1\n", true));
    Controller controller;
    // The shipped ids stand in ascending order.
    QCOMPARE(describe(controller.aboutInfo()),
             QStringList({"basics.title||3.1.4|",
                          "basics.serviceVersion|bare|Bare|",
                          "basics.serviceVersion|failing|FAILING|1.2",
                          "basics.serviceVersion|missing|MISSING|1.2",
                          "basics.serviceVersion|printing|PRINTING|9.9",
                          "basics.serviceVersion|silent|SILENT|1.2",
                          "basics.productVersion||2.0|",
                          "basics.currentDir||" + tree.root() + "|"}));
}

void TestControllerInfo::shippedStartMessageInEnglish_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("expected");

    // The same message key has to give two texts, depending on whether the port is empty.
    QTest::newRow("with a port") << "8080" << "Apache started on port 8080";
    QTest::newRow("without a port") << "" << "Apache started";
}

void TestControllerInfo::shippedStartMessageInEnglish()
{
    QFETCH(QString, port);
    QFETCH(QString, expected);
    ControllerTree tree;
    QVERIFY(tree.isValid());
    QFile shipped(QStringLiteral(RIGDOCK_TREE_SOURCE "/rigdock/lang/en.yml"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    // The tree starts without language files, so the real one is copied in; the test then fails if
    // the shipped wording changes.
    QVERIFY(tree.writeFile("rigdock/lang/en.yml", shipped.readAll()));
    // No Controller object is needed: the call is static and finds the file below the base path
    // that the tree has set.
    Controller::loadLanguage(QStringLiteral("en"));
    MsgResult started;
    started.message = QStringLiteral("message.startSuccess");
    started.serviceId = QStringLiteral("web");
    started.port = port;
    started.param0 = QStringLiteral("Apache");
    // The port goes in twice, as its own field and as the second parameter, and both are empty in
    // the row without a port.
    started.param1 = port;
    QCOMPARE(GLang::message(started), expected);
}

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestControllerInfo)
#include "test_controllerinfo.moc"
