// The generated icon font as the panel meets it: one family, the panel's code points and no
// others, eight different glyphs, our own names, and the licence beside it.
#include <QtEndian>
#include <QtTest>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMultiMap>
#include <QRawFont>

namespace {

const QString kResDir = QStringLiteral(RIGDOCK_RES_DIR);
const QString kFamily = QStringLiteral("rigdock-icons");

// The glyphs the panel shows, by code point.
const struct {
    uint codePoint;
    // Names the data row in codePoints and the drawing in the failure messages of
    // glyphsAreDistinct.
    const char* use;
} kIcons[] = {
    {0xECA0, "close button"},
    {0xE62B, "menu button"},
    {0xE646, "log toggle, log hidden"},
    {0xE61E, "log toggle, log shown"},
    {0xE62E, "row more button"},
    {0xE742, "row status dot"},
    {0xE61A, "row error status"},
    {0x2714, "popup-menu check mark"},
};

QString fontPath()
{
    return kResDir + QStringLiteral("/iconfont.ttf");
}

// The raw font behind the family, without the fallbacks a QFont would use.
QRawFont iconRawFont()
{
    // The pixel size also sets how large the alpha maps are that glyphsAreDistinct compares.
    QFont font(kFamily);
    font.setPixelSize(32);
    return QRawFont::fromFont(font);
}

// Glyph index 0 is the missing glyph in OpenType, so 0 means that this font does not map the code
// point. An empty conversion result gives the same answer.
quint32 glyphFor(const QRawFont& font, uint codePoint)
{
    const QString text = QString::fromUcs4(&codePoint, 1);
    const QVector<quint32> glyphs = font.glyphIndexesForString(text);
    return glyphs.isEmpty() ? 0 : glyphs.first();
}

// Coverage may be stored as alpha or as a grey level depending on the image's format, so a pixel
// counts when either is non-zero. An image without pixels has no ink.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0 || qGray(image.pixel(x, y)) != 0)
                return true;
        }
    }
    return false;
}

// Reads two bytes with no bounds check, so the caller must keep at + 1 inside the data. OpenType
// stores its numbers in big-endian order.
quint16 be16(const QByteArray& data, int at)
{
    return qFromBigEndian<quint16>(data.constData() + at);
}

// Every record of an OpenType "name" table, by name ID, decoded.
QMultiMap<int, QString> nameRecords(const QByteArray& table)
{
    QMultiMap<int, QString> names;
    // The fixed header takes 6 bytes, with the record count at 2 and the start of the string
    // storage at 4. A shorter table gives an empty map, which names() reports as a missing record.
    if (table.size() < 6)
        return names;
    const int count = be16(table, 2);
    const int strings = be16(table, 4);
    for (int i = 0; i < count; ++i) {
        // Records of 12 bytes follow the header, so record 2 starts at 6 + 24 = 30. A count larger
        // than the table can hold ends the loop at the last whole record.
        const int at = 6 + 12 * i;
        if (at + 12 > table.size())
            break;
        const int platform = be16(table, at);
        const int nameId = be16(table, at + 6);
        // The text's length is at +8 and its offset at +10, counted from the string storage: with
        // storage at 78 and an offset of 20 the text starts at byte 98.
        const QByteArray bytes = table.mid(strings + be16(table, at + 10), be16(table, at + 8));
        // Platform 1 is Macintosh, whose names use one byte per character. The other records are
        // read as big-endian UTF-16, two bytes per QChar.
        if (platform == 1) {
            names.insert(nameId, QString::fromLatin1(bytes));
            continue;
        }
        QString text;
        for (int c = 0; c + 1 < bytes.size(); c += 2)
            text.append(QChar(be16(bytes, c)));
        names.insert(nameId, text);
    }
    return names;
}

} // namespace

// The font is registered once in initTestCase. The glyph tests then reach it by family name, while
// names() opens the file itself.
class TestIconFont : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void registersOneFamily();
    void codePoints_data();
    void codePoints();
    void glyphsAreDistinct();
    void names_data();
    void names();
    void licence_data();
    void licence();

private:
    // Qt also returns -1 for a font it refuses, so a negative value covers both "not loaded yet"
    // and "refused".
    int m_fontId = -1;
};

void TestIconFont::initTestCase()
{
    QVERIFY2(QFile::exists(fontPath()), qPrintable(fontPath()));
    m_fontId = QFontDatabase::addApplicationFont(fontPath());
}

