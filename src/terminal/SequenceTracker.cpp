/*
 * Classifies a byte stream one byte at a time: feed() handles the bytes that mean the same in
 * nearly every state, then switches on the state and passes escapes and control sequences to the
 * helpers. A helper may hand the same byte on to the next stage, so one call can leave one state
 * and finish the sequence. The leader, intermediates and separator count gathered on the way stay
 * readable after the dispatch.
 */
#include "SequenceTracker.h"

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
    // These checks come before the state switch, so they hold inside strings too. They must also
    // precede the test for control characters, which would otherwise report CAN, SUB and ESC as
    // Execute.
    if (c == 0x18 || c == 0x1a) {
        m_state = State::Ground;
        return Action::Cancel;
    }
    if (c == 0x1b) {
        m_intermediates.clear();
        // Inside a string an escape may be the first half of its terminator, so the decision waits
        // for the next byte.
        m_state = m_state == State::String ? State::StringEscape : State::Escape;
        return Action::Collect;
    }
    // BEL ends a string; everywhere else, and in the escape inside a string, it is a control.
    if (c < 0x20 && !(c == 0x07 && m_state == State::String))
        return Action::Execute;

    switch (m_state) {
    case State::Ground:
        return Action::Print;
    case State::StringEscape:
        if (c == '\\') {
            m_state = State::Ground;
            return Action::StringEnd;
        }
        // Anything but a backslash abandons the string without a StringEnd, and the byte counts as
        // the first one after a fresh escape: ESC [ inside a string opens a control sequence.
        m_state = State::Escape;
        return escape(c);
    case State::Escape:
        return escape(c);
    case State::CsiLeader:
        if (c >= 0x3c && c <= 0x3f) {
            if (m_leader.size() < maxLeader)
                m_leader.append(char(c));
            return Action::Collect;
        }
        // The first byte that is no leader starts the arguments and is itself examined as one.
        // Until then separators() still holds the count of the previous control sequence.
        m_separators = 0;
        m_state = State::CsiArguments;
        return csiArguments(c);
    case State::CsiArguments:
        return csiArguments(c);
    case State::CsiIntermediate:
        return csiIntermediate(c);
    case State::String:
        if (c == 0x07) {
            m_state = State::Ground;
            return Action::StringEnd;
        }
        return Action::Collect;
    }
    return Action::Ignore;
}

SequenceTracker::Action SequenceTracker::escape(unsigned char c)
{
    // Checked before the intermediates, so these three bytes open a string or control sequence
    // even after some have been collected.
    switch (c) {
    case 'P':
        m_stringType = StringType::Dcs;
        m_state = State::String;
        return Action::Collect;
    case '[':
        m_leader.clear();
        m_state = State::CsiLeader;
        return Action::Collect;
    case ']':
        m_stringType = StringType::Osc;
        m_state = State::String;
        return Action::Collect;
    default:
        break;
    }
    if (isIntermediate(c)) {
        if (m_intermediates.size() < maxIntermediates)
            m_intermediates.append(char(c));
        return Action::Collect;
    }
    // ESC D (0x44) gives EscapeControl, whereas ESC ( D has an intermediate and gives
    // EscapeDispatch, as does ESC 7.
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

SequenceTracker::Action SequenceTracker::csiArguments(unsigned char c)
{
    if ((c >= '0' && c <= '9'))
        return Action::Collect;
    if (c == ':' || c == ';') {
        ++m_separators;
        return Action::Collect;
    }
    // The byte that ends the arguments is either an intermediate or the final byte: in CSI ? 25 h,
    // the h passes through here and is dispatched in the same call.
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
    m_state = State::Ground;
    // After an intermediate, digits and separators are no longer valid: the 1 in CSI, space, 1
    // makes the sequence void, and the bytes after it are read from ground.
    return c >= 0x40 && c <= 0x7e ? Action::CsiDispatch : Action::CsiInvalid;
}
