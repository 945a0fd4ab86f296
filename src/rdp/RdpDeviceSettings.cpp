/*
 * Writes a profile's sound, microphone, shared folder and display choices into the FreeRDP
 * settings object and asks for the channels they need. apply() drives it in a fixed order: sound
 * and microphone first, then folders, then display. Missing sound only switches sound off and is
 * logged, whereas a folder or monitor layout that cannot be set up returns a Refusal with a text
 * for the user and a raw one for detail. The display step reads the scale factors already in the
 * settings as the local screen's values, so these must have been filled in beforehand.
 */
#include "RdpDeviceSettings.h"

#include "RdpSoundServer.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <freerdp/client/cmdline.h>
#include <freerdp/settings.h>

namespace RdpDeviceSettings {

namespace {

// FreeRDP's PulseAudio back end buffers about 200 ms by default, which a user hears as the
// sound lagging the picture; 50 ms played without gaps in our loopback runs.
bool addSoundChannel(rdpSettings *settings)
{
    // The first entry names the channel and the rest are its arguments; the count passed below
    // must match the array.
    const char *params[] = {"rdpsnd", "sys:pulse", "latency:50"};
    return freerdp_client_add_static_channel(settings, 3, params);
}

bool addDynamicChannel(rdpSettings *settings, const char *name, const char *argument)
{
    const char *params[] = {name, argument};
    return freerdp_client_add_dynamic_channel(settings, 2, params);
}

// Playback is enabled only when a sound server runs, and taken back if the channel request fails,
// so the setting never promises sound without a channel behind it. With Off, both the playback and
// the remote console flag end up false.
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
        } else if (addSoundChannel(settings)) {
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
    // The order of the operands matters: the channel is requested only when the microphone is
    // wanted and a server runs, and the capture flag then follows the outcome of the request.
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
    // Besides the listed characters this rejects control characters below 0x20, such as a tab or a
    // line break.
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            return true;
    }
    return false;
}

