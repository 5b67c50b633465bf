// The service list's geometry: which services get rows, the one or two centred lines for 1 to
// 8 rows (ROWS_COUNT picks the case; the executable is registered once per count), and the
// "…" button with the menu that opens exactly over it.

#include "controller.h"
#include "mainwindow.h"
#include "panelfixture.h"
#include "rowspanel.h"
#include "rvoffsetmenu.h"
#include "service.h"
#include "servicecontainer.h"
#include "servicecontrol.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A panel is started with as many numbered services as the environment asks for, plus one entry
// that is no Windows service, and the resulting rows are measured. The same configuration serves
// all the tests: first which services became rows, then where the list and its rows lie, then the
// button in each row's corner and the menu over it. Expected positions are fixed pixel values per
// resolution, so a change to row size or spacing means changing the table as well.
int rowCount()
{
    return qEnvironmentVariableIntValue("ROWS_COUNT");
}

// n Windows services, the second of them ignored, and one that is no Windows service.
QByteArray serviceItems(int count)
{
    QByteArray items;
    for (int i = 1; i <= count; ++i) {
        items += "- s" + QByteArray::number(i) + ": ~\n  serviceName: RvLayout" + QByteArray::number(i)
            + "\n  title: S" + QByteArray::number(i) + "\n";
        if (i == 2)
            items += "  ignore: true\n";
    }
    // The quotes make the value the string false instead of a YAML boolean.
    items += "- notes: ~\n  serviceName: 'false'\n  title: Notes\n";
    return items;
}

} // namespace

class TestRowLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsFromWindowsServices();
    void lines_data();
    void lines();
    void moreButton();
    void menuOverMoreButton();

private:
    std::unique_ptr<RowsPanel> m_panel;
};

void TestRowLayout::initTestCase()
{
    // An unset or non-numeric variable reads as 0 and is rejected here, before a panel is built.
    QVERIFY2(rowCount() >= 1 && rowCount() <= 8, "ROWS_COUNT must be 1 to 8");
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));
    QVERIFY(m_panel->start(serviceItems(rowCount())));
}

// Being ignored does not cost a service its row, so s2 is expected like the others, in
// configuration order. The notes entry counts as a service without a row: with a count of 3 there
// are three rows and four services.
void TestRowLayout::rowsFromWindowsServices()
{
    QStringList expected;
    for (int i = 1; i <= rowCount(); ++i)
        expected << QStringLiteral("s%1").arg(i);
    QStringList ids;
    const QList<ServiceControl*> rows = m_panel->list()->rows();
    for (ServiceControl* row : rows)
        ids << row->serviceId();
    QCOMPARE(ids, expected);
    QCOMPARE(m_panel->controller()->services().size(), rowCount() + 1);
}

void TestRowLayout::lines_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("rowSize");
    QTest::addColumn<QPoint>("listPosition");
    QTest::addColumn<QList<QPoint>>("positions");

    const QSize small(112, 51);
    struct Case {
        const char* name;
        int dpi;
        int count;
        QSize rowSize;
        QPoint list;
        QList<QPoint> positions;
    };
    // List positions are in its parent, row positions in the list. At 96 dpi rows are 16 pixels
    // apart both ways: 112 + 16 = 128 across, 51 + 16 = 67 down. The first line is centred on x =
    // 285: one row gives 229 + 56, three rows 101 + 368 / 2. With 7 or 8 rows the longer second
    // line simply runs on to the right. The 144 dpi sizes are rounded values, not exact multiples.
    const QList<Case> cases = {
        {"1 row", 96, 1, small, {229, 271}, {{0, 0}}},
        {"2 rows", 96, 2, small, {165, 271}, {{0, 0}, {128, 0}}},
        {"3 rows", 96, 3, small, {101, 271}, {{0, 0}, {128, 0}, {256, 0}}},
        {"4 rows, 2 + 2", 96, 4, small, {165, 271}, {{0, 0}, {128, 0}, {0, 67}, {128, 67}}},
        {"5 rows, 3 + 2", 96, 5, small, {101, 271}, {{0, 0}, {128, 0}, {256, 0}, {0, 67}, {128, 67}}},
        {"6 rows, 3 + 3", 96, 6, small, {101, 271},
         {{0, 0}, {128, 0}, {256, 0}, {0, 67}, {128, 67}, {256, 67}}},
        {"7 rows, 3 + 4, placed by the first line", 96, 7, small, {101, 271},
         {{0, 0}, {128, 0}, {256, 0}, {0, 67}, {128, 67}, {256, 67}, {384, 67}}},
        {"8 rows, 3 + 5, placed by the first line", 96, 8, small, {101, 271},
         {{0, 0}, {128, 0}, {256, 0}, {0, 67}, {128, 67}, {256, 67}, {384, 67}, {512, 67}}},
        {"3 rows at 144 dpi", 144, 3, QSize(169, 77), {150, 406}, {{0, 0}, {193, 0}, {386, 0}}},
    };
    // A scale of 1 gives 96 and 1.5 gives 144; only the case matching both this resolution and the
    // row count is added.
    const int dpi = int(testScale() * 96);
    for (const Case& each : cases) {
        if (each.dpi == dpi && each.count == rowCount())
            QTest::newRow(each.name) << each.dpi << each.count << each.rowSize << each.list << each.positions;
    }
}

