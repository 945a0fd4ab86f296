// ssh's log of a connect that a server without the host key cut short, with the server's own
// texts (debug messages, then a disconnect reason) written in as ssh writes them: control
// characters escaped except tab, line breaks, backspace and bell, each message cut to ssh's
// lengths. Whatever the texts say, and however the log arrives, no line may count as the
// success or as a warning of ssh's own.
#include "SshLogSequence.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// ssh's escaping of a server's text for its log.
QByteArray escaped(const QByteArray &text)
{
    QByteArray result;
    for (const char c : text) {
        const uchar u = uchar(c);
        if ((u >= 0x21 && u <= 0x7e) || u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\b'
            || u == '\a')
            result += c;
        else
            result += '\\' + QByteArray::number(u, 8).rightJustified(3, '0');
    }
    return result;
}

// One message as ssh writes it: at most 1021 bytes of text, then CR LF.
QByteArray message(const QByteArray &text)
{
    return text.left(1021) + "\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    QList<QByteArray> texts = input.split('\0');
    QByteArray log = message("debug1: Connecting to 127.0.0.1 [127.0.0.1] port 2222.")
            + message("debug1: Connection established.")
            + message("debug1: Local version string SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u10")
            + message("debug1: Remote protocol version 2.0, remote software version x")
            + message("debug1: SSH2_MSG_KEXINIT sent");
    const QByteArray reason = texts.takeLast();
    for (const QByteArray &text : std::as_const(texts))
        log += message("debug1: Remote: " + escaped(text.left(900)));
    log += message("Received disconnect from 127.0.0.1 port 2222:2: " + escaped(reason.left(400)))
            + message("Disconnected from 127.0.0.1 port 2222");

    // Whole, and in two pieces split where the input says.
    const qsizetype split = (qsizetype(data[0]) << 8 | data[1]) % (log.size() + 1);
    for (const QList<QByteArray> &pieces :
         {QList<QByteArray> {log}, QList<QByteArray> {log.left(split), log.mid(split)}}) {
        SshLogSequence sequence;
        QList<SshLogLine> lines;
        for (const QByteArray &piece : pieces)
            lines += sequence.read(piece);
        lines += sequence.finish();
        for (const SshLogLine &line : std::as_const(lines)) {
            if (line.kind == SshLogLine::Kind::Authenticated
                || line.kind == SshLogLine::Kind::Notice) {
                std::fprintf(stderr, "a server's text counts as ssh's: %s\n",
                             qPrintable(line.text));
                std::abort();
            }
        }
    }
    return 0;
}
