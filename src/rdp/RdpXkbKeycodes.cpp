#include "RdpXkbKeycodes.h"

namespace RdpXkbKeycodes {

namespace {

// XKB keycodes are the kernel's key codes plus 8.
constexpr quint32 kEvdevOffset = 8;
constexpr quint32 kExtendedPrefix = 0xE000;

// The kernel numbers the main keyboard block like set 1 up to F12.
constexpr quint32 kLastSameAsSet1 = 88;

quint32 fromEvdev(quint32 evdev)
{
    if (evdev <= kLastSameAsSet1)
        return evdev;
    switch (evdev) {
    case 89: // Ro
        return 0x73;
    case 92: // Henkan
        return 0x79;
    case 93: // Katakana/Hiragana
        return 0x70;
    case 94: // Muhenkan
        return 0x7B;
    case 96: // keypad Enter
        return kExtendedPrefix | 0x1C;
    case 97: // right Control
        return kExtendedPrefix | 0x1D;
    case 98: // keypad slash
        return kExtendedPrefix | 0x35;
    case 99: // Print
        return kExtendedPrefix | 0x37;
    case 100: // right Alt
        return kExtendedPrefix | 0x38;
    case 102: // Home
        return kExtendedPrefix | 0x47;
    case 103: // Up
        return kExtendedPrefix | 0x48;
    case 104: // Page Up
        return kExtendedPrefix | 0x49;
    case 105: // Left
        return kExtendedPrefix | 0x4B;
    case 106: // Right
        return kExtendedPrefix | 0x4D;
    case 107: // End
        return kExtendedPrefix | 0x4F;
    case 108: // Down
        return kExtendedPrefix | 0x50;
    case 109: // Page Down
        return kExtendedPrefix | 0x51;
    case 110: // Insert
        return kExtendedPrefix | 0x52;
    case 111: // Delete
        return kExtendedPrefix | 0x53;
    case 121: // keypad comma
        return 0x7E;
    case 124: // Yen
        return 0x7D;
    case 125: // left Meta
        return kExtendedPrefix | 0x5B;
    case 126: // right Meta
        return kExtendedPrefix | 0x5C;
    case 127: // Menu
        return kExtendedPrefix | 0x5D;
    default:
        return 0;
    }
}

} // namespace

bool platformUsesXkbKeycodes(const QString &platformName)
{
    return platformName == QLatin1String("xcb")
            || platformName.startsWith(QLatin1String("wayland"));
}

quint32 toScanCode(quint32 keycode)
{
    if (keycode <= kEvdevOffset)
        return 0;
    return fromEvdev(keycode - kEvdevOffset);
}

} // namespace RdpXkbKeycodes
