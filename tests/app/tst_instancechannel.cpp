/*
 * Exercises InstanceChannel inside one process: a listening channel lives on the test's own
 * thread, while the hand-over of a later start runs on a worker thread. Each test gets a fresh
 * temporary directory from init(), so its socket path starts out unused. listen() installs a
 * handler that records what it is given and answers with a predictable reply. Tests then check
 * both ends, the reply that came back and the list in m_received. Malformed requests skip
 * handOver() and are written as raw bytes built by frame().
 */
#include "InstanceChannel.h"

#include <QDataStream>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

namespace {

// Filled in by the worker thread and read after that thread has ended, so it needs no lock. The
// outcome starts as Failed, so a hand-over that never assigns it cannot pass for an answer.
struct HandOverResult
{
    InstanceChannel::HandOver outcome = InstanceChannel::HandOver::Failed;
    InstanceReply reply;
    QString error;
};

// The later start blocks while it waits, so it runs beside the event loop that answers it.
HandOverResult handOverFromThread(const QString &path, const QStringList &arguments)
{
    HandOverResult result;
    // The lambda refers to the caller's locals, so this function must not return before the thread
    // is done with them.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        result.outcome = InstanceChannel::handOver(path, arguments, &result.reply, &result.error);
    }));
    thread->start();
    // qWaitFor keeps the event loop of this thread turning, which lets a channel living here
    // accept and answer. A plain wait() at this point would block the side that has to reply. On
    // timeout the program is aborted, since returning would destroy a running QThread and the
    // locals it still writes to.
    if (!QTest::qWaitFor([&] { return thread->isFinished(); }, 15000))
        qFatal("hand-over did not end");
    thread->wait();
    return result;
}

// What a crashed instance leaves behind: the socket file with nobody listening on it.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // Zeroed first, because bind() below is given the size of the whole structure and the path
    // must end in a null byte.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // Cuts a path that does not fit and still terminates it. A cut path would name another file,
    // which the caller notices by checking that the expected one exists.
    qstrncpy(address.sun_path, encoded.constData(), sizeof(address.sun_path));
    // The result is kept before close(), so the descriptor is released on both outcomes. Closing a
    // bound Unix socket does not remove its file, and that leftover is what the tests want.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// Builds a request by hand: 4 bytes of magic, 2 of version and 4 of body size, big-endian as
// QDataStream writes by default, then the raw body. A negative claimedSize means the true size;
// another value makes the header lie. With a 30-byte body and a claim of 65537, the header
// promises far more than follows.
QByteArray frame(quint32 magic, quint16 version, const QByteArray &body, qint64 claimedSize = -1)
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << magic << version << quint32(claimedSize < 0 ? body.size() : claimedSize);
    return message + body;
}

// Has to equal the value the channel expects. Otherwise the rows that break a later field would be
// refused for their first one.
constexpr quint32 magic = 0x4B535452;

} // namespace

class TestInstanceChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void laterStartGetsTheAnswer();
    void socketIsTheUsersAlone();
    void noSocketMeansNoInstance();
    void staleSocketIsReplaced();
    void unreadableRequestsReachNoHandler_data();
    void unreadableRequestsReachNoHandler();
    void silentPeerDoesNotHoldUpOthers();
    void oversizedRequestIsRefusedBeforeSending_data();
    void oversizedRequestIsRefusedBeforeSending();

private:
    QString socketPath() const { return m_dir->filePath(QStringLiteral("instance")); }
    void listen(InstanceChannel &channel);

    std::unique_ptr<QTemporaryDir> m_dir;
    // One entry for each call of the handler, in order, so an empty list proves that no request
    // got through.
    QList<QStringList> m_received;
};

void TestInstanceChannel::init()
{
    // Runs before each test and each data row. Replacing the directory also deletes the old one
    // with any socket file left in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_received.clear();
}

void TestInstanceChannel::listen(InstanceChannel &channel)
{
    channel.setHandler([this](const QStringList &arguments) {
        m_received << arguments;
        // Exactly two arguments give exit code 0, any other number gives 2. value(1) yields an
        // empty string when there is no second argument, so short lists are answered too.
        return InstanceReply {arguments.size() == 2 ? 0 : 2,
                              QStringLiteral("got %1\n").arg(arguments.value(1))};
    });
    QString error;
    // A failed check leaves just this helper; the calling test carries on and fails at its own
    // checks.
    QVERIFY2(channel.listen(socketPath(), &error), qPrintable(error));
}

void TestInstanceChannel::laterStartGetsTheAnswer()
{
    InstanceChannel channel;
    listen(channel);
    // The accented letter, line break, quotes and braces would be damaged by a transport that
    // escaped or decoded text wrongly.
    const QStringList arguments {"kestrune", "ssh://a@h \u00e9\n\"{}"};
    const HandOverResult result = handOverFromThread(socketPath(), arguments);
    QCOMPARE(result.outcome, InstanceChannel::HandOver::Answered);
    QCOMPARE(m_received, QList<QStringList> {arguments});
    QCOMPARE(result.reply.exitCode, 0);
    QCOMPARE(result.reply.message, QStringLiteral("got ssh://a@h \u00e9\n\"{}\n"));

    // Three arguments make the handler return 2. A refusal by the handler still counts as
    // Answered; the exit code alone tells the two apart.
    const HandOverResult refused = handOverFromThread(socketPath(), {"kestrune", "x", "y"});
    QCOMPARE(refused.outcome, InstanceChannel::HandOver::Answered);
    QCOMPARE(refused.reply.exitCode, 2);
}

