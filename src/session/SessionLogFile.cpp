/*
 * Turns the bytes of a session into a log file. Raw bytes go straight to write(); plain output
 * passes byte by byte through the tracker, gathers in m_line and reaches the file with a time
 * stamp when the line ends. Each public write ends in a flush, and each failure goes through
 * fail(), which closes the file so that later calls return early.
 */
#include "SessionLogFile.h"

#include "PrivateFiles.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("[yyyy-MM-dd HH:mm:ss] ")).toUtf8();
}

void dropLastCharacter(QByteArray &line)
{
    // UTF-8 continuation bytes look like 10xxxxxx. For the bytes c3 a9 the loop steps back over
    // a9, then the cut removes c3 as well, so no half character stays behind.
    qsizetype end = line.size();
    while (end > 0 && (static_cast<unsigned char>(line.at(end - 1)) & 0xc0) == 0x80)
        --end;
    line.truncate(end > 0 ? end - 1 : 0);
}

} // namespace

SessionLogFile::SessionLogFile(Format format, QObject *parent)
    : QObject(parent)
    , m_format(format)
{ }

SessionLogFile::~SessionLogFile()
{
    close();
}

QString SessionLogFile::fileNameFor(const QString &profileName, const QDateTime &started)
{
    QString name;
    for (const QChar c : profileName.left(80)) {
        const bool safe = c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')
                || c == QLatin1Char('.');
        name += safe ? c : QLatin1Char('_');
    }
    // Leading dots would make a hidden file. The name "../db 1" becomes ".._db_1" above and
    // "_db_1" here, while a name of dots alone ends up empty.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("session");
    return name + started.toString(QStringLiteral("-yyyyMMdd-HHmmss")) + QStringLiteral(".log");
}

bool SessionLogFile::open(const QString &folder, const QString &profileName,
                          const QDateTime &started)
{
    if (!PrivateFiles::makeDirectory(folder)) {
        fail(tr("The folder %1 could not be created.").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    const QString base = QDir(folder).filePath(fileNameFor(profileName, started));
    // Two sessions of one profile started in the same second get a file each; O_EXCL never
    // follows a link someone placed there.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Cutting the four characters of ".log" makes room for the number: the second name tried
        // ends in "-2.log", the last in "-100.log".
        const QString path = attempt == 0
                ? base
                : base.chopped(4) + QStringLiteral("-%1.log").arg(attempt + 1);
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            fail(tr("The log file %1 could not be created: %2.")
                         .arg(QDir::toNativeSeparators(path),
                              QString::fromLocal8Bit(strerror(errno))));
            return false;
        }
        m_path = path;
        // On success the file owns the descriptor and closes it; on failure it is still ours to
        // close.
        if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            fail(tr("The log file %1 could not be opened.").arg(QDir::toNativeSeparators(path)));
            return false;
        }
        return true;
    }
    fail(tr("No free log file name in %1.").arg(QDir::toNativeSeparators(folder)));
    return false;
}

void SessionLogFile::writeOutput(const QByteArray &bytes)
{
    if (!m_file.isOpen())
        return;
    if (m_format == Format::Raw)
        write(bytes);
    else
        for (const char c : bytes)
            feedPlain(static_cast<unsigned char>(c));
    flush();
}

void SessionLogFile::feedPlain(unsigned char c)
{
    switch (m_tracker.feed(c)) {
    case SequenceTracker::Action::Print:
        // A carriage return without a line feed redraws the line (a progress bar, an edited
        // prompt): the log keeps what was left standing.
        if (m_carriageReturn)
            m_line.clear();
        m_carriageReturn = false;
        append(static_cast<char>(c));
        break;
    // The carriage return is only noted here. Followed by a line feed it leaves the line whole;
    // followed by a printed character it makes that character start the line afresh.
    case SequenceTracker::Action::Execute:
        if (c == '\n')
            finishLine();
        else if (c == '\r')
            m_carriageReturn = true;
        else if (c == '\t')
            append('\t');
        else if (c == '\b')
            dropLastCharacter(m_line);
        break;
    default:
        break;
    }
}

void SessionLogFile::append(char c)
{
    // Checked before adding, so a line holds at most longestLine bytes and the next byte opens a
    // new stamped line.
    if (m_line.size() >= longestLine)
        finishLine();
    m_line.append(c);
    m_lineStarted = true;
}

void SessionLogFile::finishLine()
{
    write(timeStamp() + m_line + '\n');
    m_line.clear();
    m_lineStarted = false;
    m_carriageReturn = false;
}

void SessionLogFile::writeLine(const QString &line)
{
    if (!m_file.isOpen())
        return;
    // Output still waiting for its line end is written first, so that the event neither splits it
    // nor appears ahead of it.
    if (m_lineStarted)
        finishLine();
    write(timeStamp() + line.toUtf8() + '\n');
    flush();
}

void SessionLogFile::close()
{
    if (!m_file.isOpen())
        return;
    if (m_format == Format::Plain && m_lineStarted)
        finishLine();
    flush();
    m_file.close();
}

void SessionLogFile::write(const QByteArray &bytes)
{
    if (m_file.isOpen() && m_file.write(bytes) != bytes.size())
        failWriting();
}

void SessionLogFile::flush()
{
    if (m_file.isOpen() && !m_file.flush())
        failWriting();
}

void SessionLogFile::failWriting()
{
    // The message is built before fail() closes the file, while errorString() still tells of this
    // failure.
    fail(tr("The session log %1 could not be written: %2. The session goes on without it.")
                 .arg(QDir::toNativeSeparators(m_path), m_file.errorString()));
}

void SessionLogFile::fail(const QString &reason)
{
    // Closed before the signal, because a receiver may log the reason and so call writeLine() on
    // this very object.
    if (m_file.isOpen())
        m_file.close();
    Q_EMIT writeFailed(reason);
}
