#include "ServerFreeze.h"

#include "PostgresServer.h"

#include <QDir>
#include <QFile>

#include <signal.h>

namespace {

// The parent process id, from /proc/PID/stat; 0 when it cannot be read.
int parentOf(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold blanks; the fields after it may not.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toInt() : 0;
}

} // namespace

ServerFreeze::ServerFreeze(PostgresServer &server)
{
    QString output;
    // The checkpointer lives as long as the server; its parent is the postmaster.
    if (!server.execute(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE backend_type = "
                                       "'checkpointer'"),
                        &m_error, QStringLiteral("postgres"), &output)) {
        return;
    }
    const int postmaster = parentOf(output.trimmed().toInt());
    if (postmaster <= 1) {
        m_error = QStringLiteral("no postmaster found for checkpointer '%1'").arg(output.trimmed());
        return;
    }
    if (::kill(postmaster, SIGSTOP) != 0) {
        m_error = QStringLiteral("cannot stop the postmaster %1").arg(postmaster);
        return;
    }
    m_stopped.append(postmaster);
    // A stopped postmaster starts no new children, so one pass finds them all.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number && parentOf(pid) == postmaster && ::kill(pid, SIGSTOP) == 0)
            m_stopped.append(pid);
    }
}

ServerFreeze::~ServerFreeze()
{
    for (const int pid : std::as_const(m_stopped))
        ::kill(pid, SIGCONT);
}
