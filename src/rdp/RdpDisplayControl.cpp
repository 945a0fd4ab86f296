/*
 * Tells the server about new desktop sizes while a session runs, through FreeRDP's display-control
 * channel. attach() stores the channel, onCapabilities() marks it ready and queues a first resize,
 * and handleResize() works out the size and sends it through sendDisplayLayout() if it differs
 * from the last one sent. detach() and reset() forget the channel again. m_mutex guards m_context
 * and m_ready, which both have to be set before a layout goes out.
 */
#include "RdpDisplayControl.h"

#include "RdpDeviceSettings.h"
#include "RdpSessionHost.h"
#include "RdpSettingsMapper.h"

#include <cmath>
#include <vector>

RdpDisplayControl::RdpDisplayControl(RdpSessionHost *host, const RdpDeviceOptions &devices,
                                     const RdpMonitorLayout &monitors)
    : m_host(host)
    , m_devices(devices)
    , m_monitors(monitors)
{ }

void RdpDisplayControl::reset()
{
    m_resizeWarningShown = false;
    // A size of 0 matches no real one, so the first resize after a reset is not taken for one
    // already sent.
    m_lastSentWidth = 0;
    m_lastSentHeight = 0;
    std::lock_guard lock(m_mutex);
    m_context = nullptr;
    m_ready = false;
}

void RdpDisplayControl::attach(DispClientContext *context)
{
    // The callback is a plain function pointer, so custom carries the object that onCapabilities()
    // needs to find its way back.
    context->custom = this;
    context->DisplayControlCaps = onCapabilities;
    {
        std::lock_guard lock(m_mutex);
        m_context = context;
        // A connected channel is not usable yet; m_ready waits for the server's capabilities.
        m_ready = false;
    }
    m_host->logLine(QStringLiteral("RDP display-control channel connected."));
}

// A null context detaches whatever is attached. Any other context must be the current one, so a
// late disconnect of an earlier channel does not drop its successor. Returns whether there was
// something to detach.
bool RdpDisplayControl::detach(const void *context)
{
    bool hadChannel = false;
    {
        std::lock_guard lock(m_mutex);
        if (context && context != m_context)
            return false;
        hadChannel = m_context || m_ready;
        m_context = nullptr;
        m_ready = false;
    }
    if (hadChannel)
        m_host->logLine(QStringLiteral("RDP display-control channel disconnected."));
    return hadChannel;
}

// Called by the display-control channel when the server has announced its limits; from then on
// monitor layouts are accepted.
UINT RdpDisplayControl::onCapabilities(DispClientContext *context, UINT32 maxNumMonitors,
                                       UINT32 maxMonitorAreaFactorA, UINT32 maxMonitorAreaFactorB)
{
    auto *self = context ? static_cast<RdpDisplayControl *>(context->custom) : nullptr;
    if (!self)
        return CHANNEL_RC_OK;
    {
        std::lock_guard lock(self->m_mutex);
        // Capabilities that arrive after detach() or reset() must not mark a channel ready that is
        // already gone.
        if (!self->m_context)
            return CHANNEL_RC_OK;
        self->m_ready = true;
    }
    self->m_host->logLine(QStringLiteral("RDP dynamic resize ready (maxMonitors=%1, "
                                         "maxArea=%2x%3).")
                                  .arg(maxNumMonitors)
                                  .arg(maxMonitorAreaFactorA)
                                  .arg(maxMonitorAreaFactorB));
    // Queues the currently requested size, as resizes handled before this point could not be sent
    // and the window may have changed since the connect.
    RdpInputEvent event;
    event.type = RdpInputEvent::Resize;
    const QSize size = self->m_host->requestedSize();
    event.width = size.width();
    event.height = size.height();
    self->m_host->queueInput(event);
    return CHANNEL_RC_OK;
}

void RdpDisplayControl::handleResize(freerdp *instance, int width, int height)
{
    // With a fixed resolution the remote desktop keeps its size whatever the window does.
    const QSize fixed = m_devices.fixedResolution;
    if (fixed.isValid() && !fixed.isEmpty())
        return;
    // A monitor layout sets the size by its span and the passed width and height are ignored.
    // Otherwise the window's size is clamped first and the width then made even.
    if (!m_monitors.isEmpty()) {
        width = m_monitors.span().width();
        height = m_monitors.span().height();
    } else {
        width = evenMonitorWidth(RdpSettingsMapper::clampDesktopWidth(width));
        height = RdpSettingsMapper::clampDesktopHeight(height);
    }
    const int percent = RdpDeviceSettings::desktopScalePercent(
            m_devices, RdpSettingsMapper::scaleFactorPercent(m_host->requestedScale()));
    // The scale is compared too, so moving to a screen with another scale sends a layout even if
    // the size in pixels is the same.
    if (width == m_lastSentWidth && height == m_lastSentHeight && percent == m_lastSentScalePercent)
        return;
    if (sendDisplayLayout(instance, width, height)) {
        if (m_resizeWarningShown)
            m_host->logLine(QStringLiteral("Dynamic RDP resize recovered."));
        // The flag limits the log to one warning per run of failures and one line on recovery.
        m_resizeWarningShown = false;
    } else if (!m_resizeWarningShown) {
        m_resizeWarningShown = true;
        m_host->logLine(QStringLiteral(
                "Dynamic RDP resize unavailable (display-control channel not ready)."));
    }
}

