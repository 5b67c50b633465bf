// The generated theme style sheets: what the panel's reader and Qt's parser need, a selector
// for every hook the widgets set, and three themes that differ in colour only.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextEdit>

#include <map>

namespace {

const QString kResDir = QStringLiteral(RIGDOCK_RES_DIR);

// The first entry is the reference that differsInColourOnly compares the others with.
const struct {
    const char* name;
    // The theme's main colour, which its sheet must contain in upper or lower case.
    const char* primary;
} kThemes[] = {
    {"blue", "#2F7BEA"},
    {"green", "#21A366"},
    {"pink", "#E5618E"},
};

// Every hook the panel's widgets set: property values, object names and widget types.
const char* const kHooks[] = {
    R"(QWidget[forUse="wrapper"])",
    R"(QPushButton[forUse="iconBtn"])",
    R"(QPushButton[forUse="iconBtn"][forSize="big"])",
    R"(.QFrame[forUse="hSplit"])",
    R"(.QFrame#hSplit)",
    R"(QWidget[forUse="customMenu"][forRadius="mainMenu"])",
    R"(QWidget[forUse="customMenu"][forRadius="nestedMenu"])",
    R"(RvPopupButton)",
    R"(QLabel[forUse="checked"])",
    R"(QPushButton[forUse="installBtn"])",
    R"(QPushButton[forUse="uninstallBtn"])",
    R"(GlobalControl)",
    R"(QWidget[forUse="service"])",
    R"(QLabel[forUse="title"])",
    R"(QPushButton[forUse="serviceMore"])",
    R"(QPushButton[forUse="serviceMore"]::menu-indicator)",
    R"(QMenu[forUse="menu"][forRadius="radiusMenu"])",
    R"(QMenu[forUse="menu"][forRadius="radiusMenu"]::item)",
    R"(QMenu[forUse="menu"][forRadius="radiusMenu"]::item:selected)",
    R"(QMenu[forUse="menu"][forRadius="radiusMenu"]::item:disabled)",
    R"(QLabel[forUse="icon"])",
    R"(QLabel[forUse="iconsuccess"])",
    R"(QLabel[forUse="iconwarning"])",
    R"([forColor="success"])",
    R"([forColor="warning"])",
    R"([iconSize="normal"])",
    R"([iconSize="big"])",
    R"(QLabel[forUse="lbl"])",
    R"(QLabel[forUse="lblsuccess"])",
    R"(QLabel[forUse="lblwarning"])",
    R"([forLang="zh-cn"])",
    R"([forLang="zh-tw"])",
    R"([forLang="en"])",
    R"(QWidget[forUse="tabContainer"])",
    R"(QPushButton[forUse="tabBtn"])",
    R"(QPushButton[forUse="tabBtn"]:checked)",
    R"(QTextEdit)",
    R"(QLabel[forUse="setting"])",
    R"(QPushButton[forUse="link"])",
    R"(QCheckBox)",
    R"(QCheckBox::indicator)",
    R"(QWidget[forUse="window"])",
    R"(QWidget[forUse="window"] QLabel)",
    R"(QWidget[forUse="window"] QLineEdit)",
    R"(QWidget[forUse="window"] .QFrame)",
    R"(QPushButton[forUse="yes"])",
    R"(QPushButton[forUse="no"])",
    R"(QMenu[forUse="tray"])",
    R"(QLabel#footor)",
    R"(#serviceContainer)",
};

// A file that cannot be opened reads as an empty sheet. readableAsWritten reports that case, and
// parseRules makes no rules of it.
QByteArray readSheet(const QString& theme)
{
    QFile file(kResDir + QStringLiteral("/theme/") + theme + QStringLiteral("/index.css"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// One block of a sheet: the comma-separated selectors with their white space collapsed, and the
// raw text between the braces.
struct Rule {
    QStringList selectors;
    QString body;
};

// A flat scan that pairs an opening brace with the next closing one. It relies on sheets without
// nested blocks and without braces or commas inside strings. "QLabel, QMenu { color: red }" gives
// the selectors QLabel and QMenu and the body " color: red ".
QList<Rule> parseRules(const QString& sheet)
{
    QString text = sheet;
    // Comments go first, as their text would otherwise become part of the next selector. The lazy
    // match ends at the nearest end mark, so rules between two comments survive, and the dot has
    // to match line breaks for comments of several lines.
    text.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"),
                                   QRegularExpression::DotMatchesEverythingOption));
    QList<Rule> rules;
    int from = 0;
    for (;;) {
        const int open = text.indexOf(QLatin1Char('{'), from);
        const int close = text.indexOf(QLatin1Char('}'), open + 1);
        // Ends the scan after the last rule; an unfinished block at the end is dropped.
        if (open < 0 || close < 0)
            break;
        Rule rule;
        for (const QString& selector : text.mid(from, open - from).split(QLatin1Char(',')))
            rule.selectors.append(selector.simplified());
        rule.body = text.mid(open + 1, close - open - 1);
        rules.append(rule);
        from = close + 1;
    }
    return rules;
}

// Characters that can continue a name. selectsHook uses this to tell a whole name from the
// beginning of a longer one.
bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-');
}

// True when the hook takes part in the selector's subject: it starts a compound selector (or
// is a condition inside one), nothing but further conditions on that same widget follow it,
// and a subcontrol follows only when the hook names one itself.
bool selectsHook(const QString& selector, const QString& hook)
{
    // Tries all places where the hook occurs, since the first may be a mere ancestor and a later
    // one the subject.
    for (int at = selector.indexOf(hook); at >= 0; at = selector.indexOf(hook, at + 1)) {
        const QChar first = hook.front();
        // A hook that starts with a type name or a dot must stand at the start or after a space or
        // ">", so QFrame would not match inside ".QFrame". A hook that starts with "[" or "#" may
        // follow a type: [forColor="success"] is found in QLabel[forColor="success"].
        const bool startsCompound = isIdentifierChar(first) || first == QLatin1Char('.');
        if (startsCompound && at > 0 && selector.at(at - 1) != QLatin1Char(' ')
            && selector.at(at - 1) != QLatin1Char('>'))
            continue;
        const QString rest = selector.mid(at + hook.size());
        // The name goes on, so this is another one: QCheckBox must not match QCheckBoxGroup.
        if (!rest.isEmpty() && isIdentifierChar(rest.front()))
            continue;
        // Something below the hook's widget is styled here, not the widget itself:
        // QWidget[forUse="window"] QLabel does not cover QWidget[forUse="window"].
        if (rest.contains(QLatin1Char(' ')) || rest.contains(QLatin1Char('>')))
            continue;
        // A rule for a part does not style the whole, so QCheckBox::indicator does not cover
        // QCheckBox. A hook that names its own subcontrol skips this test, and ::item is covered
        // by ::item:selected.
        if (!hook.contains(QStringLiteral("::")) && rest.contains(QStringLiteral("::")))
            continue;
        return true;
    }
    return false;
}

QString iconFamily()
{
    // Registered at the first call and then kept, so the font is added once per process. The first
    // call needs a running application object, which a namespace-scope constant would not have. An
    // empty string means that Qt refused the font.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(kResDir + QStringLiteral("/iconfont.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

// Shared with the handler below, since Qt's message handler is a plain function pointer and cannot
// carry state of its own.
QStringList parseMessages;

// Keeps just the style sheet parser's complaints; other messages are dropped while this handler is
// installed.
void collectParseMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QStringLiteral("Could not parse")))
        parseMessages.append(message);
}

