/*
 * Builds the readable summary of a profile's device choices. lines() puts the list together in a
 * fixed order and takes the wording for sound and monitors from the two functions before it;
 * nothing is changed or checked against the actual screens or folders.
 */
#include "RdpDeviceSummary.h"

namespace RdpDeviceSummary {

QString sound(RdpDeviceOptions::Sound sound)
{
    switch (sound) {
    case RdpDeviceOptions::Sound::PlayHere:
        return QStringLiteral("Play on this computer");
    case RdpDeviceOptions::Sound::LeaveOnRemote:
        return QStringLiteral("Leave on the remote computer");
    case RdpDeviceOptions::Sound::Off:
        return QStringLiteral("Off");
    }
    // Reached only by a value outside the enumerators, which gives an empty text.
    return {};
}

QString monitors(const RdpDeviceOptions &options)
{
    switch (options.monitors) {
    case RdpDeviceOptions::Monitors::ThisWindow:
        return QStringLiteral("This window");
    case RdpDeviceOptions::Monitors::FullscreenThisMonitor:
        return QStringLiteral("Fullscreen on this monitor");
    case RdpDeviceOptions::Monitors::FullscreenAllMonitors:
        return QStringLiteral("Fullscreen on all monitors");
    case RdpDeviceOptions::Monitors::Chosen: {
        QStringList numbers;
        // Indexes count from 0 but people count monitors from 1, so stored 0 and 2 read
        // "Fullscreen on monitors 1, 3".
        for (int index : options.chosenMonitors)
            numbers.append(QString::number(index + 1));
        return QStringLiteral("Fullscreen on monitors %1").arg(numbers.join(QStringLiteral(", ")));
    }
    }
    return {};
}

QStringList lines(const RdpDeviceOptions &options)
{
    QStringList out;
    out << QStringLiteral("Sound: %1").arg(sound(options.sound));
    out << QStringLiteral("Microphone: %1")
                    .arg(options.microphone ? QStringLiteral("On") : QStringLiteral("Off"));
    if (options.folders.isEmpty())
        out << QStringLiteral("Shared folders: none");
    // Shows the path as the user wrote it, with "~" unexpanded, but the remote name as
    // remoteFolderName() works it out, so "~/My Files" without a name appears as "My_Files".
    for (const RdpSharedFolder &folder : options.folders)
        out << QStringLiteral("Shared folder: %1 as \"%2\"%3")
                        .arg(folder.path, remoteFolderName(folder),
                             folder.readOnly ? QStringLiteral(", read-only") : QString());
    out << QStringLiteral("Monitors: %1").arg(monitors(options));
    const QSize fixed = options.fixedResolution;
    // An unset or empty size means no fixed resolution.
    const QString resolution = fixed.isValid() && !fixed.isEmpty()
            ? QStringLiteral("%1 \u00d7 %2").arg(fixed.width()).arg(fixed.height())
            : QStringLiteral("follows the window");
    out << QStringLiteral("Resolution: %1, %2-bit colour").arg(resolution).arg(options.colorDepth);
    // 0 stands for no override, so it is put in words rather than shown as "0 %".
    const auto percent = [](int value) {
        return value > 0 ? QStringLiteral("%1 %").arg(value) : QStringLiteral("as this screen");
    };
    out << QStringLiteral("Scale: desktop %1, device %2")
                    .arg(percent(options.desktopScalePercent), percent(options.deviceScalePercent));
    return out;
}

} // namespace RdpDeviceSummary
