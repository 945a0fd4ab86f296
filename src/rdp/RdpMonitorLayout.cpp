/*
 * Works out the remote desktop's monitors from the local screens. forLocalScreens reads the
 * screens from Qt, scales them to device pixels and hands them to resolve, which picks screens by
 * index, shifts them so that the primary sits at 0,0 and puts it first. The same indexes run
 * through the screens, the logical geometries and the user's chosen list, so their order must
 * match.
 */
#include "RdpMonitorLayout.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

QSize RdpMonitorLayout::span() const
{
    // A null rectangle adds nothing to a union, so no monitors give 0x0; 1920x1080 at 0,0 and at
    // -1920,0 give 3840x1080.
    QRect bounds;
    for (const RdpMonitor &monitor : monitors)
        bounds = bounds.united(monitor.rect);
    return bounds.size();
}

RdpMonitorLayout RdpMonitorLayout::resolve(const RdpDeviceOptions &options,
                                           const QList<RdpScreen> &screens, int currentScreen,
                                           const QList<QRect> &logicalGeometries)
{
    using Monitors = RdpDeviceOptions::Monitors;
    if (options.monitors == Monitors::ThisWindow || screens.isEmpty())
        return {};
    if (currentScreen < 0 || currentScreen >= screens.size()) {
        const auto primary = std::find_if(screens.begin(), screens.end(),
                                          [](const RdpScreen &s) { return s.primary; });
        currentScreen = primary == screens.end() ? 0 : int(primary - screens.begin());
    }
    QList<int> chosen;
    if (options.monitors == Monitors::FullscreenAllMonitors) {
        for (int i = 0; i < screens.size(); ++i)
            chosen.append(i);
    } else if (options.monitors == Monitors::Chosen) {
        for (int index : options.chosenMonitors) {
            if (index >= 0 && index < screens.size() && !chosen.contains(index))
                chosen.append(index);
        }
        std::sort(chosen.begin(), chosen.end());
    }
    // A chosen set that names no screen that is there shows on the window's screen.
    if (chosen.isEmpty())
        chosen.append(currentScreen);

    // The local primary leads when it is among them, else the window's screen, else the first.
    int primary = chosen.first();
    // The loop goes on past the window's screen, since a local primary later in the list still
    // overrides it.
    for (int index : chosen) {
        if (screens.at(index).primary) {
            primary = index;
            break;
        }
        if (index == currentScreen)
            primary = index;
    }
    RdpMonitorLayout layout;
    // With the primary at 1920,0, a screen at 0,0 moves to -1920,0.
    const QPoint origin = screens.at(primary).geometry.topLeft();
    for (int index : chosen) {
        const RdpScreen &screen = screens.at(index);
        layout.monitors.append(
                {screen.geometry.translated(-origin), screen.physicalSize, index == primary});
        // The logical list may be shorter or empty; localArea then leaves those screens out.
        if (index < logicalGeometries.size())
            layout.localArea = layout.localArea.united(logicalGeometries.at(index));
    }
    // The primary comes first, as servers expect.
    std::stable_partition(layout.monitors.begin(), layout.monitors.end(),
                          [](const RdpMonitor &m) { return m.primary; });
    return layout;
}

RdpMonitorLayout RdpMonitorLayout::forLocalScreens(const RdpDeviceOptions &options,
                                                   const QScreen *current)
{
    if (options.monitors == RdpDeviceOptions::Monitors::ThisWindow)
        return {};
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<RdpScreen> local;
    QList<QRect> logical;
    for (const QScreen *screen : screens) {
        const QRect geometry = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        // A ratio of 1.5 turns 1280x720 at 1920,0 into 1920x1080 at 2880,0.
        local.append({QRect(geometry.topLeft() * ratio, geometry.size() * ratio),
                      screen->physicalSize().toSize(), screen == QGuiApplication::primaryScreen()});
        logical.append(geometry);
    }
    // indexOf gives -1 for a null or unlisted screen, which resolve takes as the primary.
    return resolve(options, local, int(screens.indexOf(const_cast<QScreen *>(current))), logical);
}
