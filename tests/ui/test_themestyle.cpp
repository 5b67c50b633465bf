// The theme's style sheet as the panel reads it (themeStyleSheet), and Qt's parser on every
// shipped sheet at both test scales, with a widget of each hook kind and every dialog built.
#include "uitestharness.h"

#include "askconfirm.h"
#include "askpassword.h"
#include "closedialog.h"
#include "dialogservices.h"
#include "gcontext.h"
#include "infomessage.h"
#include "modaldriver.h"
#include "modifyaccount.h"
#include "modifyport.h"
#include "paths.h"
#include "rvpopupmenu.h"
#include "themestyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <memory>
#include <optional>
#include <vector>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Shared between the handler and parsesInQt at file level, because a Qt message handler is a plain
// function and cannot capture anything.
QStringList parseMessages;
// Filled from the result of qInstallMessageHandler, so it is not yet set when a message arrives
// during the very first installation. The handler tests for null for that reason.
QtMessageHandler previousHandler = nullptr;

// Collects Qt's parse complaints and hands every other message on: the offscreen plugin warns
// about what it cannot do, which is no fault of the sheet.
void watchParseMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QStringLiteral("Could not parse")))
        parseMessages.append(message);
    else if (previousHandler)
        previousHandler(type, context, message);
}

// Sets the dynamic properties that attribute selectors such as QPushButton[forUse="iconBtn"]
// match, and returns the widget in its own type for further calls. The properties must be set
// before the widget is polished, since Qt does not match the rules again when a property changes
// later.
template <typename Widget>
Widget* hooked(Widget* widget, std::initializer_list<std::pair<const char*, const char*>> properties)
{
    for (const auto& [name, value] : properties)
        widget->setProperty(name, QString::fromLatin1(value));
    return widget;
}

// One widget of each kind the sheet selects on, as the panel's widgets set them.
void addHookedWidgets(QWidget* host)
{
    hooked(new QWidget(host), {{"forUse", "wrapper"}})->setAttribute(Qt::WA_StyledBackground);
    hooked(new QPushButton(QString(QChar(0xECA0)), host), {{"forUse", "iconBtn"}});
    // Carries two properties, so that a rule for the big size is matched along with the one for
    // the button kind.
    hooked(new QPushButton(QString(QChar(0xE646)), host), {{"forUse", "iconBtn"}, {"forSize", "big"}});
    // Has both the property and the object name, so a rule that selects by either one applies.
    auto* split = hooked(new QFrame(host), {{"forUse", "hSplit"}});
    split->setObjectName(QStringLiteral("hSplit"));
    split->setFrameShape(QFrame::HLine);
    auto* menu = new RvPopupMenu(host);
    auto* entry = new RvPopupButton(menu);
    entry->setText(QStringLiteral("entry"));
    // With a check mark and a submenu the entry also needs the styling of those parts, which a
    // bare text entry would leave unread.
    entry->showCheckMark(true);
    menu->addButton(entry);
    auto* subMenu = new RvPopupMenu(host);
    entry->setSubMenu(subMenu);
    hooked(new QPushButton(QStringLiteral("install"), host), {{"forUse", "installBtn"}});
    hooked(new QPushButton(QStringLiteral("stop"), host), {{"forUse", "uninstallBtn"}});
    auto* row = hooked(new QWidget(host), {{"forUse", "service"}});
    row->setAttribute(Qt::WA_StyledBackground);
    hooked(new QLabel(QStringLiteral("Apache"), row), {{"forUse", "title"}});
    auto* more = hooked(new QPushButton(QString(QChar(0xE62E)), row), {{"forUse", "serviceMore"}});
    // QPushButton::setMenu does not take ownership, so the button is the parent as well. That also
    // lets exercise() find the menu among the host's children.
    auto* rowMenu = hooked(new QMenu(more), {{"forUse", "menu"}, {"forRadius", "radiusMenu"}});
    rowMenu->addAction(QStringLiteral("start"));
    // A disabled action beside an enabled one brings in the rules for disabled menu items.
    rowMenu->addAction(QStringLiteral("stop"))->setEnabled(false);
    more->setMenu(rowMenu);
    hooked(new QLabel(QString(QChar(0xE742)), row), {{"forUse", "icon"}, {"iconSize", "normal"}});
    // The state is part of the forUse value and is repeated in forColor, so rules on either
    // property are reached.
    hooked(new QLabel(QString(QChar(0xE742)), row),
           {{"forUse", "iconsuccess"}, {"forColor", "success"}, {"iconSize", "normal"}});
    hooked(new QLabel(QString(QChar(0xE61A)), row),
           {{"forUse", "iconwarning"}, {"forColor", "warning"}, {"iconSize", "big"}});
    hooked(new QLabel(QStringLiteral("@80"), row), {{"forUse", "lbl"}, {"forLang", "zh-cn"}});
    hooked(new QLabel(QStringLiteral("@80"), row),
           {{"forUse", "lblsuccess"}, {"forColor", "success"}, {"forLang", "zh-tw"}});
    hooked(new QLabel(QStringLiteral("@80"), row),
           {{"forUse", "lblwarning"}, {"forColor", "warning"}, {"forLang", "en"}});
    auto* tabs = hooked(new QWidget(host), {{"forUse", "tabContainer"}});
    auto* tab = hooked(new QPushButton(QStringLiteral("All"), tabs), {{"forUse", "tabBtn"}});
    // Without this setChecked has no effect, and rules for the checked state would not be used.
    tab->setCheckable(true);
    tab->setChecked(true);
    (new QTextEdit(host))->setPlainText(QStringLiteral("log line"));
    hooked(new QLabel(QStringLiteral("Account"), host), {{"forUse", "setting"}});
    hooked(new QPushButton(QStringLiteral("Copy"), host), {{"forUse", "link"}});
    (new QCheckBox(QStringLiteral("Protect"), host))->setChecked(true);
    auto* tray = hooked(new QMenu(host), {{"forUse", "tray"}});
    tray->addAction(QStringLiteral("Show"));
    // Brings in the rules for the separator subcontrol of a menu.
    tray->addSeparator();
    tray->addAction(QStringLiteral("Quit"));
    new QLabel(QStringLiteral("footer"), host);
    // Children are listed in the order of their creation, so the last label is the one built on
    // the line before. The name is spelled as it stands here because an id selector matches it
    // letter by letter.
    host->findChildren<QLabel*>().last()->setObjectName(QStringLiteral("footor"));
    (new QWidget(host))->setObjectName(QStringLiteral("serviceContainer"));
}

