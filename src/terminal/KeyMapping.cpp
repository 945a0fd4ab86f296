/*
 * Turns a Qt key press into a KeyAction. translate() tries the keypad, then named keys, then Ctrl
 * combinations and at last the typed text, and the first that fits wins. Keys whose bytes depend
 * on terminal modes stay symbolic; the others become bytes at once.
 */
#include "KeyMapping.h"

#include <QList>

namespace KeyMapping {

namespace {

KeyAction vtermKey(VTermKey key, VTermModifier modifiers)
{
    KeyAction action;
    action.kind = KeyAction::Kind::Key;
    action.key = key;
    action.modifiers = modifiers;
    return action;
}

// Alt is sent as a leading escape byte, so Alt+x becomes 1b 78.
KeyAction bytes(QByteArray data, bool alt)
{
    KeyAction action;
    action.kind = KeyAction::Kind::Bytes;
    action.bytes = alt ? QByteArray("\x1b") + data : std::move(data);
    return action;
}

VTermKey keypadKey(int key)
{
    // Relies on both enumerations listing the digits in a row: Key_7 is 7 past Key_0 and gives
    // VTERM_KEY_KP_0 + 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return VTermKey(VTERM_KEY_KP_0 + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Asterisk:
        return VTERM_KEY_KP_MULT;
    case Qt::Key_Plus:
        return VTERM_KEY_KP_PLUS;
    case Qt::Key_Comma:
        return VTERM_KEY_KP_COMMA;
    case Qt::Key_Minus:
        return VTERM_KEY_KP_MINUS;
    case Qt::Key_Period:
        return VTERM_KEY_KP_PERIOD;
    case Qt::Key_Slash:
        return VTERM_KEY_KP_DIVIDE;
    case Qt::Key_Equal:
        return VTERM_KEY_KP_EQUAL;
    default:
        return VTERM_KEY_NONE;
    }
}

VTermKey specialKey(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    switch (key) {
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        return VTERM_KEY_NONE;
    }
}

// The byte Ctrl gives with this character on a VT keyboard, or -1.
int controlByte(char32_t c)
{
    // The low five bits are the control code: 'c' is 0x63 and gives 0x03. Upper case gives the
    // same.
    if (c >= 'a' && c <= 'z')
        return int(c & 0x1f);
    if (c >= 'A' && c <= 'Z')
        return int(c & 0x1f);
    // The digits 2 to 8 stand in for the punctuation they share a case with, so Ctrl+3 is Escape.
    switch (c) {
    case ' ':
    case '@':
    case '2':
        return 0x00;
    case '[':
    case '3':
        return 0x1b;
    case '\\':
    case '4':
        return 0x1c;
    case ']':
    case '5':
        return 0x1d;
    case '^':
    case '~':
    case '6':
        return 0x1e;
    case '_':
    case '/':
    case '7':
        return 0x1f;
    case '?':
    case '8':
        return 0x7f;
    default:
        return -1;
    }
}

} // namespace

VTermModifier vtermModifiers(Qt::KeyboardModifiers modifiers)
{
    int result = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        result |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        result |= VTERM_MOD_CTRL;
    return VTermModifier(result);
}

KeyAction translate(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    const VTermModifier mods = vtermModifiers(modifiers);
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;

    // Keypad digits have the same key codes as the main row, so the modifier has to be looked at
    // first. Keypad keys without an entry, such as Enter, go on to the tests below.
    if (modifiers & Qt::KeypadModifier) {
        const VTermKey kp = keypadKey(key);
        if (kp != VTERM_KEY_NONE)
            return vtermKey(kp, mods);
    }
    const VTermKey special = specialKey(key);
    if (special != VTERM_KEY_NONE)
        return vtermKey(special, mods);

    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Programs read Shift or Ctrl+Enter as a plain Enter.
        return vtermKey(VTERM_KEY_ENTER, alt ? VTERM_MOD_ALT : VTERM_MOD_NONE);
    case Qt::Key_Tab:
        return vtermKey(VTERM_KEY_TAB, mods);
    case Qt::Key_Backtab:
        // Qt reports Shift+Tab as a key of its own; here it becomes Tab with Shift again.
        return vtermKey(VTERM_KEY_TAB, VTermModifier(mods | VTERM_MOD_SHIFT));
    case Qt::Key_Backspace:
        // Plain Backspace sends DEL, and Ctrl turns it into BS.
        return bytes(ctrl ? QByteArray("\x08") : QByteArray("\x7f"), alt);
    case Qt::Key_Escape:
        return bytes(QByteArray("\x1b"), alt);
    default:
        break;
    }

    if (ctrl) {
        // Qt gives the letter itself as the key code; the text may be empty or a control char.
        char32_t base = 0;
        // In this range Qt's key codes equal ASCII, so the code serves as the character.
        if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
            base = char32_t(key);
        else if (!text.isEmpty())
            base = text.toUcs4().value(0);
        const int control = controlByte(base);
        // Without a control byte, as for Ctrl+1, the key is treated as ordinary text below.
        if (control >= 0)
            return bytes(QByteArray(1, char(control)), alt);
    }

    if (text.isEmpty())
        return {};
    QString printable;
    // Control characters Qt put into the text are dropped here. A key press that leaves nothing
    // gives Kind::None.
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            printable.append(c);
    }
    if (printable.isEmpty())
        return {};
    return bytes(printable.toUtf8(), alt);
}

} // namespace KeyMapping