// Looks at the whole list without touching the settings and returns the first problem found, or
// nullopt when each folder can be lent.
std::optional<Refusal> checkFolders(const QList<RdpSharedFolder> &folders)
{
    // Holds case-folded remote names, since "Docs" and "docs" count as the same name here.
    QSet<QString> names;
    for (const RdpSharedFolder &folder : folders) {
        const QString path = expandedFolderPath(folder.path);
        const QFileInfo info(path);
        // Passing both values to one arg() call replaces them together, so a "%1" inside a path is
        // not taken for a placeholder.
        const QString raw = QStringLiteral("Shared folder %1 (%2): ").arg(folder.path, path);
        if (!info.exists())
            return Refusal {QStringLiteral("The shared folder %1 does not exist.").arg(folder.path),
                            raw + QStringLiteral("not found.")};
        if (!info.isDir())
            return Refusal {
                    QStringLiteral("The shared folder %1 is not a folder.").arg(folder.path),
                    raw + QStringLiteral("not a directory.")};
        // Listing a directory needs read permission, and reaching the files in it needs execute
        // permission, so both are required.
        if (!info.isReadable() || !info.isExecutable())
            return Refusal {QStringLiteral("The shared folder %1 cannot be read.").arg(folder.path),
                            raw + QStringLiteral("no permission to list it.")};
        // The checks use the final remote name, after the fallback to the folder's own name and
        // the change of spaces to underscores. "My Files" and "My_Files" therefore clash, as do
        // "/a/docs" and "/b/docs" when neither is given a name.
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

// Creates one drive device from a name and a path and hands it to the settings. Returns false when
// either step fails.
bool addDrive(rdpSettings *settings, const RdpSharedFolder &folder)
{
    // The byte arrays are named variables because params only points into them; they have to live
    // until freerdp_device_new() returns. The name is sent as UTF-8, while the path uses the
    // encoding of local file names.
    const QByteArray name = remoteFolderName(folder).toUtf8();
    const QByteArray path = QFile::encodeName(expandedFolderPath(folder.path));
    const char *params[] = {name.constData(), path.constData()};
    RDPDR_DEVICE *drive = freerdp_device_new(RDPDR_DTYP_FILESYSTEM, 2, params);
    if (!drive)
        return false;
    // Once added, the device belongs to the settings' collection. Only when adding fails is it
    // still ours to free.
    if (!freerdp_device_collection_add(settings, drive)) {
        freerdp_device_free(drive);
        return false;
    }
    return true;
}

// Does nothing for an empty list, so a profile without folders does not request the rdpdr channel
// here.
std::optional<Refusal> applyFolders(rdpSettings *settings, const QList<RdpSharedFolder> &folders,
                                    const std::function<void(const QString &)> &log)
{
    if (folders.isEmpty())
        return std::nullopt;
    // All folders are checked before the first drive is added, so a bad third folder does not
    // leave two drives in the settings.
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
    // One rdpdr channel carries all the drives, so it is requested once, after the loop.
    const char *params[] = {"rdpdr"};
    if (!freerdp_settings_set_bool(settings, FreeRDP_DeviceRedirection, TRUE)
        || !freerdp_client_add_static_channel(settings, 1, params))
        return Refusal {QStringLiteral("Shared folders could not be set up."),
                        QStringLiteral("Enabling the rdpdr channel failed.")};
    return std::nullopt;
}

// Copies the layout into FreeRDP's monitor array and sets the desktop to the layout's span.
// Returns false at the first setting that fails, with the earlier ones left in place;
// applyDisplay() turns that into a Refusal.
bool applyMonitors(rdpSettings *settings, const RdpMonitorLayout &layout, int desktopScale,
                   int deviceScale)
{
    const auto count = UINT32(layout.monitors.size());
    // The array must have its size before the loop fetches elements from it by index. Passing no
    // data asks only for room for count entries.
    if (!freerdp_settings_set_pointer_len(settings, FreeRDP_MonitorDefArray, nullptr, count)
        || !freerdp_settings_set_uint32(settings, FreeRDP_MonitorCount, count))
        return false;
    for (UINT32 i = 0; i < count; ++i) {
        const RdpMonitor &from = layout.monitors.at(i);
        auto *monitor = static_cast<rdpMonitor *>(
                freerdp_settings_get_pointer_array_writable(settings, FreeRDP_MonitorDefArray, i));
        if (!monitor)
            return false;
        *monitor = {};
        monitor->x = from.rect.x();
        monitor->y = from.rect.y();
        monitor->width = from.rect.width();
        monitor->height = from.rect.height();
        monitor->is_primary = from.primary;
        monitor->orig_screen = i;
        monitor->attributes.physicalWidth = UINT32(from.physicalSize.width());
        monitor->attributes.physicalHeight = UINT32(from.physicalSize.height());
        // Every monitor gets the same two scale factors, as the profile holds one pair for the
        // whole session.
        monitor->attributes.desktopScaleFactor = UINT32(desktopScale);
        monitor->attributes.deviceScaleFactor = UINT32(deviceScale);
    }
    const QSize span = layout.span();
    // Multi-monitor mode is switched on only from two monitors up; a single monitor still goes
    // through the array with its attributes.
    return freerdp_settings_set_bool(settings, FreeRDP_UseMultimon, count > 1)
            && freerdp_settings_set_bool(settings, FreeRDP_HasMonitorAttributes, TRUE)
            && freerdp_settings_set_bool(settings, FreeRDP_SupportMonitorLayoutPdu, TRUE)
            && freerdp_settings_set_uint32(settings, FreeRDP_DesktopWidth, UINT32(span.width()))
            && freerdp_settings_set_uint32(settings, FreeRDP_DesktopHeight, UINT32(span.height()));
}

// Settles scale and colour depth first, as they apply in each case, and then the desktop size: a
// fixed resolution wins over the monitor layout, and with neither the size already in the settings
// stays.
std::optional<Refusal> applyDisplay(rdpSettings *settings, const RdpDeviceOptions &options,
                                    const RdpMonitorLayout &layout,
                                    const std::function<void(const QString &)> &log)
{
    // At this point the settings still hold the local screen's factor. With 125 there, a profile
    // value of 0 keeps 125 and a profile value of 150 replaces it.
    const int desktopScale = desktopScalePercent(
            options, int(freerdp_settings_get_uint32(settings, FreeRDP_DesktopScaleFactor)));
    const int deviceScale = deviceScalePercent(
            options, int(freerdp_settings_get_uint32(settings, FreeRDP_DeviceScaleFactor)));
    freerdp_settings_set_uint32(settings, FreeRDP_DesktopScaleFactor, UINT32(desktopScale));
    freerdp_settings_set_uint32(settings, FreeRDP_DeviceScaleFactor, UINT32(deviceScale));
    freerdp_settings_set_uint32(settings, FreeRDP_ColorDepth, UINT32(options.colorDepth));
    if (options.colorDepth != 32)
        log(QStringLiteral("Display: %1-bit colour.").arg(options.colorDepth));
    // Logged only when the profile overrides at least one factor; the line then shows both values
    // in effect.
    if (options.desktopScalePercent || options.deviceScalePercent)
        log(QStringLiteral("Display: desktop scale %1 %, device scale %2 %.")
                    .arg(desktopScale)
                    .arg(deviceScale));
    const QSize fixed = options.fixedResolution;
    if (fixed.isValid() && !fixed.isEmpty()) {
        // The window then scales the desktop instead of asking it to change.
        freerdp_settings_set_bool(settings, FreeRDP_DynamicResolutionUpdate, FALSE);
        freerdp_settings_set_uint32(settings, FreeRDP_DesktopWidth, UINT32(fixed.width()));
        freerdp_settings_set_uint32(settings, FreeRDP_DesktopHeight, UINT32(fixed.height()));
        log(QStringLiteral("Display: fixed resolution %1x%2.")
                    .arg(fixed.width())
                    .arg(fixed.height()));
        // Returning here skips applyMonitors(), which would overwrite the fixed size with the
        // layout's span.
        return std::nullopt;
    }
    if (layout.isEmpty())
        return std::nullopt;
    if (!applyMonitors(settings, layout, desktopScale, deviceScale))
        return Refusal {QStringLiteral("The monitor layout could not be set up."),
                        QStringLiteral("Setting FreeRDP's monitor array failed.")};
    const QSize span = layout.span();
    log(QStringLiteral("Monitors: %1 (%2x%3).")
                .arg(layout.monitors.size())
                .arg(span.width())
                .arg(span.height()));
    return std::nullopt;
}

} // namespace

// Zero or less means the profile sets no factor. RdpDisplayControl uses this function and the next
// one too, so a later resize picks its scale by the same rule as the connect.
int desktopScalePercent(const RdpDeviceOptions &options, int localPercent)
{
    return options.desktopScalePercent > 0 ? options.desktopScalePercent : localPercent;
}

int deviceScalePercent(const RdpDeviceOptions &options, int localPercent)
{
    return options.deviceScalePercent > 0 ? options.deviceScalePercent : localPercent;
}

// On a Refusal the sound and microphone settings, and possibly some drives, are already in place,
// so the settings object is left partly changed.
std::optional<Refusal> apply(rdpSettings *settings, const RdpDeviceOptions &options,
                             const RdpMonitorLayout &layout,
                             const std::function<void(const QString &)> &log)
{
    // The sound server is asked about only if playback here or the microphone needs it, and only
    // once, so both steps act on the same answer.
    const bool needsSoundServer
            = options.sound == RdpDeviceOptions::Sound::PlayHere || options.microphone;
    const bool serverRunning = needsSoundServer && RdpSoundServer::isRunning();
    applySound(settings, options.sound, serverRunning, log);
    applyMicrophone(settings, options.microphone, serverRunning, log);
    // Folders come before the display, so a folder that cannot be lent ends the setup before any
    // display setting is changed.
    if (auto refusal = applyFolders(settings, options.folders, log))
        return refusal;
    return applyDisplay(settings, options, layout, log);
}

} // namespace RdpDeviceSettings
