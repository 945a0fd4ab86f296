#pragma once

#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <optional>
#include <utility>

// Runs kestrune_rdp_test_server as a child process for a test and reads its event lines.
// The destructor stops the server and waits for it.
class RdpTestServer : public QObject
{
    Q_OBJECT
public:
    explicit RdpTestServer(QObject *parent = nullptr);
    ~RdpTestServer() override;

    static QString executablePath();

    // Starts the server with the given command-line options (see README.md) and waits for
    // "LISTENING <port>". Adds "--port 0" unless the arguments name a port.
    bool start(const QStringList &arguments, int timeoutMs = 10000);
    bool isRunning() const;
    qint64 processId() const;
    quint16 port() const { return m_port; }

    // Waits for an event line matching the expression, looking only at lines after the last
    // line an earlier wait matched; a match moves that point past the matched line.
    std::optional<QRegularExpressionMatch> waitForEvent(const QRegularExpression &pattern,
                                                        int timeoutMs = 10000);
    // The same, starting from the event with the given index (0 = the first line ever).
    std::optional<QRegularExpressionMatch>
    waitForEventFrom(qsizetype index, const QRegularExpression &pattern, int timeoutMs = 10000);
    // Writes one command line; the server answers "OK …" or "ERROR …" as an event.
    bool sendCommand(const QString &command);
    // Sends a command and waits for its "OK" (false on "ERROR" or timeout, the line in
    // errorString()). It leaves the wait point alone, so events the command caused can be
    // waited for afterwards.
    bool command(const QString &command, int timeoutMs = 10000);

    // Every event line so far (reads pending output first).
    QStringList events();
    qsizetype eventCount();
    // Event lines matching the expression, in order.
    QStringList eventsMatching(const QRegularExpression &pattern);
    QString standardError() const { return m_stderr; }
    QString errorString() const { return m_error; }

    // Closes the server's stdin (it exits on that), kills it by process id if it is still there
    // after 3 s, and waits for it. Safe to call more than once.
    void stop();

    // Test material: a self-signed RSA certificate and key (openssl), and a SAM file line for NLA.
    static bool makeCertificate(const QString &directory, const QString &baseName,
                                QString *certificatePath, QString *keyPath, QString *error);
    static bool writeSamFile(const QString &path, const QString &user, const QString &password,
                             const QString &domain, QString *error);

    // Decodes the hex= field of a CLIP_DATA line.
    static QByteArray hexField(const QString &eventLine);

private:
    void readOutput();
    std::optional<std::pair<qsizetype, QRegularExpressionMatch>>
    findEvent(qsizetype index, const QRegularExpression &pattern, int timeoutMs);

    QProcess m_process;
    QStringList m_events;
    QByteArray m_partial;
    QString m_stderr;
    QString m_error;
    qsizetype m_cursor = 0;
    quint16 m_port = 0;
};
