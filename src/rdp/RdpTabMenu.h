#pragma once

#include <functional>

class QMenu;
class RdpDisplayWidget;

// The entries an RDP tab adds to its tab menu. Each acts on the display when it is chosen.
namespace RdpTabMenu {

void addEntries(QMenu *menu, RdpDisplayWidget *display, const std::function<void()> &disconnect);

} // namespace RdpTabMenu
