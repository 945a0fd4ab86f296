#include "OutputFilter.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kEscape = 0x1b;
constexpr char kCancel = 0x18;
constexpr char kSubstitute = 0x1a;
constexpr char kBell = 0x07;

bool isFinalByte(char c)
{
    return c >= 0x40 && c <= 0x7e;
}

} // namespace

OutputFilter::OutputFilter(Sink sink, OscHandler osc, CursorHandler cursor, RepeatHandler repeat)
    : m_sink(std::move(sink))
    , m_osc(std::move(osc))
    , m_cursor(std::move(cursor))
    , m_repeat(std::move(repeat))
{ }

std::optional<OutputFilter::CursorEvent> OutputFilter::cursorEventOf(char final) const
{
    const QByteArrayView parameters(m_csiParameters, m_csiParameterLength);
    if (!m_csiPrivate) {
        if (final == 's' && parameters.isEmpty())
            return CursorEvent::Saved;
        if (final == 'u')
            return CursorEvent::Restored;
        return std::nullopt;
    }
    if (final != 'h' && final != 'l')
        return std::nullopt;
    for (qsizetype start = 0; start <= parameters.size();) {
        qsizetype end = parameters.indexOf(';', start);
        if (end < 0)
            end = parameters.size();
        const QByteArrayView mode = parameters.sliced(start, end - start);
        if (mode == "1048" || mode == "1049")
            return final == 'h' ? CursorEvent::Saved : CursorEvent::Restored;
        start = end + 1;
    }
    return std::nullopt;
}

void OutputFilter::reset()
{
    m_state = State::Ground;
    m_separators = 0;
    m_oscPayload.clear();
    m_oscOverflow = false;
}

void OutputFilter::write(const char *bytes, qsizetype length)
{
    for (qsizetype offset = 0; offset < length; offset += maxChunk)
        writeChunk(bytes + offset, std::min(maxChunk, length - offset));
}

void OutputFilter::writeChunk(const char *bytes, qsizetype length)
{
    const char *end = bytes + length;
    const char *pending = bytes; // start of the bytes not yet handed on
    const char *p = bytes;
    // Hands on everything up to and including the current byte, then reports the event.
    auto report = [&](CursorEvent event) {
        m_sink(pending, p + 1 - pending);
        pending = p + 1;
        m_cursor(event);
    };
    // The same for OSC strings, so that libvterm has seen the text before them (hyperlinks).
    auto dispatchOsc = [&](const QByteArray &terminator) {
        m_sink(pending, p + 1 - pending);
        pending = p + 1;
        m_osc(m_oscPayload, terminator);
    };
    while (p < end) {
        if (m_state == State::Ground) {
            p = static_cast<const char *>(std::memchr(p, kEscape, size_t(end - p)));
            if (!p)
                break;
            m_state = State::Escape;
            ++p;
            continue;
        }
        const char c = *p;
        switch (m_state) {
        case State::Ground:
            break;
        case State::Escape:
            if (c == '[') {
                m_state = State::Csi;
                m_separators = 0;
                m_csiPrivate = false;
                m_csiFirst = true;
                m_csiParameterLength = 0;
                m_digits = 0;
            } else if (c == '7' || c == '8') {
                m_state = State::Ground;
                report(c == '7' ? CursorEvent::Saved : CursorEvent::Restored);
            } else if (c == ']') {
                m_state = State::Osc;
                m_oscPayload.clear();
                m_oscOverflow = false;
            } else if (c != kEscape) {
                m_state = State::Ground;
            }
            break;
        case State::Csi:
            if (m_csiFirst && c == '?')
                m_csiPrivate = true;
            else if (c >= 0x30 && c <= 0x3f && m_csiParameterLength < int(sizeof m_csiParameters))
                m_csiParameters[m_csiParameterLength++] = c;
            m_csiFirst = false;
            m_digits = c >= '0' && c <= '9' ? m_digits + 1 : 0;
            if (c == ';' || c == ':' || m_digits > maxDigits) {
                if (m_digits > maxDigits || ++m_separators >= maxParameters) {
                    m_sink(pending, p - pending);
                    m_sink(&kCancel, 1);
                    m_state = State::CsiDiscard;
                    pending = p + 1;
                }
            } else if (isFinalByte(c) || c == kCancel || c == kSubstitute) {
                m_state = State::Ground;
                if (c == 'b' && !m_csiPrivate) {
                    // Cancel what libvterm has of the sequence, then repeat by hand.
                    m_sink(pending, p - pending);
                    m_sink(&kCancel, 1);
                    pending = p + 1;
                    const int count = m_csiParameterLength == 0
                            ? 1
                            : QByteArrayView(m_csiParameters, m_csiParameterLength).toInt();
                    m_repeat(std::max(1, count));
                } else if (const auto event = cursorEventOf(c)) {
                    report(*event);
                }
            } else if (c == kEscape) {
                m_state = State::Escape;
            }
            break;
        case State::CsiDiscard:
            if (c == kEscape) {
                m_state = State::Escape;
                pending = p;
            } else {
                if (isFinalByte(c) || c == kCancel || c == kSubstitute)
                    m_state = State::Ground;
                pending = p + 1;
            }
            break;
        case State::Osc:
            if (c == kBell) {
                m_state = State::Ground;
                if (!m_oscOverflow)
                    dispatchOsc(QByteArrayLiteral("\a"));
            } else if (c == kEscape) {
                m_state = State::OscEscape;
            } else if (c == kCancel || c == kSubstitute) {
                m_state = State::Ground;
            } else if (m_oscPayload.size() < maxOscPayload) {
                m_oscPayload.append(c);
            } else {
                m_oscOverflow = true;
            }
            break;
        case State::OscEscape:
            if (c == '\\') {
                m_state = State::Ground;
                if (!m_oscOverflow)
                    dispatchOsc(QByteArrayLiteral("\x1b\\"));
            } else {
                // Any other escape ends the string and starts a new sequence.
                m_state = State::Escape;
                continue;
            }
            break;
        }
        ++p;
    }
    if (pending < end)
        m_sink(pending, end - pending);
}
