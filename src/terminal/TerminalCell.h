#pragma once

#include <QColor>
#include <QString>

// One screen cell as the emulation holds it. Colours are resolved against the theme but not
// swapped for reverse video: that is left to whoever paints.
struct TerminalCell
{
    // The base character followed by its combining marks; empty for a blank cell and for the
    // right half of a wide character.
    QString text;
    QColor foreground;
    QColor background;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;
    bool strike = false;
    bool blink = false;
    // 1, 2 for the left half of a wide character, 0 for its right half.
    int width = 1;
    bool defaultBackground = true;
};
