// The self-drawn popup menus: closing on presses and clicks through the bus, submenus opened on
// hover, and the offset menu's placement. The menus read the real pointer, which QTest events do
// not move: every simulated press sets it first, then announces the press as the application
// does.
#include "uitestharness.h"

#include "gbus.h"
#include "gcontext.h"
#include "rvoffsetmenu.h"
#include "rvpopupmenu.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

// The menu of the main window in small: a plain entry, one opening a submenu, another plain one,
// and a companion label, all children of one host window.
struct MenuHost {
    // Parent of both menus and the label, and through the menus of the entries, so its destruction
    // deletes them all. The raw pointers below need no delete and must not be used once the host
    // is gone.
    QWidget host;
    RvPopupMenu* menu = nullptr;
    RvPopupButton* first = nullptr;
    RvPopupButton* opener = nullptr;
    RvPopupButton* last = nullptr;
    RvPopupMenu* subMenu = nullptr;
    RvPopupButton* subEntry = nullptr;
    QLabel* companion = nullptr;

    // The menu gets its entries before adjustSizes() is called, so that its size can take all
    // three into account. Positions given to move() are relative to the host, not the screen.
    MenuHost()
    {
        host.setWindowFlags(Qt::FramelessWindowHint);
        host.setGeometry(60, 40, 500, 400);
        menu = new RvPopupMenu(&host);
        first = addEntry(menu, "first");
        opener = addEntry(menu, "opener");
        last = addEntry(menu, "last");
        subMenu = new RvPopupMenu(&host);
        subEntry = addEntry(subMenu, "sub entry");
        // The one step that links the two menus. nestedMenuIgnoresBus() relies on it to make the
        // submenu report isNested(), as no setNested() call is made here.
        opener->setSubMenu(subMenu);
        menu->adjustSizes();
        menu->move(20, 30);
        companion = new QLabel(QStringLiteral("companion"), &host);
        companion->move(300, 300);
        menu->setCompanion(companion);
        // Hidden until shown, as the main window keeps its menu.
        menu->hide();
        companion->hide();
    }

    // The parent passed to the constructor settles ownership, while addButton() makes the entry
    // known to the menu. Static, so that tests can also fill menus that are not part of a
    // MenuHost.
    static RvPopupButton* addEntry(RvPopupMenu* owner, const char* text)
    {
        auto* entry = new RvPopupButton(owner);
        entry->setText(QString::fromLatin1(text));
        owner->addButton(entry);
        return entry;
    }

    // Shows the menu and its companion by hand. The submenu stays hidden until hover() reaches the
    // opener.
    void open()
    {
        menu->show();
        companion->show();
    }

    // Sends the Enter event straight to the entry, and sendEvent() returns after it was handled,
    // so a test can check the result on its next line. The real pointer stays where it is and no
    // Leave event goes to the entry hovered before.
    void hover(QWidget* entry)
    {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(entry, &enter);
    }

    // Where the pointer is put for a press, in global coordinates.
    QPoint spot(const QString& name) const
    {
        if (name == QLatin1String("entry"))
            return first->mapToGlobal(first->rect().center());
        // One pixel below the menu's upper edge: still inside the menu, but not on the entry that
        // the "entry" spot uses.
        if (name == QLatin1String("top margin"))
            return menu->mapToGlobal(QPoint(menu->width() / 2, 1));
        // Works for a hidden submenu too, since a hidden widget keeps its geometry. The "submenu
        // hidden" row depends on that.
        if (name == QLatin1String("submenu"))
            return subMenu->mapToGlobal(subMenu->rect().center());
        // Every other name ends here, 20 pixels in from the right and lower edges of the 500 x 400
        // host, away from the menu at (20, 30) and the label at (300, 300).
        return host.mapToGlobal(QPoint(480, 380));
    }
};

// The pointer has to be in place before the signal goes out, because the menus look it up while
// they handle the press. No mouse event reaches a widget through this; a test that wants a click
// adds QTest::mouseClick().
void pressAt(const QPoint& global)
{
    QCursor::setPos(global);
    GBus::instance()->emitPressed();
}

} // namespace