// Every dialog, those with an error line also with it shown (each has an inline style).
std::vector<std::unique_ptr<QWidget>> makeDialogs(const DialogServices& services)
{
    // The dialogs have no parent, so this vector is their only owner. Two of them are built from
    // services, which the caller must keep alive for as long as they exist.
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.push_back(std::make_unique<AskConfirm>(QStringLiteral("Title"), QStringLiteral("Question?"), nullptr));
    auto password = std::make_unique<AskPassword>(QStringLiteral("MYSQL_PASSWORD"), QStringLiteral("weak"), nullptr);
    // The error is shown before the dialog is handed over, so that the error line is there when
    // exercise() paints it.
    password->showError(QStringLiteral("common.errorPassword"));
    dialogs.push_back(std::move(password));
    dialogs.push_back(std::make_unique<CloseDialog>(nullptr));
    dialogs.push_back(std::make_unique<InfoMessage>(QStringLiteral("Error"), QStringLiteral("Text"), nullptr));
    dialogs.push_back(std::make_unique<ModifyPort>(services.web(), nullptr));
    auto port = std::make_unique<ModifyPort>(services.web(), nullptr);
    // Here the error comes through the dialog's own confirm button: 0 is entered and the button
    // clicked. The ModifyPort added before it stays without input, so both looks are painted.
    port->findChild<QLineEdit*>()->setText(QStringLiteral("0"));
    ModalDriver::confirmButton(port.get())->click();
    dialogs.push_back(std::move(port));
    dialogs.push_back(std::make_unique<ModifyAccount>(services.database(), nullptr));
    auto account = std::make_unique<ModifyAccount>(services.web(), nullptr);
    account->showError(QStringLiteral("common.errorAccount"));
    dialogs.push_back(std::move(account));
    return dialogs;
}

// Polished, sized and painted: Qt reads selectors, values and subcontrols only when needed.
void exercise(QWidget* widget)
{
    // findChildren lists descendants at every depth but not the widget itself, which is therefore
    // put in front.
    QList<QWidget*> all = widget->findChildren<QWidget*>();
    all.prepend(widget);
    for (QWidget* each : all) {
        // A widget is normally polished when it is first shown. These are never shown, so the
        // rules have to be applied by hand.
        each->ensurePolished();
        // The result is not used; the call makes Qt read the fonts, borders and paddings that a
        // size depends on.
        each->sizeHint();
    }
    widget->grab();
    // Menus are windows of their own and are left out of the picture of their parent, so each is
    // painted separately.
    for (QMenu* menu : widget->findChildren<QMenu*>())
        menu->grab();
}

