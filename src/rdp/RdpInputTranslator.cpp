#include "RdpInputTranslator.h"

#include <QList>

#include <Qt>

#include <cstdlib>

namespace RdpInputTranslator {

namespace {

constexpr quint32 kExtended = 0x100;
constexpr quint32 kPause = 0x146;

quint32 printableScancode(int key, bool keypad)
{
    switch (key) {
    case Qt::Key_Space:
        return 0x39;
    case Qt::Key_Apostrophe:
        return 0x28;
    case Qt::Key_Asterisk:
        return keypad ? 0x37 : 0;
    case Qt::Key_Plus:
        return keypad ? 0x4E : 0x0D;
    case Qt::Key_Comma:
        return 0x33;
    case Qt::Key_Minus:
        return keypad ? 0x4A : 0x0C;
    case Qt::Key_Period:
        return keypad ? 0x53 : 0x34;
    case Qt::Key_Slash:
        return keypad ? 0x135 : 0x35;
    case Qt::Key_0:
        return keypad ? 0x52 : 0x0B;
    case Qt::Key_1:
        return keypad ? 0x4F : 0x02;
    case Qt::Key_2:
        return keypad ? 0x50 : 0x03;
    case Qt::Key_3:
        return keypad ? 0x51 : 0x04;
    case Qt::Key_4:
        return keypad ? 0x4B : 0x05;
    case Qt::Key_5:
        return keypad ? 0x4C : 0x06;
    case Qt::Key_6:
        return keypad ? 0x4D : 0x07;
    case Qt::Key_7:
        return keypad ? 0x47 : 0x08;
    case Qt::Key_8:
        return keypad ? 0x48 : 0x09;
    case Qt::Key_9:
        return keypad ? 0x49 : 0x0A;
    case Qt::Key_Semicolon:
        return 0x27;
    case Qt::Key_Equal:
        return 0x0D;
    case Qt::Key_BracketLeft:
        return 0x1A;
    case Qt::Key_Backslash:
        return 0x2B;
    case Qt::Key_BracketRight:
        return 0x1B;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 0x29;
    default:
        return 0;
    }
}

quint32 letterScancode(int key)
{
    static const quint8 letters[26]
            = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
               0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return letters[key - Qt::Key_A];
    return 0;
}

quint32 specialScancode(int key, bool keypad, quint32 native)
{
    const quint32 mapped = nativeScanCodeToRdp(native);
    const auto pick = [mapped](std::initializer_list<quint32> accepted, quint32 fallback) {
        for (quint32 code : accepted) {
            if (mapped == code)
                return mapped;
        }
        return fallback;
    };
    switch (key) {
    case Qt::Key_Escape:
        return 0x01;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x0F;
    case Qt::Key_Backspace:
        return 0x0E;
    case Qt::Key_Return:
        return keypad ? 0x11C : pick({0x11C}, 0x1C);
    case Qt::Key_Enter:
        return 0x11C;
    case Qt::Key_Insert:
        return keypad ? 0x52 : 0x152;
    case Qt::Key_Delete:
        return keypad ? 0x53 : 0x153;
    case Qt::Key_Pause:
        return kPause;
    case Qt::Key_Print:
        return 0x137;
    case Qt::Key_Home:
        return keypad ? 0x47 : 0x147;
    case Qt::Key_End:
        return keypad ? 0x4F : 0x14F;
    case Qt::Key_Left:
        return keypad ? 0x4B : 0x14B;
    case Qt::Key_Up:
        return keypad ? 0x48 : 0x148;
    case Qt::Key_Right:
        return keypad ? 0x4D : 0x14D;
    case Qt::Key_Down:
        return keypad ? 0x50 : 0x150;
    case Qt::Key_PageUp:
        return keypad ? 0x49 : 0x149;
    case Qt::Key_PageDown:
        return keypad ? 0x51 : 0x151;
    case Qt::Key_Shift:
        return pick({0x2A, 0x36}, 0x2A);
    case Qt::Key_Control:
        return pick({0x1D, 0x11D}, 0x1D);
    case Qt::Key_Meta:
        return pick({0x15C}, 0x15B);
    case Qt::Key_Alt:
        return pick({0x38, 0x138}, 0x38);
    case Qt::Key_AltGr:
        return 0x138;
    case Qt::Key_CapsLock:
        return 0x3A;
    case Qt::Key_NumLock:
        return 0x45;
    case Qt::Key_ScrollLock:
        return 0x46;
    case Qt::Key_F11:
        return 0x57;
    case Qt::Key_F12:
        return 0x58;
    case Qt::Key_Menu:
        return 0x15D;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10)
        return 0x3B + quint32(key - Qt::Key_F1);
    if (key >= Qt::Key_F13 && key <= Qt::Key_F24)
        return 0x64 + quint32(key - Qt::Key_F13);
    return 0;
}

void appendWheelSteps(QList<quint16> &flags, int delta, quint16 positive, quint16 negative)
{
    if (delta == 0)
        return;
    const int steps = qMax(1, std::abs(delta) / 120);
    for (int i = 0; i < steps; ++i)
        flags.append(delta > 0 ? positive : negative);
}

void applyKey(rdpInput *input, const RdpInputEvent &event)
{
    const quint32 code
            = keyScanCode(event.key, event.modifiers, event.nativeScanCode, event.physicalKey);
    if (code == kPause) {
        if (event.pressed)
            freerdp_input_send_keyboard_pause_event(input);
        return;
    }
    if (code != 0) {
        freerdp_input_send_keyboard_event_ex(input, event.pressed, FALSE, code);
        return;
    }
    const int chordModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (!event.pressed || event.text.isEmpty() || (event.modifiers & chordModifiers))
        return;
    for (QChar unit : event.text) {
        freerdp_input_send_unicode_keyboard_event(input, 0, unit.unicode());
        freerdp_input_send_unicode_keyboard_event(input, KBD_FLAGS_RELEASE, unit.unicode());
    }
}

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
    default:
        return;
    }
    if (event.pressed)
        flags |= PTR_FLAGS_DOWN;
    freerdp_input_send_mouse_event(input, flags, UINT16(event.x), UINT16(event.y));
}

} // namespace

