#include "OutputFilter.h"

#include "TerminalLogging.h"

#include <QByteArrayView>

#include <algorithm>

namespace {

using Action = SequenceTracker::Action;
using State = SequenceTracker::State;

constexpr char kEscape = 0x1b;
constexpr char kCancel = 0x18;
constexpr char kUtf8C1Lead = char(0xc2);
constexpr char kReplacementCharacter[] = "\xef\xbf\xbd";

bool isCsiState(State state)
{
    return state == State::CsiLeader || state == State::CsiArguments
            || state == State::CsiIntermediate;
}

// UTF-8 writes U+0080 to U+009F as 0xC2 and then the code point's own value: U+009B is C2 9B. C2
// A0 and above are ordinary text.
bool isUtf8C1Trail(unsigned char c)
{
    return c >= 0x80 && c <= 0x9f;
}

} // namespace

OutputFilter::OutputFilter(Sink sink, OscHandler osc, CursorHandler cursor, RepeatHandler repeat)
    : m_sink(std::move(sink))
    , m_osc(std::move(osc))
    , m_cursor(std::move(cursor))
    , m_repeat(std::move(repeat))
{ }

// Tells from the final byte and the collected parameters whether a sequence saves or restores the
// cursor. Private modes are compared one by one, so "?25;1049h" is a save although 25 alone is
// not.
std::optional<OutputFilter::CursorEvent> OutputFilter::cursorEventOf(char final) const
{
    if (!m_tracker.intermediates().isEmpty())
        return std::nullopt;
    const QByteArrayView parameters(m_csiParameters, m_csiParameterLength);
    const QByteArray &leader = m_tracker.leader();
    if (leader.isEmpty()) {
        if (final == 's' && parameters.isEmpty())
            return CursorEvent::Saved;
        if (final == 'u')
            return CursorEvent::Restored;
        return std::nullopt;
    }
    if (leader != "?" || (final != 'h' && final != 'l'))
        return std::nullopt;
    // The bound is inclusive so that an empty last entry is still a valid slice; after the last
    // entry start is size + 1, which ends the loop.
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

void OutputFilter::noteShift(unsigned char control)
{
    // SO and SI: G1 or G0 into GL.
    if (control == 0x0e)
        m_gl = 1;
    else if (control == 0x0f)
        m_gl = 0;
}

void OutputFilter::noteEscape(unsigned char final)
{
    const QByteArray &intermediates = m_tracker.intermediates();
    if (intermediates.startsWith('(')) {
        // Anything but a plain designation of ASCII counts as another set.
        m_g0 = intermediates.size() == 1 ? char(final) : 0;
        return;
    }
    if (!intermediates.isEmpty())
        return;
    switch (final) {
    case 'n': // LS2
    case 'o': // LS3
        m_gl = final == 'n' ? 2 : 3;
        break;
    case 'N': // SS2
    case 'O': // SS3
        m_singleShift = true;
        break;
    case 'c': // RIS
        m_g0 = 'B';
        m_gl = 0;
        m_singleShift = false;
        m_originMode = false;
        m_savedOriginMode = false;
        m_marginMode = false;
        break;
    default:
        break;
    }
}

void OutputFilter::noteModes(char final)
{
    if (m_tracker.leader() != "?" || !m_tracker.intermediates().isEmpty()
        || (final != 'h' && final != 'l'))
        return;
    const bool set = final == 'h';
    if (m_csiParameterLength == int(sizeof m_csiParameters)) {
        // Cut short: whatever the rest set may be in force.
        m_originMode = m_originMode || set;
        m_marginMode = m_marginMode || set;
    }
    const QByteArrayView parameters(m_csiParameters, m_csiParameterLength);
    for (qsizetype start = 0; start <= parameters.size();) {
        qsizetype end = parameters.indexOf(';', start);
        if (end < 0)
            end = parameters.size();
        const QByteArrayView mode = parameters.sliced(start, end - start);
        if (mode == "6")
            m_originMode = set;
        else if (mode == "69")
            m_marginMode = set;
        start = end + 1;
    }
}

template<typename Hand>
void OutputFilter::passText(const char *from, const char *to, Hand &&hand)
{
    const auto printable = [](char b) {
        return b >= 0x20 && b < 0x7f;
    };
    for (const char *q = from; q < to;) {
        if (!printable(*q)) {
            noteShift(static_cast<unsigned char>(*q));
            ++q;
            continue;
        }
        const char *text = q;
        q = std::find_if_not(q, to, printable);
        if (!textIsPlain()) {
            // A single shift applies to the first character, which this run hands on.
            m_singleShift = false;
            continue;
        }
        if (q - text >= minTextRun)
            hand(text, q - text);
    }
}

void OutputFilter::reset()
{
    m_g0 = 'B';
    m_gl = 0;
    m_singleShift = false;
    m_originMode = false;
    m_savedOriginMode = false;
    m_marginMode = false;
    m_tracker.reset();
    m_discarding = false;
    m_heldLead = false;
    m_string.clear();
    m_stringOverflow = false;
}

void OutputFilter::write(const char *bytes, qsizetype length)
{
    for (qsizetype offset = 0; offset < length; offset += maxChunk)
        writeChunk(bytes + offset, std::min(maxChunk, length - offset));
}

void OutputFilter::startSequence()
{
    m_discarding = false;
    m_digits = 0;
    m_csiParameterLength = 0;
}

// Called after the terminator. A string that overflowed is dropped whole, never passed on
// shortened.
void OutputFilter::endString(const QByteArray &terminator)
{
    // A DCS goes nowhere: libvterm 0.1 answers unknown status requests with reads of
    // arguments it never got. Neither do APC, PM and SOS, which only later ones read as strings.
    if (m_stringOverflow)
        qCDebug(lcTerminal) << "dropped a string longer than" << maxOscPayload << "bytes";
    else if (m_tracker.stringType() == SequenceTracker::StringType::Osc)
        m_osc(m_string, terminator);
}

void OutputFilter::writeChunk(const char *bytes, qsizetype length)
{
    const char *end = bytes + length;
    const char *p = bytes;
    const char *run = bytes; // start of the bytes handed on as they are
    auto flush = [&](const char *upTo) {
        if (upTo > run)
            m_sink(run, upTo - run);
        run = upTo;
    };
    // Hands on what came before the current byte, then the given bytes instead of it.
    auto replace = [&](const char *with, qsizetype size) {
        flush(p);
        if (size > 0)
            m_sink(with, size);
        run = p + 1;
    };
    auto drop = [&] {
        replace(nullptr, 0);
    };
    // Hands on everything up to and including the current byte, then reports the event.
    auto report = [&](CursorEvent event) {
        flush(p + 1);
        // Should libvterm restore origin mode with the cursor, plain text waits for it too.
        if (event == CursorEvent::Saved)
            m_savedOriginMode = m_originMode;
        else
            m_originMode = m_originMode || m_savedOriginMode;
        m_cursor(event);
    };

    for (; p < end; ++p) {
        // In ground only an escape and a possible UTF-8 C1 lead need a look; the rest passes.
        if (m_tracker.state() == State::Ground && !m_heldLead) {
            const char *stop
                    = std::find_if(p, end, [](char b) { return b == kEscape || b == kUtf8C1Lead; });
            if (m_text)
                passText(p, stop, [&](const char *text, qsizetype size) {
                    flush(text);
                    m_text(text, size);
                    run = text + size;
                });
            p = stop;
            if (p == end)
                break;
        }
        const auto c = static_cast<unsigned char>(*p);
        const State before = m_tracker.state();
        if (m_heldLead) {
            m_heldLead = false;
            if (isUtf8C1Trail(c)) {
                drop();
                continue;
            }
            flush(p);
            // libvterm's decoder keeps a lead across controls and sequences and would complete
            // it with a later C1 byte; a lead not completed right here is a broken character.
            if (c >= 0xa0 && c <= 0xbf)
                m_sink(&kUtf8C1Lead, 1);
            else
                m_sink(kReplacementCharacter, sizeof kReplacementCharacter - 1);
        }
        const Action action = m_tracker.feed(c);
        const State after = m_tracker.state();
        if (action == Action::Execute)
            noteShift(c);
        else if (action == Action::EscapeControl || action == Action::EscapeDispatch)
            noteEscape(c);

        if (action == Action::Collect && c == kEscape) {
            // libvterm sees an escape only once it is complete, so that a string can be kept
            // from it; cancel whatever it is inside of first.
            if (isCsiState(before) && !m_discarding)
                replace(&kCancel, 1);
            else
                drop();
            m_discarding = false;
            continue;
        }

        switch (before) {
        case State::Ground:
            if (action == Action::Print && char(c) == kUtf8C1Lead) {
                drop();
                m_heldLead = true;
            }
            break;
        case State::DcsCommand:
        case State::String:
            if (action == Action::Execute)
                break; // libvterm runs controls inside strings too
            drop();
            if (action == Action::Collect) {
                if (m_string.size() < maxOscPayload)
                    m_string.append(char(c));
                else
                    m_stringOverflow = true;
            } else if (action == Action::StringEnd) {
                endString(QByteArrayLiteral("\a"));
            }
            break;
        case State::StringEscape:
            if (action == Action::Execute)
                break;
            if (action == Action::StringEnd) {
                drop();
                endString(QByteArrayLiteral("\x1b\\"));
                break;
            }
            if (after == State::Escape || action == Action::Ignore || action == Action::Cancel) {
                drop();
                break;
            }
            if (action == Action::EscapeDispatch && c >= 0x40 && c < 0x60) {
                // An escape that ends a string means nothing to libvterm with this final byte,
                // but sent on its own it would be a C1 control or the start of a sequence.
                drop();
                break;
            }
            [[fallthrough]];
        case State::Escape:
            if (action == Action::Execute)
                break;
            if (after == State::CsiLeader) {
                startSequence();
                flush(p);
                m_sink(&kEscape, 1);
            } else if (after == State::String || after == State::DcsCommand) {
                drop();
                m_string.clear();
                m_stringOverflow = false;
            } else if (action == Action::EscapeControl || action == Action::EscapeDispatch) {
                const QByteArray escape = kEscape + m_tracker.intermediates();
                flush(p);
                m_sink(escape.constData(), escape.size());
                if (action == Action::EscapeDispatch && m_tracker.intermediates().isEmpty()
                    && (c == '7' || c == '8'))
                    report(c == '7' ? CursorEvent::Saved : CursorEvent::Restored);
            } else {
                drop();
            }
            break;
        case State::CsiLeader:
        case State::CsiArguments:
        case State::CsiIntermediate:
            if (m_discarding) {
                if (action != Action::Execute)
                    drop();
                if (after == State::Ground)
                    m_discarding = false;
                break;
            }
            if (after == State::CsiArguments && action == Action::Collect) {
                if (m_csiParameterLength < int(sizeof m_csiParameters))
                    m_csiParameters[m_csiParameterLength++] = char(c);
                m_digits = c >= '0' && c <= '9' ? m_digits + 1 : 0;
                if (m_digits > maxDigits || m_tracker.separators() > maxSeparators) {
                    qCDebug(lcTerminal)
                            << "cancelled a control sequence beyond"
                            << (m_digits > maxDigits ? "the digit" : "the parameter") << "limit";
                    replace(&kCancel, 1);
                    m_discarding = true;
                }
            } else if (action == Action::CsiDispatch) {
                noteModes(char(c));
                if (c == 'b' && m_tracker.leader().isEmpty()
                    && m_tracker.intermediates().isEmpty()) {
                    // Cancel what libvterm has of the sequence, then repeat by hand.
                    replace(&kCancel, 1);
                    const int count = m_csiParameterLength == 0
                            ? 1
                            : QByteArrayView(m_csiParameters, m_csiParameterLength).toInt();
                    m_repeat(std::max(1, count));
                } else if (const auto event = cursorEventOf(char(c))) {
                    report(*event);
                }
            }
            break;
        }
    }
    flush(end);
}
