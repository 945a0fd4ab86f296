#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

// Stands between program output and libvterm 0.1.4, which has faults with hostile input: it
// copies a whole write onto the stack, a control sequence with more than sixteen parameters
// overruns its argument array, and huge counts keep it busy for minutes. The filter hands
// libvterm bounded pieces, cancels such sequences, and picks out OSC strings, which this libvterm
// loses when they arrive split over two writes. It also reports each cursor save and restore once
// libvterm has seen it, because this libvterm does not keep a saved cursor inside a screen that
// shrank since.
class OutputFilter
{
public:
    using Sink = std::function<void(const char *bytes, qsizetype length)>;
    // terminator is the one the string ended with (BEL or ESC \), for replies that repeat it.
    using OscHandler = std::function<void(const QByteArray &payload, const QByteArray &terminator)>;
    enum class CursorEvent { Saved, Restored };
    using CursorHandler = std::function<void(CursorEvent)>;
    // REP: this libvterm loops for ever when the character to repeat has no width, so the
    // sequence never reaches it and the surface repeats the character itself.
    using RepeatHandler = std::function<void(int count)>;

    static constexpr qsizetype maxChunk = 4096;
    static constexpr int maxParameters = 16;
    // No legitimate count or position needs more; larger ones cancel the sequence.
    static constexpr int maxDigits = 5;
    static constexpr qsizetype maxOscPayload = 4096;

    OutputFilter(Sink sink, OscHandler osc, CursorHandler cursor, RepeatHandler repeat);

    void write(const char *bytes, qsizetype length);
    void reset();

private:
    void writeChunk(const char *bytes, qsizetype length);
    std::optional<CursorEvent> cursorEventOf(char final) const;

    enum class State { Ground, Escape, Csi, CsiDiscard, Osc, OscEscape };

    Sink m_sink;
    OscHandler m_osc;
    CursorHandler m_cursor;
    RepeatHandler m_repeat;
    State m_state = State::Ground;
    int m_separators = 0;
    int m_digits = 0;
    // Enough for the mode numbers and counts that matter; longer parameter lists are cut.
    char m_csiParameters[24] = {};
    int m_csiParameterLength = 0;
    bool m_csiPrivate = false;
    bool m_csiFirst = false;
    QByteArray m_oscPayload;
    bool m_oscOverflow = false;
};