// False when the file cannot be opened or fewer bytes than given were taken. The file closes on
// return, so a reader that follows finds the content on disk.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Three data-driven tests: how lengths are scaled, what a missing or unreadable sheet gives, and
// whether Qt accepts the shipped sheets. The first two point the root path at a small temporary
// tree; the last reads the themes from the tree built in initTestCase.
class TestThemeStyle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void scalesPixelLengths_data();
    void scalesPixelLengths();
    void missingOrUnreadable_data();
    void missingOrUnreadable();
    void parsesInQt_data();
    void parsesInQt();

private:
    std::unique_ptr<UiTestTree> m_tree;
};

void TestThemeStyle::initTestCase()
{
    m_tree = std::make_unique<UiTestTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    QVERIFY(m_tree->loadLanguage(QStringLiteral("en")));
    QVERIFY(!setUpUiApplication().isEmpty());
}

void TestThemeStyle::scalesPixelLengths_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<float>("scale");
    QTest::addColumn<QString>("expected");
    // At exactly 1.0 the bytes come back as they are, a Latin-1 byte included.
    QTest::newRow("1.0: unchanged") << QByteArray("a { margin: 7px 1.5px; } /* \xe9 */") << 1.0f
                                    << QString::fromLatin1("a { margin: 7px 1.5px; } /* \xe9 */");
    QTest::newRow("1.5: 12px") << QByteArray("font-size: 12px;") << 1.5f << "font-size: 18px;";
    // Zero stays zero, so the step that keeps a thin line visible does not make a hidden part
    // appear.
    QTest::newRow("1.5: 0px stays") << QByteArray("width: 0px;") << 1.5f << "width: 0px;";
    // 1 times 1.5 is 1.5, which rounds up to 2.
    QTest::newRow("1.5: 1px goes up to 2px") << QByteArray("border: 1px solid;") << 1.5f << "border: 2px solid;";
    // The unit is recognised in either case and written back as it was.
    QTest::newRow("1.5: upper-case unit") << QByteArray("height: 12PX;") << 1.5f << "height: 18PX;";
    // The digits directly before the unit are the number: 5 becomes 7.5 and then 8, while the "1."
    // in front is copied as text.
    QTest::newRow("1.5: only the digits after the point") << QByteArray("top: 1.5px;") << 1.5f << "top: 1.8px;";
    QTest::newRow("1.5: every length of a rule") << QByteArray("padding: 26px 4px 6px 4px;") << 1.5f
                                                 << "padding: 39px 6px 9px 6px;";
    // Each 3 becomes 4.5 and then 5; the second length is found right where the first one ends.
    QTest::newRow("1.5: adjacent lengths") << QByteArray("3px3px") << 1.5f << "5px5px";
    QTest::newRow("1.5: a blank before the unit is no length") << QByteArray("a: 12 px; b: px;") << 1.5f
                                                               << "a: 12 px; b: px;";
    // The products are 20, 3.75, 7.5 and 6.25. The 7.5 is the half that has to go up to 8, while
    // 6.25 goes down to 6.
    QTest::newRow("1.25: rounded half up") << QByteArray("16px 3px 6px 5px") << 1.25f
                                                            << "20px 4px 8px 6px";
    // The length is given because a QByteArray built from the literal alone would stop at the zero
    // byte: 15 bytes, the zero and 15 more make 31. Only the first rule comes back, its 2px scaled
    // to 3px.
    QTest::newRow("text ends at the first zero byte") << QByteArray("a { top: 2px; }\0b { top: 4px; }", 31)
                                                      << 1.5f << "a { top: 3px; }";
    QTest::newRow("1.0: text ends at the first zero byte too") << QByteArray("a {}\0b {}", 9) << 1.0f << "a {}";
}

void TestThemeStyle::scalesPixelLengths()
{
    QFETCH(QByteArray, bytes);
    QFETCH(float, scale);
    QFETCH(QString, expected);
    QTemporaryDir sheetTree(QDir::tempPath() + QStringLiteral("/rvtXXXXXX"));
    QVERIFY(QDir(sheetTree.path()).mkpath(QStringLiteral("rigdock/res/theme/plain")));
    const QString previousRoot = rootPath();
    setRootPath(sheetTree.path() + QLatin1Char('/'));
    // Puts the root back even when a check leaves the slot early. It is declared after the
    // temporary folder, so it runs before that folder is deleted.
    const auto restore = qScopeGuard([previousRoot] { setRootPath(previousRoot); });
    // Written through appPath, which follows the root just set, and under the theme name that is
    // asked for below.
    QVERIFY(writeFile(appPath(QStringLiteral("rigdock/res/theme/plain/index.css")), bytes));

    const std::optional<QString> sheet = themeStyleSheet(QStringLiteral("plain"), scale);

    QVERIFY(sheet.has_value());
    QCOMPARE(*sheet, expected);
}

