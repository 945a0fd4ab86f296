/*
 * Checks how SshLogLine::classify() sorts one line of ssh output into noise, authentication,
 * notice or error. Qt Test calls classify_data() first to fill the table, then classify() once for
 * each row with that row's line and expected kind. The rows share no state, so one can be added
 * without touching the others.
 */
#include "SshLogLine.h"

#include <QTest>

class TestSshLogLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classify_data();
    void classify();
};

void TestSshLogLine::classify_data()
{
    using Kind = SshLogLine::Kind;
    // QFETCH in classify() finds the columns by name and type at run time, so both must agree with
    // it.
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
    // Starts with "debug1: " like the first row but must count as authenticated, so the prefix
    // alone cannot decide the kind.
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
    // The text comes back trimmed for noise too: the row of three blanks expects an empty string.
    QCOMPARE(entry.text, line.trimmed());
}

QTEST_GUILESS_MAIN(TestSshLogLine)
#include "tst_sshlogline.moc"
