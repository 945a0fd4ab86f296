#include "SshLogSequence.h"

namespace {

// A log without line breaks is still read, in pieces of this size.
constexpr qsizetype maxLineBytes = 64 * 1024;

// ssh escapes most control characters but leaves carriage returns, backspaces and bells, with
// which a quoted text could overwrite what the terminal shows before it.
QString visible(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            result += QStringLiteral("\\%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

} // namespace

QList<SshLogLine> SshLogSequence::read(const QByteArray &bytes)
{
    QList<SshLogLine> lines;
    m_partial += bytes;
    qsizetype from = 0;
    while (from < m_partial.size()) {
        qsizetype end = m_partial.indexOf('\n', from);
        if (end < 0) {
            if (m_partial.size() - from < maxLineBytes)
                break;
            end = from + maxLineBytes;
        }
        take(m_partial.mid(from, end - from), m_offset + from, lines);
        from = std::min(end + 1, m_partial.size());
    }
    m_partial.remove(0, from);
    m_offset += from;
    return lines;
}

QList<SshLogLine> SshLogSequence::finish()
{
    QList<SshLogLine> lines;
    take(m_partial, m_offset, lines);
    *this = SshLogSequence();
    return lines;
}

void SshLogSequence::take(const QByteArray &bytes, qint64 start, QList<SshLogLine> &lines)
{
    SshLogLine line = SshLogLine::classify(visible(QString::fromLocal8Bit(bytes).trimmed()));
    if (line.text.isEmpty())
        return;
    const bool quoted = start < m_quotedUntil;
    const bool quotes = quotesServerText(line.text);
    if (quoted) {
        // The text of a debug message stays as unseen as the message.
        line.kind = m_quotingKind == SshLogLine::Kind::Noise ? SshLogLine::Kind::Noise
                                                             : SshLogLine::Kind::Quoted;
    } else {
        follow(line.text);
        if (line.kind == SshLogLine::Kind::Authenticated && !inPlace(line))
            line.kind = SshLogLine::Kind::Noise;
        if (quotes)
            m_quotingKind = line.kind;
    }
    // Also inside a quoted text: a quote within it may run on past the outer one's end.
    if (quotes)
        m_quotedUntil = std::max(m_quotedUntil, start + maxMessageBytes);
    lines << line;
}

// Only before keys are exchanged can a server be anyone; afterwards it has shown the host key.
// A disconnect's reason is quoted always: ssh ends after it anyway.
bool SshLogSequence::quotesServerText(const QString &text) const
{
    return text.startsWith(QLatin1String("Received disconnect from "))
            || text.startsWith(QLatin1String("Unable to negotiate with "))
            || (!m_keysExchanged && text.startsWith(QLatin1String("debug1: Remote:")));
}

void SshLogSequence::follow(const QString &text)
{
    // Written just before ssh reads the first byte of the server's.
    if (text.startsWith(QLatin1String("debug1: Local version string ")))
        m_peerMaySpeak = true;
    else if (text.startsWith(QLatin1String("debug1: Server host key: ")))
        m_hostKeyShown = true;
    else if (m_hostKeyShown && text == QLatin1String("debug1: SSH2_MSG_NEWKEYS received"))
        m_keysExchanged = true;
}

bool SshLogSequence::inPlace(const SshLogLine &line) const
{
    // A shared connection's client talks to its master alone, before any server could speak.
    if (line.text.startsWith(QLatin1String("debug")))
        return !m_peerMaySpeak;
    return m_keysExchanged;
}
