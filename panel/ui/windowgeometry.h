#pragma once
// The small size rules of the main window, apart so that their edge cases can be tested
// without screens or pictures.

class QSize;

// The index into the application's screens of the screen the desktop reports for the window:
// any number outside 0 .. screenCount - 1 (negative, or past the end) counts as 0.
int screenIndex(int reported, int screenCount);

// The unscaled width of a background picture shown baseHeight high: the picture's width over
// its height as an integer division, times baseHeight, so a picture that is not exactly 1:1 or
// 2:1 gives a square window. A picture of height 0 gives its own width (0 when missing).
int backgroundWidth(const QSize& picture, int baseHeight);

// The width of a picture shown height high with its aspect ratio; 0 for a picture of height 0
// (missing), never a division by zero.
int pictureWidth(const QSize& picture, int height);
