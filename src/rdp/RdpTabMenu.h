#pragma once

#include <functional>

class QMenu;
class RdpDisplayWidget;
struct RdpDeviceOptions;

// The entries an RDP tab adds to its tab menu. Each acts on the display when it is chosen.
namespace RdpTabMenu {

// devices: the profile's choices, shown for what they are.
void addEntries(QMenu *menu, RdpDisplayWidget *display, const std::function<void()> &disconnect,
                const RdpDeviceOptions &devices);

} // namespace RdpTabMenu
