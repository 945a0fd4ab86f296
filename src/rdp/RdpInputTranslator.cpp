/*
 * Turns input events into calls on FreeRDP's input interface. apply() picks by event type; for a
 * key, keyScanCode() looks for an RDP scan code, starting from the native code for a physical key
 * and from the key value for a synthetic one. A scan code of 0 means that no key was found, and
 * applyKey() then falls back to sending the event's text as Unicode. Wheel movement is cut into
 * single notches, one mouse event each. Nothing is remembered between events, so a press and its
 * release are translated separately.
 */
#include "RdpInputTranslator.h"

#include <QList>

#include <Qt>

#include <freerdp/scancode.h>

#include <cstdlib>
#include <iterator>

namespace RdpInputTranslator {

namespace {

// An RDP scan code is the key's set-1 byte with this bit, 0x100, added for extended keys: 0x1D is
// the left Control and 0x11D the right one.
constexpr quint32 kExtended = KBDEXT;
constexpr quint32 kPause = RDP_SCANCODE_PAUSE;
// The prefix byte of an extended key in a native scan code, wherever the platform puts it.
constexpr quint32 kExtendedPrefixByte = 0xE0;
// Windows' own form: the extended bit right above the code byte.
constexpr quint32 kExtendedBitByte = 0x01;
// One notch of the wheel (120), and its negative as the 9-bit rotation field writes it.
constexpr quint16 kWheelNotch = 0x0078;
// In nine bits -120 is 512 - 120 = 392, or 0x188. The top bit, 0x100, is PTR_FLAGS_WHEEL_NEGATIVE,
// which wheelFlags() adds, so only the low byte 0x88 stands here.
constexpr quint16 kWheelNotchNegative = 0x0088;

// A key value and the scan code of its key on the main block and on the keypad; zero where the
// key is not there.
struct KeyEntry
{
    int key;
    // Zero for the asterisk, which has no key of its own on the US main block; the lookup then
    // counts as failed and the next source is tried.
    quint32 scanCode;
    quint32 keypadScanCode;
};

// Printable keys at their US position, for key events that come without the key's position.
constexpr KeyEntry kPrintableKeys[] = {
        {Qt::Key_Space, RDP_SCANCODE_SPACE, RDP_SCANCODE_SPACE},
        {Qt::Key_Apostrophe, RDP_SCANCODE_OEM_7, RDP_SCANCODE_OEM_7},
        {Qt::Key_Asterisk, RDP_SCANCODE_UNKNOWN, RDP_SCANCODE_MULTIPLY},
        {Qt::Key_Plus, RDP_SCANCODE_OEM_PLUS, RDP_SCANCODE_ADD},
        {Qt::Key_Comma, RDP_SCANCODE_OEM_COMMA, RDP_SCANCODE_OEM_COMMA},
        {Qt::Key_Minus, RDP_SCANCODE_OEM_MINUS, RDP_SCANCODE_SUBTRACT},
        {Qt::Key_Period, RDP_SCANCODE_OEM_PERIOD, RDP_SCANCODE_DECIMAL},
        {Qt::Key_Slash, RDP_SCANCODE_OEM_2, RDP_SCANCODE_DIVIDE},
        {Qt::Key_0, RDP_SCANCODE_KEY_0, RDP_SCANCODE_NUMPAD0},
        {Qt::Key_1, RDP_SCANCODE_KEY_1, RDP_SCANCODE_NUMPAD1},
        {Qt::Key_2, RDP_SCANCODE_KEY_2, RDP_SCANCODE_NUMPAD2},
        {Qt::Key_3, RDP_SCANCODE_KEY_3, RDP_SCANCODE_NUMPAD3},
        {Qt::Key_4, RDP_SCANCODE_KEY_4, RDP_SCANCODE_NUMPAD4},
        {Qt::Key_5, RDP_SCANCODE_KEY_5, RDP_SCANCODE_NUMPAD5},
        {Qt::Key_6, RDP_SCANCODE_KEY_6, RDP_SCANCODE_NUMPAD6},
        {Qt::Key_7, RDP_SCANCODE_KEY_7, RDP_SCANCODE_NUMPAD7},
        {Qt::Key_8, RDP_SCANCODE_KEY_8, RDP_SCANCODE_NUMPAD8},
        {Qt::Key_9, RDP_SCANCODE_KEY_9, RDP_SCANCODE_NUMPAD9},
        {Qt::Key_Semicolon, RDP_SCANCODE_OEM_1, RDP_SCANCODE_OEM_1},
        {Qt::Key_Equal, RDP_SCANCODE_OEM_PLUS, RDP_SCANCODE_OEM_PLUS},
        {Qt::Key_BracketLeft, RDP_SCANCODE_OEM_4, RDP_SCANCODE_OEM_4},
        {Qt::Key_Backslash, RDP_SCANCODE_OEM_5, RDP_SCANCODE_OEM_5},
        {Qt::Key_BracketRight, RDP_SCANCODE_OEM_6, RDP_SCANCODE_OEM_6},
        {Qt::Key_QuoteLeft, RDP_SCANCODE_OEM_3, RDP_SCANCODE_OEM_3},
        {Qt::Key_AsciiTilde, RDP_SCANCODE_OEM_3, RDP_SCANCODE_OEM_3},
};

// Qt::Key_A to Qt::Key_Z at their US position.
constexpr quint32 kLetterKeys[] = {
        RDP_SCANCODE_KEY_A, RDP_SCANCODE_KEY_B, RDP_SCANCODE_KEY_C, RDP_SCANCODE_KEY_D,
        RDP_SCANCODE_KEY_E, RDP_SCANCODE_KEY_F, RDP_SCANCODE_KEY_G, RDP_SCANCODE_KEY_H,
        RDP_SCANCODE_KEY_I, RDP_SCANCODE_KEY_J, RDP_SCANCODE_KEY_K, RDP_SCANCODE_KEY_L,
        RDP_SCANCODE_KEY_M, RDP_SCANCODE_KEY_N, RDP_SCANCODE_KEY_O, RDP_SCANCODE_KEY_P,
        RDP_SCANCODE_KEY_Q, RDP_SCANCODE_KEY_R, RDP_SCANCODE_KEY_S, RDP_SCANCODE_KEY_T,
        RDP_SCANCODE_KEY_U, RDP_SCANCODE_KEY_V, RDP_SCANCODE_KEY_W, RDP_SCANCODE_KEY_X,
        RDP_SCANCODE_KEY_Y, RDP_SCANCODE_KEY_Z,
};
// letterScancode() indexes by key - Qt::Key_A, so the table needs exactly 26 entries in
// alphabetical order. This checks the number, not the order.
static_assert(std::size(kLetterKeys) == Qt::Key_Z - Qt::Key_A + 1);

// Keys that type nothing; their scan code is the same on every layout.
constexpr KeyEntry kSpecialKeys[] = {
        {Qt::Key_Escape, RDP_SCANCODE_ESCAPE, RDP_SCANCODE_ESCAPE},
        {Qt::Key_Tab, RDP_SCANCODE_TAB, RDP_SCANCODE_TAB},
        {Qt::Key_Backtab, RDP_SCANCODE_TAB, RDP_SCANCODE_TAB},
        {Qt::Key_Backspace, RDP_SCANCODE_BACKSPACE, RDP_SCANCODE_BACKSPACE},
        {Qt::Key_Enter, RDP_SCANCODE_RETURN_KP, RDP_SCANCODE_RETURN_KP},
        {Qt::Key_Insert, RDP_SCANCODE_INSERT, RDP_SCANCODE_NUMPAD0},
        {Qt::Key_Delete, RDP_SCANCODE_DELETE, RDP_SCANCODE_DECIMAL},
        {Qt::Key_Pause, RDP_SCANCODE_PAUSE, RDP_SCANCODE_PAUSE},
        {Qt::Key_Print, RDP_SCANCODE_PRINTSCREEN, RDP_SCANCODE_PRINTSCREEN},
        {Qt::Key_Home, RDP_SCANCODE_HOME, RDP_SCANCODE_NUMPAD7},
        {Qt::Key_End, RDP_SCANCODE_END, RDP_SCANCODE_NUMPAD1},
        {Qt::Key_Left, RDP_SCANCODE_LEFT, RDP_SCANCODE_NUMPAD4},
        {Qt::Key_Up, RDP_SCANCODE_UP, RDP_SCANCODE_NUMPAD8},
        {Qt::Key_Right, RDP_SCANCODE_RIGHT, RDP_SCANCODE_NUMPAD6},
        {Qt::Key_Down, RDP_SCANCODE_DOWN, RDP_SCANCODE_NUMPAD2},
        {Qt::Key_PageUp, RDP_SCANCODE_PRIOR, RDP_SCANCODE_NUMPAD9},
        {Qt::Key_PageDown, RDP_SCANCODE_NEXT, RDP_SCANCODE_NUMPAD3},
        {Qt::Key_AltGr, RDP_SCANCODE_RMENU, RDP_SCANCODE_RMENU},
        {Qt::Key_CapsLock, RDP_SCANCODE_CAPSLOCK, RDP_SCANCODE_CAPSLOCK},
        {Qt::Key_NumLock, RDP_SCANCODE_NUMLOCK, RDP_SCANCODE_NUMLOCK},
        {Qt::Key_ScrollLock, RDP_SCANCODE_SCROLLLOCK, RDP_SCANCODE_SCROLLLOCK},
        {Qt::Key_Menu, RDP_SCANCODE_APPS, RDP_SCANCODE_APPS},
        {Qt::Key_F1, RDP_SCANCODE_F1, RDP_SCANCODE_F1},
        {Qt::Key_F2, RDP_SCANCODE_F2, RDP_SCANCODE_F2},
        {Qt::Key_F3, RDP_SCANCODE_F3, RDP_SCANCODE_F3},
        {Qt::Key_F4, RDP_SCANCODE_F4, RDP_SCANCODE_F4},
        {Qt::Key_F5, RDP_SCANCODE_F5, RDP_SCANCODE_F5},
        {Qt::Key_F6, RDP_SCANCODE_F6, RDP_SCANCODE_F6},
        {Qt::Key_F7, RDP_SCANCODE_F7, RDP_SCANCODE_F7},
        {Qt::Key_F8, RDP_SCANCODE_F8, RDP_SCANCODE_F8},
        {Qt::Key_F9, RDP_SCANCODE_F9, RDP_SCANCODE_F9},
        {Qt::Key_F10, RDP_SCANCODE_F10, RDP_SCANCODE_F10},
        {Qt::Key_F11, RDP_SCANCODE_F11, RDP_SCANCODE_F11},
        {Qt::Key_F12, RDP_SCANCODE_F12, RDP_SCANCODE_F12},
        {Qt::Key_F13, RDP_SCANCODE_F13, RDP_SCANCODE_F13},
        {Qt::Key_F14, RDP_SCANCODE_F14, RDP_SCANCODE_F14},
        {Qt::Key_F15, RDP_SCANCODE_F15, RDP_SCANCODE_F15},
        {Qt::Key_F16, RDP_SCANCODE_F16, RDP_SCANCODE_F16},
        {Qt::Key_F17, RDP_SCANCODE_F17, RDP_SCANCODE_F17},
        {Qt::Key_F18, RDP_SCANCODE_F18, RDP_SCANCODE_F18},
        {Qt::Key_F19, RDP_SCANCODE_F19, RDP_SCANCODE_F19},
        {Qt::Key_F20, RDP_SCANCODE_F20, RDP_SCANCODE_F20},
        {Qt::Key_F21, RDP_SCANCODE_F21, RDP_SCANCODE_F21},
        {Qt::Key_F22, RDP_SCANCODE_F22, RDP_SCANCODE_F22},
        {Qt::Key_F23, RDP_SCANCODE_F23, RDP_SCANCODE_F23},
        {Qt::Key_F24, RDP_SCANCODE_F24, RDP_SCANCODE_F24},
};

// Keys found twice on a keyboard: the native code tells which one was pressed, else the first.
struct SidedEntry
{
    int key;
    quint32 first;
    quint32 second;
};

constexpr SidedEntry kSidedKeys[] = {
        {Qt::Key_Shift, RDP_SCANCODE_LSHIFT, RDP_SCANCODE_RSHIFT},
        {Qt::Key_Control, RDP_SCANCODE_LCONTROL, RDP_SCANCODE_RCONTROL},
        {Qt::Key_Meta, RDP_SCANCODE_LWIN, RDP_SCANCODE_RWIN},
        {Qt::Key_Alt, RDP_SCANCODE_LMENU, RDP_SCANCODE_RMENU},
        {Qt::Key_Return, RDP_SCANCODE_RETURN, RDP_SCANCODE_RETURN_KP},
};

// The first match wins. A miss and an empty column both give RDP_SCANCODE_UNKNOWN, which is 0, so
// callers can test the result as a condition.
template<std::size_t N>
quint32 lookUp(const KeyEntry (&table)[N], int key, bool keypad)
{
    for (const KeyEntry &entry : table) {
        if (entry.key == key)
            return keypad ? entry.keypadScanCode : entry.scanCode;
    }
    return RDP_SCANCODE_UNKNOWN;
}

quint32 printableScancode(int key, bool keypad)
{
    return lookUp(kPrintableKeys, key, keypad);
}

quint32 letterScancode(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return kLetterKeys[key - Qt::Key_A];
    return RDP_SCANCODE_UNKNOWN;
}

quint32 specialScancode(int key, bool keypad, quint32 native)
{
    // Checked before the sided table, which would fall back to the main Return when the native
    // code is missing.
    if (keypad && key == Qt::Key_Return)
        return RDP_SCANCODE_RETURN_KP;
    for (const SidedEntry &entry : kSidedKeys) {
        if (entry.key != key)
            continue;
        // Control with native 0xE01D maps to 0x11D, the right key, and is returned as it is. With
        // native 0 the result matches neither side and the left Control is used.
        const quint32 mapped = nativeScanCodeToRdp(native);
        return mapped == entry.first || mapped == entry.second ? mapped : entry.first;
    }
    return lookUp(kSpecialKeys, key, keypad);
}

void appendWheelSteps(QList<quint16> &flags, int delta, quint16 positive, quint16 negative)
{
    if (delta == 0)
        return;
    // A delta of 300 makes two steps and the remaining 60 is dropped; one of 40 still makes one
    // step, so small movements scroll at all.
    const int steps = qMax(1, std::abs(delta) / 120);
    for (int i = 0; i < steps; ++i)
        flags.append(delta > 0 ? positive : negative);
}

void applyKey(rdpInput *input, const RdpInputEvent &event)
{
    const quint32 code
            = keyScanCode(event.key, event.modifiers, event.nativeScanCode, event.physicalKey);
    if (code == kPause) {
        // The call stands for the whole key stroke, so it is made on the press and the release
        // sends nothing.
        if (event.pressed)
            freerdp_input_send_keyboard_pause_event(input);
        return;
    }
    if (code != 0) {
        freerdp_input_send_keyboard_event_ex(input, event.pressed, FALSE, code);
        return;
    }
    const int chordModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // The text goes out whole on the press, so the release adds nothing. With Control, Alt or Meta
    // held the key is part of a shortcut, and its text is not typed.
    if (!event.pressed || event.text.isEmpty() || (event.modifiers & chordModifiers))
        return;
    // Works in UTF-16 units: a character beyond U+FFFF goes out as its two surrogates, each
    // pressed and released.
    for (QChar unit : event.text) {
        freerdp_input_send_unicode_keyboard_event(input, 0, unit.unicode());
        freerdp_input_send_unicode_keyboard_event(input, KBD_FLAGS_RELEASE, unit.unicode());
    }
}

// A press carries PTR_FLAGS_DOWN and a release the button flag alone: 0x9000 and 0x1000 for the
// left button.
void applyButton(rdpInput *input, const RdpInputEvent &event)
{
    UINT16 flags = 0;
    switch (event.button) {
    case Qt::LeftButton:
        flags = PTR_FLAGS_BUTTON1;
        break;
    case Qt::RightButton:
        flags = PTR_FLAGS_BUTTON2;
        break;
    case Qt::MiddleButton:
        flags = PTR_FLAGS_BUTTON3;
        break;
    // Buttons such as back and forward have no flag here and are dropped.
    default:
        return;
    }
    if (event.pressed)
        flags |= PTR_FLAGS_DOWN;
    // The cast wraps instead of clamping, -1 becoming 65535, so the position must already lie
    // within 0 to 65535.
    freerdp_input_send_mouse_event(input, flags, UINT16(event.x), UINT16(event.y));
}

} // namespace

// Looks for the extended mark from the highest byte down: 0xE04D0000, 0x00E04D00, 0xE04D and 0x14D
// all become 0x14D, the right arrow, while a plain 0x4D stays the keypad's 6.
quint32 nativeScanCodeToRdp(quint32 native)
{
    if (native == 0)
        return 0;
    quint32 code = 0;
    bool extended = false;
    const auto byte = [native](int index) {
        return (native >> (8 * index)) & 0xFF;
    };
    if (byte(3) == kExtendedPrefixByte) {
        code = byte(2);
        extended = true;
    } else if (byte(2) == kExtendedPrefixByte) {
        code = byte(1);
        extended = true;
    } else if (byte(1) == kExtendedPrefixByte || byte(1) == kExtendedBitByte) {
        code = byte(0);
        extended = true;
    } else {
        code = byte(0);
    }
    // A prefix with no code byte, such as 0xE000, must not turn into the bare extended bit, which
    // would pass for a key.
    if (code == 0)
        return 0;
    if (extended)
        code |= kExtended;
    // Some platforms mark Num Lock and the right Shift extended; the server knows them plain.
    if (code == RDP_SCANCODE_NUMLOCK_EXTENDED)
        return RDP_SCANCODE_NUMLOCK;
    if (code == RDP_SCANCODE_RSHIFT_EXTENDED)
        return RDP_SCANCODE_RSHIFT;
    return code;
}

// Works from the key value at its US position. Only specialScancode() uses the native code, to
// tell the two sides apart, and 0 means that no table has the key.
quint32 qtKeyToScancode(int key, bool keypad, quint32 native)
{
    if (const quint32 letter = letterScancode(key))
        return letter;
    if (const quint32 printable = printableScancode(key, keypad))
        return printable;
    return specialScancode(key, keypad, native);
}

// The order of sources depends on where the event came from. Suppose a French keyboard gives
// Qt::Key_A with native 0x10: as a physical key it sends 0x10, the position of the US Q, and the
// server's layout makes the letter. As a synthetic event it sends 0x1E, the US A, because the key
// value is tried first.
quint32 keyScanCode(int key, int modifiers, quint32 native, bool physicalKey)
{
    const bool keypad = modifiers & Qt::KeypadModifier;
    if (!physicalKey) {
        const quint32 code = qtKeyToScancode(key, keypad, native);
        return code != 0 ? code : nativeScanCodeToRdp(native);
    }
    if (const quint32 position = nativeScanCodeToRdp(native))
        return position;
    // Pause and the like have no plain set-1 code, but a key value of their own.
    if (const quint32 special = specialScancode(key, keypad, native))
        return special;
    // A key without a position (an input method, a spare keycode) types its text instead.
    return 0;
}

// Vertical steps come first, then horizontal ones. A deltaY of -240 with no deltaX gives two
// entries of 0x388: the wheel flag 0x200, the sign 0x100 and the byte 0x88. Two zero deltas give
// an empty list.
QList<quint16> wheelFlags(int deltaX, int deltaY)
{
    QList<quint16> flags;
    appendWheelSteps(flags, deltaY, PTR_FLAGS_WHEEL | kWheelNotch,
                     PTR_FLAGS_WHEEL | PTR_FLAGS_WHEEL_NEGATIVE | kWheelNotchNegative);
    appendWheelSteps(flags, deltaX, PTR_FLAGS_HWHEEL | kWheelNotch,
                     PTR_FLAGS_HWHEEL | PTR_FLAGS_WHEEL_NEGATIVE | kWheelNotchNegative);
    return flags;
}

void apply(rdpInput *input, const RdpInputEvent &event)
{
    switch (event.type) {
    case RdpInputEvent::Key:
        applyKey(input, event);
        break;
    case RdpInputEvent::MouseMove:
        freerdp_input_send_mouse_event(input, PTR_FLAGS_MOVE, UINT16(event.x), UINT16(event.y));
        break;
    case RdpInputEvent::MouseButton:
        applyButton(input, event);
        break;
    case RdpInputEvent::MouseWheel:
        for (quint16 flags : wheelFlags(event.deltaX, event.deltaY))
            freerdp_input_send_mouse_event(input, flags, UINT16(event.x), UINT16(event.y));
        break;
    // Resize and ClipboardText events end up here and send nothing through the input interface.
    default:
        break;
    }
}

} // namespace RdpInputTranslator
