// Every text the window shows comes from a language key: a probe language maps each shipped
// key to a marker, and the window, its menus, the one-click panel, the service rows with their
// menus, the web-server panel, the log view and the tray must show markers only (or the few
// texts that are no keys).

#include "controller.h"
#include "windowtree.h"
#include "mainwindow.h"
#include "panelfixture.h"
#include "paths.h"
#include "service.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTextEdit>
#include <QtTest>

#include <yaml-cpp/yaml.h>

#include <functional>
#include <memory>

namespace {

const QByteArray kConfig = R"(common:
  envPath: ["%ROOT_PATH%bin"]
service:
  - apache: ~
    title: Gate Web
    serviceName: RvTextApache
    port: '18080'
    account: admin
    password: Text1234
  - mysql: ~
    enabled: false
  - alpha: ~
    title: Alpha Web
    serviceName: RvTextAlpha
    port: '18081'
  - beta: ~
    title: Beta Store
    serviceName: RvTextBeta
    port: '18082'
)";

QString marker(const QString& key)
{
    return QStringLiteral("\u27E6") + key + QStringLiteral("\u27E7");
}

// Every dotted key of the leaves of a language file.
void collectKeys(const YAML::Node& node, const QString& prefix, QStringList* keys)
{
    if (!node.IsMap()) {
        keys->append(prefix);
        return;
    }
    for (const auto& entry : node) {
        const QString name = QString::fromStdString(entry.first.as<std::string>());
        collectKeys(entry.second, prefix.isEmpty() ? name : prefix + QLatin1Char('.') + name, keys);
    }
}

// The same tree with every leaf replaced by its marker.
YAML::Node probeNode(const YAML::Node& node, const QString& prefix)
{
    if (!node.IsMap())
        return YAML::Node(marker(prefix).toStdString());
    YAML::Node probe(YAML::NodeType::Map);
    for (const auto& entry : node) {
        const std::string name = entry.first.as<std::string>();
        const QString key = prefix.isEmpty() ? QString::fromStdString(name)
                                             : prefix + QLatin1Char('.') + QString::fromStdString(name);
        probe[name] = probeNode(entry.second, key);
    }
    return probe;
}

bool isIconGlyph(const QString& text)
{
    return text.size() == 1 && text.at(0).unicode() >= 0xE000 && text.at(0).unicode() <= 0xF8FF;
}

struct ShownText {
    QString where;
    QString text;
    // A log tab or a service row's title label: both show a service's title.
    bool isTitle = false;
};

// Every text of the window: labels without a picture, buttons (hidden ones too), the title,
// the tray's actions and each line of the log.
QList<ShownText> shownTexts(MainWindow* window)
{
    QList<ShownText> texts;
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->pixmap(Qt::ReturnByValue).isNull())
            texts.append({objectPath(label), label->text(), label->objectName() == QLatin1String("titleLabel")});
    }
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons)
        texts.append({objectPath(button), button->text(), button->property("forUse") == QStringLiteral("tabBtn")});
    texts.append({QStringLiteral("window title"), window->windowTitle()});
    const QList<QMenu*> menus = window->findChildren<QMenu*>();
    for (QMenu* menu : menus) {
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions)
            texts.append({objectPath(menu) + QStringLiteral(" action"), action->text()});
    }
    const QStringList lines = window->findChild<QTextEdit*>()->toPlainText().split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        texts.append({QStringLiteral("log line %1").arg(i), lines.at(i)});
    return texts;
}

} // namespace

class TestWindowTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTextFromAKey();
    void realLanguages_data();
    void realLanguages();
    void switching();

private:
    void writeProbe();
    void removeProbe();
    QString nonKeyText(const ShownText& shown) const;
    // What the web-server panel's label shows after its marker; null for any other widget.
    QString panelLabelValue(const QString& where) const;

    std::unique_ptr<WindowTree> m_tree;
    Controller* m_controller = nullptr;
    MainWindow* m_window = nullptr;
    QStringList m_keys;
    QSet<QString> m_titles;
};

void TestWindowTexts::initTestCase()
{
    m_tree = std::make_unique<WindowTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/config.yml"), kConfig));
    QVERIFY(m_tree->writeFile(QStringLiteral("tmp/rigdock.yml"), "lang: zh-cn\n"));
    setUpPanelApplication();
    m_controller = startPanel();
    m_window = panelWindow();
    QVERIFY(m_window);
    collectKeys(YAML::LoadFile(appPath(QStringLiteral("rigdock/lang/en.yml")).toStdString()), QString(), &m_keys);
    QVERIFY(m_keys.size() > 100);
    const QList<Service*> services = m_controller->services();
    for (Service* service : services)
        m_titles.insert(service->title());
    QCOMPARE(m_titles, (QSet<QString> {QStringLiteral("Gate Web"), QStringLiteral("Alpha Web"), QStringLiteral("Beta Store")}));
    // Both halves of the window.
    m_window->toggleLog();
    QVERIFY(m_window->isLogVisible());
}

void TestWindowTexts::writeProbe()
{
    const YAML::Node shipped = YAML::LoadFile(appPath(QStringLiteral("rigdock/lang/en.yml")).toStdString());
    YAML::Emitter out;
    out << probeNode(shipped, QString());
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/lang/en.yml"), QByteArray(out.c_str())));
}

