/*
 * Connects a tab to the test server with a chosen set of device options and checks both ends: the
 * harness's event log for what the user is told, and the server's events for what arrived. Sound
 * is checked by sending a tone of known frequency from one side and measuring it on the other,
 * folders by comparing the server's answers with real files. The sound server has to run and
 * PULSE_SERVER has to be set before the session starts, which init sees to. connectTo then starts
 * the RDP server and makes the harness, so the dump and drive helpers are used only after it.
 */
#include "RdpDeviceOptions.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "SoundServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// What a session brings from this computer, end to end: the project's test server records what
// arrived, a PulseAudio server of the test's own plays and records the sound.
class TestRdpDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void remoteToneIsPlayedHere();
    void soundChoicesWithoutPlayingHere_data();
    void soundChoicesWithoutPlayingHere();
    void microphoneToneReachesTheServer();
    void microphoneIsOffByDefault();
    void sharedFoldersReadAndWriteAsChosen();
    void missingFolderIsRefusedBeforeConnecting();

private:
    // Returns false when the server doesn't start or the login fails, and callers wrap it in
    // QVERIFY so that the test stops there.
    bool connectTo(const RdpDeviceOptions &devices, const QStringList &extraArguments = {});
    QString serverDump();
    // The device id the server got for the shared folder of that name.
    int driveId(const QString &name);
    // Returns the first answer of that event, or a text saying what went wrong, so that a
    // comparison in the test shows the reason.
    QString driveAnswer(const QString &command, const QString &event);

    // Deletes its folder when destroyed, so it belongs to the whole run: servers started in later
    // tests still read the certificate and key from it.
    QTemporaryDir m_material;
    QString m_certificate, m_key;
    std::unique_ptr<SoundServer> m_sound;
    std::unique_ptr<RdpTestServer> m_server;
    std::unique_ptr<RdpTabHarness> m_harness;
};

void TestRdpDevices::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QVERIFY(m_material.isValid());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("server"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
}

void TestRdpDevices::init()
{
    // Clears what FreeRDP stored, so that nothing remembered from one test's server affects the
    // next.
    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
    m_sound = std::make_unique<SoundServer>();
    QString error;
    QVERIFY2(m_sound->start(&error), qPrintable(error));
    // Sends PulseAudio clients in this process to the test's own server. The address is asked for
    // once the server has started.
    qputenv("PULSE_SERVER", m_sound->address().toUtf8());
    // Not started yet: connectTo does that, or the test itself where no connection should come
    // about.
    m_server = std::make_unique<RdpTestServer>();
}

void TestRdpDevices::cleanup()
{
    // The client goes first, while the servers it talks to still exist. After an early failure
    // some of these are null, and reset then does nothing.
    m_harness.reset();
    m_server.reset();
    m_sound.reset();
    qunsetenv("PULSE_SERVER");
}

bool TestRdpDevices::connectTo(const RdpDeviceOptions &devices, const QStringList &extraArguments)
{
    if (!m_server->start(QStringList {QStringLiteral("--security"), QStringLiteral("tls"),
                                      QStringLiteral("--cert"), m_certificate,
                                      QStringLiteral("--key"), m_key, QStringLiteral("--fps"),
                                      QStringLiteral("2")}
                         + extraArguments)) {
        // QVERIFY contains a plain return and can't be used in a function with a result, so the
        // reason is logged and the caller's QVERIFY fails.
        qWarning() << m_server->errorString();
        return false;
    }
    // Made after the server has started, because the profile needs its port.
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")),
            SessionPreferences(), devices);
    return m_harness->connectWithPassword(QStringLiteral("pw"));
}

QString TestRdpDevices::serverDump()
{
    // Needs the harness to exist, so it is no help in reporting a failure to start the server.
    return m_harness->eventLog().join(QLatin1Char('\n')) + QStringLiteral("\n--- server:\n")
            + m_server->events().join(QLatin1Char('\n'));
}