// Tests of RvPopupMenu build their own MenuHost on the stack, so visibility and positions do not
// carry over from one row to the next. What they share is the tree and the global scale.
class TestPopupMenus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void pressCloses_data();
    void pressCloses();
    void nestedMenuIgnoresBus();
    void clickOnEntry_data();
    void clickOnEntry();
    void hoverOpensSubMenu_data();
    void hoverOpensSubMenu();
    void hoverOnOtherEntryHidesSubMenu();
    void checkMarks();
    void offsetMenuPlacement_data();
    void offsetMenuPlacement();

private:
    std::unique_ptr<UiTestTree> m_tree;
};

// Runs once before the tests, and a failed check here keeps them from running. The tree must exist
// before a language can be loaded from it.
void TestPopupMenus::initTestCase()
{
    m_tree = std::make_unique<UiTestTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    QVERIFY(m_tree->loadLanguage(QStringLiteral("en")));
    QVERIFY(!setUpUiApplication().isEmpty());
}

// Runs before each data row as well as each plain test, so the pixel positions below are checked
// at scale 1.
void TestPopupMenus::init()
{
    GContext::instance()->setScale(1.0f);
}

void TestPopupMenus::pressCloses_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<bool>("menuShown");
    QTest::addColumn<bool>("subMenuShown");
    QTest::addColumn<bool>("companionShown");

    QTest::newRow("open, press on an entry") << "open" << "entry" << true << false << true;
    QTest::newRow("open, press on the top margin") << "open" << "top margin" << true << false << true;
    QTest::newRow("submenu open, press inside it") << "submenu open" << "submenu" << true << true << true;
    QTest::newRow("submenu open, press outside both") << "submenu open" << "outside" << false << false << false;
    // Here the pointer is within the submenu's old rectangle, yet the main menu closes: a hidden
    // submenu does not count as part of the open menus.
    QTest::newRow("submenu hidden, press where it would be") << "submenu hidden" << "submenu" << false << false << false;
    // With its menu hidden, a press must leave the companion alone, so a label shown for itself
    // survives.
    QTest::newRow("menu hidden, companion shown by hand") << "menu hidden" << "outside" << false << false << true;
    QTest::newRow("menu hidden, press on its place") << "menu hidden" << "entry" << false << false << true;
}

void TestPopupMenus::pressCloses()
{
    QFETCH(QString, state);
    QFETCH(QString, pointer);
    QFETCH(bool, menuShown);
    QFETCH(bool, subMenuShown);
    QFETCH(bool, companionShown);

    MenuHost fixture;
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    // open() is left out, so the companion is the one visible part and a wrong hide would show up.
    if (state == QLatin1String("menu hidden")) {
        fixture.companion->show();
    } else {
        fixture.open();
        if (state != QLatin1String("open")) {
            fixture.hover(fixture.opener);
            QVERIFY(fixture.subMenu->isVisible());
        }
        // Hidden again, but left where the entry placed it.
        if (state == QLatin1String("submenu hidden"))
            fixture.menu->hideSubMenus();
    }

    // The checks follow without waiting, so the menus must react within the emitPressed() call.
    pressAt(fixture.spot(pointer));

    QCOMPARE(fixture.menu->isVisible(), menuShown);
    QCOMPARE(fixture.subMenu->isVisible(), subMenuShown);
    QCOMPARE(fixture.companion->isVisible(), companionShown);
}

