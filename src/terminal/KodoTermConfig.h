#pragma once

#include <QFont>

// Settings of one terminal widget. Every field may be changed at any time; the widget applies
// the whole record at once.
struct KodoTermConfig
{
    KodoTermConfig();

    QFont font;
    bool textAntialiasing = true;
    // Lines of history kept above the visible screen; 0 keeps none.
    int maxScrollback = 1000;
    // Intense palette colours for bold text in the first eight colours.
    bool boldIsBright = true;
    int scrollWheelLines = 3;
    // A program may ask for a blinking cursor; off keeps the cursor steady regardless.
    bool cursorBlinking = true;

    static constexpr int defaultPointSize = 10;
};
