#pragma once

#include <QByteArray>

#include <functional>

// Stands between program output and libvterm 0.1.4, which has two faults with hostile input:
// it copies a whole write onto the stack, and a control sequence with more than sixteen
// parameters overruns its argument array. The filter hands libvterm bounded pieces, cancels
// such sequences, and picks out OSC strings, which this libvterm loses when they arrive split
// over two writes.
class OutputFilter
{
public:
    using Sink = std::function<void(const char *bytes, qsizetype length)>;
    using OscHandler = std::function<void(const QByteArray &payload)>;

    static constexpr qsizetype maxChunk = 4096;
    static constexpr int maxParameters = 16;
    static constexpr qsizetype maxOscPayload = 4096;

    OutputFilter(Sink sink, OscHandler osc);

    void write(const char *bytes, qsizetype length);
    void reset();

private:
    void writeChunk(const char *bytes, qsizetype length);

    enum class State { Ground, Escape, Csi, CsiDiscard, Osc, OscEscape };

    Sink m_sink;
    OscHandler m_osc;
    State m_state = State::Ground;
    int m_separators = 0;
    QByteArray m_oscPayload;
    bool m_oscOverflow = false;
};
