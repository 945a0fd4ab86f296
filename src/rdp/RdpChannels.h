#pragma once

#include <QString>

#include <freerdp/freerdp.h>

class RdpSessionHost;

// Loads the display-control and clipboard channels into FreeRDP and routes their connect and
// disconnect events to the backend's channel objects.
namespace RdpChannels {

// The provider is process-wide and stays once registered. Warnings go to the host when one
// is given; failureLine, when not empty, is logged after any failure.
[[nodiscard]] bool ensureStaticChannelProvider(RdpSessionHost *host,
                                               const QString &failureLine = {});

BOOL loadChannels(freerdp *instance);
void subscribe(rdpContext *context);
void postDisconnect(freerdp *instance);

} // namespace RdpChannels
