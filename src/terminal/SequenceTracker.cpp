/*
 * Sorts a byte stream into text, controls and sequences, one byte per feed() call, with all state
 * kept between calls so that a sequence may be split anywhere. feed() deals first with bytes that
 * act across states and then passes the rest to the step for the current state. After a dispatch
 * the collected details stay readable until a later sequence replaces them.
 * VTermVersion::atLeast02 chooses between two sets of rules.
 */
#include "SequenceTracker.h"

#include "VTermVersion.h"

namespace {

bool isIntermediate(unsigned char c)
{
    return c >= 0x20 && c <= 0x2f;
}

} // namespace

SequenceTracker::Action SequenceTracker::feed(unsigned char c)
{
    if (c == 0x00 || c == 0x7f)
        return Action::Ignore;
    // A string cut off here reports Cancel and no StringEnd, so a caller collecting one has to
    // stop on either.
    if (c == 0x18 || c == 0x1a) {
        m_state = State::Ground;
        return Action::Cancel;
    }
    // Before 0.2 a second escape leaves the string; from 0.2 on the string waits for ESC \.
    const bool inString = m_state == State::String
            || (VTermVersion::atLeast02 && m_state == State::StringEscape);
    // Inside a control sequence this drops what was read so far without a dispatch. Inside a
    // string it may be the first half of ESC \, which the next byte decides.
    if (c == 0x1b) {
        m_intermediates.clear();
        m_state = inString ? State::StringEscape : State::Escape;
        return Action::Collect;
    }
    // BEL ends a string; everywhere else it is a control.
    if (c < 0x20 && !(c == 0x07 && inString)) {
        // From 0.2 on, controls inside SOS vanish, while in the other strings they run and the
        // string goes on.
        if (VTermVersion::atLeast02 && inString && m_stringType == StringType::Sos)
            return Action::Ignore;
        return Action::Execute;
    }

    switch (m_state) {
    case State::Ground:
        return Action::Print;
    case State::StringEscape:
        if (c == '\\') {
            m_state = State::Ground;
            return Action::StringEnd;
        }
        // The string ends here without a StringEnd, and the byte belongs to a new escape. For ESC
        // ] 0 ESC [ the last byte starts a control sequence before 0.2, but is dispatched as a
        // plain escape from 0.2 on.
        m_state = State::Escape;
        return VTermVersion::atLeast02 ? escapeAfterString(c) : escape(c);
    case State::Escape:
        return escape(c);
    case State::CsiLeader:
        if (c >= 0x3c && c <= 0x3f) {
            if (m_leader.size() < maxLeader)
                m_leader.append(char(c));
            return Action::Collect;
        }
        // The first byte that is no leader is passed on at once, so none is lost. In ESC [ ? 2 5 h
        // the leader is "?", the 2 enters here, and h ends up in csiIntermediate() as the final
        // byte.
        m_separators = 0;
        m_state = State::CsiArguments;
        return csiArguments(c);
    case State::CsiArguments:
        return csiArguments(c);
    case State::CsiIntermediate:
        return csiIntermediate(c);
    case State::DcsCommand:
        // BEL does not end a DCS at this stage: inString is false, so it runs as a control.
        if (c >= 0x40 && c <= 0x7e)
            m_state = State::String;
        return Action::Collect;
    case State::String:
        if (c == 0x07) {
            m_state = State::Ground;
            return Action::StringEnd;
        }
        return Action::Collect;
    }
    return Action::Ignore;
}

SequenceTracker::Action SequenceTracker::startString(StringType type)
{
    m_stringType = type;
    m_state = VTermVersion::atLeast02 && type == StringType::Dcs ? State::DcsCommand
                                                                 : State::String;
    return Action::Collect;
}

SequenceTracker::Action SequenceTracker::escape(unsigned char c)
{
    // Before 0.2 these start their sequence whatever came before them in the escape.
    if (!VTermVersion::atLeast02 || m_intermediates.isEmpty()) {
        switch (c) {
        case 'P':
            return startString(StringType::Dcs);
        case '[':
            m_leader.clear();
            m_state = State::CsiLeader;
            return Action::Collect;
        case ']':
            return startString(StringType::Osc);
        default:
            break;
        }
    }
    // Before 0.2 these three fall through to EscapeControl below, and what follows them is read as
    // text.
    if (VTermVersion::atLeast02 && m_intermediates.isEmpty()) {
        switch (c) {
        case 'X':
            return startString(StringType::Sos);
        case '^':
            return startString(StringType::Pm);
        case '_':
            return startString(StringType::Apc);
        default:
            break;
        }
    }
    if (isIntermediate(c)) {
        // Bytes past the limit are not stored but still count as part of the sequence.
        if (m_intermediates.size() < maxIntermediates)
            m_intermediates.append(char(c));
        return Action::Collect;
    }
    // ESC M ends here as a C1 control. In ESC ( B the "(" was collected first, so B goes on to the
    // dispatch below.
    if (m_intermediates.isEmpty() && c >= 0x40 && c < 0x60) {
        m_state = State::Ground;
        return Action::EscapeControl;
    }
    if (c >= 0x30 && c < 0x7f) {
        m_state = State::Ground;
        return Action::EscapeDispatch;
    }
    // High bytes: libvterm skips them and stays in the escape.
    return Action::Ignore;
}

SequenceTracker::Action SequenceTracker::escapeAfterString(unsigned char c)
{
    if (isIntermediate(c)) {
        // Needs no limit, since the ESC before this byte cleared the list. Later bytes go through
        // escape(), where the stored intermediate keeps them from starting a sequence.
        m_intermediates.append(char(c));
        return Action::Collect;
    }
    if (c >= 0x30 && c < 0x7f) {
        m_state = State::Ground;
        return Action::EscapeDispatch;
    }
    return Action::Ignore;
}

SequenceTracker::Action SequenceTracker::csiArguments(unsigned char c)
{
    if ((c >= '0' && c <= '9'))
        return Action::Collect;
    if (c == ':' || c == ';') {
        // Digits are not stored, only separators counted: ESC [ m gives 0 and thus one argument,
        // 38:2 gives 1 and thus two.
        ++m_separators;
        return Action::Collect;
    }
    m_intermediates.clear();
    m_state = State::CsiIntermediate;
    return csiIntermediate(c);
}

SequenceTracker::Action SequenceTracker::csiIntermediate(unsigned char c)
{
    if (isIntermediate(c)) {
        if (m_intermediates.size() < maxIntermediates)
            m_intermediates.append(char(c));
        return Action::Collect;
    }
    // Any byte that is no intermediate ends the sequence, even a wrong one: in ESC [ 1 SP 2 q the
    // second digit makes it invalid, and q is already text.
    m_state = State::Ground;
    return c >= 0x40 && c <= 0x7e ? Action::CsiDispatch : Action::CsiInvalid;
}