void TestInstanceChannel::socketIsTheUsersAlone()
{
    InstanceChannel channel;
    listen(channel);
    struct stat info
    { };
    QCOMPARE(::stat(QFile::encodeName(socketPath()).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_uid, ::getuid());
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so these must be
    // clear as well.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
}

void TestInstanceChannel::noSocketMeansNoInstance()
{
    const HandOverResult result = handOverFromThread(socketPath(), {"kestrune"});
    QCOMPARE(result.outcome, InstanceChannel::HandOver::NoInstance);
}

void TestInstanceChannel::staleSocketIsReplaced()
{
    QVERIFY(leaveStaleSocket(socketPath()));
    QVERIFY(QFile::exists(socketPath()));
    // The file exists but connecting to it finds no listener, which has to count as no instance
    // rather than as a failure.
    QCOMPARE(handOverFromThread(socketPath(), {"kestrune"}).outcome,
             InstanceChannel::HandOver::NoInstance);

    InstanceChannel channel;
    listen(channel);
    const HandOverResult result = handOverFromThread(socketPath(), {"kestrune", "after"});
    QCOMPARE(result.outcome, InstanceChannel::HandOver::Answered);
    QCOMPARE(result.reply.message, QStringLiteral("got after\n"));
}

void TestInstanceChannel::unreadableRequestsReachNoHandler_data()
{
    QTest::addColumn<QByteArray>("message");
    const QByteArray good = R"({"arguments":["kestrune","x"]})";
    QTest::newRow("other magic") << frame(0x48545450, 1, good);
    QTest::newRow("other version") << frame(magic, 2, good);
    // Claims 65537 bytes, one more than 64 KiB, although the body itself is short.
    QTest::newRow("oversized") << frame(magic, 1, good, 64 * 1024 + 1);
    QTest::newRow("bytes after the message") << frame(magic, 1, good) + "x";
    QTest::newRow("not json") << frame(magic, 1, "kestrune x");
    QTest::newRow("json array") << frame(magic, 1, R"(["kestrune","x"])");
    QTest::newRow("arguments not a list") << frame(magic, 1, R"({"arguments":"kestrune x"})");
    QTest::newRow("argument not text") << frame(magic, 1, R"({"arguments":["kestrune",7]})");
    QByteArray many = "{\"arguments\":[";
    for (int i = 0; i < 300; ++i)
        many += "\"a\",";
    // Drops the last comma so that the list is valid JSON. The body is 1215 bytes, far below 64
    // KiB, so the number of arguments is what gets it refused.
    many.chop(1);
    QTest::newRow("too many arguments") << frame(magic, 1, many + "]}");
}

void TestInstanceChannel::unreadableRequestsReachNoHandler()
{
    QFETCH(QByteArray, message);
    InstanceChannel channel;
    listen(channel);

    QLocalSocket peer;
    peer.connectToServer(socketPath());
    QVERIFY(peer.waitForConnected(2000));
    peer.write(message);
    // The wait runs the event loop for both ends: it sends the peer's buffered bytes and lets the
    // channel read them and hang up.
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 5000);
    QVERIFY(m_received.isEmpty());

    // The instance goes on serving good requests.
    QCOMPARE(handOverFromThread(socketPath(), {"kestrune", "next"}).reply.message,
             QStringLiteral("got next\n"));
}

void TestInstanceChannel::silentPeerDoesNotHoldUpOthers()
{
    InstanceChannel channel;
    listen(channel);
    QLocalSocket silent;
    silent.connectToServer(socketPath());
    QVERIFY(silent.waitForConnected(2000));
    // The header promises 100 bytes and 6 follow, so the channel is left waiting for the rest.
    silent.write(frame(magic, 1, "{\"argu", 100));

    QCOMPARE(handOverFromThread(socketPath(), {"kestrune", "meanwhile"}).outcome,
             InstanceChannel::HandOver::Answered);
    // The half-sent request is given up after a while, and never handled.
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QLocalSocket::UnconnectedState, 10000);
    // The single entry is the request sent meanwhile.
    QCOMPARE(m_received.size(), 1);
}

void TestInstanceChannel::oversizedRequestIsRefusedBeforeSending_data()
{
    QTest::addColumn<QStringList>("arguments");
    // 300 arguments of 9 characters are about 2700 bytes, too many in number but not in size.
    QTest::newRow("too many") << QStringList(300, QStringLiteral("ssh://a@h"));
    // Two arguments, but the second alone has 71680 characters, beyond 64 KiB.
    QTest::newRow("too long") << QStringList {"kestrune", QString(70 * 1024, QLatin1Char('a'))};
}

void TestInstanceChannel::oversizedRequestIsRefusedBeforeSending()
{
    QFETCH(QStringList, arguments);
    InstanceChannel channel;
    listen(channel);
    const HandOverResult result = handOverFromThread(socketPath(), arguments);
    // Must not be NoInstance, because an instance is listening.
    QCOMPARE(result.outcome, InstanceChannel::HandOver::Failed);
    QCOMPARE(result.error,
             QStringLiteral("The request is too long to hand over to the running Kestrune."));
    QVERIFY(m_received.isEmpty());
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