void TestRowLayout::lines()
{
    QFETCH(QSize, rowSize);
    QFETCH(QPoint, listPosition);
    QFETCH(QList<QPoint>, positions);

    ServiceContainer* list = m_panel->list();
    QCOMPARE(list->objectName(), QStringLiteral("serviceContainer"));
    QCOMPARE(list->pos(), listPosition);
    const QList<ServiceControl*> rows = list->rows();
    QCOMPARE(rows.size(), positions.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i)->pos(), positions.at(i));
        QCOMPARE(rows.at(i)->size(), rowSize);
    }
    QRect covered;
    for (ServiceControl* row : rows)
        covered |= row->geometry();
    // The list is exactly as large as the rectangle around its rows, with no margin: 7 rows give
    // 384 + 112 = 496 by 67 + 51 = 118.
    QCOMPARE(list->size(), covered.size());
}

void TestRowLayout::moreButton()
{
    // Distance from the row's right and top edges; the pair for higher scales is listed separately
    // because the values are rounded.
    const QPoint offset = testScale() > 1 ? QPoint(3, 5) : QPoint(2, 3);
    const QList<ServiceControl*> rows = m_panel->list()->rows();
    for (ServiceControl* row : rows) {
        auto* more = row->findChild<QPushButton*>(QStringLiteral("moreButton"));
        QVERIFY(more);
        // A single character from Unicode's private use area, so what it looks like depends on the
        // font.
        QCOMPARE(more->text(), QString(QChar(0xE62E)));
        QCOMPARE(more->pos(), QPoint(row->width() - more->width() - offset.x(), offset.y()));
    }
}

// QPushButton opens its menu in a nested loop inside the press: the check runs in that loop.
void TestRowLayout::menuOverMoreButton()
{
    QCOMPARE(m_panel->window()->pos(), QPoint(0, 0));
    ServiceControl* row = m_panel->list()->rows().constLast();
    auto* more = row->findChild<QPushButton*>(QStringLiteral("moreButton"));
    auto* glyph = row->menu()->findChild<QPushButton*>(QStringLiteral("menuGlyphButton"));
    QVERIFY(more && glyph);
    QVERIFY(QTest::qWaitForWindowExposed(m_panel->window()));
    if (testScale() > 1)
        QSKIP("the offscreen screen, 800 x 600, has no room below the rows at 144 dpi: Qt opens the menu elsewhere");

    bool checked = false;
    QPoint glyphAt;
    // Armed before the click, which does not return until the menu closes. The lambda only records
    // and then closes the menu, ending the nested loop; a failing QVERIFY in here would leave just
    // the lambda, with the menu still open.
    QTimer::singleShot(0, row->menu(), [&]() {
        checked = row->menu()->isVisible();
        glyphAt = glyph->mapToGlobal(QPoint(0, 0));
        row->menu()->close();
    });
    QTest::mouseClick(more, Qt::LeftButton);
    QVERIFY2(checked, "the menu did not open on the click");
    // The menu's own copy of the button must cover the row's button to the pixel and show the same
    // character.
    QCOMPARE(glyphAt, more->mapToGlobal(QPoint(0, 0)));
    QCOMPARE(glyph->text(), more->text());
}

QTEST_MAIN(TestRowLayout)
#include "test_rowlayout.moc"
