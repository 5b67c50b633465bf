/*
 * Checks the rounding of scaled lengths and the two layout widths computed from a total and a gap.
 * The scale is read from the GContext singleton, so a test sets it before calling GScale::scaled.
 * The width functions get all they need as arguments.
 */
#include "gcontext.h"
#include "gscale.h"

#include <QtTest>

class TestGScale : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void scaled_data();
    void scaled();
    void layoutWidths_data();
    void layoutWidths();
};

void TestGScale::cleanup()
{
    // Runs after every data row, so that no scale leaks into the next one.
    GContext::instance()->setScale(1.0f);
}

void TestGScale::scaled_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<float>("length");
    QTest::addColumn<float>("expected");
    QTest::newRow("1.25 x 16") << 1.25f << 16.0f << 20.0f;
    // 1.25 x 0.5 is 0.625, which gives one pixel; zero alone may stay zero.
    QTest::newRow("1.25 x 0.5 is at least one pixel") << 1.25f << 0.5f << 1.0f;
    QTest::newRow("zero stays zero") << 1.25f << 0.0f << 0.0f;
    QTest::newRow("negative becomes one") << 1.25f << -3.0f << 1.0f;
    QTest::newRow("1.5 x 1 rounds half up") << 1.5f << 1.0f << 2.0f;
    QTest::newRow("exactly one") << 1.0f << 1.0f << 1.0f;
    // 1.25 x 14 is 17.5 and goes up to 18, while 1.75 x 3 is 5.25 and goes down to 5.
    QTest::newRow("1.25 x 14 rounds half up") << 1.25f << 14.0f << 18.0f;
    QTest::newRow("1.75 x 3 rounds down") << 1.75f << 3.0f << 5.0f;
    QTest::newRow("2 x 100") << 2.0f << 100.0f << 200.0f;
}

void TestGScale::scaled()
{
    QFETCH(float, scale);
    QFETCH(float, length);
    QFETCH(float, expected);
    GContext::instance()->setScale(scale);
    QCOMPARE(GScale::scaled(length), expected);
}

void TestGScale::layoutWidths_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("widthA");
    QTest::addColumn<int>("widthB");
    QTest::newRow("1001 and 16") << 1001 << 16 << 206 << 97;
    QTest::newRow("600 and 16") << 600 << 16 << 119 << 55;
    QTest::newRow("600 and 20 (scale 1.25)") << 600 << 20 << 116 << 53;
    // Widths are not held at zero, so callers can get negative ones.
    QTest::newRow("gaps larger than the room cut toward zero") << 10 << 16 << -8 << -7;
}

void TestGScale::layoutWidths()
{
    QFETCH(int, total);
    QFETCH(int, gap);
    QFETCH(int, widthA);
    QFETCH(int, widthB);
    QCOMPARE(layoutWidthA(total, gap), widthA);
    QCOMPARE(layoutWidthB(total, gap), widthB);
}

QTEST_GUILESS_MAIN(TestGScale)
#include "test_gscale.moc"
