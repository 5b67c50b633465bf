#pragma once
// The checks a screenshot of the main window must pass. Never a comparison with a reference
// picture: the picture has the screen's size, the window's rectangle in it has the expected
// size, holds many colours and mostly pixels unlike the screen around it; with the log shown,
// the part right of the left square has content too.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

// Empty when the picture passes, else what failed. window is the window's rectangle on the
// screen; its height is the side of the left square.
QString checkScreenshot(const QImage& picture, const QSize& screenSize, const QRect& window,
                        const QSize& expectedWindowSize, bool logShown);

// The number of distinct colours (alpha ignored) inside the rectangle.
int distinctColours(const QImage& picture, const QRect& rect);