void TestRdpDevices::remoteToneIsPlayedHere()
{
    QVERIFY(connectTo(RdpDeviceOptions()));
    QVERIFY2(m_harness->waitForLogLine(QStringLiteral("Sound: played on this computer.")),
             qPrintable(serverDump()));
    // The client's line alone doesn't show that the server has its sound channel open, and the
    // tone command below needs that.
    QVERIFY2(m_server->waitForEvent(QRegularExpression(QStringLiteral("^SOUND_OPENED .* pcm=1$"))),
             qPrintable(serverDump()));

    QString error;
    // Recording begins before the tone is ordered, so the tone's beginning isn't lost.
    QVERIFY2(m_sound->startRecording(&error), qPrintable(error));
    QVERIFY2(m_server->command(QStringLiteral("sound tone 440 1500")),
             qPrintable(m_server->errorString()));
    QVERIFY(m_server->waitForEvent(QRegularExpression(QStringLiteral("^SOUND_DONE ")), 10000));
    // What was sent ahead of the clock still has to come out of the speaker.
    QTRY_VERIFY_WITH_TIMEOUT(SoundServer::analyse(m_sound->recording()).seconds > 1.4, 5000);
    const QByteArray recorded = m_sound->stopRecording();
    // Measured afresh on the final bytes, since the recording can have grown after the last look.
    const SoundServer::Tone tone = SoundServer::analyse(recorded);
    QVERIFY2(qAbs(tone.frequency - 440) < 5,
             qPrintable(QStringLiteral("recorded %1 bytes, tone at %2 Hz for %3 s")
                                .arg(recorded.size())
                                .arg(tone.frequency)
                                .arg(tone.seconds)));
}

void TestRdpDevices::soundChoicesWithoutPlayingHere_data()
{
    QTest::addColumn<RdpDeviceOptions::Sound>("sound");
    QTest::addColumn<bool>("soundServerRuns");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("left on the remote computer")
            << RdpDeviceOptions::Sound::LeaveOnRemote << true
            << QStringLiteral("Sound: left on the remote computer.");
    // The empty text means that the log must not mention sound at all.
    QTest::newRow("off") << RdpDeviceOptions::Sound::Off << true << QString();
    // Asks for sound here, as the defaults do; only the missing sound server turns it off.
    QTest::newRow("no sound server here")
            << RdpDeviceOptions::Sound::PlayHere << false
            << QStringLiteral("Sound: no sound server runs on this computer (PulseAudio or "
                              "PipeWire), so sound is off for this session.");
}

void TestRdpDevices::soundChoicesWithoutPlayingHere()
{
    QFETCH(RdpDeviceOptions::Sound, sound);
    QFETCH(bool, soundServerRuns);
    QFETCH(QString, logLine);
    // Stopped before connecting, so the session meets its absence from the start. PULSE_SERVER
    // still names the stopped server, which keeps the desktop's own sound server out of the test.
    if (!soundServerRuns)
        m_sound->stop();
    RdpDeviceOptions devices;
    devices.sound = sound;
    QVERIFY(connectTo(devices));
    if (!logLine.isEmpty())
        QVERIFY2(m_harness->waitForLogLine(logLine), qPrintable(serverDump()));
    // Waited for before the log is searched: a line that must be absent is also absent when
    // nothing has happened yet.
    const auto channels
            = m_server->waitForEvent(QRegularExpression(QStringLiteral("^CHANNELS static=(.*)$")));
    QVERIFY(channels);
    // Sound that is off is not worth a line.
    if (logLine.isEmpty())
        QVERIFY2(!m_harness->eventLog().join(QLatin1Char('\n')).contains(QLatin1String("Sound:")),
                 qPrintable(serverDump()));
    // The channel must be missing from the list, not just silent. Splitting at the commas compares
    // whole names, so a longer name that contains this one doesn't count.
    QVERIFY2(!channels->captured(1).split(QLatin1Char(',')).contains(QLatin1String("rdpsnd")),
             qPrintable(channels->captured(0)));
}

