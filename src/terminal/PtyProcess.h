#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class PtyReader;
class QSocketNotifier;
class QTimer;

// One program on a pseudo terminal. Output arrives on the GUI thread in bounded chunks through
// dataReceived; finished comes exactly once, after the last output was delivered.
class PtyProcess : public QObject
{
    Q_OBJECT

public:
    explicit PtyProcess(QObject *parent = nullptr);
    ~PtyProcess() override;

    void setProgram(const QString &program);
    QString program() const { return m_program; }
    void setArguments(const QStringList &arguments);
    QStringList arguments() const { return m_arguments; }
    // An empty environment means the caller's own.
    void setProcessEnvironment(const QProcessEnvironment &environment);
    void setWorkingDirectory(const QString &directory);

    // False, with errorString() set, when the program could not be run at all.
    [[nodiscard]] bool start(int rows, int columns);
    bool isRunning() const { return m_pid > 0; }
    qint64 processId() const { return m_pid; }
    QString errorString() const { return m_errorString; }

    // -1 once the program is gone.
    [[nodiscard]] qint64 write(const QByteArray &bytes);
    void resize(int rows, int columns);
    // Hangs up and, if the program does not leave, kills it; finished follows.
    void kill();

Q_SIGNALS:
    void dataReceived(const QByteArray &bytes);
    void finished(int exitCode, int exitStatus);

private:
    [[nodiscard]] bool startProgram(int rows, int columns);
    void drain();
    void onWritable();
    void pollChild();
    [[nodiscard]] bool reap(bool block);
    void finish();
    void closeMaster();

    QString m_program;
    QStringList m_arguments;
    QProcessEnvironment m_environment;
    QString m_workingDirectory;
    QString m_errorString;
    qint64 m_pid = -1;
    int m_masterFd = -1;
    int m_exitCode = 0;
    int m_exitStatus = 0;
    bool m_reaped = false;
    QByteArray m_pendingWrite;
    std::unique_ptr<PtyReader> m_reader;
    QSocketNotifier *m_writeNotifier = nullptr;
    QSocketNotifier *m_readyNotifier = nullptr;
    QTimer *m_childTimer = nullptr;
    QTimer *m_killTimer = nullptr;
};
