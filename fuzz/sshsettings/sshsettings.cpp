// The parsers of the SSH settings that reach the command line: jump host lists, forward specs and
// extra options. Whatever they accept must carry no option, blank or control character, and must
// read back the same from the form they write.
#include "SshExtraOption.h"
#include "SshForward.h"
#include "SshJumpHosts.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Prints the whole input rather than the offending part, then aborts, which the fuzzer records as
// a crash.
[[noreturn]] void fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(text));
    std::abort();
}

// ssh would read a word with a leading dash as an option. An empty text passes, so callers test
// for emptiness where it matters.
bool isOptionLike(const QString &text)
{
    return text.startsWith(QLatin1Char('-'));
}

// Three tests, because none covers the others: a no-break space counts as a space, U+0007 as a
// control and the invisible U+200B as a format character.
bool hasBlankOrControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

// A refused list ends the check early, but only after showing that no hops came with the error.
void checkJumpHosts(const QString &text)
{
    const SshJumpHosts parsed = SshJumpHosts::parse(text);
    if (!parsed.error.isEmpty()) {
        if (!parsed.hops.isEmpty())
            fail("hops beside an error", text);
        return;
    }
    // An accepted list holds 1 to maxHops hops, so a text that names no hop must be refused.
    if (parsed.hops.isEmpty() || parsed.hops.size() > SshJumpHosts::maxHops)
        fail("hop count", text);
    for (const SshJumpHop &hop : parsed.hops) {
        // Port 0 passes here, while a forward's listening port must be at least 1.
        if (hop.host.isEmpty() || isOptionLike(hop.host) || isOptionLike(hop.user)
            || hasBlankOrControl(hop.host) || hasBlankOrControl(hop.user)
            || hop.user.contains(QLatin1Char('%')) || hop.port < 0 || hop.port > 65535)
            fail("unsafe hop", text);
    }
    // Hops are compared, not texts, because the input may be spelled differently from what text()
    // writes.
    const SshJumpHosts again = SshJumpHosts::parse(parsed.text());
    if (!again.error.isEmpty() || again.hops != parsed.hops)
        fail("jump hosts do not read back", text);
}

void checkForward(SshForward::Kind kind, const QString &text)
{
    QString error;
    const SshForward forward = SshForward::parse(kind, text, &error);
    if (!error.isEmpty())
        return;
    const QString spec = forward.spec();
    if (isOptionLike(spec) || isOptionLike(forward.host) || isOptionLike(forward.bindAddress)
        || hasBlankOrControl(spec) || forward.port < 1 || forward.port > 65535)
        fail("unsafe forward", text);
    // A dynamic forward has no fixed far end, so only the other two kinds must name a host and
    // port.
    if (kind != SshForward::Kind::Dynamic && (forward.host.isEmpty() || forward.hostPort < 1))
        fail("forward without its end", text);
    QString again;
    // The left side of the || runs first, so the error text is filled before it is tested.
    if (SshForward::parse(kind, spec, &again).spec() != spec || !again.isEmpty())
        fail("forward does not read back", text);
}

void checkOption(const QString &text)
{
    QString error;
    const SshExtraOption option = SshExtraOption::parse(text, &error);
    if (!error.isEmpty())
        return;
    // The value must not be empty, and the name must be one that names() lists.
    if (!SshExtraOption::names().contains(option.name) || option.value.isEmpty()
        || hasBlankOrControl(option.text()) || option.text().contains(QLatin1Char('\''))
        || option.text().contains(QLatin1Char(';')) || option.text().contains(QLatin1Char('%')))
        fail("unsafe option", text);
    QString again;
    if (SshExtraOption::parse(option.text(), &again).text() != option.text())
        fail("option does not read back", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // Every parser gets the same input; a check returns quietly when its parser refuses the text.
    checkJumpHosts(text);
    checkForward(SshForward::Kind::Local, text);
    checkForward(SshForward::Kind::Remote, text);
    checkForward(SshForward::Kind::Dynamic, text);
    checkOption(text);
    return 0;
}
