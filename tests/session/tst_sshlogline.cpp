/*
 * Checks how ssh's log is sorted into kinds, first one line at a time and then as a byte stream in
 * which earlier lines decide how later ones count. The classify rows hand one line to
 * SshLogLine::classify() and expect its kind and trimmed text. The sequence rows feed a whole log
 * to an SshLogSequence, close it with finish() and compare what shown() makes of the lines. Noise
 * drops out there, so an empty expected list means that a reader would see nothing of that log.
 */
#include "SshLogLine.h"
#include "SshLogSequence.h"

#include <QFile>
#include <QTest>

class TestSshLogLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest pairs a slot with the one of the same name plus "_data" and runs it once per row, so
    // the two have to be renamed together.
    void classify_data();
    void classify();
    void sequence_data();
    void sequence();
};

namespace {

// ssh ends every line of its log with CR LF.
QByteArray logOf(const QStringList &lines)
{
    QByteArray bytes;
    // Line breaks inside an element pass through unchanged. The string versions uses this to hold
    // two CR LF lines in one entry, and the disconnect row to put bare LFs inside a message.
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

const QString versions = QStringLiteral("debug1: Local version string SSH-2.0-OpenSSH_10.0p2 "
                                        "Debian-7+deb13u4\r\ndebug1: Remote protocol version 2.0, "
                                        "remote software version OpenSSH_9.2p1");
// This line and newKeys do not show up in any expected list. They matter by their place: a success
// line counts once ssh has logged both, and "success before keys" drops it because newKeys has yet
// to come.
const QString hostKey = QStringLiteral("debug1: Server host key: ssh-ed25519 "
                                       "SHA256:Q74sF+TXeoODG7fNtKDJxR7WnWR9nDDy/PQnvstqeQ4");
const QString newKeys = QStringLiteral("debug1: SSH2_MSG_NEWKEYS received");
const QString authenticated
        = QStringLiteral("Authenticated to 127.0.0.1 ([127.0.0.1]:42999) using \"publickey\".");

// The lines someone would see, kind by kind.
QStringList shown(const QList<SshLogLine> &lines)
{
    QStringList result;
    for (const SshLogLine &line : lines) {
        switch (line.kind) {
        case SshLogLine::Kind::Noise:
            break;
        case SshLogLine::Kind::Authenticated:
            result << QStringLiteral("authenticated: ") + line.text;
            break;
        case SshLogLine::Kind::Notice:
            result << QStringLiteral("notice: ") + line.text;
            break;
        case SshLogLine::Kind::Error:
            result << QStringLiteral("error: ") + line.text;
            break;
        case SshLogLine::Kind::Quoted:
            result << QStringLiteral("quoted: ") + line.text;
            break;
        }
    }
    return result;
}

} // namespace

void TestSshLogLine::classify_data()
{
    using Kind = SshLogLine::Kind;
    QTest::addColumn<QString>("line");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("debug") << "debug1: Next authentication method: password" << Kind::Noise;
    QTest::newRow("version") << "OpenSSH_9.2p1 Debian-2+deb12u10, OpenSSL 3.0.19" << Kind::Noise;
    QTest::newRow("statistics") << "Transferred: sent 3472, received 3288 bytes, in 0.2 seconds"
                                << Kind::Noise;
    QTest::newRow("rate") << "Bytes per second: sent 17915.1, received 16965.7" << Kind::Noise;
    QTest::newRow("blank") << "   " << Kind::Noise;
    QTest::newRow("authenticated")
            << "Authenticated to 127.0.0.1 ([127.0.0.1]:42222) using \"publickey\"."
            << Kind::Authenticated;
    // A debug1 line that is not noise. On a shared connection it is the sign of success, so the
    // prefix alone cannot decide the kind.
    QTest::newRow("shared connection")
            << "debug1: mux_client_request_session: master session id: 2" << Kind::Authenticated;
    QTest::newRow("known hosts added") << "Warning: Permanently added '[127.0.0.1]:42222' "
                                          "(ED25519) to the list of known hosts."
                                       << Kind::Notice;
    QTest::newRow("refused") << "ssh: connect to host 127.0.0.1 port 1: Connection refused"
                             << Kind::Error;
    QTest::newRow("denied") << "root@127.0.0.1: Permission denied (publickey)." << Kind::Error;
    QTest::newRow("host key") << "Host key verification failed." << Kind::Error;
}

void TestSshLogLine::classify()
{
    QFETCH(QString, line);
    QFETCH(SshLogLine::Kind, kind);
    const SshLogLine entry = SshLogLine::classify(line);
    QCOMPARE(entry.kind, kind);
    QCOMPARE(entry.text, line.trimmed());
}

void TestSshLogLine::sequence_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("expected");
    const QStringList connected = {
            QStringLiteral("debug1: Reading configuration data /etc/ssh/ssh_config"),
            QStringLiteral("debug1: Connecting to 127.0.0.1 [127.0.0.1] port 42999."),
            QStringLiteral("debug1: Connection established."),
            versions,
            QStringLiteral("debug1: SSH2_MSG_KEXINIT sent"),
            QStringLiteral("debug1: SSH2_MSG_KEX_ECDH_REPLY received"),
            hostKey,
            QStringLiteral("Warning: Permanently added '[127.0.0.1]:42999' (ED25519) to the list "
                           "of known hosts."),
            QStringLiteral("debug1: SSH2_MSG_NEWKEYS sent"),
            QStringLiteral("debug1: expecting SSH2_MSG_NEWKEYS"),
            newKeys,
            QStringLiteral("debug1: Authentications that can continue: publickey"),
            QStringLiteral("debug1: Server accepts key: /tmp/userkey ED25519 SHA256:x explicit"),
            authenticated,
            QStringLiteral("debug1: Remote: /tmp/authorized_keys:1: key options: pty"),
            QStringLiteral("debug1: Sending environment."),
    };
    // connected.at(7) is the known-hosts warning; versions is one entry, at index 3, although it
    // holds two lines. A new entry before the warning shifts that index.
    QTest::newRow("connected") << logOf(connected)
                               << QStringList({QStringLiteral("notice: ") + connected.at(7),
                                               QStringLiteral("authenticated: ") + authenticated});
    // What ssh 9.2 and 10.0 wrote connecting to a real sshd.
    for (const char *version : {"9.2", "10.0"}) {
        QFile file(QStringLiteral(SESSION_DATA "/openssh-%1-connect.log").arg(version));
        // On failure QVERIFY returns from this function, so the rows below would not be added
        // either.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::addRow("OpenSSH %s", version)
                << file.readAll()
                << QStringList({QStringLiteral("notice: Warning: Permanently added "
                                               "'[127.0.0.1]:42999' (ED25519) to the list of "
                                               "known hosts."),
                                QStringLiteral("authenticated: ") + authenticated});
    }
    QTest::newRow("shared connection")
            << logOf({QStringLiteral("debug1: Reading configuration data /dev/null"),
                      QStringLiteral("debug1: mux_client_request_session: master session id: 2")})
            << QStringList(QStringLiteral(
                       "authenticated: debug1: mux_client_request_session: master session id: 2"));

