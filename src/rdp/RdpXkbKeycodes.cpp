#include "RdpXkbKeycodes.h"

#include <freerdp/scancode.h>

namespace RdpXkbKeycodes {

namespace {

// XKB keycodes are the kernel's key codes plus 8.
constexpr quint32 kEvdevOffset = 8;
// Windows writes the scan code of an extended key behind an E0 prefix.
constexpr quint32 kExtendedPrefix = 0xE000;

// The kernel numbers the main keyboard block like set 1 up to F12.
constexpr quint32 kLastSameAsSet1 = 88;

// The kernel's key codes past that block (linux/input-event-codes.h) that a PC keyboard has.
enum EvdevKey : quint32 {
    KeyRo = 89,
    KeyHenkan = 92,
    KeyKatakanaHiragana = 93,
    KeyMuhenkan = 94,
    KeyKeypadEnter = 96,
    KeyRightCtrl = 97,
    KeyKeypadSlash = 98,
    KeySysRq = 99,
    KeyRightAlt = 100,
    KeyHome = 102,
    KeyUp = 103,
    KeyPageUp = 104,
    KeyLeft = 105,
    KeyRight = 106,
    KeyEnd = 107,
    KeyDown = 108,
    KeyPageDown = 109,
    KeyInsert = 110,
    KeyDelete = 111,
    KeyKeypadComma = 121,
    KeyYen = 124,
    KeyLeftMeta = 125,
    KeyRightMeta = 126,
    KeyCompose = 127,
};

struct Entry
{
    quint32 evdev;
    quint32 scanCode;
};

constexpr Entry kBeyondSet1[] = {
        {KeyRo, RDP_SCANCODE_ABNT_C1},
        {KeyHenkan, RDP_SCANCODE_CONVERT_JP},
        {KeyKatakanaHiragana, RDP_SCANCODE_HIRAGANA},
        {KeyMuhenkan, RDP_SCANCODE_NONCONVERT_JP},
        {KeyKeypadEnter, RDP_SCANCODE_RETURN_KP},
        {KeyRightCtrl, RDP_SCANCODE_RCONTROL},
        {KeyKeypadSlash, RDP_SCANCODE_DIVIDE},
        {KeySysRq, RDP_SCANCODE_PRINTSCREEN},
        {KeyRightAlt, RDP_SCANCODE_RMENU},
        {KeyHome, RDP_SCANCODE_HOME},
        {KeyUp, RDP_SCANCODE_UP},
        {KeyPageUp, RDP_SCANCODE_PRIOR},
        {KeyLeft, RDP_SCANCODE_LEFT},
        {KeyRight, RDP_SCANCODE_RIGHT},
        {KeyEnd, RDP_SCANCODE_END},
        {KeyDown, RDP_SCANCODE_DOWN},
        {KeyPageDown, RDP_SCANCODE_NEXT},
        {KeyInsert, RDP_SCANCODE_INSERT},
        {KeyDelete, RDP_SCANCODE_DELETE},
        {KeyKeypadComma, RDP_SCANCODE_ABNT_C2},
        {KeyYen, RDP_SCANCODE_BACKSLASH_JP},
        {KeyLeftMeta, RDP_SCANCODE_LWIN},
        {KeyRightMeta, RDP_SCANCODE_RWIN},
        {KeyCompose, RDP_SCANCODE_APPS},
};

// No key of a keyboard has this code; XKB gives it to its virtual AltGr (<LVL3>), which tools
// that type for the user, such as xdotool, press for AltGr characters.
constexpr quint32 kVirtualLevel3 = 84;

quint32 fromEvdev(quint32 evdev)
{
    if (evdev == kVirtualLevel3)
        return kExtendedPrefix | RDP_SCANCODE_CODE(RDP_SCANCODE_RMENU);
    if (evdev <= kLastSameAsSet1)
        return evdev;
    for (const Entry &entry : kBeyondSet1) {
        if (entry.evdev != evdev)
            continue;
        const quint32 code = RDP_SCANCODE_CODE(entry.scanCode);
        return RDP_SCANCODE_EXTENDED(entry.scanCode) ? kExtendedPrefix | code : code;
    }
    return 0;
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
