#include "KestruneInstance.h"
#include "SshServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

const QString program = QStringLiteral(KESTRUNE_PROGRAM);

bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Whether ssh has opened its log: a descriptor beyond standard error that is neither its
// connection nor its terminal.
bool logOpen(qint64 pid)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        if (fd.toInt() <= 2
            || ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target,
                          sizeof target - 1)
                    <= 0)
            continue;
        const QByteArray name(target);
        if (!name.startsWith("socket:") && !name.startsWith("/dev/pts/"))
            return true;
    }
    return false;
}

// Every file below the folders that names the host key's fingerprint.
QStringList filesWith(const QStringList &folders, const QByteArray &text)
{
    QStringList found;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                found << file.fileName();
        }
    }
    return found;
}

} // namespace

// ssh's debug log of a live SSH tab names key files, the host key's fingerprint, the user and
// the host. None of it may stay behind when the program is ended from outside.
class TestSshLogTraces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void nothingLeftWhenEnded_data();
    void nothingLeftWhenEnded();

private:
    SshServer m_server;
    QByteArray m_path;
};

void TestSshLogTraces::initTestCase()
{
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    m_server.trustHostKey();
    m_path = qgetenv("PATH");
    qputenv("PATH", m_server.wrapperDirectory().toLocal8Bit() + ':' + m_path);
}

void TestSshLogTraces::cleanupTestCase()
{
    qputenv("PATH", m_path);
    m_server.stop();
}

void TestSshLogTraces::nothingLeftWhenEnded_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("terminated") << false;
    QTest::newRow("killed") << true;
}

void TestSshLogTraces::nothingLeftWhenEnded()
{
    QFETCH(bool, killed);
    KestruneInstance kestrune(program);
    QTemporaryDir temp;
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const int before = int(m_server.invocationPids().size());
    QString error;
    const bool started = kestrune.start(
            {QStringLiteral("ssh://root@127.0.0.1:%1").arg(m_server.port())}, &error);
    qputenv("TMPDIR", tmpdir);
    QVERIFY2(started, qPrintable(error));

    // ssh asks for the password: by then it has logged the host key.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.invocationPids().size(), before + 1, 20000);
    const qint64 ssh = m_server.invocationPids().constLast();
    QTRY_VERIFY_WITH_TIMEOUT(logOpen(ssh), 20000);
    if (killed)
        kestrune.crash();
    else
        kestrune.stop();
    QVERIFY(!kestrune.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(ssh), 10000);

    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(filesWith({temp.path(), kestrune.dataHome(), kestrune.configHome(),
                        kestrune.runtimeDirectory()},
                       QByteArrayLiteral("Server host key")),
             QStringList());
}

QTEST_GUILESS_MAIN(TestSshLogTraces)
#include "tst_sshlogtraces.moc"