// Sets dynamic properties and hands the same pointer back with its own type, so a widget can be
// created and marked in one expression. It has to run before the widget is polished, because Qt
// does not match property selectors again when a property changes later.
template <typename Widget>
Widget* withProperties(Widget* widget, std::initializer_list<std::pair<const char*, const char*>> properties)
{
    for (const auto& [name, value] : properties)
        widget->setProperty(name, QString::fromLatin1(value));
    return widget;
}

} // namespace

// Two of the tests, parsesInQt and styledWidgetFonts, replace the style sheet of the whole
// application and put the empty one back, so that no row sees the sheet of the row before.
class TestThemeSheets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readableAsWritten_data();
    void readableAsWritten();
    void coversHook_data();
    void coversHook();
    void differsInColourOnly_data();
    void differsInColourOnly();
    void parsesInQt_data();
    void parsesInQt();
    void styledWidgetFonts_data();
    void styledWidgetFonts();
};

void TestThemeSheets::initTestCase()
{
    // The sheets refer to the icon font by family name, so it must be registered before a widget
    // is styled. A failure here makes Qt Test skip the other tests.
    QVERIFY2(!iconFamily().isEmpty(), "the icon font did not register");
}

void TestThemeSheets::readableAsWritten_data()
{
    QTest::addColumn<QString>("theme");
    for (const auto& theme : kThemes)
        QTest::newRow(theme.name) << QString::fromLatin1(theme.name);
}

