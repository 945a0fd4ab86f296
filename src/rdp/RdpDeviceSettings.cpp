#include "RdpDeviceSettings.h"

#include "RdpSoundServer.h"

#include <freerdp/client/cmdline.h>
#include <freerdp/settings.h>

namespace RdpDeviceSettings {

namespace {

bool addStaticChannel(rdpSettings *settings, const char *name, const char *argument)
{
    const char *params[] = {name, argument};
    return freerdp_client_add_static_channel(settings, 2, params);
}

bool addDynamicChannel(rdpSettings *settings, const char *name, const char *argument)
{
    const char *params[] = {name, argument};
    return freerdp_client_add_dynamic_channel(settings, 2, params);
}

void applySound(rdpSettings *settings, RdpDeviceOptions::Sound sound, bool serverRunning,
                const std::function<void(const QString &)> &log)
{
    const bool playHere = sound == RdpDeviceOptions::Sound::PlayHere && serverRunning;
    freerdp_settings_set_bool(settings, FreeRDP_AudioPlayback, playHere);
    freerdp_settings_set_bool(settings, FreeRDP_RemoteConsoleAudio,
                              sound == RdpDeviceOptions::Sound::LeaveOnRemote);
    switch (sound) {
    case RdpDeviceOptions::Sound::PlayHere:
        if (!serverRunning) {
            log(QStringLiteral("Sound: no sound server runs on this computer (PulseAudio or "
                               "PipeWire), so sound is off for this session."));
        } else if (addStaticChannel(settings, "rdpsnd", "sys:pulse")) {
            log(QStringLiteral("Sound: played on this computer."));
        } else {
            freerdp_settings_set_bool(settings, FreeRDP_AudioPlayback, FALSE);
            log(QStringLiteral("RDP warning: the sound channel could not be set up; sound is "
                               "off."));
        }
        break;
    case RdpDeviceOptions::Sound::LeaveOnRemote:
        log(QStringLiteral("Sound: left on the remote computer."));
        break;
    case RdpDeviceOptions::Sound::Off:
        break;
    }
}

void applyMicrophone(rdpSettings *settings, bool wanted, bool serverRunning,
                     const std::function<void(const QString &)> &log)
{
    const bool on = wanted && serverRunning && addDynamicChannel(settings, "audin", "sys:pulse");
    freerdp_settings_set_bool(settings, FreeRDP_AudioCapture, on);
    if (on)
        log(QStringLiteral("Microphone: this computer's microphone is lent to the session."));
    else if (wanted)
        log(QStringLiteral("Microphone: no sound server runs on this computer, so the "
                           "microphone is off for this session."));
}

} // namespace

std::optional<Refusal> apply(rdpSettings *settings, const RdpDeviceOptions &options,
                             const std::function<void(const QString &)> &log)
{
    const bool needsSoundServer
            = options.sound == RdpDeviceOptions::Sound::PlayHere || options.microphone;
    const bool serverRunning = needsSoundServer && RdpSoundServer::isRunning();
    applySound(settings, options.sound, serverRunning, log);
    applyMicrophone(settings, options.microphone, serverRunning, log);
    return std::nullopt;
}

} // namespace RdpDeviceSettings
