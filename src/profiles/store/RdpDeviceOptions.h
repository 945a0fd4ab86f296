#pragma once

#include <QList>
#include <QSize>
#include <QString>

class ProfileSettings;

// What an RDP session brings along from this computer: sound, microphone, folders, monitors
// and the display's form. Stored in the profile's settings (fromSettings() / writeTo()).
struct RdpSharedFolder
{
    // As the user wrote it; "~" stands for the home of whoever connects.
    QString path;
    // The name the remote side shows; empty: the folder's own name.
    QString name;
    bool readOnly = false;

    friend bool operator==(const RdpSharedFolder &, const RdpSharedFolder &) = default;
};

struct RdpDeviceOptions
{
    enum class Sound { PlayHere, LeaveOnRemote, Off };
    enum class Monitors { ThisWindow, FullscreenThisMonitor, FullscreenAllMonitors, Chosen };

    Sound sound = Sound::PlayHere;
    bool microphone = false;
    QList<RdpSharedFolder> folders;
    Monitors monitors = Monitors::ThisWindow;
    // Indexes into the local screens, for Monitors::Chosen.
    QList<int> chosenMonitors;
    // Empty: the remote desktop follows the window.
    QSize fixedResolution;
    int colorDepth = 32;
    // 0: follow the local screen.
    int desktopScalePercent = 0;
    int deviceScalePercent = 0;

    friend bool operator==(const RdpDeviceOptions &, const RdpDeviceOptions &) = default;

    // Replaces the device settings of a profile with these; defaults leave no row.
    void writeTo(ProfileSettings &settings) const;
    // Malformed values fall back to the default of their setting.
    static RdpDeviceOptions fromSettings(const ProfileSettings &settings);

    static QString soundName(Sound sound);
    static QString monitorsName(Monitors monitors);
};

// The folder with "~" expanded for the local user, and its remote name.
QString expandedFolderPath(const QString &path);
QString remoteFolderName(const RdpSharedFolder &folder);