// The panel reads ISO 8859-1 up to the first zero byte and scales only px lengths; Qt resolves
// url() against the working directory. Icon widgets must name the font's real family, and a
// bare QWidget rule must not paint, or every plain child widget gets that background.
void TestThemeSheets::readableAsWritten()
{
    QFETCH(QString, theme);
    const QByteArray bytes = readSheet(theme);
    QVERIFY2(!bytes.isEmpty(), "missing or empty style sheet");
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes.at(i));
        // Plain ASCII reads the same in ISO 8859-1 and UTF-8. A zero byte is refused as well, so
        // the panel's reader cannot stop before the end of the sheet.
        const bool printable = (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t';
        const QString where = QStringLiteral("byte 0x%1 at offset %2").arg(c, 2, 16, QLatin1Char('0')).arg(i);
        QVERIFY2(printable, qPrintable(where));
    }
    const QString sheet = QString::fromLatin1(bytes);
    const int url = sheet.indexOf(QStringLiteral("url("), 0, Qt::CaseInsensitive);
    QVERIFY2(url < 0, qPrintable(QStringLiteral("url( at offset %1").arg(url)));
    // The unit must directly follow a digit and end there: "12pt" and "1.5em" match, while the
    // "em" in "::item" does not.
    const QRegularExpression otherUnit(QStringLiteral(R"(\d(pt|em|ex)\b)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch unit = otherUnit.match(sheet);
    QVERIFY2(!unit.hasMatch(), qPrintable(unit.captured()));

    int families = 0;
    // Captures the value up to the semicolon, or up to the end of the body when the last
    // declaration has none.
    const QRegularExpression familyValue(QStringLiteral(R"(font-family\s*:\s*([^;}]*))"));
    // The value must be this one quoted name, so a list with fallback families fails too.
    const QString quoted = QLatin1Char('"') + iconFamily() + QLatin1Char('"');
    for (const Rule& rule : parseRules(sheet)) {
        // The counter goes up once per declaration found. It makes the check after the loop fail
        // for a sheet that names no family, where this comparison would never run.
        for (auto it = familyValue.globalMatch(rule.body); it.hasNext(); ++families)
            QCOMPARE(it.next().captured(1).trimmed(), quoted);
        const QStringList& selectors = rule.selectors;
        // Only the bare selectors count; QWidget[forUse="wrapper"] is a different string and may
        // paint. Searching for the plain words also catches background-color, border-radius and
        // the like.
        if (selectors.contains(QStringLiteral("QWidget")) || selectors.contains(QStringLiteral("*"))) {
            QVERIFY2(!rule.body.contains(QStringLiteral("background")), qPrintable(rule.body));
            QVERIFY2(!rule.body.contains(QStringLiteral("border")), qPrintable(rule.body));
        }
    }
    QVERIFY2(families > 0, "no rule names the icon font");
}

void TestThemeSheets::coversHook_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("hook");
    for (const auto& theme : kThemes) {
        for (const char* hook : kHooks) {
            QTest::addRow("%s: %s", theme.name, hook)
                << QString::fromLatin1(theme.name) << QString::fromLatin1(hook);
        }
    }
}

