#include "screenshotcheck.h"

#include <QSet>

namespace {

// Many colours: the logo, the text and the anti-aliased edges give hundreds; a blank or
// one-colour area gives a handful.
constexpr int kManyColours = 48;
// Share of a part that must differ from the screen around the window: the translucent corners
// show the screen, the rest the background picture and the widgets.
constexpr double kWindowShare = 0.6;
constexpr double kLogShare = 0.5;

double shareUnlike(const QImage& picture, const QRect& rect, QRgb background)
{
    qint64 unlike = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            unlike += (picture.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF) ? 1 : 0;
    }
    return rect.isEmpty() ? 0.0 : double(unlike) / (qint64(rect.width()) * rect.height());
}

// A pixel of the screen outside the window: left of it, else right of it, else below.
QRgb backgroundOf(const QImage& picture, const QRect& window)
{
    if (window.left() > 0)
        return picture.pixel(window.left() - 1, window.center().y());
    if (window.right() + 1 < picture.width())
        return picture.pixel(window.right() + 1, window.center().y());
    return picture.pixel(window.center().x(), qMin(window.bottom() + 1, picture.height() - 1));
}

} // namespace

int distinctColours(const QImage& picture, const QRect& rect)
{
    QSet<QRgb> colours;
    const QRect inside = rect.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(picture.pixel(x, y) & 0xFFFFFF);
    }
    return colours.size();
}

QString checkScreenshot(const QImage& picture, const QSize& screenSize, const QRect& window,
                        const QSize& expectedWindowSize, bool logShown)
{
    if (picture.isNull())
        return QStringLiteral("the picture is empty");
    if (picture.size() != screenSize)
        return QStringLiteral("the picture is %1x%2, the screen %3x%4")
            .arg(picture.width()).arg(picture.height()).arg(screenSize.width()).arg(screenSize.height());
    if (window.size() != expectedWindowSize)
        return QStringLiteral("the window is %1x%2, expected %3x%4")
            .arg(window.width()).arg(window.height()).arg(expectedWindowSize.width()).arg(expectedWindowSize.height());
    if (!picture.rect().contains(window))
        return QStringLiteral("the window lies partly off the screen");
    const int colours = distinctColours(picture, window);
    if (colours < kManyColours)
        return QStringLiteral("the window holds only %1 colours").arg(colours);
    const QRgb background = backgroundOf(picture, window);
    const double share = shareUnlike(picture, window, background);
    if (share < kWindowShare)
        return QStringLiteral("only %1 % of the window differs from the screen around it").arg(int(share * 100));
    if (!logShown)
        return QString();
    const QRect log(window.left() + window.height(), window.top(), window.width() - window.height(), window.height());
    const double logShare = shareUnlike(picture, log, background);
    if (logShare < kLogShare || distinctColours(picture, log) < kManyColours)
        return QStringLiteral("the log side is blank (%1 % unlike the screen)").arg(int(logShare * 100));
    return QString();
}
