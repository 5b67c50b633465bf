// What the Controller reads and keeps for the user: theme, language, the DPI scale, the
// protected passwords of the user state, an unreadable user-state file, and the install-path
// rule with the error it shows instead of loading.

#include "controller.h"
#include "controllertree.h"
#include "gcontext.h"
#include "glang.h"
#include "recordingview.h"
#include "usersecret.h"
#include "userstate.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

namespace {

// The title and text expected for a refused path, compared character by character, including the
// ASCII full stop at the end.
const QString kTitle = QStringLiteral("错误提示");
const QString kText = QStringLiteral("无法安装启动服务，因为当前程序所在路径包含中文等特殊字符。程序所在路径必须仅包含"
                                     "数字、大小写字母或下划线，请修改路径后重试.");

// An empty value leaves out the whole section instead of writing a key without a value. For
// "theme" and "pink" the result is a common section holding the line "theme: pink".
QByteArray commonSection(const QByteArray& key, const QByteArray& value)
{
    return value.isEmpty() ? QByteArray() : "common:\n  " + key + ": " + value + "\n";
}

// Tests for null, not for empty: a default QByteArray() gives no entry, while "" gives the entry
// theme: "". The row with an empty user value depends on that difference.
QByteArray userEntry(const QByteArray& key, const QByteArray& value)
{
    return value.isNull() ? QByteArray() : key + ": \"" + value + "\"\n";
}

// The protected text made with another key file than the tree's.
QString protectedWithOtherKey(const ControllerTree& tree, const QString& plain)
{
    // The key file is chosen through the environment at the time of the call. The tree's own value
    // must be back before returning, or the later read would use the other key as well and
    // succeed.
    const QByteArray own = qgetenv("RIGDOCK_KEY_FILE");
    qputenv("RIGDOCK_KEY_FILE", QFile::encodeName(tree.path("otherkey/secret.key")));
    const QString stored = protectUserSecret(plain);
    qputenv("RIGDOCK_KEY_FILE", own);
    return stored;
}

// A protected text with one character of its block changed.
QString damaged(const QString& stored)
{
    // Works on the decoded bytes, so the result is still valid base64 of the same length and only
    // its content is wrong. XOR with a non-zero mask is certain to change the byte. The decoded
    // block must hold at least three bytes.
    QByteArray block = QByteArray::fromBase64(stored.toLatin1());
    block[block.size() - 3] = char(block.at(block.size() - 3) ^ 0x5a);
    return QString::fromLatin1(block.toBase64());
}

// Returns bare file names, so callers put "tmp/" in front to read one.
QStringList setAsideFiles(const ControllerTree& tree)
{
    return QDir(tree.path("tmp")).entryList({"rigdock.yml.bad-*"}, QDir::Files);
}

} // namespace

// Tests that build a Controller declare the ControllerTree first: the files are then in place when
// the constructor loads them, and the Controller is destroyed before its tree. GContext is one
// instance shared by all tests, so values in it outlive a single Controller.
class TestControllerSettings : public QObject {
    Q_OBJECT

private slots:
    void theme_data();
    void theme();
    void logoPathFollowsSetTheme();
    void startupLanguage_data();
    void startupLanguage();
    void setLanguageStoresTheCode();
    void scaleFor_data();
    void scaleFor();
    void computeScaleUsesTheScreen();
    void passwordValues_data();
    void passwordValues();
    void storedPasswordNeverInClear();
    void protectionFailureStoresNothing();
    void unreadableUserStateIsSetAside();
    void readableUserStateStays();
    void installPathRule_data();
    void installPathRule();
    void invalidInstallPathLoadsNothing();
    void validInstallPathMakesAndShowsTheView();
};

// The rows fix the precedence: user state, then installation, then shipped configuration, then
// "blue". A user value that is empty or no plain text counts as not set.
void TestControllerSettings::theme_data()
{
    QTest::addColumn<QByteArray>("shipped");
    QTest::addColumn<QByteArray>("installation");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << "blue";
    QTest::newRow("shipped theme") << commonSection("theme", "pink") << QByteArray() << QByteArray() << "pink";
    QTest::newRow("installation over shipped") << commonSection("theme", "pink") << commonSection("theme", "green")
                                               << QByteArray() << "green";
    QTest::newRow("user over configuration") << commonSection("theme", "pink") << QByteArray()
                                             << userEntry("theme", "green") << "green";
    // The file does contain a theme key, but with an empty string, so the shipped "pink" applies.
    QTest::newRow("empty user value") << commonSection("theme", "pink") << QByteArray() << userEntry("theme", "")
                                      << "pink";
    QTest::newRow("user theme is a map") << commonSection("theme", "pink") << QByteArray()
                                         << QByteArray("theme:\n  a: b\n") << "pink";
}

