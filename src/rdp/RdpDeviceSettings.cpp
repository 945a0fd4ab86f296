#include "RdpDeviceSettings.h"

#include "RdpSoundServer.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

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

// Characters the remote side cannot show in a drive's name.
bool unfitFolderName(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            return true;
    }
    return false;
}

std::optional<Refusal> checkFolders(const QList<RdpSharedFolder> &folders)
{
    QSet<QString> names;
    for (const RdpSharedFolder &folder : folders) {
        const QString path = expandedFolderPath(folder.path);
        const QFileInfo info(path);
        const QString raw = QStringLiteral("Shared folder %1 (%2): ").arg(folder.path, path);
        if (!info.exists())
            return Refusal {QStringLiteral("The shared folder %1 does not exist.").arg(folder.path),
                            raw + QStringLiteral("not found.")};
        if (!info.isDir())
            return Refusal {
                    QStringLiteral("The shared folder %1 is not a folder.").arg(folder.path),
                    raw + QStringLiteral("not a directory.")};
        if (!info.isReadable() || !info.isExecutable())
            return Refusal {QStringLiteral("The shared folder %1 cannot be read.").arg(folder.path),
                            raw + QStringLiteral("no permission to list it.")};
        const QString name = remoteFolderName(folder);
        if (unfitFolderName(name))
            return Refusal {QStringLiteral("The name \"%1\" of the shared folder %2 cannot be "
                                           "shown remotely; it must not contain \\ / : * ? \" "
                                           "< > |.")
                                    .arg(name, folder.path),
                            raw + QStringLiteral("unfit remote name.")};
        if (names.contains(name.toCaseFolded()))
            return Refusal {QStringLiteral("Two shared folders are named \"%1\" on the remote "
                                           "computer; give one of them another name.")
                                    .arg(name),
                            raw + QStringLiteral("remote name used twice.")};
        names.insert(name.toCaseFolded());
    }
    return std::nullopt;
}

bool addDrive(rdpSettings *settings, const RdpSharedFolder &folder)
{
    const QByteArray name = remoteFolderName(folder).toUtf8();
    const QByteArray path = QFile::encodeName(expandedFolderPath(folder.path));
    const char *params[] = {name.constData(), path.constData()};
    RDPDR_DEVICE *drive = freerdp_device_new(RDPDR_DTYP_FILESYSTEM, 2, params);
    if (!drive)
        return false;
    if (!freerdp_device_collection_add(settings, drive)) {
        freerdp_device_free(drive);
        return false;
    }
    return true;
}

std::optional<Refusal> applyFolders(rdpSettings *settings, const QList<RdpSharedFolder> &folders,
                                    const std::function<void(const QString &)> &log)
{
    if (folders.isEmpty())
        return std::nullopt;
    if (auto refusal = checkFolders(folders))
        return refusal;
    for (const RdpSharedFolder &folder : folders) {
        if (!addDrive(settings, folder))
            return Refusal {
                    QStringLiteral("The shared folder %1 could not be set up.").arg(folder.path),
                    QStringLiteral("freerdp_device_collection_add failed.")};
        log(QStringLiteral("Shared folder: %1 as \"%2\"%3.")
                    .arg(expandedFolderPath(folder.path), remoteFolderName(folder),
                         folder.readOnly ? QStringLiteral(", read-only") : QString()));
    }
    const char *params[] = {"rdpdr"};
    if (!freerdp_settings_set_bool(settings, FreeRDP_DeviceRedirection, TRUE)
        || !freerdp_client_add_static_channel(settings, 1, params))
        return Refusal {QStringLiteral("Shared folders could not be set up."),
                        QStringLiteral("Enabling the rdpdr channel failed.")};
    return std::nullopt;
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
    return applyFolders(settings, options.folders, log);
}

} // namespace RdpDeviceSettings