quint32 nativeScanCodeToRdp(quint32 native)
{
    if (native == 0)
        return 0;
    quint32 code = 0;
    bool extended = false;
    if (((native >> 24) & 0xFF) == 0xE0) {
        code = (native >> 16) & 0xFF;
        extended = true;
    } else if (((native >> 16) & 0xFF) == 0xE0) {
        code = (native >> 8) & 0xFF;
        extended = true;
    } else if (((native >> 8) & 0xFF) == 0xE0 || ((native >> 8) & 0xFF) == 0x01) {
        code = native & 0xFF;
        extended = true;
    } else {
        code = native & 0xFF;
    }
    if (code == 0)
        return 0;
    if (extended)
        code |= kExtended;
    if (code == 0x145)
        return 0x45;
    if (code == 0x136)
        return 0x36;
    return code;
}

quint32 qtKeyToScancode(int key, bool keypad, quint32 native)
{
    if (const quint32 letter = letterScancode(key))
        return letter;
    if (const quint32 printable = printableScancode(key, keypad))
        return printable;
    return specialScancode(key, keypad, native);
}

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

QList<quint16> wheelFlags(int deltaX, int deltaY)
{
    QList<quint16> flags;
    appendWheelSteps(flags, deltaY, PTR_FLAGS_WHEEL | 0x0078,
                     PTR_FLAGS_WHEEL | PTR_FLAGS_WHEEL_NEGATIVE | 0x0088);
    appendWheelSteps(flags, deltaX, PTR_FLAGS_HWHEEL | 0x0078,
                     PTR_FLAGS_HWHEEL | PTR_FLAGS_WHEEL_NEGATIVE | 0x0088);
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
    default:
        break;
    }
}

} // namespace RdpInputTranslator