    // A plaintext disconnect right after the version exchange; ssh keeps its line breaks.
    const QString reason = QStringLiteral("x\n") + authenticated
            + QStringLiteral("\nWarning: chosen by the server\r\nuntil here");
    // Only the first line of the disconnect becomes an error. The success line, the warning and
    // "until here" come from the server's reason and are marked as quoted, whether an LF or a CR
    // LF precedes them. Since the server can write CR LF too, a line end does not show where its
    // text stops, and so ssh's own closing line is expected as quoted as well.
    QTest::newRow("disconnect before key exchange")
            << logOf({versions, QStringLiteral("debug1: SSH2_MSG_KEXINIT sent"),
                      QStringLiteral("Received disconnect from 127.0.0.1 port 42999:2: ") + reason,
                      QStringLiteral("Disconnected from 127.0.0.1 port 42999")})
            << QStringList({QStringLiteral("error: Received disconnect from 127.0.0.1 port "
                                           "42999:2: x"),
                            QStringLiteral("quoted: ") + authenticated,
                            QStringLiteral("quoted: Warning: chosen by the server"),
                            QStringLiteral("quoted: until here"),
                            QStringLiteral("quoted: Disconnected from 127.0.0.1 port 42999")});
    // A debug message may play the whole connect, and the server go on afterwards.
    QTest::newRow("debug message before key exchange")
            << logOf({versions,
                      QStringLiteral("debug1: Remote: x\n%1\n%2\n%3\ndebug1: Remote: y\n%3")
                              .arg(hostKey, newKeys, authenticated),
                      QStringLiteral("debug1: SSH2_MSG_KEXINIT sent"),
                      QStringLiteral("debug1: SSH2_MSG_KEX_ECDH_REPLY received")})
            << QStringList();
    // The Remote line is empty up to its first LF. The warning and the success line after it still
    // belong to the server's message and must not show.
    QTest::newRow("debug message that begins with a line break")
            << logOf({versions, QStringLiteral("debug1: Remote: \nWarning: x\n") + authenticated,
                      QStringLiteral("debug1: SSH2_MSG_KEXINIT sent")})
            << QStringList();
    QTest::newRow("success before keys")
            << logOf({versions, hostKey, authenticated, newKeys}) << QStringList();
    // The mux line counted as success in the earlier row, where no server had been heard. After a
    // version exchange and a host key it is noise, because this log belongs to a connection of its
    // own.
    QTest::newRow("shared connection once a server speaks")
            << logOf({versions, hostKey, newKeys,
                      QStringLiteral("debug1: mux_client_request_session: master session id: 2")})
            << QStringList();
    // Past its longest message ssh's own lines count again.
    QTest::newRow("after a quoted text")
            << logOf({versions,
                      QStringLiteral("debug1: Remote: ") + QString(1100, QLatin1Char('a')), hostKey,
                      newKeys, authenticated})
            << QStringList(QStringLiteral("authenticated: ") + authenticated);
    // Each control byte becomes a backslash and three octal digits: CR is 0x0d, hence \015,
    // backspace 0x08 gives \010 and 0x7f gives \177. The CR stays inside the line because no LF
    // follows it.
    QTest::newRow("control characters")
            << logOf({QStringLiteral("Received disconnect from 127.0.0.1 port 2:2: a\rb\bc\x7f")})
            << QStringList(QStringLiteral(
                       "error: Received disconnect from 127.0.0.1 port 2:2: a\\015b\\010c\\177"));
}

// The same lines whether the log comes at once or a byte at a time.
void TestSshLogLine::sequence()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, expected);
    SshLogSequence whole;
    QList<SshLogLine> lines = whole.read(log);
    // finish() can return lines that were still held when the input ended, so its result is added
    // before the comparison.
    lines += whole.finish();
    QCOMPARE(shown(lines), expected);

    SshLogSequence pieces;
    lines.clear();
    // One byte per read splits each CR from its LF and delivers each line in parts, so the result
    // must not depend on where the reads fall.
    for (const char c : log)
        lines += pieces.read(QByteArray(1, c));
    lines += pieces.finish();
    QCOMPARE(shown(lines), expected);
}

// These tests use no widgets, so an application object without a GUI is enough. The class with
// Q_OBJECT is defined in this .cpp, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(TestSshLogLine)
#include "tst_sshlogline.moc"