void TestPopupMenus::nestedMenuIgnoresBus()
{
    MenuHost fixture;
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    QVERIFY(fixture.subMenu->isNested());
    QVERIFY(!fixture.menu->isNested());

    // A nested menu on its own, so that no main menu hides it.
    RvPopupMenu nested(&fixture.host);
    MenuHost::addEntry(&nested, "entry");
    // Marked nested by hand, as this menu belongs to no entry. It is declared after the fixture
    // and therefore destroyed first, which takes it off the host's child list before the host
    // deletes its children.
    nested.setNested(true);
    nested.move(200, 200);
    nested.show();

    pressAt(fixture.spot(QStringLiteral("outside")));
    QVERIFY(nested.isVisible());
    // The second way to close menus over the bus, which a nested menu must ignore just like the
    // press.
    GBus::instance()->emitCloseMenu();
    QVERIFY(nested.isVisible());
}

void TestPopupMenus::clickOnEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("allShown");
    QTest::newRow("plain entry closes every main menu") << "plain" << false;
    QTest::newRow("entry with a submenu leaves all open") << "opener" << true;
    QTest::newRow("plain entry of the submenu closes every main menu") << "sub entry" << false;
}

// Uses two independent hosts to show that a click on a plain entry reaches beyond its own menu,
// and that a click on an opener closes neither.
void TestPopupMenus::clickOnEntry()
{
    QFETCH(QString, entry);
    QFETCH(bool, allShown);

    MenuHost fixture;
    MenuHost second;
    for (MenuHost* host : {&fixture, &second}) {
        host->host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host->host));
        host->open();
        // Opens the submenu in both hosts, so that the sub entry can be clicked and each submenu
        // has a state to lose.
        host->hover(host->opener);
    }
    RvPopupButton* target = entry == QLatin1String("plain") ? fixture.last
        : entry == QLatin1String("opener")                  ? fixture.opener
                                                            : fixture.subEntry;

    // Both hosts ask for the same geometry, so this point lies within the menus of the second one
    // too. The press by itself then closes nothing, and what closes is the work of the click.
    pressAt(target->mapToGlobal(target->rect().center()));
    QTest::mouseClick(target, Qt::LeftButton);

    for (MenuHost* host : {&fixture, &second}) {
        QCOMPARE(host->menu->isVisible(), allShown);
        QCOMPARE(host->subMenu->isVisible(), allShown);
        QCOMPARE(host->companion->isVisible(), allShown);
    }
}

void TestPopupMenus::hoverOpensSubMenu_data()
{
    QTest::addColumn<bool>("activeWindow");
    QTest::addColumn<bool>("subMenuIsWindow");
    QTest::newRow("host window active") << true << false;
    QTest::newRow("no active window") << false << false;
    QTest::newRow("submenu without parent, host active") << true << true;
    QTest::newRow("submenu without parent, no active window") << false << true;
}

// One pixel right of the entry and level with its top, in the submenu's parent (global for a
// submenu that is a window of its own), whichever window is active.
void TestPopupMenus::hoverOpensSubMenu()
{
    QFETCH(bool, activeWindow);
    QFETCH(bool, subMenuIsWindow);

    MenuHost fixture;
    // Has no parent to delete it, hence the smart pointer.
    std::unique_ptr<RvPopupMenu> floating;
    if (subMenuIsWindow) {
        floating = std::make_unique<RvPopupMenu>(nullptr);
        floating->setWindowFlags(Qt::FramelessWindowHint);
        MenuHost::addEntry(floating.get(), "floating entry");
        // Replaces the submenu that the MenuHost constructor had set.
        fixture.opener->setSubMenu(floating.get());
    }
    RvPopupMenu* subMenu = subMenuIsWindow ? floating.get() : fixture.subMenu;
    fixture.host.show();
    // Waits for activation and not just exposure, because the active window is what the rows vary.
    QVERIFY(QTest::qWaitForWindowActive(&fixture.host));
    fixture.open();
    if (!activeWindow) {
        QApplication::setActiveWindow(nullptr);
        QCOMPARE(QApplication::activeWindow(), nullptr);
    }

    fixture.hover(fixture.opener);

    QVERIFY(subMenu->isVisible());
    // An entry of width 100 covers columns 0 to 99, so x = 101 leaves column 100 free. With the
    // entry at (25, 60) in the host, the submenu belongs at (126, 60).
    const QPoint entryTopRight(fixture.opener->width() + 1, 0);
    const QPoint expected = subMenuIsWindow ? fixture.opener->mapToGlobal(entryTopRight)
                                            : fixture.opener->mapTo(&fixture.host, entryTopRight);
    QCOMPARE(subMenu->pos(), expected);
}

