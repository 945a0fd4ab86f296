// The terminal's answers to colour queries, its link finder, and hyperlinks and queries in
// program output. A reply is one OSC sequence with no control character inside, links lie in
// the text in reading order without overlapping, only web and mail links may be opened, and
// hyperlink targets and titles keep no control characters.
#include "ColorQuery.h"
#include "LinkDetector.h"
#include "TerminalSurface.h"
#include "TerminalTheme.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QByteArray &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.toHex().constData());
    std::abort();
}

void checkReply(const QByteArray &payload, const QByteArray &terminator)
{
    static const TerminalTheme::ThemeInfo theme = TerminalTheme::defaultTheme();
    const QByteArray reply = ColorQuery::reply(payload, theme, terminator);
    if (reply.isEmpty())
        return;
    // A reply may hold several answers, each a whole sequence.
    qsizetype at = 0;
    while (at < reply.size()) {
        if (!reply.mid(at).startsWith("\x1b]"))
            fail("a reply that is not an OSC sequence", reply);
        const qsizetype end = reply.indexOf(terminator, at + 2);
        if (end < 0)
            fail("a reply without its terminator", reply);
        for (qsizetype i = at + 2; i < end; ++i) {
            if (uchar(reply.at(i)) < 0x20 || uchar(reply.at(i)) == 0x7f)
                fail("a control character inside a reply", reply);
        }
        at = end + terminator.size();
    }
}

void checkLinks(const QString &text)
{
    qsizetype after = 0;
    for (const LinkDetector::Link &link : LinkDetector::find(text)) {
        if (link.start < after || link.length <= 0 || link.start + link.length > text.size())
            fail("a link outside its text or out of order", text.toUtf8());
        after = link.start + link.length;
        const QString scheme = link.url.scheme();
        if (LinkDetector::isOpenable(link.url) && scheme != QLatin1String("http")
            && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
            fail("a link of another scheme may be opened", text.toUtf8());
    }
}

// Targets go to tool tips and the desktop's URL handler, titles to the tab.
bool hasControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    checkReply(input, "\x07");
    checkReply(input, "\x1b\\");
    checkLinks(QString::fromUtf8(input));

    // The input as a hyperlink's target, as a query, and as the text a link is set on.
    TerminalSurface surface(8, 40);
    QString title;
    QObject::connect(&surface, &TerminalSurface::titleChanged,
                     [&title](const QString &text) { title = text; });
    surface.write("\x1b]8;;" + input + "\x1b\\" + input.left(64) + "\x1b]8;;\x1b\\");
    surface.write("\x1b]" + input + "\x07");
    surface.write("\x1b]8;id=x;" + input.left(32) + "\x07link\x1b]8;;\x07\r\n");
    surface.write(input);
    for (uint16_t id = 1; id != 0; ++id) {
        const QString target = surface.hyperlink(id);
        if (target.isEmpty())
            break;
        if (hasControl(target))
            fail("a control character in a hyperlink's target", target.toUtf8());
    }
    if (hasControl(title))
        fail("a control character in the title", title.toUtf8());
    return 0;
}