void TestControllerSettings::theme()
{
    QFETCH(QByteArray, shipped);
    QFETCH(QByteArray, installation);
    QFETCH(QByteArray, user);
    QFETCH(QString, expected);
    ControllerTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.writeShipped(shipped));
    // The shipped file is written even when empty; the other two exist only when the row has
    // content, so the rows without them also cover a missing file.
    if (!installation.isEmpty())
        QVERIFY(tree.writeInstallation(installation));
    if (!user.isEmpty())
        QVERIFY(tree.writeUserState(user));
    Controller controller;
    QCOMPARE(controller.theme(), expected);
}

void TestControllerSettings::logoPathFollowsSetTheme()
{
    ControllerTree tree;
    QVERIFY(tree.writeShipped(commonSection("theme", "pink")));
    Controller controller;
    QCOMPARE(controller.logoPath(), tree.root() + "rigdock/res/theme/pink/images/logo.png");
    // No reload and no new Controller: logoPath has to be built from the current theme on each
    // call. The tree holds no logo file, so only the path is checked.
    controller.setTheme(QStringLiteral("green"));
    QCOMPARE(controller.theme(), QStringLiteral("green"));
    QCOMPARE(controller.logoPath(), tree.root() + "rigdock/res/theme/green/images/logo.png");
}

// "loaded" is the code whose texts are in use, "language" is what the Controller answers. They
// differ when only the configuration names a language: zh-tw texts are loaded, but language()
// still answers zh-cn, because it goes by the user's choice alone.
void TestControllerSettings::startupLanguage_data()
{
    QTest::addColumn<QByteArray>("common");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");

    // With no texts loaded, looking up window.title gives back the last part of the key, "title".
    QTest::newRow("nothing set: no texts, zh-cn answered")
        << QByteArray() << QByteArray() << "" << "zh-cn" << "title";
    QTest::newRow("configuration only") << commonSection("lang", "zh-tw") << QByteArray() << "zh-tw" << "zh-cn"
                                        << "TW";
    // The title also shows that the language file below etc wins over the shipped one of the same
    // code.
    QTest::newRow("user over configuration") << commonSection("lang", "zh-tw") << userEntry("lang", "en") << "en"
                                             << "en" << "EN installed";
    QTest::newRow("user only") << QByteArray() << userEntry("lang", "zh-tw") << "zh-tw" << "zh-tw" << "TW";
}

void TestControllerSettings::startupLanguage()
{
    QFETCH(QByteArray, common);
    QFETCH(QByteArray, user);
    QFETCH(QString, loaded);
    QFETCH(QString, language);
    QFETCH(QString, title);
    ControllerTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.writeShipped(common));
    QVERIFY(tree.writeFile("rigdock/lang/zh-tw.yml", "window:\n  title: \"TW\"\n"));
    QVERIFY(tree.writeFile("rigdock/lang/en.yml", "window:\n  title: \"EN\"\n"));
    // Same code as the shipped file but another title, so the title that comes back tells which of
    // the two was used.
    QVERIFY(tree.writeFile("etc/rigdock/lang/en.yml", "window:\n  title: \"EN installed\"\n"));
    if (!user.isEmpty())
        QVERIFY(tree.writeUserState(user));
    Controller controller;
    QCOMPARE(GContext::instance()->languageCode(), loaded);
    QCOMPARE(controller.language(), language);
    QCOMPARE(GLang::text(QStringLiteral("window.title")), title);
}

void TestControllerSettings::setLanguageStoresTheCode()
{
    ControllerTree tree;
    Controller controller;
    controller.setLanguage(QStringLiteral("en"));
    QCOMPARE(controller.language(), QStringLiteral("en"));
    // The choice must be on disk as soon as setLanguage returns, with no separate save. On failure
    // the file's content is printed.
    QVERIFY2(tree.readFile("tmp/rigdock.yml").contains("lang: en"), tree.readFile("tmp/rigdock.yml").constData());
}

// The expected scale is dpi / 96 times the pixel ratio: 120 dpi gives 1.25, and with ratio 2 it
// gives 2.5. Four densities and two ratios make eight rows.
void TestControllerSettings::scaleFor_data()
{
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<float>("expected");

    const QList<QPair<qreal, float>> densities = {{96, 1.0f}, {120, 1.25f}, {144, 1.5f}, {192, 2.0f}};
    for (const auto& [dpi, scale] : densities) {
        for (qreal ratio : {1.0, 2.0}) {
            QTest::addRow("%d dpi, ratio %d", int(dpi), int(ratio)) << dpi << ratio << float(scale * ratio);
        }
    }
}

