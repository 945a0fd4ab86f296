/*
 * Translates the device and display values of a remote desktop file into the stored settings that
 * RdpDeviceOptions::fromSettings() reads. keys() tells the file parser which values to collect,
 * and apply() hands them to one helper per subject. Helpers write a setting only when the file
 * gives a usable value, leaving what the settings already held otherwise. The key of a value that
 * cannot be used goes into leftOut, so that the user can be told. The helpers touch separate
 * settings, so their order decides only the order of leftOut.
 */
#include "RdpFileDevices.h"

#include "ProfileSettingKeys.h"
#include "ProfileSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace RdpFileDevices {

namespace {

using namespace Qt::StringLiterals;
namespace Keys = ProfileSettingKeys;

// Values are looked up by lower-case key, so these names must be lower case to match.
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
    // -1 lies outside every range the callers accept, so an absent and an unreadable value fail
    // the same checks. Callers that must tell them apart ask contains() first.
    return ok ? value : -1;
}

void applySound(const QHash<QString, QString> &values, ProfileSettings &settings,
                QStringList *leftOut)
{
    if (values.contains(kAudioMode)) {
        // The file's number is the index, so the order matters: 1 gives "remote". The words must
        // be those in the sound table of RdpDeviceOptions.
        static const char *const modes[] = {"local", "remote", "off"};
        const int mode = number(values, kAudioMode);
        if (mode >= 0 && mode <= 2)
            settings.setValue(Keys::rdpSound, QString::fromLatin1(modes[mode]));
        else
            leftOut->append(kAudioMode);
    }
    if (values.contains(kAudioCapture)) {
        const int capture = number(values, kAudioCapture);
        if (capture == 0 || capture == 1)
            settings.setValue(Keys::rdpMicrophone, capture == 1);
        else
            leftOut->append(kAudioCapture);
    }
}

// Windows drive letters and "all drives" mean nothing here; folders written as local paths
// are kept (home only when the file names it).
void applyDrives(const QHash<QString, QString> &values, ProfileSettings &settings,
                 QStringList *leftOut)
{
    if (!values.contains(kDrives))
        return;
    QJsonArray folders;
    bool skipped = false;
    // "C:;/srv/data;~/Docs" keeps the two paths and marks the drive as skipped, so the folders are
    // stored and the key is still reported.
    for (const QString &entry : values.value(kDrives).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString path = entry.trimmed();
        if (path.startsWith(QLatin1Char('/')) || path == "~"_L1 || path.startsWith("~/"_L1))
            folders.append(QJsonObject {{u"path"_s, path}});
        else
            skipped = true;
    }
    if (!folders.isEmpty())
        settings.setValue(Keys::rdpFolders,
                          QString::fromUtf8(QJsonDocument(folders).toJson(QJsonDocument::Compact)));
    // An empty value has nothing skipped but no folder either, and is reported too. The key is
    // added once, however many entries were dropped.
    if (skipped || folders.isEmpty())
        leftOut->append(kDrives);
}

void applyMonitors(const QHash<QString, QString> &values, ProfileSettings &settings,
                   QStringList *leftOut)
{
    // Absent values read as -1 and so count as off.
    const bool fullscreen = number(values, kScreenMode) == 2;
    const bool multimon = number(values, kMultimon) == 1;
    QStringList chosen;
    for (const QString &part :
         values.value(kSelectedMonitors).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int index = part.trimmed().toInt(&ok);
        // Writing the parsed number back normalizes the text: " 02" is stored as "2".
        if (ok && index >= 0 && index < 100)
            chosen.append(QString::number(index));
    }
    if (values.contains(kSelectedMonitors) && chosen.isEmpty())
        leftOut->append(kSelectedMonitors);
    // Several monitors take precedence over the screen mode. With multimon at 1, "0,2" stores
    // "chosen" and the list, and no usable list stores "all". Screen mode 2 counts only without
    // multimon, and with neither the monitors setting is left alone.
    if (multimon && !chosen.isEmpty()) {
        settings.setValue(Keys::rdpMonitors, u"chosen"_s);
        settings.setValue(Keys::rdpChosenMonitors, chosen.join(QLatin1Char(',')));
    } else if (multimon) {
        settings.setValue(Keys::rdpMonitors, u"all"_s);
    } else if (fullscreen) {
        settings.setValue(Keys::rdpMonitors, u"fullscreen"_s);
    }
}

void applyDisplay(const QHash<QString, QString> &values, ProfileSettings &settings,
                  QStringList *leftOut)
{
    const int width = number(values, kWidth);
    const int height = number(values, kHeight);
    // Width and height count only as a pair. A file with a width of 1920 and no height gets -1 for
    // the height, stores no resolution and reports the width's key.
    if (width >= 200 && width <= 8192 && height >= 200 && height <= 8192)
        settings.setValue(Keys::rdpResolution, u"%1x%2"_s.arg(width).arg(height));
    else if (values.contains(kWidth) || values.contains(kHeight))
        leftOut->append(values.contains(kWidth) ? kWidth : kHeight);
    if (values.contains(kBpp)) {
        const int bpp = number(values, kBpp);
        // 15-bit colour is the 16-bit mode's sibling; 8-bit has no place any more.
        if (bpp == 32 || bpp == 24 || bpp == 16 || bpp == 15)
            settings.setValue(Keys::rdpColorDepth, bpp == 15 ? 16 : bpp);
        else
            leftOut->append(kBpp);
    }
    if (values.contains(kScale)) {
        const int scale = number(values, kScale);
        if (scale >= 100 && scale <= 500)
            settings.setValue(Keys::rdpDesktopScale, scale);
        else
            leftOut->append(kScale);
    }
}

} // namespace

// Every key the helpers read must be listed here: the parser treats others as unknown and does not
// pass their values on. The list is built once, so the reference stays valid.
const QStringList &keys()
{
    static const QStringList names
            = {kAudioMode, kAudioCapture, kDrives, kMultimon, kSelectedMonitors,
               kWidth,     kHeight,       kBpp,    kScale,    kScreenMode};
    return names;
}

// leftOut must not be null, as the helpers append to it without a check. Its earlier entries are
// kept.
void apply(const QHash<QString, QString> &values, ProfileSettings &settings, QStringList *leftOut)
{
    applySound(values, settings, leftOut);
    applyDrives(values, settings, leftOut);
    applyMonitors(values, settings, leftOut);
    applyDisplay(values, settings, leftOut);
}

} // namespace RdpFileDevices