void TestIconFont::registersOneFamily()
{
    QVERIFY2(m_fontId >= 0, "Qt refused the font file");
    QCOMPARE(QFontDatabase::applicationFontFamilies(m_fontId), QStringList{kFamily});
    // QFontInfo tells which family was really chosen, so a silent substitute would show up here.
    QCOMPARE(QFontInfo(QFont(kFamily)).family(), kFamily);
    QCOMPARE(iconRawFont().familyName(), kFamily);
}

void TestIconFont::codePoints_data()
{
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<bool>("present");
    for (const auto& icon : kIcons)
        QTest::newRow(icon.use) << icon.codePoint << true;
    QTest::newRow("unused private-use code point") << 0xE600u << false;
    QTest::newRow("source code point of the close glyph") << 0xF00Du << false;
    QTest::newRow("source code point of the check mark") << 0xF00Cu << false;
    QTest::newRow("latin letter") << uint('A') << false;
}

void TestIconFont::codePoints()
{
    QFETCH(uint, codePoint);
    QFETCH(bool, present);
    const QRawFont font = iconRawFont();
    // A substitute font could well have the latin letter, so the family is settled before the
    // coverage checks mean anything.
    QCOMPARE(font.familyName(), kFamily);
    QCOMPARE(font.supportsCharacter(codePoint), present);
    QCOMPARE(glyphFor(font, codePoint) != 0, present);
}

void TestIconFont::glyphsAreDistinct()
{
    const QRawFont font = iconRawFont();
    QCOMPARE(font.familyName(), kFamily);

    QVector<QImage> drawings;
    QStringList uses;
    for (const auto& icon : kIcons) {
        const QImage image = font.alphaMapForGlyph(glyphFor(font, icon.codePoint), QRawFont::PixelAntialiasing);
        QVERIFY2(hasInk(image), icon.use);
        drawings.append(image);
        uses.append(QString::fromLatin1(icon.use));
    }
    // The codePoints rows establish that 0xE600 is absent, so this draws glyph 0. An icon that
    // looks like the missing-glyph box then fails the comparison below.
    drawings.append(font.alphaMapForGlyph(glyphFor(font, 0xE600), QRawFont::PixelAntialiasing));
    uses.append(QStringLiteral("missing glyph"));

    // Compares each unordered pair once: nine drawings make 36 pairs.
    for (int a = 0; a < drawings.size(); ++a) {
        for (int b = a + 1; b < drawings.size(); ++b) {
            const QString pair = uses.at(a) + QStringLiteral(" / ") + uses.at(b);
            QVERIFY2(drawings.at(a) != drawings.at(b), qPrintable(pair));
        }
    }
}

void TestIconFont::names_data()
{
    QTest::addColumn<int>("nameId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("copyright") << 0
        << QStringLiteral("Glyphs from Fork Awesome (c) 2012-2018 Dave Gandy, 2018 Fork Awesome; "
                          "SIL OFL 1.1");
    QTest::newRow("family") << 1 << kFamily;
    QTest::newRow("full name") << 4 << kFamily;
    QTest::newRow("PostScript name") << 6 << kFamily;
    QTest::newRow("typographic family") << 16 << kFamily;
}

void TestIconFont::names()
{
    QFETCH(int, nameId);
    QFETCH(QString, expected);
    // Loaded straight from the file, so the table does not depend on the font database. The size
    // of 16 has no effect on the names.
    const QRawFont font(fontPath(), 16);
    QVERIFY(font.isValid());
    const QMultiMap<int, QString> records = nameRecords(font.fontTable("name"));
    const QStringList values = records.values(nameId);
    QVERIFY2(!values.isEmpty(), "no record with this name ID");
    // One name ID can have several records, for different platforms or languages, and they must
    // all agree.
    for (const QString& value : values)
        QCOMPARE(value, expected);
}

void TestIconFont::licence_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("licence title") << QStringLiteral("SIL OPEN FONT LICENSE Version 1.1");
    QTest::newRow("copyright line") << QStringLiteral("2012-2018 Dave Gandy");
    QTest::newRow("second copyright holder") << QStringLiteral("2018 Fork Awesome");
    QTest::newRow("licence conditions")
        << QStringLiteral("The Font Software, modified or unmodified, in part or in whole,");
}

void TestIconFont::licence()
{
    QFETCH(QString, text);
    QFile file(kResDir + QStringLiteral("/iconfont.LICENSE"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    // Collapsing white space on both sides lets a phrase match even where the licence file wraps
    // its lines.
    const QString licence = QString::fromUtf8(file.readAll()).simplified();
    QVERIFY2(licence.contains(text.simplified()), qPrintable(text));
}

QTEST_MAIN(TestIconFont)
#include "test_iconfont.moc"
