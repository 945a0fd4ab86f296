/*
 * Copies a profile's gateway choice into FreeRDP's settings. It either switches the gateway off
 * and returns at once, or sets mode, host, port and transports, then a separate account if there
 * is one, and logs the result. The first setter that fails ends the work, and the returned text
 * names the step; what was set before it stays set.
 */
#include "RdpGatewaySettings.h"

#include "ProfileSettingKeys.h"

#include <freerdp/settings.h>

namespace RdpGatewaySettings {

std::optional<QString> apply(rdpSettings *settings, const Profile &profile,
                             const std::function<void(const QString &)> &log)
{
    namespace Keys = ProfileSettingKeys;
    const ProfileSettings &stored = profile.settings;
    const QString host = stored.value(Keys::rdpGatewayHost);
    const QString usage = stored.value(Keys::rdpGatewayUsage);
    if (host.isEmpty() || usage == QLatin1String("never")) {
        if (!freerdp_set_gateway_usage_method(settings, TSC_PROXY_MODE_NONE_DIRECT))
            return QStringLiteral("freerdp_set_gateway_usage_method");
        return std::nullopt;
    }
    // A usage other than never and detect, an unknown one included, counts as always.
    const bool detect = usage == QLatin1String("detect");
    const int port = stored.value(Keys::rdpGatewayPort);
    const bool same = stored.value(Keys::rdpGatewaySameCredentials);
    // Held in a local so that the pointer from constData() stays valid through the calls below.
    const QByteArray hostName = host.toUtf8();
    // The HTTP transport first, as current gateways speak it; RPC is kept for older ones.
    if (!freerdp_set_gateway_usage_method(settings,
                                          detect ? TSC_PROXY_MODE_DETECT : TSC_PROXY_MODE_DIRECT)
        || !freerdp_settings_set_string(settings, FreeRDP_GatewayHostname, hostName.constData())
        || !freerdp_settings_set_uint32(settings, FreeRDP_GatewayPort, UINT32(port))
        || !freerdp_settings_set_bool(settings, FreeRDP_GatewayHttpTransport, TRUE)
        || !freerdp_settings_set_bool(settings, FreeRDP_GatewayRpcTransport, TRUE)
        || !freerdp_settings_set_bool(settings, FreeRDP_GatewayUseSameCredentials,
                                      same ? TRUE : FALSE))
        return QStringLiteral("freerdp_settings_set gateway");
    // With the session's credentials, user and domain are not written here. Otherwise an empty one
    // is skipped, so FreeRDP keeps the value it had.
    if (!same) {
        const QByteArray user = stored.value(Keys::rdpGatewayUser).toUtf8();
        const QByteArray domain = stored.value(Keys::rdpGatewayDomain).toUtf8();
        if ((!user.isEmpty()
             && !freerdp_settings_set_string(settings, FreeRDP_GatewayUsername, user.constData()))
            || (!domain.isEmpty()
                && !freerdp_settings_set_string(settings, FreeRDP_GatewayDomain,
                                                domain.constData())))
            return QStringLiteral("freerdp_settings_set gateway account");
    }
    // Host gw, port 443, detect and shared credentials give: Connecting through the RD Gateway
    // gw:443 (when the server cannot be reached directly), with the session's credentials.
    log(QStringLiteral("Connecting through the RD Gateway %1:%2 (%3)%4.")
                .arg(host)
                .arg(port)
                .arg(detect ? QStringLiteral("when the server cannot be reached directly")
                            : QStringLiteral("always"),
                     same ? QStringLiteral(", with the session's credentials") : QString()));
    return std::nullopt;
}

} // namespace RdpGatewaySettings