void TestPopupMenus::hoverOnOtherEntryHidesSubMenu()
{
    MenuHost fixture;
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    fixture.open();
    fixture.hover(fixture.opener);
    QVERIFY(fixture.subMenu->isVisible());
    // This entry has no submenu of its own; entering it is enough to hide the opener's.
    fixture.hover(fixture.last);
    QVERIFY(!fixture.subMenu->isVisible());
    QVERIFY(fixture.menu->isVisible());
}

void TestPopupMenus::checkMarks()
{
    MenuHost fixture;
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    // isVisible() is false below a hidden parent, so the menu must be open before the marks can be
    // told apart.
    fixture.open();
    fixture.first->showCheckMark(true);
    fixture.last->showCheckMark(true);
    const auto markOf = [](RvPopupButton* entry) { return entry->findChild<QLabel*>(); };
    // The opener is included although showCheckMark() was never called on it: each entry has its
    // mark from the start, and the call merely shows or hides it.
    for (RvPopupButton* entry : {fixture.first, fixture.opener, fixture.last}) {
        QLabel* mark = markOf(entry);
        QVERIFY(mark);
        QCOMPARE(mark->property("forUse").toString(), QStringLiteral("checked"));
        QCOMPARE(mark->text(), QString(QChar(0x2714)));
    }
    QVERIFY(markOf(fixture.first)->isVisible());
    QVERIFY(!markOf(fixture.opener)->isVisible());
    QVERIFY(markOf(fixture.last)->isVisible());
    fixture.first->showCheckMark(false);
    QVERIFY(!markOf(fixture.first)->isVisible());
    QCOMPARE(fixture.menu->property("forRadius").toString(), QStringLiteral("mainMenu"));
    QCOMPARE(fixture.subMenu->property("forRadius").toString(), QStringLiteral("nestedMenu"));
    QCOMPARE(fixture.subMenu->property("forUse").toString(), QStringLiteral("customMenu"));
}

void TestPopupMenus::offsetMenuPlacement_data()
{
    QTest::addColumn<bool>("withOffset");
    QTest::addColumn<bool>("withAnchor");
    QTest::addColumn<QPoint>("expected");
    const QPoint at(200, 250);
    // The anchor is 40 x 30.
    QTest::newRow("offset and anchor: the offset wins") << true << true << at + QPoint(7, -5);
    QTest::newRow("offset only") << true << false << at + QPoint(7, -5);
    // Traced from (200, 250): x = 200 + 40 and y = 250 - 30.
    QTest::newRow("anchor only: right of it, one anchor height up") << false << true << QPoint(240, 220);
    QTest::newRow("neither: where it was asked") << false << false << at;
}

void TestPopupMenus::offsetMenuPlacement()
{
    QFETCH(bool, withOffset);
    QFETCH(bool, withAnchor);
    QFETCH(QPoint, expected);

    QWidget anchor;
    // The anchor is never shown; the fixed size gives it the width and height that the expected
    // position is worked out from.
    anchor.setFixedSize(40, 30);
    RvOffsetMenu menu(withAnchor ? &anchor : nullptr, nullptr);
    menu.addAction(QStringLiteral("entry"));
    if (withOffset)
        menu.setOffset(7, -5);

    // Must stay the same point as "at" in the data function, from which the expected positions
    // derive.
    menu.popup(QPoint(200, 250));
    QTRY_VERIFY(menu.isVisible());
    QCOMPARE(menu.pos(), expected);
    menu.hide();
}

// The moc include below belongs to the Q_OBJECT class defined in this .cpp; without it the program
// does not link.
QTEST_MAIN(TestPopupMenus)
#include "test_popupmenus.moc"
