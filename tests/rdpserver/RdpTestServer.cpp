/*
 * Runs the server as a child process and turns its standard output into a growing list of event
 * lines that tests can wait for. start() launches the process and learns the port from its first
 * report. After that, commands go in through stdin and answers come back among the ordinary
 * events. Every read goes through readOutput(), and waiting is done by polling in findEvent(). The
 * position up to which events count as consumed is shared by the waits and reset by start().
 */
#include "RdpTestServer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Pause between two looks at the output. It also bounds how late a new event is noticed.
constexpr int pollIntervalMs = 5;

} // namespace

RdpTestServer::RdpTestServer(QObject *parent)
    : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

RdpTestServer::~RdpTestServer()
{
    stop();
}

QString RdpTestServer::executablePath()
{
    return QStringLiteral(KESTRUNE_RDP_TEST_SERVER);
}

// The timeout applies separately to launching and to the LISTENING line, so a failing call can
// take about twice timeoutMs.
bool RdpTestServer::start(const QStringList &arguments, int timeoutMs)
{
    // This comes before the clearing because stop() reads the old server's last output into the
    // same buffers, which would otherwise show up among the new server's events.
    stop();
    m_events.clear();
    m_partial.clear();
    m_stderr.clear();
    m_error.clear();
    m_cursor = 0;
    m_port = 0;

    QStringList args = arguments;
    // The check compares whole list elements, so the option and its number must be two separate
    // arguments.
    if (!args.contains(QStringLiteral("--port")))
        args << QStringLiteral("--port") << QStringLiteral("0");
    m_process.start(executablePath(), args);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("Cannot start %1: %2")
                          .arg(executablePath(), m_process.errorString());
        return false;
    }
    const auto listening
            = waitForEvent(QRegularExpression(QStringLiteral("^LISTENING (\\d+)$")), timeoutMs);
    if (!listening) {
        // The wait has already collected stderr, so the message can carry the server's own
        // explanation.
        m_error = QStringLiteral("The server did not report LISTENING: %1").arg(m_stderr.trimmed());
        stop();
        return false;
    }
    m_port = listening->captured(1).toUShort();
    return true;
}

bool RdpTestServer::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

qint64 RdpTestServer::processId() const
{
    return m_process.processId();
}

// Splits the raw bytes at newlines and keeps an unfinished tail for the next call. With "A\nB\nC"
// buffered, A and B become events and C stays in m_partial. Decoding happens per complete line, so
// a multi-byte UTF-8 character that arrives in two reads is not broken.
void RdpTestServer::readOutput()
{
    m_partial += m_process.readAllStandardOutput();
    m_stderr += QString::fromUtf8(m_process.readAllStandardError());
    qsizetype start = 0;
    for (qsizetype end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n', start)) {
        m_events << QString::fromUtf8(m_partial.mid(start, end - start));
        start = end + 1;
    }
    m_partial.remove(0, start);
}

std::optional<QRegularExpressionMatch>
RdpTestServer::waitForEvent(const QRegularExpression &pattern, int timeoutMs)
{
    return waitForEventFrom(m_cursor, pattern, timeoutMs);
}

std::optional<QRegularExpressionMatch>
RdpTestServer::waitForEventFrom(qsizetype index, const QRegularExpression &pattern, int timeoutMs)
{
    const auto found = findEvent(index, pattern, timeoutMs);
    if (!found)
        return std::nullopt;
    // The maximum keeps the wait point from moving backwards. With m_cursor at 5, a match at index
    // 2 leaves it at 5, while a match at index 7 moves it to 8.
    m_cursor = std::max(m_cursor, found->first + 1);
    return found->second;
}

// Returns the index along with the match and leaves m_cursor alone, so each caller decides whether
// the event counts as consumed. The output is examined at least once, even with a timeout of 0.
std::optional<std::pair<qsizetype, QRegularExpressionMatch>>
RdpTestServer::findEvent(qsizetype index, const QRegularExpression &pattern, int timeoutMs)
{
    // The event loop keeps running while we wait, so that a client in the same thread progresses.
    QDeadlineTimer deadline(timeoutMs);
    // Kept across rounds, so each event is tested against the pattern just once per call.
    qsizetype next = index;
    for (;;) {
        // Checked before reading, so that the last output of an exited server is still seen.
        const bool running = isRunning();
        readOutput();
        for (; next < m_events.size(); ++next) {
            QRegularExpressionMatch match = pattern.match(m_events.at(next));
            if (match.hasMatch())
                return std::make_pair(next, match);
        }
        if (deadline.hasExpired() || !running)
            return std::nullopt;
        QTest::qWait(pollIntervalMs);
    }
}

