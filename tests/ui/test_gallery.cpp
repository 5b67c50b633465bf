// Screenshots of the kit on a real X server: every theme and language at 96 dpi, blue/en at
// 144, each dialog over a grey backdrop as the panel shows it, saved below build/screens. No
// pixel comparison: each picture has its widget's size and real content, each dialog the theme's
// primary colour on its confirm button, and each rounded dialog sits where showRounded puts it,
// with the backdrop showing through its masked-out corner.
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
#include "rvpopupmenu.h"
#include "rvwidget.h"
#include "themestyle.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

const QString kScreensDir = QStringLiteral(RIGDOCK_SCREENS_DIR);
const QColor kGrey(0x80, 0x80, 0x80);
const QColor kWarning(0xDD, 0x79, 0x20);

// The main window's size at the test's scale (1140 x 570 at 96 dpi), so that a dialog wider
// than the window is high still lies over it.
QRect backdropGeometry()
{
    return QRect(100, 100, int(GScale::scaled(1140)), int(GScale::scaled(570)));
}

const QMap<QString, QColor> kPrimary = {
    {QStringLiteral("blue"), QColor(0x2F, 0x7B, 0xEA)},
    {QStringLiteral("green"), QColor(0x21, 0xA3, 0x66)},
    {QStringLiteral("pink"), QColor(0xE5, 0x61, 0x8E)},
};

// The main window's place: grey, so that what shows through a mask is known.
class Backdrop final : public QWidget {
public:
    Backdrop()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(backdropGeometry());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kGrey); }
};

int dpi()
{
    const int value = qEnvironmentVariableIntValue("QT_FONT_DPI");
    return value > 0 ? value : 96;
}

QImage grabScreen(const QRect& rect)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    }
    return colours.size();
}

bool isBackdropOnly(const QImage& image)
{
    return distinctColours(image) == 1 && image.pixelColor(0, 0) == kGrey;
}

int pixelsOf(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (colour.rgb() & 0xFFFFFF);
    }
    return count;
}

RvPopupButton* addEntry(RvPopupMenu* menu, const QString& key)
{
    auto* entry = new RvPopupButton(menu);
    entry->setText(GLang::text(key));
    menu->addButton(entry);
    return entry;
}

// The main window's menu with its language submenu open, the current language checked.
std::unique_ptr<QWidget> makeMenu(QWidget* backdrop, const QString& language)
{
    auto menu = std::make_unique<RvPopupMenu>(backdrop);
    addEntry(menu.get(), QStringLiteral("menu.viewService"));
    RvPopupButton* languages = addEntry(menu.get(), QStringLiteral("menu.Language"));
    addEntry(menu.get(), QStringLiteral("menu.switchTheme"));
    addEntry(menu.get(), QStringLiteral("menu.viewHelp"));
    auto* subMenu = new RvPopupMenu(backdrop);
    const QStringList codes = kLanguageCodes;
    const QStringList keys = {QStringLiteral("menu.langZhCn"), QStringLiteral("menu.langZhTw"), QStringLiteral("menu.langEN")};
    for (int i = 0; i < codes.size(); ++i)
        addEntry(subMenu, keys.at(i))->showCheckMark(codes.at(i) == language);
    languages->setSubMenu(subMenu);
    menu->adjustSizes();
    menu->move(40, 40);
    menu->show();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(languages, &enter);
    // The submenu goes with the menu.
    QObject::connect(menu.get(), &QObject::destroyed, subMenu, &QObject::deleteLater);
    return menu;
}

// Confirmed with its fields emptied, as far as the user can empty them.
void showEmptyError(QWidget* dialog)
{
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
        if (edit->isEnabled())
            edit->clear();
    }
    QTest::mouseClick(ModalDriver::confirmButton(dialog), Qt::LeftButton);
}

std::unique_ptr<QWidget> makePicture(const QString& name, const DialogServices& services)
{
    if (name == QLatin1String("askconfirm"))
        return std::make_unique<AskConfirm>(GLang::text(QStringLiteral("window.askModifyAuthEnableTitle")),
                                            GLang::text(QStringLiteral("window.askModifyAuthEnableContnt")), nullptr);
    if (name == QLatin1String("closedialog"))
        return std::make_unique<CloseDialog>(nullptr);
    if (name == QLatin1String("infomessage")) {
        auto message = std::make_unique<InfoMessage>(
            QStringLiteral("错误提示"), QStringLiteral("无法安装启动服务，因为当前程序所在路径包含中文等特殊字符。"), nullptr);
        // Not placed by the kit; put over the backdrop, so that the picture is of it alone.
        message->move(backdropGeometry().topLeft() + QPoint(40, 40));
        return message;
    }
    if (name.startsWith(QLatin1String("askpassword")))
        return std::make_unique<AskPassword>(QStringLiteral("MYSQL_PASSWORD"), QStringLiteral("abcdef1"), nullptr);
    if (name.startsWith(QLatin1String("modifyaccount")))
        return std::make_unique<ModifyAccount>(services.database(), nullptr);
    if (name.startsWith(QLatin1String("modifyport")))
        return std::make_unique<ModifyPort>(services.web(), nullptr);
    return nullptr;
}

} // namespace

