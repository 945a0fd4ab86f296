#include "RdpChannels.h"

#include "RdpClientContext.h"
#include "RdpClipboard.h"
#include "RdpDecoderThreads.h"
#include "RdpDeviceSettings.h"
#include "RdpDisplayControl.h"
#include "RdpReadOnlyDrives.h"
#include "RdpSessionHost.h"

#include <freerdp/addin.h>
#include <freerdp/channels/channels.h>
#include <freerdp/channels/cliprdr.h>
#include <freerdp/channels/disp.h>
#include <freerdp/channels/rdpgfx.h>
#include <freerdp/client/channels.h>
#include <freerdp/client/cmdline.h>
#include <freerdp/event.h>
#include <freerdp/gdi/gdi.h>
#include <freerdp/gdi/gfx.h>

#include <atomic>
#include <cstring>
#include <tuple>

namespace RdpChannels {

namespace {

// Lets the callers log without checking for a host, since the provider can be registered with
// none.
void logLine(RdpSessionHost *host, const QString &line)
{
    if (host)
        host->logLine(line);
}

// data reaches the channel's entry as its extended data: the settings for drdynvc and the
// clipboard, the channel's own arguments for the device channels.
bool loadStaticChannel(rdpChannels *channels, rdpSettings *settings, const char *name, void *data)
{
    if (auto entryEx = reinterpret_cast<PVIRTUALCHANNELENTRYEX>(freerdp_load_channel_addin_entry(
                name, nullptr, nullptr,
                FREERDP_ADDIN_CHANNEL_STATIC | FREERDP_ADDIN_CHANNEL_ENTRYEX)))
        return freerdp_channels_client_load_ex(channels, settings, entryEx, data) == 0;
    if (PVIRTUALCHANNELENTRY entry
        = freerdp_load_channel_addin_entry(name, nullptr, nullptr, FREERDP_ADDIN_CHANNEL_STATIC))
        return freerdp_channels_client_load(channels, settings, entry, data) == 0;
    return false;
}

// Sound and shared folders, when the device settings asked for them.
void loadDeviceChannels(RdpSessionHost *host, rdpChannels *channels, rdpSettings *settings)
{
    for (const char *name : RdpDeviceSettings::kStaticChannels) {
        ADDIN_ARGV *arguments = freerdp_static_channel_collection_find(settings, name);
        if (arguments && !loadStaticChannel(channels, settings, name, arguments))
            logLine(host,
                    QStringLiteral("RDP warning: failed to load static '%1' channel.")
                            .arg(QLatin1String(name)));
    }
}

// The renderer's own handler, the same function for every session.
std::atomic<pcRdpgfxSurfaceCommand> g_rendererSurfaceCommand {nullptr};

QString codecName(UINT16 codec)
{
    switch (codec) {
    case RDPGFX_CODECID_UNCOMPRESSED:
        return QStringLiteral("uncompressed");
    case RDPGFX_CODECID_CAVIDEO:
        return QStringLiteral("RemoteFX");
    case RDPGFX_CODECID_CLEARCODEC:
        return QStringLiteral("ClearCodec");
    case RDPGFX_CODECID_PLANAR:
        return QStringLiteral("planar");
    case RDPGFX_CODECID_AVC420:
        return QStringLiteral("H.264 (AVC420)");
    case RDPGFX_CODECID_ALPHA:
        return QStringLiteral("alpha");
    case RDPGFX_CODECID_AVC444:
        return QStringLiteral("H.264 (AVC444)");
    case RDPGFX_CODECID_AVC444v2:
        return QStringLiteral("H.264 (AVC444v2)");
    case RDPGFX_CODECID_CAPROGRESSIVE:
    case RDPGFX_CODECID_CAPROGRESSIVE_V2:
        return QStringLiteral("progressive");
    default:
        return QStringLiteral("codec 0x%1").arg(codec, 4, 16, QLatin1Char('0'));
    }
}

// Says which codec the pipeline's frames use, once for each the server turns to.
UINT surfaceCommand(RdpgfxClientContext *gfx, const RDPGFX_SURFACE_COMMAND *command)
{
    const auto *gdi = gfx ? static_cast<rdpGdi *>(gfx->custom) : nullptr;
    if (command && gdi && gdi->context && command->codecId < 32) {
        RdpClientContext *client = rdpClientOf(gdi->context);
        const UINT32 bit = 1U << command->codecId;
        if (!(client->graphicsCodecsLogged & bit)) {
            client->graphicsCodecsLogged |= bit;
            logLine(client->owner.host,
                    QStringLiteral("RDP graphics: graphics pipeline, %1 codec.")
                            .arg(codecName(UINT16(command->codecId))));
        }
    }
    const pcRdpgfxSurfaceCommand renderer = g_rendererSurfaceCommand.load();
    return renderer ? renderer(gfx, command) : CHANNEL_RC_OK;
}

// FreeRDP publishes this when a channel's client side has been initialised.
void onChannelConnected(void *context, const ChannelConnectedEventArgs *event)
{
    auto *rdp = static_cast<rdpContext *>(context);
    const RdpContextOwner *owner = rdpOwnerOf(rdp);
    if (!owner || !owner->displayControl || !event || !event->name)
        return;
    if (std::strcmp(event->name, RDPGFX_DVC_CHANNEL_NAME) == 0 && event->pInterface && rdp->gdi) {
        // From here on FreeRDP's renderer decodes the pipeline's frames into the same surface.
        auto *graphics = static_cast<RdpgfxClientContext *>(event->pInterface);
        const bool ready = RdpDecoderThreads::withoutPools(rdp->settings, [&] {
            return gdi_graphics_pipeline_init(rdp->gdi, graphics) == TRUE;
        });
        if (ready)
            RdpDecoderThreads::dropSharedH264(graphics->codecs);
        if (ready && graphics->SurfaceCommand != surfaceCommand) {
            g_rendererSurfaceCommand = graphics->SurfaceCommand;
            graphics->SurfaceCommand = surfaceCommand;
        }
        rdpClientOf(rdp)->graphicsPathLogged = true;
        logLine(owner->host,
                ready ? QStringLiteral("RDP graphics pipeline connected.")
                      : QStringLiteral("RDP warning: graphics pipeline could not "
                                       "be initialized."));
    } else if (std::strcmp(event->name, DISP_DVC_CHANNEL_NAME) == 0 && event->pInterface)
        owner->displayControl->attach(static_cast<DispClientContext *>(event->pInterface));
    else if (std::strcmp(event->name, CLIPRDR_SVC_CHANNEL_NAME) == 0 && event->pInterface)
        owner->clipboard->attach(static_cast<CliprdrClientContext *>(event->pInterface));
}

// A null name addresses both channels. The interface is handed on so that detach can tell whether
// the event concerns the channel it holds; the answers do not matter here.
void channelDisconnected(const RdpContextOwner &owner, const char *name, const void *iface)
{
    if (!name || std::strcmp(name, DISP_DVC_CHANNEL_NAME) == 0)
        std::ignore = owner.displayControl->detach(iface);
    if (!name || std::strcmp(name, CLIPRDR_SVC_CHANNEL_NAME) == 0)
        std::ignore = owner.clipboard->detach(iface);
}

// FreeRDP publishes this when a channel's client side is being torn down.
void onChannelDisconnected(void *context, const ChannelDisconnectedEventArgs *event)
{
    auto *rdp = static_cast<rdpContext *>(context);
    const RdpContextOwner *owner = rdpOwnerOf(rdp);
    // The pipeline was set up on this gdi, so it is taken down while gdi still exists. This
    // depends only on the context and not on the owner's objects.
    if (event && event->name && event->pInterface && rdp && rdp->gdi
        && std::strcmp(event->name, RDPGFX_DVC_CHANNEL_NAME) == 0)
        gdi_graphics_pipeline_uninit(rdp->gdi,
                                     static_cast<RdpgfxClientContext *>(event->pInterface));
    if (owner && owner->displayControl && event)
        channelDisconnected(*owner, event->name, event->pInterface);
}

// Without a pubSub nothing could have been subscribed, as with a context that failed early.
void unsubscribe(rdpContext *context)
{
    if (!context->pubSub)
        return;
    PubSub_UnsubscribeChannelConnected(context->pubSub, onChannelConnected);
    PubSub_UnsubscribeChannelDisconnected(context->pubSub, onChannelDisconnected);
}

} // namespace

bool ensureStaticChannelProvider(RdpSessionHost *host, const QString &failureLine)
{
    // FreeRDP's own lookup with the read-only guard in front of shared folders.
    if (freerdp_get_current_addin_provider() == RdpReadOnlyDrives::addinEntry)
        return true;
    bool ok = false;
    const int rc = freerdp_register_addin_provider(RdpReadOnlyDrives::addinEntry, 0);
    if (rc != 0) {
        logLine(host,
                QStringLiteral("RDP warning: failed to register static channel "
                               "provider (rc=%1).")
                        .arg(rc));
    } else if (freerdp_get_current_addin_provider()) {
        ok = true;
    } else {
        logLine(host,
                QStringLiteral("RDP warning: static channel provider registration did not "
                               "persist."));
    }
    if (!ok && !failureLine.isEmpty())
        logLine(host, failureLine);
    return ok;
}

// Called by freerdp_connect after PreConnect, when the channel manager wants its add-ins.
BOOL loadChannels(freerdp *instance)
{
    if (!instance || !instance->context || !instance->context->settings
        || !instance->context->channels)
        return TRUE;
    RdpSessionHost *host = rdpHostOf(instance);
    rdpSettings *settings = instance->context->settings;
    rdpChannels *channels = instance->context->channels;
    if (!ensureStaticChannelProvider(host)) {
        logLine(host,
                QStringLiteral("RDP warning: static channel provider unavailable; "
                               "dynamic resize may not work."));
        return TRUE;
    }
    const char *dispParams[] = {DISP_CHANNEL_NAME};
    if (!freerdp_client_add_dynamic_channel(settings, 1, dispParams)) {
        logLine(host,
                QStringLiteral("RDP warning: failed to register dynamic '%1' channel.")
                        .arg(QLatin1String(DISP_CHANNEL_NAME)));
        return TRUE;
    }
    // Servers without the pipeline never open it and keep sending the older updates.
    const char *graphicsParams[] = {RDPGFX_CHANNEL_NAME};
    if (freerdp_settings_get_bool(settings, FreeRDP_SupportGraphicsPipeline)
        && !freerdp_client_add_dynamic_channel(settings, 1, graphicsParams))
        logLine(host,
                QStringLiteral("RDP warning: failed to register dynamic '%1' channel.")
                        .arg(QLatin1String(RDPGFX_CHANNEL_NAME)));
    if (!freerdp_settings_set_bool(settings, FreeRDP_SupportDynamicChannels, TRUE)) {
        logLine(host,
                QStringLiteral("RDP warning: failed to enable dynamic channels in settings."));
        return TRUE;
    }
    if (!loadStaticChannel(channels, settings, "drdynvc", settings)) {
        logLine(host,
                QStringLiteral("RDP warning: failed to load static '%1' channel.")
                        .arg(QLatin1String("drdynvc")));
        return TRUE;
    }
    if (!loadStaticChannel(channels, settings, CLIPRDR_SVC_CHANNEL_NAME, settings)) {
        logLine(host,
                QStringLiteral("RDP warning: failed to load static '%1' channel; "
                               "clipboard sync unavailable.")
                        .arg(QLatin1String(CLIPRDR_SVC_CHANNEL_NAME)));
    }
    loadDeviceChannels(host, channels, settings);
    logLine(host, QStringLiteral("RDP channel loader: display-control channels initialized."));
    return TRUE;
}

// Leaves either both handlers subscribed or none. The context's pubSub must already exist, as it
// is used unchecked; a negative result means failure.
void subscribe(rdpContext *context)
{
    RdpSessionHost *host = rdpHostOf(context);
    if (PubSub_SubscribeChannelConnected(context->pubSub, onChannelConnected) < 0) {
        logLine(host,
                QStringLiteral("RDP warning: failed to subscribe to channel-connected events."));
        return;
    }
    if (PubSub_SubscribeChannelDisconnected(context->pubSub, onChannelDisconnected) < 0) {
        // Takes back the first subscription, so that no channel gets attached whose disconnect
        // would go unnoticed.
        PubSub_UnsubscribeChannelConnected(context->pubSub, onChannelConnected);
        logLine(host,
                QStringLiteral("RDP warning: failed to subscribe to channel-disconnected events."));
    }
}

// Called by freerdp_disconnect after the channels were closed, and by a failing connect.
void postDisconnect(freerdp *instance)
{
    if (!instance)
        return;
    if (instance->context) {
        if (const RdpContextOwner *owner = rdpOwnerOf(instance->context);
            owner && owner->displayControl) {
            // The null interface matches whichever channel is still attached. After a normal
            // disconnect event the clipboard has already let go, so this second detach changes
            // nothing there; after a failing connect it does the work.
            channelDisconnected(*owner, DISP_DVC_CHANNEL_NAME, nullptr);
            channelDisconnected(*owner, CLIPRDR_SVC_CHANNEL_NAME, nullptr);
        }
        unsubscribe(instance->context);
    }
    // Comes last because the channel handlers use the context's gdi, and they are unsubscribed by
    // now.
    gdi_free(instance);
}

} // namespace RdpChannels
