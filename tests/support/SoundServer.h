#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A PulseAudio server of the test's own, in a temporary directory, with two null sinks:
// "speaker" (the default sink, whose monitor is recorded) and "mic" (whose monitor is the
// default source, so a tone played into it is what a microphone would hear).
class SoundServer
{
public:
    static constexpr int kRate = 44100;

    SoundServer();
    ~SoundServer();

    // False, with the reason in error, when the server does not come up.
    bool start(QString *error);
    void stop();
    // For PULSE_SERVER.
    QString address() const;

    // Records the speaker's monitor as 16-bit mono samples until stopRecording().
    bool startRecording(QString *error);
    // What has been recorded so far (keep the event loop running to have it grow).
    QByteArray recording();
    QByteArray stopRecording();
    // Plays a sine tone into the microphone sink; returns at once.
    bool playIntoMicrophone(int frequency, int milliseconds, QString *error);

    struct Tone
    {
        double frequency = 0;
        double seconds = 0;
        // Where the loud part starts.
        double startSeconds = 0;
    };
    // The loud part of 16-bit mono samples, its frequency by counting zero crossings; all 0
    // when nothing is loud.
    static Tone analyse(const QByteArray &samples, int rate = kRate);

private:
    bool runControl(const QStringList &arguments, QString *error);
    void stopProcess(QProcess &process);

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_recorder;
    QByteArray m_recorded;
    QProcess m_player;
};
