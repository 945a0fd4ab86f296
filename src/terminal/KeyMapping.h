#pragma once

#include <QByteArray>
#include <QString>
#include <Qt>

#include <vterm_keycodes.h>

// What a key press means to the terminal: either a key whose bytes depend on the terminal's
// modes (cursor and keypad application modes), left to libvterm, or fixed bytes.
struct KeyAction
{
    enum class Kind { None, Key, Bytes };
    Kind kind = Kind::None;
    VTermKey key = VTERM_KEY_NONE;
    VTermModifier modifiers = VTERM_MOD_NONE;
    QByteArray bytes;
};

namespace KeyMapping {

VTermModifier vtermModifiers(Qt::KeyboardModifiers modifiers);

// key and text as a QKeyEvent carries them.
KeyAction translate(int key, Qt::KeyboardModifiers modifiers, const QString &text);

} // namespace KeyMapping
