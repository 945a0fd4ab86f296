/*
 * Turns RDP device options into profile settings and back, and works out the local path and remote
 * name of a shared folder. Writing and reading share the name tables for sound and monitors, so
 * both sides agree on the stored words. Reading starts from a default-constructed object and
 * replaces a field only with a value that passes its check, so a damaged setting does not spoil
 * the others. Folder paths are stored unexpanded; "~" is resolved only when expandedFolderPath()
 * is called.
 */
#include "RdpDeviceOptions.h"

#include "ProfileSettingKeys.h"
#include "ProfileSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace {

namespace Keys = ProfileSettingKeys;

// These words are what profiles store. Changing one makes profiles already saved with it fall back
// to the default on reading.
constexpr std::array kSoundNames = {
        std::pair {RdpDeviceOptions::Sound::PlayHere, "local"},
        std::pair {RdpDeviceOptions::Sound::LeaveOnRemote, "remote"},
        std::pair {RdpDeviceOptions::Sound::Off, "off"},
};
constexpr std::array kMonitorsNames = {
        std::pair {RdpDeviceOptions::Monitors::ThisWindow, "window"},
        std::pair {RdpDeviceOptions::Monitors::FullscreenThisMonitor, "fullscreen"},
        std::pair {RdpDeviceOptions::Monitors::FullscreenAllMonitors, "all"},
        std::pair {RdpDeviceOptions::Monitors::Chosen, "chosen"},
};

// Looks a word up without regard to case. An empty or unknown word gives the fallback, which is
// how a missing setting gets its default.
template<typename Enum, size_t N>
Enum fromName(const std::array<std::pair<Enum, const char *>, N> &names, const QString &text,
              Enum fallback)
{
    for (const auto &[value, name] : names) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return value;
    }
    return fallback;
}

template<typename Enum, size_t N>
QString toName(const std::array<std::pair<Enum, const char *>, N> &names, Enum value)
{
    for (const auto &[candidate, name] : names) {
        if (candidate == value)
            return QLatin1String(name);
    }
    return {};
}

// Scale factors the protocol accepts.
bool validDesktopScale(int percent)
{
    return percent >= 100 && percent <= 500;
}

bool validDeviceScale(int percent)
{
    return percent == 100 || percent == 140 || percent == 180;
}

// A refused value becomes 0, which means following the local screen. A device scale of 150 gives
// 0, for example, while 140 is kept.
int percentSetting(int value, bool (*valid)(int))
{
    return valid(value) ? value : 0;
}

} // namespace

QString RdpDeviceOptions::soundName(Sound sound)
{
    return toName(kSoundNames, sound);
}

QString RdpDeviceOptions::monitorsName(Monitors monitors)
{
    return toName(kMonitorsNames, monitors);
}

void RdpDeviceOptions::writeTo(ProfileSettings &settings) const
{
    settings.setValue(Keys::rdpSound, soundName(sound));
    settings.setValue(Keys::rdpMicrophone, microphone);
    QJsonArray array;
    for (const RdpSharedFolder &folder : folders) {
        // Name and read-only flag are written only when set, so a plain writable folder is just
        // {"path":"~/Docs"}. Reading takes the missing members as an empty name and false.
        QJsonObject object {{QStringLiteral("path"), folder.path}};
        if (!folder.name.isEmpty())
            object.insert(QStringLiteral("name"), folder.name);
        if (folder.readOnly)
            object.insert(QStringLiteral("readOnly"), true);
        array.append(object);
    }
    settings.setValue(Keys::rdpFolders,
                      array.isEmpty() ? QString()
                                      : QString::fromUtf8(
                                              QJsonDocument(array).toJson(QJsonDocument::Compact)));
    settings.setValue(Keys::rdpMonitors, monitorsName(monitors));
    QStringList indexes;
    for (int index : chosenMonitors)
        indexes.append(QString::number(index));
    settings.setValue(Keys::rdpChosenMonitors, indexes.join(QLatin1Char(',')));
    // A default QSize is -1 by -1 and so not valid; it is stored as empty text, as is a size with
    // a zero side. 1920 by 1080 becomes "1920x1080".
    settings.setValue(Keys::rdpResolution,
                      fixedResolution.isValid() && !fixedResolution.isEmpty()
                              ? QStringLiteral("%1x%2")
                                        .arg(fixedResolution.width())
                                        .arg(fixedResolution.height())
                              : QString());
    settings.setValue(Keys::rdpColorDepth, colorDepth);
    settings.setValue(Keys::rdpDesktopScale, desktopScalePercent);
    settings.setValue(Keys::rdpDeviceScale, deviceScalePercent);
}

