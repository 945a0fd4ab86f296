#pragma once

#include <QList>
#include <QMap>
#include <QSize>
#include <QString>

// What an RDP session brings along from this computer: sound, microphone, folders, monitors
// and the display's form. Stored per profile as text settings (settings() / fromSettings()).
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

    // Key/value form for the profile's settings; defaults are left out.
    QMap<QString, QString> settings() const;
    // Unknown or malformed values fall back to the default of their setting.
    static RdpDeviceOptions fromSettings(const QMap<QString, QString> &settings);

    static QString soundName(Sound sound);
    static QString monitorsName(Monitors monitors);
};

// The folder with "~" expanded for the local user, and its remote name.
QString expandedFolderPath(const QString &path);
QString remoteFolderName(const RdpSharedFolder &folder);
