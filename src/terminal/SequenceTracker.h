#pragma once

#include <QByteArray>

// Follows a byte stream exactly as the parser of the libvterm it is built with does in UTF-8
// mode, state for state, so that the output filter knows where every sequence libvterm sees
// starts and ends. Its quirks are deliberate: control characters run inside every sequence
// without ending it and bytes it cannot use inside an escape are skipped. Before 0.2, APC, PM
// and SOS are no strings to it; from 0.2 on they are, and a DCS reads command bytes up to its
// final byte first (VTermVersion.h lists the other differences).
class SequenceTracker
{
public:
    enum class State {
        Ground,
        Escape,
        CsiLeader,
        CsiArguments,
        CsiIntermediate,
        DcsCommand,
        String,
        StringEscape
    };
    enum class Action {
        Print, // text for the decoder
        Execute, // a C0 control, run without leaving the current state
        Ignore, // NUL and DEL anywhere, bytes an escape cannot use
        Collect, // part of a sequence or a string
        Cancel, // CAN or SUB: back to ground
        EscapeControl, // ESC Fe: the C1 control code() + 0x40
        EscapeDispatch,
        CsiDispatch,
        CsiInvalid, // the sequence ended on a byte that makes it void
        StringEnd,
    };
    enum class StringType { Osc, Dcs, Apc, Pm, Sos };

    // Storage limits of this libvterm; what goes beyond is dropped, as it does.
    static constexpr int maxIntermediates = 15;
    static constexpr int maxLeader = 15;

    Action feed(unsigned char c);
    void reset() { *this = SequenceTracker(); }

    State state() const { return m_state; }
    StringType stringType() const { return m_stringType; }
    // Of the escape or control sequence being read or just dispatched.
    const QByteArray &leader() const { return m_leader; }
    const QByteArray &intermediates() const { return m_intermediates; }
    // Separators in the arguments so far; libvterm counts one argument more.
    int separators() const { return m_separators; }
    int argumentCount() const { return m_separators + 1; }

private:
    Action escape(unsigned char c);
    // From 0.2 on, an escape that ends a string dispatches its first byte without ever taking
    // it for a C1 control or the start of a sequence.
    Action escapeAfterString(unsigned char c);
    Action startString(StringType type);
    Action csiArguments(unsigned char c);
    Action csiIntermediate(unsigned char c);

    State m_state = State::Ground;
    StringType m_stringType = StringType::Osc;
    QByteArray m_leader;
    QByteArray m_intermediates;
    int m_separators = 0;
};