void TestControllerSettings::scaleFor()
{
    QFETCH(qreal, dpi);
    QFETCH(qreal, ratio);
    QFETCH(float, expected);
    // Exact: the float rounding of each step is what makes the common densities come out whole.
    const float scale = Controller::scaleFor(dpi, ratio);
    // A plain == is used because QCOMPARE compares floats with a tolerance and would hide a
    // rounding error. Nine significant digits are enough to tell any two floats apart in the
    // failure text.
    QVERIFY2(scale == expected, qPrintable(QString::number(double(scale), 'g', 9)));
}

void TestControllerSettings::computeScaleUsesTheScreen()
{
    ControllerTree tree;
    // A scale that no ordinary screen gives. The shared context may still hold the right value
    // from an earlier Controller, so without this the test could pass even if the constructor set
    // nothing.
    GContext::instance()->setScale(7.0f);
    Controller controller;
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(GContext::instance()->scale(), Controller::scaleFor(screen->logicalDotsPerInch(), screen->devicePixelRatio()));
}

// "reported" says whether reading the value logs a warning. A protected value that cannot be
// opened reads as empty with a warning, never as its stored text; an unprotected one is returned
// as it stands.
void TestControllerSettings::passwordValues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("reported");

    QTest::newRow("protected") << "protected" << "Secret1A" << false;
    QTest::newRow("plain legacy value") << "plain" << "Legacy1A" << false;
    QTest::newRow("protected with another key file") << "other key" << "" << true;
    QTest::newRow("damaged") << "damaged" << "" << true;
    QTest::newRow("empty") << "empty" << "" << false;
}

void TestControllerSettings::passwordValues()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(bool, reported);
    // Must come before the protecting calls below, so that they use the tree's key file, the one
    // in force when the Controller reads the value back.
    ControllerTree tree;
    QVERIFY(tree.isValid());
    // Stays empty for the kind "empty", which matches none of the branches.
    QString stored;
    if (kind == "protected")
        stored = protectUserSecret(QStringLiteral("Secret1A"));
    else if (kind == "plain")
        stored = QStringLiteral("Legacy1A");
    else if (kind == "other key")
        stored = protectedWithOtherKey(tree, QStringLiteral("Secret1A"));
    else if (kind == "damaged")
        stored = damaged(protectUserSecret(QStringLiteral("Secret1A")));
    // The same text goes under both keys, so only the key name can explain why one is opened and
    // the other is returned as stored.
    QVERIFY(tree.writeUserState("mysql:\n  password: \"" + stored.toLatin1() + "\"\n  account: \""
                                + stored.toLatin1() + "\"\n"));
    Controller controller;
    // Announced before the read that logs it. Qt Test also fails a test whose announced message
    // never comes, so this checks that the warning really appears.
    if (reported)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Stored password ignored")));
    QCOMPARE(controller.userValue(QStringLiteral("mysql.password")), expected);
    // Only password keys are revealed.
    QCOMPARE(controller.userValue(QStringLiteral("mysql.account")), stored);
}

void TestControllerSettings::storedPasswordNeverInClear()
{
    ControllerTree tree;
    Controller controller;
    QVERIFY(storeUserValues(controller.userState(),
                            {{QStringLiteral("mysql.password"), protectUserSecret(QStringLiteral("Clear1Text"))}}));
    const QByteArray file = tree.readFile("tmp/rigdock.yml");
    // Shows that the entry was written at all; without it, the missing clear text below would
    // prove nothing.
    QVERIFY(file.contains("password"));
    QVERIFY2(!file.contains("Clear1Text"), file.constData());
    // The read opens the value again, so the caller gets the clear text although the file does not
    // hold it.
    QCOMPARE(controller.userValue(QStringLiteral("mysql.password")), QStringLiteral("Clear1Text"));
}

void TestControllerSettings::protectionFailureStoresNothing()
{
    ControllerTree tree;
    const QByteArray own = qgetenv("RIGDOCK_KEY_FILE");
    // No file can be created at this place below /proc, so a key can be neither read nor made
    // there.
    qputenv("RIGDOCK_KEY_FILE", "/proc/rigdock/no/such/secret.key");
    // Starts as true, so the false checked below must have been set by the call.
    bool ok = true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Password not stored")));
    const QString stored = protectUserSecret(QStringLiteral("Clear1Text"), &ok);
    // Restored before the checks, because a failing QVERIFY returns at once and would leave the
    // bad path set for the tests that follow.
    qputenv("RIGDOCK_KEY_FILE", own);
    QVERIFY(!ok);
    QCOMPARE(stored, QString());
}

