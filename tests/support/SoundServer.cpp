/*
 * Gives tests a private sound system to listen to and speak into. start() launches pulseaudio with
 * two null sinks and waits until its socket answers; then parec can record what programs play, and
 * pacat can feed a generated tone to the microphone side. Both clients reach the server through
 * address() and share one sample format. analyse() needs no server: it reduces samples in that
 * format to a frequency, a length and a start time.
 */
#include "SoundServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QThread>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int kStartTimeoutMs = 10000;

// Shared by recorder and player so that they cannot drift apart. The samples are copied to and
// from qint16 unchanged, which fits s16le on a little-endian machine.
QStringList sampleFormat()
{
    return {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=%1").arg(SoundServer::kRate), QStringLiteral("--channels=1")};
}

} // namespace

SoundServer::SoundServer() = default;

SoundServer::~SoundServer()
{
    stop();
}

QString SoundServer::address() const
{
    // Must name the same socket path that start() gives to the protocol module.
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

bool SoundServer::start(QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary directory");
        return false;
    }
    QDir(m_dir.path()).mkpath(QStringLiteral("run"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    // Everything the server keeps stays in the directory, away from the user's own server.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // An inherited PULSE_SERVER would name a server other than this one.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(environment);
    // Error messages of the server show up in the test's own output, while its standard output is
    // dropped.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    // Without daemonizing, pulseaudio stays the child that stopProcess() can end. -n skips the
    // default start-up script, so the modules come from the -L options here, and the idle time of
    // -1 keeps the server up while no client is connected.
    m_server.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--log-level=error"), QStringLiteral("--disable-shm=yes"),
             QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
             QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=speaker rate=%1").arg(kRate),
             QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=mic rate=%1").arg(kRate)});
    if (!m_server.waitForStarted()) {
        *error = QStringLiteral("pulseaudio did not start: %1").arg(m_server.errorString());
        return false;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    bool answering = false;
    // A started process has not opened its socket yet, so a real connection is the sign of
    // readiness. Each round uses a fresh probe, waits up to 200 ms for it and pauses 50 ms after a
    // failure.
    while (!answering && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
        QLocalSocket probe;
        probe.connectToServer(socket);
        answering = probe.waitForConnected(200);
        if (!answering)
            QThread::msleep(50);
    }
    if (!answering) {
        *error = QStringLiteral("pulseaudio did not open %1").arg(socket);
        stop();
        return false;
    }
    // Programs that name no device then play into "speaker" and record from the monitor of "mic".
    return runControl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")}, error)
            && runControl({QStringLiteral("set-default-source"), QStringLiteral("mic.monitor")},
                          error);
}

bool SoundServer::runControl(const QStringList &arguments, QString *error)
{
    QProcess control;
    control.setProcessChannelMode(QProcess::MergedChannels);
    control.start(QStringLiteral("pactl"),
                  QStringList {QStringLiteral("--server=") + address()} + arguments);
    if (!control.waitForFinished(kStartTimeoutMs) || control.exitCode() != 0) {
        *error = QStringLiteral("pactl %1 failed: %2")
                         .arg(arguments.join(QLatin1Char(' ')),
                              QString::fromLocal8Bit(control.readAll()));
        return false;
    }
    return true;
}

void SoundServer::stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // A polite request first; a process that ignores it for 3 seconds is killed.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

void SoundServer::stop()
{
    // The clients go before the server, so that they do not end on a lost connection.
    stopProcess(m_player);
    stopProcess(m_recorder);
    stopProcess(m_server);
}

bool SoundServer::startRecording(QString *error)
{
    // Samples left from an earlier recording would otherwise precede the new ones.
    m_recorded.clear();
    m_recorder.start(QStringLiteral("parec"),
                     QStringList {QStringLiteral("--server=") + address(),
                                  QStringLiteral("--device=speaker.monitor"),
                                  QStringLiteral("--latency-msec=20")}
                             + sampleFormat());
    if (!m_recorder.waitForStarted()) {
        *error = QStringLiteral("parec did not start: %1").arg(m_recorder.errorString());
        return false;
    }
    // The monitor sends silence as soon as the stream is up; sound before that would be lost.
    if (!m_recorder.waitForReadyRead(kStartTimeoutMs)) {
        *error = QStringLiteral("parec recorded nothing");
        return false;
    }
    return true;
}

QByteArray SoundServer::recording()
{
    // Reading empties the process's buffer, so new bytes are added to those kept; repeated calls
    // return the recording from its beginning.
    m_recorded += m_recorder.readAllStandardOutput();
    return m_recorded;
}

QByteArray SoundServer::stopRecording()
{
    recording();
    stopProcess(m_recorder);
    // Adds what arrived while parec was ending, and leaves the kept samples empty.
    return std::exchange(m_recorded, {}) + m_recorder.readAllStandardOutput();
}

bool SoundServer::playIntoMicrophone(int frequency, int milliseconds, QString *error)
{
    // 500 ms make 44100 * 500 / 1000 = 22050 samples, or 44100 bytes. The widening comes before
    // the product, which for 60000 ms would be 2646000000 and overflow an int.
    const qsizetype count = qsizetype(kRate) * milliseconds / 1000;
    QByteArray samples(count * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        // The peak of 16000 fits a qint16 and lies far above the level of 2000 that analyse()
        // calls loud.
        const auto value
                = qint16(std::lround(16000 * std::sin(2 * M_PI * frequency * double(i) / kRate)));
        std::memcpy(samples.data() + i * 2, &value, 2);
    }
    m_player.start(QStringLiteral("pacat"),
                   QStringList {QStringLiteral("--server=") + address(),
                                QStringLiteral("--playback"), QStringLiteral("--device=mic")}
                           + sampleFormat());
    if (!m_player.waitForStarted()) {
        *error = QStringLiteral("pacat did not start: %1").arg(m_player.errorString());
        return false;
    }
    m_player.write(samples);
    // The channel closes after the buffered samples have been written; pacat then sees the end of
    // its input and finishes. The writing goes on in the event loop, which the caller has to keep
    // running.
    m_player.closeWriteChannel();
    return true;
}

SoundServer::Tone SoundServer::analyse(const QByteArray &samples, int rate)
{
    // An odd byte at the end, half a sample, is ignored.
    const qsizetype count = samples.size() / 2;
    std::vector<qint16> values(static_cast<size_t>(count));
    std::memcpy(values.data(), samples.constData(), size_t(count) * 2);
    constexpr int loud = 2000;
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < count; ++i) {
        // Widened to int first, because the magnitude of -32768 does not fit a qint16.
        if (std::abs(int(values[size_t(i)])) > loud) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A loud span under a tenth of a second, 4410 samples at 44100 Hz, is treated as no tone.
    if (first < 0 || last - first < rate / 10)
        return {};
    // Crossings with some hysteresis, so that noise near zero does not count twice.
    int crossings = 0;
    int sign = values[size_t(first)] > 0 ? 1 : -1;
    qsizetype firstCrossing = -1;
    qsizetype lastCrossing = -1;
    for (qsizetype i = first; i <= last; ++i) {
        const qint16 v = values[size_t(i)];
        // The sign flips once the signal is beyond 500 on the other side, a quarter of the loud
        // level; wavering between -500 and 500 changes nothing.
        if ((sign > 0 && v < -loud / 4) || (sign < 0 && v > loud / 4)) {
            sign = -sign;
            // The first crossing starts the clock and is not counted, so crossings is the number
            // of half periods between the first and the last one.
            if (firstCrossing < 0)
                firstCrossing = i;
            else
                ++crossings;
            lastCrossing = i;
        }
    }
    // Two counted crossings also guarantee that the time divided by below is not zero.
    if (crossings < 2)
        return {};
    // A period has two crossings: 440 of them within 0.5 seconds give 440 / 2 / 0.5 = 440 Hz.
    return {crossings / 2.0 / (double(lastCrossing - firstCrossing) / rate),
            double(last - first) / rate, double(first) / rate};
}
