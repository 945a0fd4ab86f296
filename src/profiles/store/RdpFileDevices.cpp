#include "RdpFileDevices.h"

#include "RdpDeviceOptions.h"

namespace RdpFileDevices {

namespace {

using namespace Qt::StringLiterals;

const QString kAudioMode = u"audiomode"_s;
const QString kAudioCapture = u"audiocapturemode"_s;
const QString kDrives = u"drivestoredirect"_s;
const QString kMultimon = u"use multimon"_s;
const QString kSelectedMonitors = u"selectedmonitors"_s;
const QString kWidth = u"desktopwidth"_s;
const QString kHeight = u"desktopheight"_s;
const QString kBpp = u"session bpp"_s;
const QString kScale = u"desktopscalefactor"_s;
const QString kScreenMode = u"screen mode id"_s;

// An integer value; -1 when absent or unreadable.
int number(const QHash<QString, QString> &values, const QString &key)
{
    bool ok = false;
    const int value = values.value(key).trimmed().toInt(&ok);
    return ok ? value : -1;
}

void applySound(const QHash<QString, QString> &values, RdpDeviceOptions &options,
                QStringList *leftOut)
{
    using Sound = RdpDeviceOptions::Sound;
    if (values.contains(kAudioMode)) {
        static const Sound modes[] = {Sound::PlayHere, Sound::LeaveOnRemote, Sound::Off};
        const int mode = number(values, kAudioMode);
        if (mode >= 0 && mode <= 2)
            options.sound = modes[mode];
        else
            leftOut->append(kAudioMode);
    }
    if (values.contains(kAudioCapture)) {
        const int capture = number(values, kAudioCapture);
        if (capture == 0 || capture == 1)
            options.microphone = capture == 1;
        else
            leftOut->append(kAudioCapture);
    }
}

// Windows drive letters and "all drives" mean nothing here; folders written as local paths
// are kept (home only when the file names it).
void applyDrives(const QHash<QString, QString> &values, RdpDeviceOptions &options,
                 QStringList *leftOut)
{
    if (!values.contains(kDrives))
        return;
    bool skipped = false;
    for (const QString &entry : values.value(kDrives).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString path = entry.trimmed();
        if (path.startsWith(QLatin1Char('/')) || path == "~"_L1 || path.startsWith("~/"_L1))
            options.folders.append({path, QString(), false});
        else
            skipped = true;
    }
    if (skipped || options.folders.isEmpty())
        leftOut->append(kDrives);
}

void applyMonitors(const QHash<QString, QString> &values, RdpDeviceOptions &options,
                   QStringList *leftOut)
{
    using Monitors = RdpDeviceOptions::Monitors;
    const bool fullscreen = number(values, kScreenMode) == 2;
    const bool multimon = number(values, kMultimon) == 1;
    QList<int> chosen;
    for (const QString &part :
         values.value(kSelectedMonitors).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int index = part.trimmed().toInt(&ok);
        if (ok && index >= 0 && index < 16 && !chosen.contains(index))
            chosen.append(index);
    }
    if (values.contains(kSelectedMonitors) && chosen.isEmpty())
        leftOut->append(kSelectedMonitors);
    if (multimon && !chosen.isEmpty()) {
        options.monitors = Monitors::Chosen;
        options.chosenMonitors = chosen;
    } else if (multimon) {
        options.monitors = Monitors::FullscreenAllMonitors;
    } else if (fullscreen) {
        options.monitors = Monitors::FullscreenThisMonitor;
    }
}

void applyDisplay(const QHash<QString, QString> &values, RdpDeviceOptions &options,
                  QStringList *leftOut)
{
    const int width = number(values, kWidth);
    const int height = number(values, kHeight);
    if (width >= 200 && width <= 8192 && height >= 200 && height <= 8192)
        options.fixedResolution = QSize(width, height);
    else if (values.contains(kWidth) || values.contains(kHeight))
        leftOut->append(values.contains(kWidth) ? kWidth : kHeight);
    if (values.contains(kBpp)) {
        const int bpp = number(values, kBpp);
        // 15-bit colour is the 16-bit mode's sibling; 8-bit has no place any more.
        if (bpp == 32 || bpp == 24 || bpp == 16 || bpp == 15)
            options.colorDepth = bpp == 15 ? 16 : bpp;
        else
            leftOut->append(kBpp);
    }
    if (values.contains(kScale)) {
        const int scale = number(values, kScale);
        if (scale >= 100 && scale <= 500)
            options.desktopScalePercent = scale;
        else
            leftOut->append(kScale);
    }
}

} // namespace

const QStringList &keys()
{
    static const QStringList names
            = {kAudioMode, kAudioCapture, kDrives, kMultimon, kSelectedMonitors,
               kWidth,     kHeight,       kBpp,    kScale,    kScreenMode};
    return names;
}

void apply(const QHash<QString, QString> &values, ProfileSettings &settings, QStringList *leftOut)
{
    RdpDeviceOptions options = RdpDeviceOptions::fromSettings(settings);
    applySound(values, options, leftOut);
    applyDrives(values, options, leftOut);
    applyMonitors(values, options, leftOut);
    applyDisplay(values, options, leftOut);
    options.writeTo(settings);
}

} // namespace RdpFileDevices