void TestControllerSettings::unreadableUserStateIsSetAside()
{
    ControllerTree tree;
    // The bracket is never closed and control characters follow, so the text cannot be parsed as
    // YAML.
    const QByteArray garbage("theme: [green\n\x01\x02 not yaml: : :\n");
    QVERIFY(tree.writeUserState(garbage));
    // Both messages come from the constructor, so they are announced before it: first the failed
    // load, then the name under which the file was kept, ending in a stamp of fourteen digits.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("YAML file not loaded")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("tmp/rigdock\\.yml .*kept as .*tmp/rigdock\\.yml"
                                                                       "\\.bad-\\d{14}")));
    Controller controller;
    const QStringList aside = setAsideFiles(tree);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(tree.readFile("tmp/" + aside.first()), garbage);
    // The file was moved, not copied: its old name stays free until something is stored.
    QVERIFY(!tree.exists("tmp/rigdock.yml"));
    QCOMPARE(controller.theme(), QStringLiteral("blue"));
    controller.setTheme(QStringLiteral("green"));
    // The new file starts from nothing and holds just the stored theme; the file set aside keeps
    // its bytes.
    QCOMPARE(tree.readFile("tmp/rigdock.yml").trimmed(), QByteArray("theme: green"));
    QCOMPARE(tree.readFile("tmp/" + aside.first()), garbage);
}

void TestControllerSettings::readableUserStateStays()
{
    ControllerTree tree;
    QVERIFY(tree.writeUserState("theme: pink\n"));
    Controller controller;
    QVERIFY(setAsideFiles(tree).isEmpty());
    QCOMPARE(controller.theme(), QStringLiteral("pink"));
}

// Letters, digits and underscores pass, along with the drive colon and both kinds of slash. An
// empty path passes too.
void TestControllerSettings::installPathRule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("drive, letters and underscore") << "C:/web_kit/" << true;
    QTest::newRow("backslashes") << "C:\\kit\\" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("a tree below /tmp") << "/tmp/rvt1aB/" << true;
    QTest::newRow("a blank") << "C:/Program Files/kit/" << false;
    QTest::newRow("a hyphen") << "D:/web-kit/" << false;
    QTest::newRow("a dot") << "/tmp/a.b/" << false;
    QTest::newRow("Chinese characters") << "/tmp/站点/" << false;
    QTest::newRow("brackets") << "/tmp/[x]/" << false;
    // A letter in Unicode terms, yet refused: the rule accepts only the unaccented Latin ones.
    QTest::newRow("a letter outside the Latin alphabet") << "/tmp/é/" << false;
}

void TestControllerSettings::installPathRule()
{
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    QCOMPARE(Controller::isInstallPathAllowed(path), allowed);
}

void TestControllerSettings::invalidInstallPathLoadsNothing()
{
    // The hyphen in this directory template is what makes the install path invalid; the
    // configuration itself is valid.
    ControllerTree tree(QStringLiteral("/tmp/rvt-XXXXXX"));
    QVERIFY(tree.isValid());
    QVERIFY(tree.writeShipped("service:\n  - web: ~\n    serviceName: RvtWeb\n"));
    RecordingUi ui;
    Controller controller(&ui);
    // The constructor reports the error exactly once and makes no view, so every later call has to
    // work without one.
    QCOMPARE(ui.pathErrors.size(), 1);
    QCOMPARE(ui.pathErrors.first().first, kTitle);
    QCOMPARE(ui.pathErrors.first().second, kText);
    QCOMPARE(ui.viewsMade, 0);
    QCOMPARE(controller.mainWindow(), nullptr);
    QVERIFY(controller.services().isEmpty());
    // Empty, not "not installed": no state was computed, because nothing was loaded.
    QVERIFY(controller.state().isEmpty());
    QVERIFY(!tree.exists("tmp/rigdock.yml"));
    // A change made after the refusal must not create the user-state file either.
    controller.setTheme(QStringLiteral("green"));
    QVERIFY(!tree.exists("tmp/rigdock.yml"));
    controller.toActiveWindow(QStringLiteral("raise_window_active"));
    // Checked at the end, so it covers construction as well as the two calls above.
    QVERIFY(tree.calls().isEmpty());
}

void TestControllerSettings::validInstallPathMakesAndShowsTheView()
{
    ControllerTree tree;
    RecordingUi ui;
    Controller controller(&ui);
    QVERIFY(ui.pathErrors.isEmpty());
    QCOMPARE(ui.viewsMade, 1);
    QCOMPARE(controller.mainWindow(), ui.view);
    // showView is the only call a normal start makes on the view, with no refresh or log line
    // beside it.
    QCOMPARE(ui.view->calls, QStringList{"showView"});
}

// Creates the GUI application object that computeScaleUsesTheScreen needs to get a primary screen.
QTEST_MAIN(TestControllerSettings)
#include "test_controllersettings.moc"
