/*
 * Opens SSH sessions in a session window, types shell commands into their terminals and polls the
 * log file until the output has arrived there. One server, started in initTestCase(), serves all
 * tests, while init() gives each data row cleared settings and an empty place for logs. What a log
 * must not hold is checked only after something typed later, or the output itself, has been seen
 * in it.
 */
#include "KodoTerm.h"
#include "ProfileSettingKeys.h"
#include "SessionSurface.h"
#include "SessionTab.h"
#include "SessionWindow.h"
#include "SshSessionFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Session logs of real SSH sessions against a real sshd: the program's default, a profile's own
// choice, and what never reaches a log.
class TestSessionLogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void logFollowsDefaultAndProfile_data();
    void logFollowsDefaultAndProfile();
    void unechoedInputStaysOutOfTheLog();

private:
    Profile sshProfile(const QString &log) const;
    static QString readLog(const QString &path);

    SshSessionFixture m_ssh;
    // Only the path matters: init() removes the folder itself, and nothing in this class makes it
    // again.
    QTemporaryDir m_logs;
};

Profile TestSessionLogs::sshProfile(const QString &log) const
{
    // "default" leaves the profile without a setting of its own, so that the program's default
    // decides. Any other word is stored as the profile's choice.
    Profile p = m_ssh.profile(QStringLiteral("logged host"));
    if (log != QLatin1String("default"))
        p.settings.setValue(ProfileSettingKeys::sessionLog, log);
    return p;
}

QString TestSessionLogs::readLog(const QString &path)
{
    // A file that cannot be opened reads as empty text, so a caller that polls goes on waiting for
    // a log that is not there yet.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestSessionLogs::initTestCase()
{
    // QSettings() finds its store by these names, so they must be set before init() first uses it.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QString error;
    QVERIFY2(m_ssh.start(&error), qPrintable(error));
}

void TestSessionLogs::cleanupTestCase()
{
    m_ssh.stop();
}

void TestSessionLogs::init()
{
    QSettings().clear();
    QDir(m_logs.path()).removeRecursively();
    // This has to follow clear(), which would wipe the folder again.
    QSettings().setValue(QStringLiteral("session/sessionLogFolder"), m_logs.path());
}

void TestSessionLogs::logFollowsDefaultAndProfile_data()
{
    QTest::addColumn<bool>("logByDefault");
    QTest::addColumn<QString>("profileChoice");
    // "none", "plain" or "raw"
    QTest::addColumn<QString>("written");
    QTest::newRow("off by default") << false << "default"
                                    << "none";
    QTest::newRow("default on") << true << "default"
                                << "plain";
    QTest::newRow("profile says off") << true << "off"
                                      << "none";
    QTest::newRow("profile says raw") << false << "raw"
                                      << "raw";
}

void TestSessionLogs::logFollowsDefaultAndProfile()
{
    QFETCH(bool, logByDefault);
    QFETCH(QString, profileChoice);
    QFETCH(QString, written);
    QSettings().setValue(QStringLiteral("session/logSessions"), logByDefault);
    SessionWindow window;
    SessionTab *tab = SshSessionFixture::openConnected(window, sshProfile(profileChoice));
    QVERIFY(tab);
    QCOMPARE(tab->isLogging(), written != QLatin1String("none"));
    // The tab says so in sight, beside Show Events, not only in a tool tip.
    const auto *note = tab->findChild<QLabel *>(QStringLiteral("eventsNote"));
    QVERIFY(note);
    if (written == QLatin1String("none")) {
        QVERIFY(note->isHidden());
        // Also true when the folder does not exist, which is how init() leaves it.
        QVERIFY(QDir(m_logs.path()).isEmpty());
        return;
    }
    QVERIFY(!note->isHidden());
    QCOMPARE(note->text(),
             QStringLiteral("Logging to ") + QFileInfo(tab->sessionLogPath()).fileName());
    QVERIFY(tab->sessionLogPath().startsWith(m_logs.path() + QLatin1Char('/')));
    // The space in the profile name "logged host" becomes an underscore in the file name.
    QVERIFY(QFileInfo(tab->sessionLogPath()).fileName().startsWith(QStringLiteral("logged_host-")));
    // The doubled backslashes reach the shell as the text \033, and only printf turns them into
    // escape characters. The echoed command therefore shows no colour code, and its marker follows
    // a quote and a space, not "] ".
    SshSessionFixture::typeLine(tab->surface()->terminal(),
                                QStringLiteral("printf '\\033[31m%s\\033[0m\\n' log-marker"));
    // The command's own echo holds the marker too; only the output stands alone on its line
    // (plain) or in its colour (raw).
    const QRegularExpression shown(written == QLatin1String("plain")
                                           ? QStringLiteral("\\] log-marker\\n")
                                           : QStringLiteral("\x1b\\[31mlog-marker\x1b\\[0m"));
    // The shell answers in its own time, so the file is read again and again for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(shown.match(readLog(tab->sessionLogPath())).hasMatch(), 20000);
    const QString log = readLog(tab->sessionLogPath());
    if (written == QLatin1String("plain")) {
        QVERIFY(!log.contains(QLatin1Char('\x1b')));
        QVERIFY(log.contains(QStringLiteral("Logging this session to")));
    } else {
        // The opening line belongs to plain logs; a raw one goes without it.
        QVERIFY(!log.contains(QStringLiteral("Logging this session to")));
    }
}

void TestSessionLogs::unechoedInputStaysOutOfTheLog()
{
    // A program that reads a secret turns echo off, as ssh's own password prompt does: what is
    // typed then never comes back as output, so it never reaches the log.
    QSettings().setValue(QStringLiteral("session/logSessions"), true);
    SessionWindow window;
    SessionTab *tab
            = SshSessionFixture::openConnected(window, sshProfile(QStringLiteral("default")));
    QVERIFY(tab);
    KodoTerm *term = tab->surface()->terminal();
    // The bare echo ends the prompt's line, because the Enter key is not echoed either. ${#secret}
    // prints the length of what was read, not the text.
    SshSessionFixture::typeLine(
            term, QStringLiteral("read -s -p 'Secret: ' secret; echo; echo read-${#secret}"));
    QTRY_VERIFY_WITH_TIMEOUT(readLog(tab->sessionLogPath()).contains(QStringLiteral("Secret: ")),
                             20000);
    SshSessionFixture::typeLine(term, QStringLiteral("hunter2-not-for-logs"));
    // The typed text has 20 characters, so "read-20" shows that the shell received all of it. The
    // echoed command holds "read-${#secret}" instead and cannot match. Without this wait the check
    // below could pass merely because the log was still behind.
    QTRY_VERIFY_WITH_TIMEOUT(readLog(tab->sessionLogPath()).contains(QStringLiteral("read-20\n")),
                             20000);
    QVERIFY(!readLog(tab->sessionLogPath()).contains(QStringLiteral("hunter2")));
}

QTEST_MAIN(TestSessionLogs)
#include "tst_sessionlogs.moc"
