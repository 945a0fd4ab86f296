/*
 * Translates device choices between RdpDeviceOptions and the flat text map kept with a profile,
 * and works out a shared folder's local path and remote name. settings() writes only what differs
 * from a default-constructed object, and fromSettings() starts from such an object and replaces a
 * member only when the stored text passes its check. Both directions share the key constants and
 * the two name tables, so a key or name changed there no longer matches profiles already stored.
 */
#include "RdpDeviceOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace {

const QString kSound = QStringLiteral("rdp.sound");
const QString kMicrophone = QStringLiteral("rdp.microphone");
const QString kFolders = QStringLiteral("rdp.folders");
const QString kMonitors = QStringLiteral("rdp.monitors");
const QString kChosenMonitors = QStringLiteral("rdp.chosenMonitors");
const QString kResolution = QStringLiteral("rdp.resolution");
const QString kColorDepth = QStringLiteral("rdp.colorDepth");
const QString kDesktopScale = QStringLiteral("rdp.desktopScale");
const QString kDeviceScale = QStringLiteral("rdp.deviceScale");

// The texts are the stored form. Reading goes through fromName() and writing through toName(), so
// a new enumerator needs an entry here; without one it is written as an empty string and read back
// as the default.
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

// Linear search that ignores case, so "Remote" matches "remote". A missing setting arrives as an
// empty string, matches no entry and gives the fallback.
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

// Returns 0, which stands for "follow the local screen", for text that is no number or that the
// given check rejects. "150" gives 150 with validDesktopScale but 0 with validDeviceScale, and
// "150%" gives 0 with either.
int percentSetting(const QString &text, bool (*valid)(int))
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && valid(value) ? value : 0;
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

QMap<QString, QString> RdpDeviceOptions::settings() const
{
    // Comparing with a fresh object keeps the defaults in one place, the header. A left-out key
    // means whatever the default is when the profile is read, so changing a default there also
    // changes stored profiles.
    const RdpDeviceOptions defaults;
    QMap<QString, QString> out;
    if (sound != defaults.sound)
        out.insert(kSound, soundName(sound));
    if (microphone)
        out.insert(kMicrophone, QStringLiteral("on"));
    if (!folders.isEmpty()) {
        // Folders go into one setting as compact JSON, for example
        // [{"path":"~/docs","readOnly":true}]. The path is stored unexpanded, so "~" is resolved
        // only when it is used.
        QJsonArray array;
        for (const RdpSharedFolder &folder : folders) {
            QJsonObject object {{QStringLiteral("path"), folder.path}};
            if (!folder.name.isEmpty())
                object.insert(QStringLiteral("name"), folder.name);
            if (folder.readOnly)
                object.insert(QStringLiteral("readOnly"), true);
            array.append(object);
        }
        out.insert(kFolders,
                   QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    }
    if (monitors != defaults.monitors)
        out.insert(kMonitors, monitorsName(monitors));
    if (!chosenMonitors.isEmpty()) {
        QStringList indexes;
        for (int index : chosenMonitors)
            indexes.append(QString::number(index));
        out.insert(kChosenMonitors, indexes.join(QLatin1Char(',')));
    }
    if (fixedResolution.isValid() && !fixedResolution.isEmpty())
        out.insert(
                kResolution,
                QStringLiteral("%1x%2").arg(fixedResolution.width()).arg(fixedResolution.height()));
    if (colorDepth != defaults.colorDepth)
        out.insert(kColorDepth, QString::number(colorDepth));
    if (desktopScalePercent != 0)
        out.insert(kDesktopScale, QString::number(desktopScalePercent));
    if (deviceScalePercent != 0)
        out.insert(kDeviceScale, QString::number(deviceScalePercent));
    return out;
}

RdpDeviceOptions RdpDeviceOptions::fromSettings(const QMap<QString, QString> &settings)
{
    RdpDeviceOptions options;
    options.sound = fromName(kSoundNames, settings.value(kSound), options.sound);
    options.microphone
            = settings.value(kMicrophone).compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
    // Malformed JSON yields an empty array and an entry that is no object yields an empty path, so
    // bad data costs only the folders concerned and never the rest of the profile.
    const QJsonArray folders = QJsonDocument::fromJson(settings.value(kFolders).toUtf8()).array();
    for (const QJsonValue &value : folders) {
        const QJsonObject object = value.toObject();
        RdpSharedFolder folder {object.value(QStringLiteral("path")).toString().trimmed(),
                                object.value(QStringLiteral("name")).toString().trimmed(),
                                object.value(QStringLiteral("readOnly")).toBool()};
        if (!folder.path.isEmpty())
            options.folders.append(folder);
    }
    options.monitors = fromName(kMonitorsNames, settings.value(kMonitors), options.monitors);
    // Keeps the stored order and drops what is not a number, is outside 0 to 15 or came before:
    // "2, 0,2,99" becomes 2, 0.
    for (const QString &part :
         settings.value(kChosenMonitors).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int index = part.trimmed().toInt(&ok);
        if (ok && index >= 0 && index < 16 && !options.chosenMonitors.contains(index))
            options.chosenMonitors.append(index);
    }
    // A missing setting splits into one empty part and is skipped. A part that is no number
    // converts to 0 and fails the range check, so "1920x" leaves the resolution empty while
    // "1920x1080" is taken.
    const QStringList size = settings.value(kResolution).split(QLatin1Char('x'));
    if (size.size() == 2) {
        const int width = size.at(0).trimmed().toInt();
        const int height = size.at(1).trimmed().toInt();
        if (width >= 200 && width <= 8192 && height >= 200 && height <= 8192)
            options.fixedResolution = QSize(width, height);
    }
    const int depth = settings.value(kColorDepth).trimmed().toInt();
    if (depth == 32 || depth == 24 || depth == 16)
        options.colorDepth = depth;
    options.desktopScalePercent = percentSetting(settings.value(kDesktopScale), validDesktopScale);
    options.deviceScalePercent = percentSetting(settings.value(kDeviceScale), validDeviceScale);
    return options;
}

// Only a lone "~" or a leading "~/" is expanded; "~other/docs" stays as it is. mid(1) keeps the
// slash, so "~/docs" becomes the home path followed by "/docs".
QString expandedFolderPath(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed == QLatin1String("~"))
        return QDir::homePath();
    if (trimmed.startsWith(QLatin1String("~/")))
        return QDir::homePath() + trimmed.mid(1);
    return trimmed;
}

// The given name wins, then the last part of the path, then "root" for a path such as "/" that has
// no last part. cleanPath() drops a trailing slash, without which "~/docs/" would have an empty
// file name. The result is never empty.
QString remoteFolderName(const RdpSharedFolder &folder)
{
    QString name = folder.name.trimmed();
    if (name.isEmpty())
        name = QFileInfo(QDir::cleanPath(expandedFolderPath(folder.path))).fileName();
    if (name.isEmpty())
        name = QStringLiteral("root");
    // FreeRDP announces a space as an underscore; saying so here keeps the log truthful.
    return name.replace(QLatin1Char(' '), QLatin1Char('_'));
}