RdpDeviceOptions RdpDeviceOptions::fromSettings(const ProfileSettings &settings)
{
    RdpDeviceOptions options;
    options.sound = fromName(kSoundNames, settings.value(Keys::rdpSound), options.sound);
    options.microphone = settings.value(Keys::rdpMicrophone);
    // Empty or broken JSON yields a null document, whose array is empty, so no separate error
    // check is needed.
    const QJsonArray folders
            = QJsonDocument::fromJson(settings.value(Keys::rdpFolders).toUtf8()).array();
    for (const QJsonValue &value : folders) {
        const QJsonObject object = value.toObject();
        RdpSharedFolder folder {object.value(QStringLiteral("path")).toString().trimmed(),
                                object.value(QStringLiteral("name")).toString().trimmed(),
                                object.value(QStringLiteral("readOnly")).toBool()};
        // An entry that is no object reads as an empty one and is dropped here for want of a path.
        if (!folder.path.isEmpty())
            options.folders.append(folder);
    }
    options.monitors
            = fromName(kMonitorsNames, settings.value(Keys::rdpMonitors), options.monitors);
    const QStringList chosen
            = settings.value(Keys::rdpChosenMonitors).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : chosen) {
        bool ok = false;
        const int index = part.trimmed().toInt(&ok);
        // The list keeps its order without repeats: "2, 0,2,x,40" gives 2 and 0, as "x" is no
        // number and 40 is beyond the limit.
        if (ok && index >= 0 && index < 16 && !options.chosenMonitors.contains(index))
            options.chosenMonitors.append(index);
    }
    const QStringList size = settings.value(Keys::rdpResolution).split(QLatin1Char('x'));
    if (size.size() == 2) {
        const int width = size.at(0).trimmed().toInt();
        const int height = size.at(1).trimmed().toInt();
        // Text that is no number reads as 0 and fails this range too. Both sides must pass, or the
        // desktop goes on following the window.
        if (width >= 200 && width <= 8192 && height >= 200 && height <= 8192)
            options.fixedResolution = QSize(width, height);
    }
    const int depth = settings.value(Keys::rdpColorDepth);
    if (depth == 32 || depth == 24 || depth == 16)
        options.colorDepth = depth;
    options.desktopScalePercent
            = percentSetting(settings.value(Keys::rdpDesktopScale), validDesktopScale);
    options.deviceScalePercent
            = percentSetting(settings.value(Keys::rdpDeviceScale), validDeviceScale);
    return options;
}

QString expandedFolderPath(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed == QLatin1String("~"))
        return QDir::homePath();
    // Dropping just the "~" keeps the slash, so "~/Docs" becomes the home path followed by
    // "/Docs". Another user's home, as in "~other/Docs", is not expanded.
    if (trimmed.startsWith(QLatin1String("~/")))
        return QDir::homePath() + trimmed.mid(1);
    return trimmed;
}

QString remoteFolderName(const RdpSharedFolder &folder)
{
    QString name = folder.name.trimmed();
    // cleanPath() removes a trailing slash, without which "/srv/data/" would have an empty file
    // name instead of "data".
    if (name.isEmpty())
        name = QFileInfo(QDir::cleanPath(expandedFolderPath(folder.path))).fileName();
    // The path "/" has no last part to take a name from.
    if (name.isEmpty())
        name = QStringLiteral("root");
    // FreeRDP announces a space as an underscore; saying so here keeps the log truthful.
    return name.replace(QLatin1Char(' '), QLatin1Char('_'));
}