void TestThemeStyle::missingOrUnreadable_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("hasValue");
    // The first two rows differ from the last two in what a caller can tell apart: no value means
    // that there is no sheet, an empty text that one exists but gave nothing.
    QTest::newRow("no theme folder: no value") << "none" << false;
    QTest::newRow("theme folder without a sheet: no value") << "folder" << false;
    // Exists, but cannot be opened as a file.
    QTest::newRow("unreadable sheet: an empty text") << "unreadable" << true;
    QTest::newRow("empty sheet: an empty text") << "empty" << true;
}

void TestThemeStyle::missingOrUnreadable()
{
    QFETCH(QString, layout);
    QFETCH(bool, hasValue);
    QTemporaryDir sheetTree(QDir::tempPath() + QStringLiteral("/rvtXXXXXX"));
    const QString previousRoot = rootPath();
    setRootPath(sheetTree.path() + QLatin1Char('/'));
    const auto restore = qScopeGuard([previousRoot] { setRootPath(previousRoot); });
    QDir root(sheetTree.path());
    if (layout != QLatin1String("none"))
        QVERIFY(root.mkpath(QStringLiteral("rigdock/res/theme/plain")));
    // A folder in the place of the sheet exists but cannot be opened for reading. Unlike removed
    // permissions, this also holds for a user who may read everything.
    if (layout == QLatin1String("unreadable"))
        QVERIFY(root.mkpath(QStringLiteral("rigdock/res/theme/plain/index.css")));
    if (layout == QLatin1String("empty"))
        QVERIFY(writeFile(appPath(QStringLiteral("rigdock/res/theme/plain/index.css")), QByteArray()));

    // Both scales, since at 1.0 the text is handed back unchanged and at 1.5 it is rewritten, and
    // a missing sheet must give the same answer in both cases.
    for (const float scale : {1.0f, 1.5f}) {
        const std::optional<QString> sheet = themeStyleSheet(QStringLiteral("plain"), scale);
        QCOMPARE(sheet.has_value(), hasValue);
        if (hasValue)
            QCOMPARE(*sheet, QString());
    }
}

void TestThemeStyle::parsesInQt_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<float>("scale");
    QTest::addColumn<bool>("parses");
    // Two rows for each shipped theme, all expected to parse.
    for (const QString& theme : kThemeNames) {
        for (const float scale : {1.0f, 1.5f})
            QTest::addRow("%s at %.1f", qPrintable(theme), double(scale)) << theme << scale << true;
    }
    // Proves that the handler sees Qt's complaint at all.
    QTest::newRow("broken sheet") << "broken" << 1.0f << false;
}

void TestThemeStyle::parsesInQt()
{
    QFETCH(QString, theme);
    QFETCH(float, scale);
    QFETCH(bool, parses);
    // The context gets the scale the sheet was made for, so that widgets which read it while they
    // are built fit the sheet.
    GContext::instance()->setScale(scale);
    // The broken sheet leaves its block open and does not come from a file.
    const std::optional<QString> sheet = theme == QLatin1String("broken")
        ? std::optional<QString>(QStringLiteral("QLabel { color: red; "))
        : themeStyleSheet(theme, scale);
    QVERIFY(sheet.has_value());
    QVERIFY(!sheet->isEmpty());

    // The list outlives a row, so complaints from the row before would otherwise count here.
    parseMessages.clear();
    previousHandler = qInstallMessageHandler(watchParseMessages);
    // The old handler returns first, so messages caused by taking the sheet away are not
    // collected. Resetting sheet and scale keeps a row from styling the next one.
    const auto restore = qScopeGuard([] {
        qInstallMessageHandler(previousHandler);
        qApp->setStyleSheet(QString());
        GContext::instance()->setScale(1.0f);
    });
    // Set before the widgets exist, so each is polished with it. Qt may put off parsing an
    // application sheet until a widget needs it, so this call alone would prove little.
    qApp->setStyleSheet(*sheet);
    {
        QWidget host;
        addHookedWidgets(&host);
        exercise(&host);
        // Declared outside the loop so that it outlives the dialogs, which are destroyed when the
        // loop ends.
        const DialogServices services;
        for (const std::unique_ptr<QWidget>& dialog : makeDialogs(services))
            exercise(dialog.get());
    }

    // A shipped sheet must give no complaint, the broken one at least one. On failure the
    // collected messages are printed.
    QVERIFY2(parseMessages.isEmpty() == parses, qPrintable(parseMessages.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestThemeStyle)
#include "test_themestyle.moc"
