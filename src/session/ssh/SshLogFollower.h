#pragma once

#include "SshLogLine.h"
#include "SshLogSequence.h"

#include <QObject>
#include <QString>

class QSocketNotifier;

// Follows what one `ssh -E` run writes and reports its lines in order. ssh writes into a pipe
// of ours rather than a file, so nothing of its log (key paths, fingerprints, user and host) is
// left anywhere, however the program ends. Each start() begins a fresh pipe.
class SshLogFollower : public QObject
{
    Q_OBJECT

public:
    explicit SshLogFollower(QObject *parent = nullptr);
    ~SshLogFollower() override;

    // What ssh opens as its log file, from start() to the next start(); empty before.
    QString path() const;
    // False, with no path, when no pipe could be made.
    [[nodiscard]] bool start();
    // Reports what is left, also a last line without its newline, and stops following.
    void finish();

Q_SIGNALS:
    void lineRead(const SshLogLine &line);

private:
    void readAvailable();
    void emitLines(const QList<SshLogLine> &lines);
    void closeReader();
    void closePipe();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    SshLogSequence m_sequence;
};
