#pragma once
// DPI scaling: every length in pixels is multiplied by the process-wide scale (GContext::scale).
// A mixin of the widget classes; user-interface thread.

class GScale {
public:
    // The length times the scale as a whole number of pixels, rounded half up: 0 stays 0, and
    // any other result up to 1 (negatives included) becomes 1, so no length vanishes.
    static float scaled(float length);
};

// The size of each of three items in a row, with two gaps between them, in 65 % of total:
// (int(total * 0.65) - 2 * gap) / 3. The one-click panel and the service list pass the main
// window's height as total and the scaled gap.
int layoutWidthA(int total, int gap);

// The size of each of two items with one gap between them in 21 % of total:
// (int(total * 0.5 * 0.42) - gap) / 2; the height of a service row.
int layoutWidthB(int total, int gap);
