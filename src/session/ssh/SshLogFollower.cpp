/*
 * Polls the log of one ssh run with a timer and emits its lines as they are completed. start()
 * forgets the previous run, readAvailable() goes on from the byte offset reached so far, and
 * finish() stops the timer before it drains the rest.
 */
#include "SshLogFollower.h"

#include <QFile>

namespace {

constexpr int pollIntervalMs = 100;
// A runaway log is not read in one go; the rest comes with the next poll.
constexpr qint64 maxReadBytes = 256 * 1024;

} // namespace

SshLogFollower::SshLogFollower(QObject *parent)
    : QObject(parent)
{
    m_poll.setInterval(pollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { readAvailable(false); });
}

SshLogFollower::~SshLogFollower() = default;

QString SshLogFollower::path() const
{
    return m_dir.isValid() ? m_dir.filePath(QStringLiteral("ssh.log")) : QString();
}

void SshLogFollower::start()
{
    m_poll.stop();
    m_offset = 0;
    m_partial.clear();
    const QString file = path();
    if (file.isEmpty())
        return;
    // A file left from the run before would be read again from offset 0.
    QFile::remove(file);
    m_poll.start();
}

void SshLogFollower::finish()
{
    m_poll.stop();
    readAvailable(true);
    m_partial.clear();
}

void SshLogFollower::readAvailable(bool toEnd)
{
    QFile file(path());
    // Until ssh has created the file this fails, and the next poll tries again.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_offset))
        return;
    do {
        const QByteArray chunk = file.read(maxReadBytes);
        if (chunk.isEmpty())
            break;
        m_offset += chunk.size();
        m_partial += chunk;
        qsizetype end;
        // Text after the last newline stays in m_partial until a later read completes it.
        while ((end = m_partial.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(m_partial.left(end)).trimmed();
            m_partial.remove(0, end + 1);
            if (!line.isEmpty())
                Q_EMIT lineRead(line);
        }
    } while (toEnd);
    if (toEnd && !m_partial.trimmed().isEmpty())
        Q_EMIT lineRead(QString::fromLocal8Bit(m_partial).trimmed());
}
