#pragma once

#include "TerminalTheme.h"

#include <QByteArray>
#include <QColor>

// Answers the colour queries programs send to learn whether the background is dark or light:
// OSC 10/11/12 (foreground, background, cursor) and OSC 4 (palette entries), in xterm's form.
namespace ColorQuery {

// payload is the OSC string without its introducer and terminator; terminator is the one the
// query used (BEL or ST), which the reply repeats. Empty when the payload asks nothing.
QByteArray reply(const QByteArray &payload, const TerminalTheme::ThemeInfo &theme,
                 const QByteArray &terminator);

// "rgb:RRRR/GGGG/BBBB" with 16-bit components.
QByteArray xtermColor(const QColor &color);

} // namespace ColorQuery
