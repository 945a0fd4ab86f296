#pragma once

#include "SshLogLine.h"

#include <QByteArray>
#include <QList>

// Reads what `ssh -E` writes and sorts it into lines. ssh copies some of a server's text into
// its log with the line breaks left in (a disconnect reason, a debug message), so a server can
// write lines that look like ssh's own. The lines that may be such text are told apart by where
// they stand, and a success counts only in its place in the order ssh reports a connect.
class SshLogSequence
{
public:
    [[nodiscard]] QList<SshLogLine> read(const QByteArray &bytes);
    // The rest, also a last line without its line break; the next read begins a new run.
    [[nodiscard]] QList<SshLogLine> finish();

    // ssh writes each message with one call of at most this many bytes, line break included.
    static constexpr qint64 maxMessageBytes = 1024;

private:
    void take(const QByteArray &bytes, qint64 start, QList<SshLogLine> &lines);
    bool quotesServerText(const QString &text) const;
    void follow(const QString &text);
    bool inPlace(const SshLogLine &line) const;

    QByteArray m_partial;
    // Offset in the run of the first byte of m_partial.
    qint64 m_offset = 0;
    // A line that begins before this offset may still be a server's text.
    qint64 m_quotedUntil = 0;
    // How the line that began the quoted text was sorted.
    SshLogLine::Kind m_quotingKind = SshLogLine::Kind::Noise;
    bool m_peerMaySpeak = false;
    bool m_hostKeyShown = false;
    bool m_keysExchanged = false;
};
