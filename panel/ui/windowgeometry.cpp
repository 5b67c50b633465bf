/*
 * Stateless size arithmetic; each function handles its out-of-range input before using it.
 */
#include "windowgeometry.h"

#include <QSize>

int screenIndex(int reported, int screenCount)
{
    return reported >= 0 && reported < screenCount ? reported : 0;
}

int backgroundWidth(const QSize& picture, int baseHeight)
{
    if (picture.height() <= 0)
        return picture.width() > 0 ? picture.width() : 0;
    return picture.width() / picture.height() * baseHeight;
}

int pictureWidth(const QSize& picture, int height)
{
    if (picture.height() <= 0)
        return 0;
    // Dividing as double keeps the fraction: 1920 by 1080 at height 100 gives 177.
    return int(double(picture.width()) / picture.height() * height);
}
