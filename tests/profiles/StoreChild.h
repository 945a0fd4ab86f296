#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <csignal>

// A real second process on the profile store (tests/profiles/child), stopped by its pid.
class StoreChild
{
public:
    StoreChild() { m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~StoreChild() { kill(); }
    StoreChild(const StoreChild &) = delete;
    StoreChild &operator=(const StoreChild &) = delete;

    bool start(const QStringList &arguments)
    {
        m_process.start(QStringLiteral(PROFILESTORE_CHILD), arguments);
        return m_process.waitForStarted(10000);
    }

    // The next line the child prints; empty when none comes within the timeout.
    QString readLine(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
                break;
        }
        if (!m_process.canReadLine())
            return QString();
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    // Sends a hold command and returns the child's answer.
    QString command(const QString &line)
    {
        m_process.write(line.toUtf8() + '\n');
        return readLine();
    }

    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }

    bool quit()
    {
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        return m_process.waitForFinished(10000) && m_process.exitCode() == 0;
    }

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};
