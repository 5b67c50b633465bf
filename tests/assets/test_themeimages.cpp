// The generated theme pictures: their sizes fix the main window's width (W / H in integer
// division, times 570), and their transparency gives the frameless window its outline.
#include <QtTest>

#include <QImage>

namespace {

const QString kResDir = QStringLiteral(RIGDOCK_RES_DIR);
// These are the folder names under theme/ and also the row labels.
const char* const kThemes[] = {"blue", "green", "pink"};

// A missing or unreadable file gives a null image, not an error, so callers check isNull() before
// they read pixels.
QImage picture(const QString& theme, const QString& name)
{
    return QImage(kResDir + QStringLiteral("/theme/") + theme + QStringLiteral("/images/") + name);
}

// Share of the pixels in rect whose alpha is 0.
double transparentShare(const QImage& image, const QRect& rect)
{
    int clear = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=. The loops
    // visit width * height pixels, the same number as the divisor, so rect must not be empty and
    // must lie within the image.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            clear += qAlpha(image.pixel(x, y)) == 0 ? 1 : 0;
    }
    return double(clear) / (rect.width() * rect.height());
}

} // namespace

class TestThemeImages : public QObject {
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void windowOutline_data();
    void windowOutline();
    void wideBackgroundKeepsTheSquare_data();
    void wideBackgroundKeepsTheSquare();
    void themePicture_data();
    void themePicture();
    void logosDifferBetweenThemes();
};

void TestThemeImages::sizes_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("widthRatio");
    const struct {
        const char* name;
        QSize size;
        // The integer quotient W / H that the window width is built from: 2280 / 1140 = 2 gives 2
        // * 570 = 1140, and the narrow picture gives 570.
        int widthRatio;
    } pictures[] = {
        {"logo.png", {120, 120}, 1},
        {"theme.png", {180, 60}, 3},
        {"shrink_bg.png", {1140, 1140}, 1},
        {"extend_bg.png", {2280, 1140}, 2},
    };
    for (const char* theme : kThemes) {
        for (const auto& entry : pictures) {
            QTest::addRow("%s: %s", theme, entry.name)
                << QString::fromLatin1(theme) << QString::fromLatin1(entry.name) << entry.size
                << entry.widthRatio;
        }
    }
}

void TestThemeImages::sizes()
{
    QFETCH(QString, theme);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, widthRatio);
    const QImage image = picture(theme, name);
    QVERIFY2(!image.isNull(), "missing or unreadable");
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.size(), size);
    // The exact size has been compared by now, so the height cannot be zero in this division.
    QCOMPARE(image.width() / image.height(), widthRatio);
}

void TestThemeImages::windowOutline_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("name");
    for (const char* theme : kThemes) {
        for (const char* name : {"shrink_bg.png", "extend_bg.png"})
            QTest::addRow("%s: %s", theme, name) << QString::fromLatin1(theme) << QString::fromLatin1(name);
    }
}

void TestThemeImages::windowOutline()
{
    QFETCH(QString, theme);
    QFETCH(QString, name);
    const QImage image = picture(theme, name);
    QVERIFY(!image.isNull());
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    // The last valid coordinates are width - 1 and height - 1. A fully transparent pixel in each
    // corner shows that the outline cuts the corners off.
    for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
    // The middles of the top and left edges must be opaque right up to the border, so the shape
    // may leave out its corners but not shrink away from its sides.
    QCOMPARE(qAlpha(image.pixel(image.width() / 2, 0)), 255);
    QCOMPARE(qAlpha(image.pixel(0, image.height() / 2)), 255);
}

void TestThemeImages::wideBackgroundKeepsTheSquare_data()
{
    QTest::addColumn<QString>("theme");
    for (const char* theme : kThemes)
        QTest::newRow(theme) << QString::fromLatin1(theme);
}

// The log toggle only swaps the picture: the panels in the left square must not see a change.
void TestThemeImages::wideBackgroundKeepsTheSquare()
{
    QFETCH(QString, theme);
    const QImage square = picture(theme, QStringLiteral("shrink_bg.png"));
    const QImage wide = picture(theme, QStringLiteral("extend_bg.png"));
    QVERIFY(!square.isNull() && !wide.isNull());
    // Away from the edges, where the narrow picture draws its outline and the wide one does not.
    const int margin = square.height() / 20;
    const QRect inner = square.rect().adjusted(margin, margin, -margin, -margin);
    // The same rectangle is cut from both pictures, as the square sits at the left of the wide
    // one. Both copies get one format first, because QImage's comparison also looks at the format
    // and not just at the colours.
    QCOMPARE(wide.copy(inner).convertToFormat(QImage::Format_ARGB32),
             square.copy(inner).convertToFormat(QImage::Format_ARGB32));
}

void TestThemeImages::themePicture_data()
{
    QTest::addColumn<QString>("theme");
    for (const char* theme : kThemes)
        QTest::newRow(theme) << QString::fromLatin1(theme);
}

// Shown over the popup menu's last entry, a quarter of its width left of the menu: only that
// quarter may hide what is under it.
void TestThemeImages::themePicture()
{
    QFETCH(QString, theme);
    const QImage image = picture(theme, QStringLiteral("theme.png"));
    QVERIFY(!image.isNull());
    // With a width of 180 the quarter is 45: left covers columns 0 to 44 and rest covers 45 to
    // 179, with no overlap and no gap.
    const int quarter = image.width() / 4;
    const QRect left(0, 0, quarter, image.height());
    const QRect rest(quarter, 0, image.width() - quarter, image.height());
    // At 180 x 60 the right part has 8100 pixels, of which at most 405 may be painted. The left
    // part has 2700, of which at least 540 must be.
    QVERIFY2(transparentShare(image, rest) >= 0.95, "the part over the menu hides it");
    QVERIFY2(transparentShare(image, left) <= 0.8, "the left quarter shows next to nothing");
}

void TestThemeImages::logosDifferBetweenThemes()
{
    QList<QImage> logos;
    for (const char* theme : kThemes) {
        logos.append(picture(QString::fromLatin1(theme), QStringLiteral("logo.png")));
        QVERIFY2(!logos.last().isNull(), theme);
        // The centre of a 120 x 120 logo. The null check has to come first, since a null image has
        // no pixel to read.
        QCOMPARE(qAlpha(logos.last().pixel(60, 60)), 255);
    }
    // Compares the three pairs by index, so a theme added to kThemes needs its own comparisons
    // here.
    QVERIFY(logos.at(0) != logos.at(1));
    QVERIFY(logos.at(0) != logos.at(2));
    QVERIFY(logos.at(1) != logos.at(2));
}

QTEST_MAIN(TestThemeImages)
#include "test_themeimages.moc"