void TestThemeSheets::coversHook()
{
    QFETCH(QString, theme);
    QFETCH(QString, hook);
    const QList<Rule> rules = parseRules(QString::fromLatin1(readSheet(theme)));
    // Keeps an unreadable sheet apart from one that merely lacks the hook.
    QVERIFY(!rules.isEmpty());
    for (const Rule& rule : rules) {
        for (const QString& selector : rule.selectors) {
            // One matching selector is enough, and returning without a failure passes the row.
            if (selectsHook(selector, hook))
                return;
        }
    }
    QFAIL("no selector for this hook");
}

void TestThemeSheets::differsInColourOnly_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("primary");
    for (const auto& theme : kThemes)
        QTest::newRow(theme.name) << QString::fromLatin1(theme.name) << QString::fromLatin1(theme.primary);
}

void TestThemeSheets::differsInColourOnly()
{
    QFETCH(QString, theme);
    QFETCH(QString, primary);
    const QString sheet = QString::fromLatin1(readSheet(theme));
    QVERIFY2(sheet.contains(primary, Qt::CaseInsensitive), qPrintable(primary));

    // Takes exactly six hex digits, so #2F7BEA becomes #colour. Colours written in another form
    // stay in the text and must therefore be the same in all themes.
    const QRegularExpression colour(QStringLiteral("#[0-9A-Fa-f]{6}\\b"));
    QString layout = sheet;
    layout.replace(colour, QStringLiteral("#colour"));
    // The first theme is compared with itself here, so its row really tests the primary colour
    // alone. The other rows must match it character by character once the colours are masked.
    QString reference = QString::fromLatin1(readSheet(QString::fromLatin1(kThemes[0].name)));
    reference.replace(colour, QStringLiteral("#colour"));
    QCOMPARE(layout, reference);
}

void TestThemeSheets::parsesInQt_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("parses");
    // The row holds the text of the sheet and not the theme's name, so the broken sheet can go
    // through the same test.
    for (const auto& theme : kThemes)
        QTest::newRow(theme.name) << QString::fromLatin1(readSheet(QString::fromLatin1(theme.name))) << true;
    // Proves the handler sees Qt's complaint at all.
    QTest::newRow("broken sheet") << QStringLiteral("QLabel { color: red; ") << false;
}

// Qt parses the application sheet lazily, at the first polish, and only warns on failure.
void TestThemeSheets::parsesInQt()
{
    QFETCH(QString, sheet);
    QFETCH(bool, parses);
    // The list outlives a row, so complaints from the row before must be cleared.
    parseMessages.clear();
    // In place before the sheet is set, so that a complaint is caught whether it comes then or at
    // the first polish.
    const QtMessageHandler previous = qInstallMessageHandler(collectParseMessages);
    qApp->setStyleSheet(sheet);
    {
        // The inner block destroys the widgets before the application sheet is reset. The three
        // child widgets belong to window and go with it.
        QWidget window;
        window.setProperty("forUse", QStringLiteral("window"));
        auto* label = new QLabel(QStringLiteral("text"), &window);
        auto* edit = new QLineEdit(&window);
        auto* button = withProperties(new QPushButton(&window), {{"forUse", "yes"}});
        QMenu menu;
        menu.setProperty("forUse", QStringLiteral("menu"));
        menu.addAction(QStringLiteral("entry"));
        // The casts give the list one element type, which the loop needs to deduce it. Polishing
        // explicitly makes Qt apply the sheet without showing a window.
        for (QWidget* widget : {static_cast<QWidget*>(&window), static_cast<QWidget*>(label),
                                static_cast<QWidget*>(edit), static_cast<QWidget*>(button),
                                static_cast<QWidget*>(&menu)})
            widget->ensurePolished();
    }
    qApp->setStyleSheet(QString());
    // The old handler returns before the comparison, because a failing QCOMPARE leaves the
    // function at once and would keep the collector installed.
    qInstallMessageHandler(previous);
    QCOMPARE(parseMessages.isEmpty(), parses);
}