void TestRdpDevices::microphoneToneReachesTheServer()
{
    RdpDeviceOptions devices;
    devices.sound = RdpDeviceOptions::Sound::Off;
    devices.microphone = true;
    QVERIFY(connectTo(devices));
    QVERIFY2(m_harness->waitForLogLine(
                     QStringLiteral("Microphone: this computer's microphone is lent to the "
                                    "session.")),
             qPrintable(serverDump()));
    // Pins the format as well as the opening. At 44100 samples a second, one channel and 16 bits,
    // a second is 88200 bytes, so the 2500 ms recorded below come to about 220500.
    // SoundServer::analyse gets bare bytes without a format, so the recording has to be in the one
    // it expects.
    QVERIFY2(m_server->waitForEvent(QRegularExpression(QStringLiteral(
                     "^MIC_OPENED result=0x00000000 rate=44100 channels=1 bits=16$"))),
             qPrintable(serverDump()));

    // The tone plays into the sink whose monitor is the default source, as into a microphone.
    QString error;
    // Started before the recording and 500 ms longer, so that the recording falls within the tone;
    // the check below is content with more than one second of it.
    QVERIFY2(m_sound->playIntoMicrophone(660, 3000, &error), qPrintable(error));
    QTemporaryDir recordings;
    const QString path = recordings.filePath(QStringLiteral("mic.raw"));
    QVERIFY2(m_server->command(QStringLiteral("mic record %1 2500").arg(path)),
             qPrintable(m_server->errorString()));
    // The file is opened only after this event, or it could be read half written.
    QVERIFY(m_server->waitForEvent(QRegularExpression(QStringLiteral("^MIC_DONE ")), 10000));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray recorded = file.readAll();
    const SoundServer::Tone tone = SoundServer::analyse(recorded);
    QVERIFY2(qAbs(tone.frequency - 660) < 7 && tone.seconds > 1,
             qPrintable(QStringLiteral("recorded %1 bytes, tone at %2 Hz for %3 s")
                                .arg(recorded.size())
                                .arg(tone.frequency)
                                .arg(tone.seconds)));
}

void TestRdpDevices::microphoneIsOffByDefault()
{
    QVERIFY(connectTo(RdpDeviceOptions()));
    // Proves that the server asked for the microphone and was turned down. Without it, the check
    // for no MIC_OPENED would also pass before the server had tried.
    QVERIFY2(m_server->waitForEvent(QRegularExpression(QStringLiteral("^MIC_REFUSED$"))),
             qPrintable(serverDump()));
    QVERIFY2(m_server->eventsMatching(QRegularExpression(QStringLiteral("^MIC_OPENED"))).isEmpty(),
             qPrintable(serverDump()));
    QVERIFY(!m_harness->eventLog().join(QLatin1Char('\n')).contains(QLatin1String("Microphone")));
}

int TestRdpDevices::driveId(const QString &name)
{
    // Searches from the first event, because the folder may have been announced before this call.
    // The name is escaped and tied to the line's end, so "docs" doesn't match "docs2". A line with
    // id=3 gives 3, and no match gives -1.
    const auto match = m_server->waitForEventFrom(
            0,
            QRegularExpression(QStringLiteral("^DRIVE id=(\\d+) dos_name=\\S* name=%1$")
                                       .arg(QRegularExpression::escape(name))));
    return match ? match->captured(1).toInt() : -1;
}

QString TestRdpDevices::driveAnswer(const QString &command, const QString &event)
{
    // Counted before the command goes out, so that the answer to an earlier command of the same
    // kind isn't taken for this one. The tests send several reads and creates in a row.
    const qsizetype from = m_server->eventCount();
    if (!m_server->command(command))
        return m_server->errorString();
    const auto match = m_server->waitForEventFrom(
            from, QRegularExpression(QStringLiteral("^%1 .*$").arg(event)));
    return match ? match->captured(0) : QStringLiteral("no %1 answer").arg(event);
}