// True means the whole line was accepted for writing, not that the server has read it. QProcess
// buffers the data and sends it while the event loop runs, for example during a later wait.
bool RdpTestServer::sendCommand(const QString &command)
{
    if (!isRunning())
        return false;
    const QByteArray line = command.toUtf8() + '\n';
    return m_process.write(line) == line.size();
}

bool RdpTestServer::command(const QString &command, int timeoutMs)
{
    // Counted before sending, so an answer to an earlier command cannot be taken for this one.
    const qsizetype from = eventCount();
    if (!sendCommand(command))
        return false;
    // The answer does not move the wait point: events the command caused come before it.
    const auto answer
            = findEvent(from, QRegularExpression(QStringLiteral("^(OK|ERROR) .*$")), timeoutMs);
    if (!answer) {
        m_error = QStringLiteral("No answer to \"%1\"").arg(command);
        return false;
    }
    if (answer->second.captured(1) != QLatin1String("OK")) {
        m_error = answer->second.captured(0);
        return false;
    }
    return true;
}

QStringList RdpTestServer::events()
{
    readOutput();
    return m_events;
}

qsizetype RdpTestServer::eventCount()
{
    readOutput();
    return m_events.size();
}

QStringList RdpTestServer::eventsMatching(const QRegularExpression &pattern)
{
    readOutput();
    QStringList matching;
    for (const QString &line : std::as_const(m_events)) {
        if (pattern.match(line).hasMatch())
            matching << line;
    }
    return matching;
}

// Blocks without running the event loop, for up to 8 seconds in the worst case, so a client in the
// same thread stands still meanwhile.
void RdpTestServer::stop()
{
    if (!isRunning())
        return;
    // Closing stdin asks for a clean exit; a server that does not manage it in time is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Picks up what the server printed while exiting, so those events can still be inspected after
    // the stop.
    readOutput();
}

// The output pointers may be null and are set only on success. The key is written without a
// passphrase.
bool RdpTestServer::makeCertificate(const QString &directory, const QString &baseName,
                                    QString *certificatePath, QString *keyPath, QString *error)
{
    const QString cert = QDir(directory).filePath(baseName + QStringLiteral(".crt"));
    const QString key = QDir(directory).filePath(baseName + QStringLiteral(".key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("30"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=%1").arg(baseName)});
    // waitForFinished() also returns false when openssl could not be started. The state check
    // below separates that from a timeout, where a process is still there to be killed.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        if (openssl.state() != QProcess::NotRunning) {
            openssl.kill();
            openssl.waitForFinished();
        }
        if (error)
            *error = QStringLiteral("openssl failed: %1")
                             .arg(QString::fromLocal8Bit(openssl.readAllStandardError()).trimmed());
        return false;
    }
    if (certificatePath)
        *certificatePath = cert;
    if (keyPath)
        *keyPath = key;
    return true;
}

bool RdpTestServer::writeSamFile(const QString &path, const QString &user, const QString &password,
                                 const QString &domain, QString *error)
{
    // The NT hash is MD4 over the UTF-16LE password; computing it here keeps the password off
    // any command line.
    QByteArray utf16;
    for (const QChar c : password) {
        // Low byte first: 'a' (0x0061) gives 61 00 and the euro sign (0x20AC) gives AC 20.
        // Characters outside the basic plane are already surrogate pairs in QString and come out
        // as two units.
        utf16.append(char(c.unicode() & 0xff));
        utf16.append(char(c.unicode() >> 8));
    }
    const QByteArray hash = QCryptographicHash::hash(utf16, QCryptographicHash::Md4).toHex();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // User "u" in domain "d" gives "u:d::", then 32 hex digits, then ":::". The empty field before
    // the hash is the LM hash. Opening with Truncate means the file holds this one user.
    const QByteArray line = user.toUtf8() + ':' + domain.toUtf8() + "::" + hash + ":::\n";
    if (file.write(line) != line.size()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// " hex=6100" yields the two bytes 61 00. A line without the field and a line with an empty one
// both give an empty array.
QByteArray RdpTestServer::hexField(const QString &eventLine)
{
    static const QRegularExpression hex(QStringLiteral(" hex=([0-9a-f]*)"));
    const QRegularExpressionMatch match = hex.match(eventLine);
    return match.hasMatch() ? QByteArray::fromHex(match.captured(1).toLatin1()) : QByteArray();
}