void TestThemeSheets::styledWidgetFonts_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("iconFont");
    const struct {
        const char* kind;
        // Whether the widget must end up with the icon family; false means that it must not.
        bool iconFont;
    } kinds[] = {
        {"title close button", true},
        {"log toggle", true},
        {"row more button", true},
        {"status icon", true},
        {"status icon, success", true},
        {"status icon, warning", true},
        {"check mark", true},
        {"row title", false},
        {"status text", false},
        {"dialog label", false},
        {"confirm button", false},
        {"tab button", false},
        {"plain label", false},
    };
    // Three themes times thirteen kinds make 39 rows.
    for (const auto& theme : kThemes) {
        for (const auto& kind : kinds) {
            QTest::addRow("%s: %s", theme.name, kind.kind)
                << QString::fromLatin1(theme.name) << QString::fromLatin1(kind.kind) << kind.iconFont;
        }
    }
}

// Selectors that parse can still miss: a misspelt property or value matches no widget. The
// icon glyphs need the icon family, texts need a px size so the panel's scaling reaches them.
void TestThemeSheets::styledWidgetFonts()
{
    QFETCH(QString, theme);
    QFETCH(QString, kind);
    QFETCH(bool, iconFont);
    qApp->setStyleSheet(QString::fromLatin1(readSheet(theme)));
    // The checks below return early on failure, and the guard clears the sheet even then. It is
    // declared before host, so it runs after the widgets are gone.
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });

    QWidget host;
    // A real parent for the dialog's widgets: descendant selectors such as
    // QWidget[forUse="window"] QLabel match only below a widget with that property.
    QWidget* dialog = withProperties(new QWidget(&host), {{"forUse", "window"}});
    // The keys must repeat the kinds of the data function letter for letter, as at() throws for an
    // unknown one. All the widgets are children of host or dialog, so the map owns nothing.
    const std::map<QString, QWidget*> widgets = {
        {QStringLiteral("title close button"), withProperties(new QPushButton(&host), {{"forUse", "iconBtn"}})},
        {QStringLiteral("log toggle"),
         withProperties(new QPushButton(&host), {{"forUse", "iconBtn"}, {"forSize", "big"}})},
        {QStringLiteral("row more button"), withProperties(new QPushButton(&host), {{"forUse", "serviceMore"}})},
        {QStringLiteral("status icon"), withProperties(new QLabel(&host), {{"forUse", "icon"}, {"iconSize", "normal"}})},
        {QStringLiteral("status icon, success"),
         withProperties(new QLabel(&host), {{"forUse", "iconsuccess"}, {"forColor", "success"}, {"iconSize", "normal"}})},
        {QStringLiteral("status icon, warning"),
         withProperties(new QLabel(&host), {{"forUse", "iconwarning"}, {"forColor", "warning"}, {"iconSize", "big"}})},
        {QStringLiteral("check mark"), withProperties(new QLabel(&host), {{"forUse", "checked"}})},
        {QStringLiteral("row title"), withProperties(new QLabel(&host), {{"forUse", "title"}})},
        {QStringLiteral("status text"),
         withProperties(new QLabel(&host), {{"forUse", "lblsuccess"}, {"forColor", "success"}, {"forLang", "en"}})},
        {QStringLiteral("dialog label"), new QLabel(dialog)},
        {QStringLiteral("confirm button"), withProperties(new QPushButton(dialog), {{"forUse", "yes"}})},
        {QStringLiteral("tab button"), withProperties(new QPushButton(&host), {{"forUse", "tabBtn"}})},
        {QStringLiteral("plain label"), new QLabel(&host)},
    };
    QWidget* widget = widgets.at(kind);
    widget->ensurePolished();

    // Comparing the two booleans checks both directions: icon widgets must have the icon family,
    // and text widgets must not have picked it up from a selector that is too wide.
    QCOMPARE(widget->font().family() == iconFamily(), iconFont);
    // pixelSize() is -1 for a font whose size was given in points, which is also the case when no
    // rule set a size and the default font uses points.
    QVERIFY2(widget->font().pixelSize() > 0, "font size not given in px");
}

QTEST_MAIN(TestThemeSheets)
#include "test_themesheets.moc"