void TestWindowTexts::removeProbe()
{
    QFile::remove(m_tree->path(QStringLiteral("etc/rigdock/lang/en.yml")));
}

// Why a text that is not a marker is still allowed; empty when it is not.
QString TestWindowTexts::nonKeyText(const ShownText& shown) const
{
    if (shown.isTitle && m_titles.contains(shown.text))
        return QStringLiteral("service title");
    if (shown.text == QLatin1String("@"))
        return QStringLiteral("a service row's status line");
    if (isIconGlyph(shown.text))
        return QStringLiteral("icon glyph");
    if (shown.text == QStringLiteral("\u2714"))
        return QStringLiteral("check mark");
    return QString();
}

QString TestWindowTexts::panelLabelValue(const QString& where) const
{
    if (where.endsWith(QLatin1String("ApacheSetting[0]/accountLabel")))
        return QStringLiteral(": admin");
    if (where.endsWith(QLatin1String("ApacheSetting[0]/passwordLabel")))
        return QStringLiteral(": ******");
    return QString();
}

void TestWindowTexts::everyTextFromAKey()
{
    writeProbe();
    m_window->setLanguage(QStringLiteral("en"));
    const QString version = QLatin1Char(' ') + m_controller->version();
    const QList<ShownText> texts = shownTexts(m_window);
    QVERIFY(texts.size() > 30);
    for (ShownText shown : texts) {
        if (shown.where.endsWith(QLatin1String("footor")) || shown.where == QLatin1String("window title")) {
            QVERIFY2(shown.text.endsWith(version), qPrintable(shown.where + ": " + shown.text));
            shown.text.chop(version.size());
        }
        // The web-server panel's labels: the colon, then the account or the password's mask.
        const QString after = panelLabelValue(shown.where);
        if (!after.isNull()) {
            QVERIFY2(shown.text.endsWith(after), qPrintable(shown.where + ": " + shown.text));
            shown.text.chop(after.size());
        }
        if (!nonKeyText(shown).isEmpty())
            continue;
        const bool isMarker = shown.text.startsWith(QChar(0x27E6)) && shown.text.endsWith(QChar(0x27E7))
            && m_keys.contains(shown.text.mid(1, shown.text.size() - 2));
        QVERIFY2(isMarker, qPrintable(QStringLiteral("%1 shows \"%2\", no shipped key").arg(shown.where, shown.text)));
    }
    removeProbe();
}

void TestWindowTexts::realLanguages_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("zh-cn") << "zh-cn";
    QTest::newRow("zh-tw") << "zh-tw";
    QTest::newRow("en") << "en";
}

void TestWindowTexts::realLanguages()
{
    QFETCH(QString, code);
    removeProbe();
    m_window->setLanguage(code);
    const QList<ShownText> texts = shownTexts(m_window);
    for (const ShownText& shown : texts) {
        if (shown.where.startsWith(QLatin1String("log line")))
            continue;
        const QString what = shown.where + QStringLiteral(": \"") + shown.text + QLatin1Char('"');
        QVERIFY2(!shown.text.isEmpty(), qPrintable(what));
        for (const char* leftover : {"${", "<%", "%>", "\u27E6"})
            QVERIFY2(!shown.text.contains(QString::fromUtf8(leftover)), qPrintable(what));
    }
}

void TestWindowTexts::switching()
{
    const auto markers = [this] {
        int count = 0;
        for (const ShownText& shown : shownTexts(m_window))
            count += shown.text.contains(QChar(0x27E6)) ? 1 : 0;
        return count;
    };
    const auto keyed = [this] {
        int count = 0;
        for (const ShownText& shown : shownTexts(m_window))
            count += nonKeyText(shown).isEmpty() ? 1 : 0;
        return count;
    };
    removeProbe();
    m_window->setLanguage(QStringLiteral("zh-cn"));
    QVERIFY(m_tree->readFile(QStringLiteral("tmp/rigdock.yml")).contains("lang: zh-cn"));
    QCOMPARE(markers(), 0);

    writeProbe();
    m_window->setLanguage(QStringLiteral("en"));
    QVERIFY(m_tree->readFile(QStringLiteral("tmp/rigdock.yml")).contains("lang: en"));
    // Footer, title, the 13 entries, the four one-click buttons, the "all" tab, the log lines,
    // the two tray actions, the rows' menu entries (the web server's seven, the others' six
    // each) and status texts, and the web-server panel's five texts at least.
    QVERIFY2(markers() >= 2 + 13 + 4 + 1 + 4 + 2 + 7 + 6 + 6 + 3 + 5, qPrintable(QString::number(markers())));
    QCOMPARE(markers(), keyed());

    m_window->setLanguage(QStringLiteral("zh-tw"));
    QVERIFY(m_tree->readFile(QStringLiteral("tmp/rigdock.yml")).contains("lang: zh-tw"));
    QCOMPARE(markers(), 0);
    removeProbe();
}

QTEST_MAIN(TestWindowTexts)
#include "test_windowtexts.moc"