class TestGallery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void picture_data();
    void picture();

private:
    std::unique_ptr<UiTestTree> m_tree;
    std::unique_ptr<DialogServices> m_services;
    std::unique_ptr<Backdrop> m_backdrop;
};

void TestGallery::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_tree = std::make_unique<UiTestTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    QVERIFY(!setUpUiApplication().isEmpty());
    QVERIFY(QDir().mkpath(kScreensDir));
    m_services = std::make_unique<DialogServices>();
    m_backdrop = std::make_unique<Backdrop>();
    m_backdrop->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_backdrop.get()));
    RvWidget::setAnchorWindow(m_backdrop.get());
}

void TestGallery::cleanupTestCase()
{
    RvWidget::setAnchorWindow(nullptr);
    qApp->setStyleSheet(QString());
}

void TestGallery::picture_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    const QStringList names = {
        QStringLiteral("askconfirm"), QStringLiteral("closedialog"), QStringLiteral("infomessage"),
        QStringLiteral("askpassword"), QStringLiteral("askpassword-error"), QStringLiteral("modifyaccount"),
        QStringLiteral("modifyaccount-error"), QStringLiteral("modifyport"), QStringLiteral("modifyport-error"),
        QStringLiteral("popupmenu"),
    };
    const bool everyCombination = dpi() == 96;
    for (const QString& theme : kThemeNames) {
        for (const QString& language : kLanguageCodes) {
            if (!everyCombination && (theme != QLatin1String("blue") || language != QLatin1String("en")))
                continue;
            for (const QString& name : names)
                QTest::addRow("%s-%s-%s", qPrintable(theme), qPrintable(language), qPrintable(name))
                    << theme << language << name;
        }
    }
}

void TestGallery::picture()
{
    QFETCH(QString, theme);
    QFETCH(QString, language);
    QFETCH(QString, name);
    QVERIFY(m_tree->loadLanguage(language));
    const std::optional<QString> sheet = themeStyleSheet(theme, GContext::instance()->scale());
    QVERIFY(sheet.has_value() && !sheet->isEmpty());
    qApp->setStyleSheet(*sheet);
    m_backdrop->activateWindow();

    const bool isMenu = name == QLatin1String("popupmenu");
    std::unique_ptr<QWidget> widget = isMenu ? makeMenu(m_backdrop.get(), language) : makePicture(name, *m_services);
    QVERIFY(widget);
    auto* rounded = qobject_cast<RvWidget*>(widget.get());
    // Placed when built; an error line shown afterwards may make it grow.
    const QSize placedSize = widget->size();
    if (!isMenu) {
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    }
    const bool withError = name.endsWith(QLatin1String("-error"));
    if (withError)
        showEmptyError(widget.get());

    // A dialog that grows keeps its place; the menu's picture holds its open submenu too.
    RvPopupMenu* subMenu = isMenu ? widget->findChildren<RvPopupButton*>().at(1)->subMenu() : nullptr;
    QVERIFY(!isMenu || (subMenu && subMenu->isVisible()));
    const auto pictureRect = [&] {
        if (!isMenu)
            return widget->frameGeometry();
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size())
            .united(QRect(subMenu->mapToGlobal(QPoint(0, 0)), subMenu->size()));
    };
    // Painted and flushed to the server once the picture holds more than a few colours, and the
    // error line's colour when it has one.
    QImage image;
    QRect frame;
    const auto painted = [&] {
        frame = pictureRect();
        image = grabScreen(frame);
        return distinctColours(image) >= 24 && (!withError || pixelsOf(image, kWarning) > 0);
    };
    QTRY_VERIFY_WITH_TIMEOUT(painted(), 10000);
    const QString file = QStringLiteral("%1/%2-%3-%4-%5.png").arg(kScreensDir, theme, language).arg(dpi()).arg(name);
    QVERIFY2(image.save(file), qPrintable(file));

    QCOMPARE(image.size(), frame.size());
    if (!isMenu) {
        QVERIFY(image.width() >= int(GScale::scaled(320)) || !rounded);
        const int primary = pixelsOf(image, kPrimary.value(theme));
        QVERIFY2(primary >= 50, qPrintable(QStringLiteral("%1 pixels of the primary colour").arg(primary)));
    }
    if (rounded) {
        const QRect over = backdropGeometry();
        const QPoint expected(over.x() + (over.height() - placedSize.width()) / 2,
                              over.y() + (over.height() - placedSize.height()) / 4);
        QCOMPARE(widget->pos(), expected);
        QCOMPARE(widget->mask().boundingRect(), widget->rect());
        QCOMPARE(image.pixelColor(0, 0), kGrey);
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), kGrey);
        QVERIFY(image.pixelColor(image.width() / 2, 1) != kGrey);
    }

    // Gone from the screen before the next picture, so that none shows an earlier one.
    widget.reset();
    QTRY_VERIFY_WITH_TIMEOUT(isBackdropOnly(grabScreen(frame)), 10000);
}

QTEST_MAIN(TestGallery)
#include "test_gallery.moc"
