#pragma once

#include "RdpDeviceOptions.h"

#include <QList>
#include <QRect>
#include <QSize>

class QScreen;

// One local screen as the layout sees it.
struct RdpScreen
{
    // Device pixels, in the virtual desktop's coordinates.
    QRect geometry;
    // Millimetres; empty when the screen does not say.
    QSize physicalSize;
    bool primary = false;
};

// One monitor of the remote desktop, in device pixels relative to the primary monitor's
// top-left corner (the protocol wants the primary at 0,0; others may lie left of or above it).
struct RdpMonitor
{
    QRect rect;
    QSize physicalSize;
    bool primary = false;

    friend bool operator==(const RdpMonitor &, const RdpMonitor &) = default;
};

// The monitors a session's remote desktop gets for a monitor choice, worked out once from the
// local screens when the session is made. Empty for "this window": the desktop then follows the
// window as a single monitor.
struct RdpMonitorLayout
{
    QList<RdpMonitor> monitors;
    // The local area the fullscreen window covers, in the screens' own (logical) coordinates.
    QRect localArea;

    [[nodiscard]] bool isEmpty() const { return monitors.isEmpty(); }
    // The bounding size of all monitors.
    [[nodiscard]] QSize span() const;

    // index of the screen that holds the session's window, -1 for the primary one.
    static RdpMonitorLayout resolve(const RdpDeviceOptions &options,
                                    const QList<RdpScreen> &screens, int currentScreen,
                                    const QList<QRect> &logicalGeometries = {});
    // GUI thread: the local screens now, with the window's screen (primary one if none).
    static RdpMonitorLayout forLocalScreens(const RdpDeviceOptions &options,
                                            const QScreen *current = nullptr);
};
