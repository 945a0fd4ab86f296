#pragma once

#include <QString>
#include <QtGlobal>

// On X11 and Wayland a key event's native scan code is an XKB keycode, not the keyboard's
// scan code that the key translation expects. This turns one into the other.
namespace RdpXkbKeycodes {

// Whether key events of this windowing platform carry XKB keycodes.
bool platformUsesXkbKeycodes(const QString &platformName);

// The set-1 scan code of an XKB keycode, extended keys as 0xE0 followed by the code; 0 for
// keycodes without one.
quint32 toScanCode(quint32 keycode);

} // namespace RdpXkbKeycodes