// Clearing the lowest bit rounds down to even: 1367 becomes 1366, and 1366 stays.
int RdpDisplayControl::evenMonitorWidth(int width)
{
    // Display control refuses odd monitor widths, and a widget can be any width.
    return width & ~1;
}

// Takes 96 pixels per inch at ratio 1 and 25.4 mm per inch: 1920 pixels at ratio 1.0 give 508 mm,
// and so do 3840 pixels at 2.0. The ratio must be above zero.
int RdpDisplayControl::physicalMillimetres(int pixels, double devicePixelRatio)
{
    return int(std::lround(pixels / (devicePixelRatio * 96.0) * 25.4));
}

bool RdpDisplayControl::sendDisplayLayout(freerdp *instance, int width, int height)
{
    if (!instance || !instance->context || !instance->context->settings || width <= 0
        || height <= 0)
        return false;
    rdpContext *rdp = instance->context;
    const double ratio = m_host->requestedScale();
    const int localPercent = RdpSettingsMapper::scaleFactorPercent(ratio);
    const int percent = RdpDeviceSettings::desktopScalePercent(m_devices, localPercent);
    const int devicePercent = RdpDeviceSettings::deviceScalePercent(m_devices, localPercent);
    // The desktop size in the settings stays the server's until it reactivates: FreeRDP checks
    // every incoming surface against it and drops the session on a mismatch.
    freerdp_settings_set_uint32(rdp->settings, FreeRDP_DesktopScaleFactor, UINT32(percent));
    // Both scale factors are stored even if the channel turns out not to be ready and the function
    // returns false.
    freerdp_settings_set_uint32(rdp->settings, FreeRDP_DeviceScaleFactor, UINT32(devicePercent));

    DispClientContext *context = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_ready)
            context = m_context;
    }
    if (!context || !context->SendMonitorLayout)
        return false;

    std::vector<DISPLAY_CONTROL_MONITOR_LAYOUT> layouts;
    // Only two or more monitors are sent with their own positions and sizes. A single one takes
    // the else branch, where the zeroed structure puts it at 0,0 with the width and height passed
    // in.
    if (m_monitors.monitors.size() > 1) {
        for (const RdpMonitor &monitor : m_monitors.monitors) {
            DISPLAY_CONTROL_MONITOR_LAYOUT layout = {};
            layout.Flags = monitor.primary ? DISPLAY_CONTROL_MONITOR_PRIMARY : 0;
            layout.Left = monitor.rect.x();
            layout.Top = monitor.rect.y();
            layout.Width = UINT32(evenMonitorWidth(monitor.rect.width()));
            layout.Height = UINT32(monitor.rect.height());
            layout.PhysicalWidth = UINT32(monitor.physicalSize.width());
            layout.PhysicalHeight = UINT32(monitor.physicalSize.height());
            layouts.push_back(layout);
        }
    } else {
        DISPLAY_CONTROL_MONITOR_LAYOUT layout = {};
        layout.Flags = DISPLAY_CONTROL_MONITOR_PRIMARY;
        layout.Width = UINT32(width);
        layout.Height = UINT32(height);
        layout.PhysicalWidth = UINT32(physicalMillimetres(width, ratio));
        layout.PhysicalHeight = UINT32(physicalMillimetres(height, ratio));
        layouts.push_back(layout);
    }
    for (DISPLAY_CONTROL_MONITOR_LAYOUT &layout : layouts) {
        layout.Orientation = ORIENTATION_LANDSCAPE;
        layout.DesktopScaleFactor = UINT32(percent);
        layout.DeviceScaleFactor = UINT32(devicePercent);
    }
    if (context->SendMonitorLayout(context, UINT32(layouts.size()), layouts.data())
        != CHANNEL_RC_OK)
        return false;
    // Recorded only after a successful send, so a failed size is tried again at the next
    // handleResize().
    m_lastSentWidth = width;
    m_lastSentHeight = height;
    m_lastSentScalePercent = percent;

    // The surface follows when the server reactivates at the new size (DesktopResize): resizing
    // it now would make FreeRDP reject the frames still in flight at the old size and drop
    // the session.
    if (rdp->update && rdp->update->RefreshRect) {
        // The rectangle's fields have 16 bits; without the limit a width of 65536 would wrap to 0.
        RECTANGLE_16 area = {0, 0, UINT16(qMin(width, 65535)), UINT16(qMin(height, 65535))};
        rdp->update->RefreshRect(rdp, 1, &area);
    }
    return true;
}
