#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The real kestrune program, offscreen, with runtime, settings and data folders of its own, asked
// to print the title of each tab it opens. Later starts run in the same folders.
class KestruneInstance
{
public:
    struct Run
    {
        bool finished = false;
        int exitCode = -1;
        QString standardOutput;
        QString standardError;
    };

    explicit KestruneInstance(const QString &program);
    ~KestruneInstance();

    QProcessEnvironment environment() const;
    QString dataHome() const { return m_home.filePath(QStringLiteral("data")); }
    QString configHome() const { return m_home.filePath(QStringLiteral("config")); }
    QString runtimeDirectory() const { return m_home.filePath(QStringLiteral("runtime")); }
    QString socketPath() const;

    // Starts the first instance and waits until later starts can reach it.
    bool start(const QStringList &arguments, QString *error);
    // Ends it without a chance to tidy up, as a crash would.
    void crash();
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // Titles printed since the last call; waits up to timeoutMs for the first.
    QStringList takeOpenedTabs(int timeoutMs);

    Run runLater(const QStringList &arguments, int timeoutMs = 20000) const;
    static Run run(const QString &program, const QStringList &arguments,
                   const QProcessEnvironment &environment, int timeoutMs);

private:
    QString m_program;
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_pending;
};