void TestRdpDevices::sharedFoldersReadAndWriteAsChosen()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QDir homeDir(home.path());
    QVERIFY(homeDir.mkpath(QStringLiteral("work/docs")));
    QVERIFY(homeDir.mkpath(QStringLiteral("archive")));
    // True only if the whole content was taken; the file closes when the lambda returns, before
    // the session reads it.
    const auto writeFile = [](const QString &path, const QByteArray &content) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    QVERIFY(writeFile(homeDir.filePath(QStringLiteral("work/docs/hello.txt")), "hello from here"));
    QVERIFY(writeFile(homeDir.filePath(QStringLiteral("archive/old.txt")), "kept as it is"));
    // A profile travels between users: "~" is the home of whoever connects.
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    RdpDeviceOptions devices;
    devices.sound = RdpDeviceOptions::Sound::Off;
    devices.folders = {{QStringLiteral("~/work/docs"), QString(), false},
                       {QStringLiteral("~/archive"), QStringLiteral("Old files"), true}};
    const bool connected = connectTo(devices);
    // Put back before the result is checked, since a failing QVERIFY returns at once and would
    // leave later tests with a home that has been deleted. The drive commands below run with the
    // real HOME, so "~" must have been resolved while connecting.
    qputenv("HOME", realHome);
    QVERIFY(connected);
    // The log names the full path, which shows that "~" became the temporary home.
    QVERIFY2(m_harness->waitForLogLine(QStringLiteral("Shared folder: %1 as \"Old_files\", "
                                                      "read-only.")
                                               .arg(homeDir.filePath(QStringLiteral("archive")))),
             qPrintable(serverDump()));

    const int docs = driveId(QStringLiteral("docs"));
    // The server knows the folder by its remote name, with the underscore, while the profile says
    // "Old files".
    const int archive = driveId(QStringLiteral("Old_files"));
    QVERIFY2(docs >= 0 && archive >= 0, qPrintable(serverDump()));

    // The length is that of the text written above: "hello from here" has 15 characters, and "kept
    // as it is" further down has 13.
    QCOMPARE(driveAnswer(QStringLiteral("drive read %1 \\hello.txt").arg(docs),
                         QStringLiteral("DRIVE_READ")),
             QStringLiteral("DRIVE_READ device=%1 status=0x00000000 length=15 text=hello from "
                            "here")
                     .arg(docs));
    QCOMPARE(driveAnswer(QStringLiteral("drive create %1 \\new.txt").arg(docs),
                         QStringLiteral("DRIVE_CREATE")),
             QStringLiteral("DRIVE_CREATE device=%1 status=0x00000000").arg(docs));
    // The status is the server's view; this shows that the file really appeared in the local
    // folder.
    QVERIFY(QFileInfo::exists(homeDir.filePath(QStringLiteral("work/docs/new.txt"))));

    // The read-only folder still reads, and nothing in it changes.
    QCOMPARE(driveAnswer(QStringLiteral("drive read %1 \\old.txt").arg(archive),
                         QStringLiteral("DRIVE_READ")),
             QStringLiteral("DRIVE_READ device=%1 status=0x00000000 length=13 text=kept as it is")
                     .arg(archive));
    // One name doesn't exist yet and the other does, so both adding a file and replacing one have
    // to be refused.
    for (const QString &file : {QStringLiteral("new.txt"), QStringLiteral("old.txt")}) {
        QCOMPARE(driveAnswer(QStringLiteral("drive create %1 \\%2").arg(archive).arg(file),
                             QStringLiteral("DRIVE_CREATE")),
                 QStringLiteral("DRIVE_CREATE device=%1 status=0xc0000022").arg(archive));
    }
    // Looks at the disk as well, because a refusal could still come after a file had been made or
    // emptied.
    QVERIFY(!QFileInfo::exists(homeDir.filePath(QStringLiteral("archive/new.txt"))));
    QFile kept(homeDir.filePath(QStringLiteral("archive/old.txt")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept as it is"));
}

void TestRdpDevices::missingFolderIsRefusedBeforeConnecting()
{
    RdpDeviceOptions devices;
    devices.folders = {{QStringLiteral("~/kestrune-no-such-folder"), QString(), false}};
    // The server runs although no connection may reach it: only then do its events show that none
    // was tried. connectTo isn't used, as it goes on to log in with a password.
    QVERIFY(m_server->start({QStringLiteral("--security"), QStringLiteral("tls"),
                             QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"),
                             m_key}));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")),
            SessionPreferences(), devices);
    RdpBackendProbe &probe = m_harness->probe();
    // No connect call comes before this: making the harness is enough to start the session and
    // bring it to Failed.
    QVERIFY(probe.waitForState(SessionState::Failed));
    // The folder is checked before the user is asked for a password that would be of no use.
    QCOMPARE(probe.passwordRequests, 0);
    // value(0) gives an empty entry when there are no errors, so the comparison fails instead of
    // reading past the end. The message keeps the "~" as the profile has it.
    QCOMPARE(probe.errors.value(0).display,
             QStringLiteral("The shared folder ~/kestrune-no-such-folder does not exist."));
    QVERIFY(m_server->events().filter(QStringLiteral("ACCEPTED")).isEmpty());
}

// Makes a GUI application when the GUI modules are linked, unlike QTEST_GUILESS_MAIN, so a Qt
// platform plugin has to be available at run time.
QTEST_MAIN(TestRdpDevices)
#include "tst_rdpdevices.moc"
