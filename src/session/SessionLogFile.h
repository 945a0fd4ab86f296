#pragma once

#include "SequenceTracker.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>

// Writes what a session showed to a file of the user's alone. Plain logs hold the text a reader
// would have seen, one time-stamped line per line, without escape sequences; raw logs hold the
// bytes as they came, for replay in a terminal. A log that cannot be written says so once and
// stops, and the session goes on.
class SessionLogFile : public QObject
{
    Q_OBJECT

public:
    enum class Format { Plain, Raw };
    // Lines a program never ends (a progress bar, a prompt left waiting) are cut at this many
    // bytes.
    static constexpr qsizetype longestLine = 64 * 1024;

    explicit SessionLogFile(Format format, QObject *parent = nullptr);
    ~SessionLogFile() override;

    // A new file named after the profile and the time in folder, created if missing.
    [[nodiscard]] bool open(const QString &folder, const QString &profileName,
                            const QDateTime &started = QDateTime::currentDateTime());
    QString filePath() const { return m_path; }
    bool isWriting() const { return m_file.isOpen(); }

    void writeOutput(const QByteArray &bytes);
    // One line of its own, as the event log shows it.
    void writeLine(const QString &line);
    void close();

    static QString fileNameFor(const QString &profileName, const QDateTime &started);

Q_SIGNALS:
    void writeFailed(QString reason);

private:
    void feedPlain(unsigned char c);
    void append(char c);
    void finishLine();
    void write(const QByteArray &bytes);
    void flush();
    void failWriting();
    void fail(const QString &reason);

    Format m_format;
    QFile m_file;
    QString m_path;
    SequenceTracker m_tracker;
    QByteArray m_line;
    bool m_lineStarted = false;
    bool m_carriageReturn = false;
};
