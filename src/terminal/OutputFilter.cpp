#include "OutputFilter.h"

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

OutputFilter::OutputFilter(Sink sink, OscHandler osc)
    : m_sink(std::move(sink))
    , m_osc(std::move(osc))
{ }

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
            } else if (c == ']') {
                m_state = State::Osc;
                m_oscPayload.clear();
                m_oscOverflow = false;
            } else if (c != kEscape) {
                m_state = State::Ground;
            }
            break;
        case State::Csi:
            if (c == ';' || c == ':') {
                if (++m_separators >= maxParameters) {
                    m_sink(pending, p - pending);
                    m_sink(&kCancel, 1);
                    m_state = State::CsiDiscard;
                    pending = p + 1;
                }
            } else if (isFinalByte(c) || c == kCancel || c == kSubstitute) {
                m_state = State::Ground;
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
                    m_osc(m_oscPayload);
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
                    m_osc(m_oscPayload);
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
