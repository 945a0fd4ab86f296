/*
 * Runs the same bytes through libvterm's parser and through SequenceTracker, turns what each
 * reports into a list of strings, and returns the first place where the lists differ. A second
 * check sends bytes through OutputFilter in pieces and uses a tracker to look in the output for
 * things that must not reach libvterm. Both return an empty string when they find nothing, and a
 * description of the first problem otherwise. Each call builds its own parser, tracker and filter,
 * so no state passes from one call to the next.
 */
#include "ParserComparison.h"

#include "OutputFilter.h"
#include "SequenceTracker.h"

#include "VTermVersion.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Action = SequenceTracker::Action;
using State = SequenceTracker::State;

// Both sides build their CSI text here, so equal sequences give equal strings. Only the number of
// arguments is kept, not their values: ESC [ ? 1 ; 2 h becomes "CSI ? #2 h". A null leader or
// intermediates counts as empty.
std::string csiEvent(const char *leader, int argumentCount, const char *intermediates, char final)
{
    return "CSI " + std::string(leader ? leader : "") + " #" + std::to_string(argumentCount) + " "
            + std::string(intermediates ? intermediates : "") + final;
}

// Reaches the callbacks as their user pointer. The base must point at the buffer given to libvterm
// before any byte is written, since text positions are measured from it.
struct Recorder
{
    const char *base = nullptr;
    std::vector<std::string> events;
};

int onText(const char *bytes, size_t, void *user)
{
    auto *r = static_cast<Recorder *>(user);
    r->events.push_back("text@" + std::to_string(bytes - r->base));
    return 1; // one byte at a time, so that every printed byte has its position
}

int onControl(unsigned char control, void *user)
{
    static_cast<Recorder *>(user)->events.push_back("control " + std::to_string(control));
    return 1;
}

int onEscape(const char *bytes, size_t length, void *user)
{
    static_cast<Recorder *>(user)->events.push_back("escape " + std::string(bytes, length));
    return 1;
}

int onCsi(const char *leader, const long[], int argumentCount, const char *intermediates,
          char final, void *user)
{
    static_cast<Recorder *>(user)->events.push_back(
            csiEvent(leader, argumentCount, intermediates, final));
    return 1;
}

#if KODOTERM_VTERM_0_2
// Strings come in fragments; only the end of one is an event.
int recordEnd(const char *name, VTermStringFragment fragment, void *user)
{
    if (fragment.final)
        static_cast<Recorder *>(user)->events.push_back(name);
    return 1;
}

// The command number and the contents are dropped, so strings of one type compare equal whatever
// they carry.
int onOsc(int, VTermStringFragment fragment, void *user)
{
    return recordEnd("osc", fragment, user);
}

int onDcs(const char *, size_t, VTermStringFragment fragment, void *user)
{
    return recordEnd("dcs", fragment, user);
}

int onApc(VTermStringFragment fragment, void *user)
{
    return recordEnd("apc", fragment, user);
}

int onPm(VTermStringFragment fragment, void *user)
{
    return recordEnd("pm", fragment, user);
}

int onSos(VTermStringFragment fragment, void *user)
{
    return recordEnd("sos", fragment, user);
}

// The initialisers go by position and must keep the order of libvterm's struct; the last, null, is
// the resize callback.
const VTermParserCallbacks parserCallbacks
        = {onText, onControl, onEscape, onCsi, onOsc, onDcs, onApc, onPm, onSos, nullptr};
#else
// This interface has no fragments: a string arrives in one call, so each call is one event.
int onOsc(const char *, size_t, void *user)
{
    static_cast<Recorder *>(user)->events.push_back("osc");
    return 1;
}

int onDcs(const char *, size_t, void *user)
{
    static_cast<Recorder *>(user)->events.push_back("dcs");
    return 1;
}

const VTermParserCallbacks parserCallbacks
        = {onText, onControl, onEscape, onCsi, onOsc, onDcs, nullptr};
#endif

// These names must match the ones the callbacks record, or every string would count as a
// disagreement.
const char *stringName(SequenceTracker::StringType type)
{
    switch (type) {
    case SequenceTracker::StringType::Osc:
        return "osc";
    case SequenceTracker::StringType::Dcs:
        return "dcs";
    case SequenceTracker::StringType::Apc:
        return "apc";
    case SequenceTracker::StringType::Pm:
        return "pm";
    case SequenceTracker::StringType::Sos:
        return "sos";
    }
    return "";
}

