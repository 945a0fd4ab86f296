#pragma once

#include "SequenceTracker.h"

#include <QByteArray>

#include <functional>
#include <optional>

// Stands between program output and libvterm, which has faults with hostile input (0.1.4 has
// all of these): it copies a whole write onto the stack, a control sequence with more than
// sixteen parameters overruns its argument array, huge counts keep it busy for minutes, it
// misreads strings split over two writes, and it moves the cursor left for C1 controls sent as
// UTF-8 text. The filter follows the stream as libvterm's parser does, hands libvterm bounded
// pieces, cancels such sequences, keeps strings away from it (OSC payloads go to the OSC
// handler, the other strings are dropped) and drops C1 controls encoded as UTF-8. It also
// reports each cursor save and restore once libvterm has seen it, because libvterm does not
// keep a saved cursor inside a screen that shrank since.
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
    // libvterm's argument array has sixteen entries.
    static constexpr int maxSeparators = 15;
    // No legitimate count or position needs more; larger ones cancel the sequence.
    static constexpr int maxDigits = 5;
    static constexpr qsizetype maxOscPayload = 4096;

    // Printable ASCII met in ground, at least minTextRun bytes of it in a row, while those
    // bytes mean themselves (G0 in use and designated ASCII, no single shift pending) and
    // land one after the other in the cursor's row (neither origin mode nor left and right
    // margins in force).
    using TextHandler = std::function<void(const char *bytes, qsizetype length)>;
    static constexpr qsizetype minTextRun = 16;

    OutputFilter(Sink sink, OscHandler osc, CursorHandler cursor, RepeatHandler repeat);

    // Without a text handler, text goes to the sink like everything else.
    void setTextHandler(TextHandler text) { m_text = std::move(text); }
    void write(const char *bytes, qsizetype length);
    void reset();

private:
    // Gives hand the text runs among the ground bytes [from, to) that are long enough.
    template<typename Hand>
    void passText(const char *from, const char *to, Hand &&hand);
    void noteShift(unsigned char control);
    void noteEscape(unsigned char final);
    void noteModes(char final);
    bool textIsPlain() const
    {
        return m_g0 == 'B' && m_gl == 0 && !m_singleShift && !m_originMode && !m_marginMode;
    }
    void writeChunk(const char *bytes, qsizetype length);
    std::optional<CursorEvent> cursorEventOf(char final) const;
    void startSequence();
    void endString(const QByteArray &terminator);

    Sink m_sink;
    TextHandler m_text;
    // How libvterm will read text bytes: the set designated as G0, the set in GL (0 for G0,
    // anything else means another) and a single shift for the next character.
    char m_g0 = 'B';
    int m_gl = 0;
    bool m_singleShift = false;
    bool m_originMode = false;
    bool m_savedOriginMode = false;
    bool m_marginMode = false;
    OscHandler m_osc;
    CursorHandler m_cursor;
    RepeatHandler m_repeat;
    SequenceTracker m_tracker;
    // Set after the filter cancelled a control sequence: libvterm is back in ground while the
    // stream is still inside the sequence.
    bool m_discarding = false;
    // A UTF-8 lead byte 0xC2 held back until the next byte shows whether it encodes a C1 control.
    bool m_heldLead = false;
    int m_digits = 0;
    // Enough for the mode numbers and counts that matter; longer parameter lists are cut.
    char m_csiParameters[24] = {};
    int m_csiParameterLength = 0;
    QByteArray m_string;
    bool m_stringOverflow = false;
};
