// Drives a terminal surface with what the input bytes say: program output, resizes, keys,
// pastes, mouse events and focus changes. Besides the sanitizers, the cursor must stay on the
// screen after every step.
#include "TerminalSurface.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Hands out the fuzzer's bytes front to back without owning them. Reading past the end gives 0
// from byte() and a short or empty array from bytes(), so an operation whose parameters are cut
// off still runs to completion.
class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    { }

    bool atEnd() const { return m_offset >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_offset++]; }
    QByteArray bytes(size_t count)
    {
        // The offset never passes m_size, so this subtraction cannot wrap around.
        count = std::min(count, m_size - m_offset);
        const QByteArray result(reinterpret_cast<const char *>(m_data + m_offset),
                                qsizetype(count));
        m_offset += count;
        return result;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_offset = 0;
};

constexpr int kKeys[] = {Qt::Key_A,     Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Tab,
                         Qt::Key_Up,    Qt::Key_Left,   Qt::Key_Home,      Qt::Key_PageDown,
                         Qt::Key_F1,    Qt::Key_F12,    Qt::Key_Escape,    Qt::Key_Delete,
                         Qt::Key_Space, Qt::Key_Insert, Qt::Key_End,       Qt::Key_C};

void checkCursor(const TerminalSurface &surface)
{
    const QPoint cursor = surface.cursorPosition();
    if (cursor.x() < 0 || cursor.y() < 0 || cursor.x() >= surface.columns()
        || cursor.y() >= surface.rows()) {
        std::fprintf(stderr, "cursor at %d,%d outside %dx%d\n", cursor.y(), cursor.x(),
                     surface.rows(), surface.columns());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    TerminalSurface surface(24, 80);
    surface.setMaxScrollback(50);
    while (!input.atEnd()) {
        const uint8_t op = input.byte();
        // Remainders 0 to 4 fall to the default case, so about half of all op bytes write program
        // output.
        switch (op % 10) {
        case 5:
            // The first value runs from 0 to 63 and the second from 0 to 129, so zero sizes are
            // passed too. checkCursor then passes only if the surface still reports at least one
            // row and one column.
            surface.resize(input.byte() % 64, input.byte() % 130);
            break;
        case 6: {
            const uint8_t key = input.byte();
            // The low four bits land on Qt's Shift, Control, Alt and Meta flags: 0x05 becomes
            // Shift with Alt.
            const auto modifiers = Qt::KeyboardModifiers(int(input.byte() & 0x0f) << 25);
            // Bit 7 of the key byte adds text made from the other seven bits: 0xC1 is 193, which
            // picks entry 1, Return, and sends it with the text "A".
            surface.sendKey(kKeys[key % std::size(kKeys)], modifiers,
                            key & 0x80 ? QString(QChar(key & 0x7f)) : QString());
            break;
        }
        case 7:
            surface.paste(QString::fromUtf8(input.bytes(input.byte())));
            break;
        case 8: {
            const uint8_t row = input.byte();
            const uint8_t column = input.byte();
            const uint8_t button = input.byte();
            surface.mouseMove(row, column, Qt::NoModifier);
            // Buttons run from 1 to 5, and the position may lie outside the screen, as row and
            // column are raw bytes up to 255.
            surface.mouseButton(button % 5 + 1, button & 0x80, Qt::NoModifier);
            break;
        }
        case 9:
            surface.focusChanged(op & 0x80);
            break;
        default:
            surface.write(input.bytes(size_t(input.byte()) + 1));
            break;
        }
        checkCursor(surface);
    }
    (void)surface.screenText();
    return 0;
}