// What the parser would report for the same bytes, according to the tracker.
std::vector<std::string> trackerEvents(const std::string &input)
{
    SequenceTracker tracker;
    std::vector<std::string> events;
    for (size_t i = 0; i < input.size(); ++i) {
        const auto c = static_cast<unsigned char>(input[i]);
        switch (tracker.feed(c)) {
        case Action::Print:
            events.push_back("text@" + std::to_string(i));
            break;
        case Action::Execute:
            events.push_back("control " + std::to_string(c));
            break;
        case Action::EscapeControl:
            // libvterm reports ESC and a letter of this kind as the matching C1 control: ESC D,
            // 0x44, becomes 0x84, so "control 132".
            events.push_back("control " + std::to_string(c + 0x40));
            break;
        case Action::EscapeDispatch:
            // The callback gets intermediates and final byte as one run, so they are joined here
            // too: ESC ( B gives "escape (B".
            events.push_back("escape " + tracker.intermediates().toStdString() + char(c));
            break;
        case Action::CsiDispatch:
            events.push_back(csiEvent(tracker.leader().constData(), tracker.argumentCount(),
                                      tracker.intermediates().constData(), char(c)));
            break;
        case Action::StringEnd:
            events.push_back(stringName(tracker.stringType()));
            break;
        default:
            break;
        }
    }
    return events;
}

// This libvterm writes past its argument array after sixteen arguments; the filter never lets
// that happen, and the comparison must not either.
std::string withoutArgumentOverflow(const uint8_t *data, size_t size)
{
    SequenceTracker tracker;
    std::string kept;
    for (size_t i = 0; i < size; ++i) {
        // The state is tested before the byte is fed, and a skipped separator never reaches this
        // tracker, so its count stays at the limit. Digits after it are kept and join the last
        // argument: with a limit of 2, "1;2;3;4m" would become "1;2;34m".
        if (tracker.state() == State::CsiArguments && (data[i] == ';' || data[i] == ':')
            && tracker.separators() >= OutputFilter::maxSeparators)
            continue;
        tracker.feed(data[i]);
        kept.push_back(char(data[i]));
    }
    return kept;
}

} // namespace

std::string ParserComparison::firstDisagreement(const std::string &bytes)
{
    // Both parsers get this reduced input, so the positions in their text events refer to the same
    // bytes.
    const std::string input = withoutArgumentOverflow(
            reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());

    Recorder recorder;
    // std::string ends in a NUL: an ST right after a control inside a string makes libvterm
    // 0.1 read its string with a length of -1, which the NUL stops.
    recorder.base = input.c_str();
    VTerm *vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    // Must come before the write, which calls the callbacks as it parses. The recorded events are
    // copies and outlive the terminal.
    vterm_parser_set_callbacks(vt, &parserCallbacks, &recorder);
    vterm_input_write(vt, input.c_str(), input.size());
    vterm_free(vt);

    const std::vector<std::string> expected = trackerEvents(input);
    // Going to the longer length makes a surplus event at the end of either list a disagreement,
    // shown against "(none)".
    const size_t count = std::max(expected.size(), recorder.events.size());
    for (size_t i = 0; i < count; ++i) {
        const std::string mine = i < expected.size() ? expected[i] : "(none)";
        const std::string theirs = i < recorder.events.size() ? recorder.events[i] : "(none)";
        if (mine != theirs)
            return "event " + std::to_string(i) + ": tracker says \"" + mine
                    + "\", libvterm says \"" + theirs + "\"";
    }
    return {};
}

std::string ParserComparison::filteredOutputProblem(const std::string &bytes, size_t pieceSize)
{
    std::string output;
    OutputFilter filter(
            [&](const char *data, qsizetype length) { output.append(data, size_t(length)); },
            [](const QByteArray &, const QByteArray &) {}, [](OutputFilter::CursorEvent) {},
            [](int) {});
    // Pieces make the filter carry its state over from one write to the next: 10 bytes in pieces
    // of 4 go in as 4, 4 and 2. The piece size must not be zero, or the offset would never
    // advance.
    for (size_t offset = 0; offset < bytes.size(); offset += pieceSize)
        filter.write(bytes.data() + offset, qsizetype(std::min(pieceSize, bytes.size() - offset)));
    SequenceTracker tracker;
    int digits = 0;
    // libvterm decodes printed bytes only, and keeps a lead byte across everything else.
    bool pendingC1Lead = false;
    for (const char c : output) {
        const auto byte = static_cast<unsigned char>(c);
        if (tracker.feed(byte) == Action::Print) {
            // 0xc2 followed by 0x80 to 0x9f encodes a C1 control, as 0xc2 0x85 does U+0085. Since
            // only printed bytes change the flag, the pair is also caught with an escape sequence
            // between its halves.
            if (pendingC1Lead && byte >= 0x80 && byte <= 0x9f)
                return "a C1 control in UTF-8 reached libvterm";
            pendingC1Lead = byte == 0xc2;
        }
        // Tested after every byte, so a string is reported once it begins, even if it never ends.
        if (tracker.state() == State::String || tracker.state() == State::DcsCommand)
            return "a string reached libvterm";
        if (tracker.separators() > OutputFilter::maxSeparators)
            return std::to_string(tracker.separators()) + " separators reached libvterm";
        // Counts digits in a row, not in the whole sequence: for the arguments "12;345" it runs 1,
        // 2, 0, 1, 2, 3.
        digits = tracker.state() == State::CsiArguments && c >= '0' && c <= '9' ? digits + 1 : 0;
        if (digits > OutputFilter::maxDigits)
            return std::to_string(digits) + " digits reached libvterm";
    }
    return {};
}
