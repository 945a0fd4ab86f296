/*
 * Translates a profile, the tab's size and scale, and the device choices into FreeRDP settings,
 * and answers FreeRDP's callbacks before and during the connect. configure fills the settings
 * first, then preConnect makes the last adjustments as the connect begins, and authenticate steps
 * in if a security layer finds credentials missing. What configure leaves unset, a blank user or
 * password, is what authenticate later asks the user for. Both split a user name from its domain
 * by the same rules. The rdpSettings object is the state they share; wipePassword clears the
 * secret from it.
 */
#include "RdpSettingsMapper.h"

#include "RdpClientContext.h"
#include "RdpDecoderThreads.h"
#include "RdpDeviceSettings.h"
#include "RdpErrorText.h"
#include "RdpKeyboardLayout.h"
#include "RdpPreferences.h"
#include "RdpSessionHost.h"

#include <freerdp/client/cmdline.h>
#include <freerdp/error.h>
#include <freerdp/settings.h>
#include <winpr/string.h>

#include <cmath>
#include <cstring>

namespace RdpSettingsMapper {

namespace {

// Key 154 is padding in older libraries; only set it where this build knows it as a UINT64.
constexpr FreeRDP_Settings_Keys_UInt64 kSettingKey154 = FreeRDP_Settings_Keys_UInt64(154);

// A network or host that is gone ends the session within about 11 s of silence.
constexpr UINT32 kKeepAliveDelaySeconds = 5;
// With the delay above, three unanswered probes two seconds apart give 5 + 3 * 2 = 11 seconds.
constexpr UINT32 kKeepAliveIntervalSeconds = 2;
constexpr UINT32 kKeepAliveRetries = 3;

// The UTF-8 bytes are a temporary that lives until the call returns, so the pointer must not be
// kept beyond it.
void setString(rdpSettings *settings, FreeRDP_Settings_Keys_String key, const QString &value)
{
    freerdp_settings_set_string(settings, key, value.toUtf8().constData());
}

} // namespace

UserDomain splitUserDomain(const QString &user, const QString &domain)
{
    if (!domain.isEmpty())
        return {user, domain};
    const qsizetype backslash = user.indexOf(QLatin1Char('\\'));
    // At least one character must precede the backslash, so "\anna" isn't split here. "CORP\" does
    // split and yields an empty user, which callers have to check for.
    if (backslash >= 1)
        return {user.mid(backslash + 1), user.left(backslash)};
    const qsizetype at = user.lastIndexOf(QLatin1Char('@'));
    // The last @ separates the domain, so "a@b@corp" becomes user "a@b" in domain "corp". Both
    // sides must be non-empty; "anna@" stays as it is.
    if (at >= 1 && at < user.size() - 1)
        return {user.left(at), user.mid(at + 1)};
    return {user, domain};
}

// Zero or a negative width means no size is known yet and gives the default of 1280; a known width
// is kept within 640 to 8192, so 300 becomes 640.
int clampDesktopWidth(int width)
{
    return width <= 0 ? 1280 : qBound(640, width, 8192);
}

// Works like the width: 0 gives 720, 200 gives 360 and 5000 gives 4320.
int clampDesktopHeight(int height)
{
    return height <= 0 ? 720 : qBound(360, height, 4320);
}

int scaleFactorPercent(double devicePixelRatio)
{
    if (devicePixelRatio <= 1.2)
        return 100;
    if (devicePixelRatio <= 1.6)
        return 140;
    return 180;
}

QString authReasonName(int reason)
{
    // Indexed by the numeric value of FreeRDP's rdp_auth_reason, so the order must follow that
    // enum. Values outside the table are caught by the range check below.
    static const char *const names[]
            = {"NLA", "TLS", "RDP", "GW_HTTP", "GW_RDG", "GW_RPC", "SMARTCARD_PIN", "RDSTLS"};
    if (reason < 0 || reason >= int(std::size(names)))
        return QStringLiteral("UNKNOWN");
    return QString::fromLatin1(names[reason]);
}

bool applySecurityMode(rdpSettings *settings, const QString &mode)
{
    if (!settings)
        return false;
    const QString normalized = normalizeRdpSecurityMode(mode);
    const bool nla = normalized == QLatin1String("NLA");
    const bool tls = normalized == QLatin1String("TLS");
    const bool rdp = normalized == QLatin1String("RDP");
    // A mode that is none of the three named ones offers all three protocols and leaves the choice
    // to negotiation.
    const bool negotiate = !nla && !tls && !rdp;
    // Every flag is written in every mode, so nothing from FreeRDP's defaults survives. Choosing
    // NLA, for example, turns both TlsSecurity and RdpSecurity off, while NegotiateSecurityLayer
    // stays on throughout.
    const std::pair<FreeRDP_Settings_Keys_Bool, bool> values[] = {
            {FreeRDP_AadSecurity, false},
            {FreeRDP_ExtSecurity, false},
            {FreeRDP_NegotiateSecurityLayer, true},
            {FreeRDP_RdpSecurity, rdp || negotiate},
            {FreeRDP_TlsSecurity, tls || negotiate},
            {FreeRDP_NlaSecurity, nla || negotiate},
            {FreeRDP_UseRdpSecurityLayer, rdp},
    };
    for (const auto &[key, value] : values) {
        // Stops at the first refused key; the earlier ones stay written, so on false the settings
        // must not be used for a connect.
        if (!freerdp_settings_set_bool(settings, key, value))
            return false;
    }
    return true;
}

bool applyPerformanceProfile(rdpSettings *settings, const QString &profile)
{
    if (!settings)
        return false;
    const QString normalized = normalizeRdpPerformanceProfile(profile);
    // Kept for any normalized name not matched below, with detection off.
    UINT32 type = CONNECTION_TYPE_BROADBAND_HIGH;
    bool autoDetect = false;
    if (normalized == QLatin1String("Best Quality")) {
        type = CONNECTION_TYPE_LAN;
    } else if (normalized == QLatin1String("Best Performance")) {
        type = CONNECTION_TYPE_MODEM;
    } else if (normalized == QLatin1String("Auto Detect")) {
        type = CONNECTION_TYPE_AUTODETECT;
        autoDetect = true;
    }
    // The connection type call sets several related options at once, so the explicit values are
    // written after it and have the last word.
    if (!freerdp_set_connection_type(settings, type)
        || !freerdp_settings_set_bool(settings, FreeRDP_NetworkAutoDetect, autoDetect)
        || !freerdp_settings_set_uint32(settings, FreeRDP_ConnectionType, type))
        return false;
    // Packs the separate performance options into the flags word sent to the server, so it has to
    // run after they are set.
    freerdp_performance_flags_make(settings);
    return true;
}

// Fills the settings for one attempt and returns nothing on success, or a Failure with the texts
// to report. Values are written as it goes, so after a Failure the settings are only partly
// filled. The log callback is called without a check and must be callable.
std::optional<Failure> configure(rdpSettings *settings, const Profile &profile,
                                 const RdpDeviceOptions &devices, const RdpMonitorLayout &monitors,
                                 const SecretString &password, QSize requestedSize,
                                 double devicePixelRatio,
                                 const std::function<void(const QString &)> &log,
                                 RdpCodecChoice codecs)
{
    const QString host = profile.host.trimmed();
    const UserDomain account
            = splitUserDomain(profile.username.trimmed(), profile.domain.trimmed());
    const int percent = scaleFactorPercent(devicePixelRatio);

    setString(settings, FreeRDP_ServerHostname, host);
    freerdp_settings_set_uint32(settings, FreeRDP_ServerPort, UINT32(profile.port));
    // A blank user, domain or password is left unset rather than written as empty; authenticate
    // then finds it missing once the server has answered.
    if (!account.user.isEmpty())
        setString(settings, FreeRDP_Username, account.user);
    if (!account.domain.isEmpty())
        setString(settings, FreeRDP_Domain, account.domain);
    if (!password.isEmpty())
        freerdp_settings_set_string(settings, FreeRDP_Password, password.utf8());
    freerdp_settings_set_bool(settings, FreeRDP_SupportDisplayControl, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_DynamicResolutionUpdate, TRUE);
    // Automatic offers H.264 first: it keeps a busy screen to a fraction of the bytes the other
    // pipeline codecs take.
    if (!RdpCodecChoices::apply(settings, codecs))
        return Failure {QStringLiteral("Invalid RDP codec configuration."),
                        QStringLiteral("Failed to apply the RDP codec choice."),
                        QStringLiteral("Failed to configure RDP codecs.")};
    // Dynamic channels, the graphics pipeline's decoding among them, then run on the protocol
    // thread like every other FreeRDP callback that draws.
    freerdp_settings_set_bool(settings, FreeRDP_SynchronousDynamicChannels, TRUE);
    // Also the heartbeat that tells a hung server from an idle one.
    freerdp_settings_set_bool(settings, FreeRDP_RefreshRect, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_TcpKeepAlive, TRUE);
    freerdp_settings_set_uint32(settings, FreeRDP_TcpKeepAliveDelay, kKeepAliveDelaySeconds);
    freerdp_settings_set_uint32(settings, FreeRDP_TcpKeepAliveInterval, kKeepAliveIntervalSeconds);
    freerdp_settings_set_uint32(settings, FreeRDP_TcpKeepAliveRetries, kKeepAliveRetries);
    // The clamps also cover a size not known yet: an invalid QSize has -1 for both sides and so
    // asks for 1280 by 720.
    freerdp_settings_set_uint32(settings, FreeRDP_DesktopWidth,
                                UINT32(clampDesktopWidth(requestedSize.width())));
    freerdp_settings_set_uint32(settings, FreeRDP_DesktopHeight,
                                UINT32(clampDesktopHeight(requestedSize.height())));
    freerdp_settings_set_uint32(settings, FreeRDP_ColorDepth, 32);
    freerdp_settings_set_uint32(settings, FreeRDP_DesktopScaleFactor, UINT32(percent));
    freerdp_settings_set_uint32(settings, FreeRDP_DeviceScaleFactor, UINT32(percent));
    if (freerdp_settings_get_type_for_key(kSettingKey154) == RDP_SETTINGS_TYPE_UINT64)
        freerdp_settings_set_uint64(settings, kSettingKey154, 6);
    freerdp_settings_set_bool(settings, FreeRDP_AuthenticationOnly, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_AutoLogonEnabled, TRUE);
    const RdpKeyboardLayout::Choice layout = RdpKeyboardLayout::choose(
            RdpPreferences::keyboardLayout(), RdpKeyboardLayout::detectLocalLayout());
    freerdp_settings_set_uint32(settings, FreeRDP_KeyboardLayout, layout.id);

    if (!applySecurityMode(settings, profile.rdpSecurityMode))
        return Failure {QStringLiteral("Invalid RDP security configuration."),
                        QStringLiteral("Failed to apply RDP security mode settings."),
                        QStringLiteral("Failed to configure RDP security.")};
    if (!applyPerformanceProfile(settings, profile.rdpPerformanceProfile))
        return Failure {QStringLiteral("Invalid RDP performance configuration."),
                        QStringLiteral("Failed to apply RDP performance profile settings."),
                        QStringLiteral("Failed to configure RDP performance.")};

    // Shows the account as it was split, so a profile user "anna@corp" is logged as "corp\anna".
    const QString who = account.domain.isEmpty()
            ? account.user
            : QStringLiteral("%1\\%2").arg(account.domain, account.user);
    if (account.user.isEmpty())
        log(QStringLiteral("Connecting RDP to %1:%2; the user name is asked for.")
                    .arg(host, QString::number(profile.port)));
    else
        log(QStringLiteral("Connecting RDP to %1:%2 as %3.")
                    .arg(host, QString::number(profile.port), who));
    log(QStringLiteral("RDP security mode: %1.")
                .arg(normalizeRdpSecurityMode(profile.rdpSecurityMode)));
    log(QStringLiteral("RDP performance profile: %1.")
                .arg(normalizeRdpPerformanceProfile(profile.rdpPerformanceProfile)));
    log(QStringLiteral("Keyboard layout: %1.").arg(RdpKeyboardLayout::describe(layout)));
    // Runs after the connect details are logged, so a refusal over devices or monitors follows
    // them in the event log.
    if (const auto refusal = RdpDeviceSettings::apply(settings, devices, monitors, log))
        return Failure {refusal->display, refusal->raw, refusal->display};

    // Checked last, because it judges the combination of everything written above.
    if (!freerdp_settings_are_valid(settings))
        return Failure {QStringLiteral("RDP settings are invalid."),
                        QStringLiteral("freerdp_settings_are_valid returned false."),
                        QStringLiteral("Invalid RDP settings.")};
    return std::nullopt;
}

void wipePassword(rdpSettings *settings)
{
    if (!settings)
        return;
    // Overwrites the stored characters in place before the setting is cleared, since freeing
    // memory alone would leave the password readable in it. The getter returns a const pointer to
    // the settings' own buffer, hence the cast.
    if (const char *stored = freerdp_settings_get_string(settings, FreeRDP_Password))
        SecretString::wipe(const_cast<char *>(stored), std::strlen(stored));
    freerdp_settings_set_string(settings, FreeRDP_Password, nullptr);
}

// Called by freerdp_connect before the transport opens; the last chance to adjust settings.
BOOL preConnect(freerdp *instance)
{
    if (!instance || !instance->context || !instance->context->settings)
        return FALSE;
    // A stop requested while FreeRDP was still starting up would otherwise wait for the network.
    if (RdpSessionHost *host = rdpHostOf(instance); host && host->stopRequested())
        return FALSE;
    rdpSettings *settings = instance->context->settings;
    // The whole certificate, so that the user can see more of it than its fingerprint.
    freerdp_settings_set_bool(settings, FreeRDP_CertificateCallbackPreferPEM, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_DesktopResize, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_IgnoreCertificate, FALSE);
    // Accepting by itself, FreeRDP would never ask the trust callback about a new certificate.
    freerdp_settings_set_bool(settings, FreeRDP_AutoAcceptCertificate, FALSE);
    // A failure to limit the decoder threads also ends the connect here.
    return RdpDecoderThreads::limit(settings);
}

// Called by FreeRDP when a security layer needs credentials the settings lack, once the server
// has answered (after the TLS handshake, before NLA or the log-on). Asks the user for a missing
// password, and a missing user name with it, where the tab can be asked; otherwise refuses.
BOOL authenticate(freerdp *instance, char **username, char **password, char **domain,
                  rdp_auth_reason reason)
{
    if (!instance || !instance->context || !instance->context->settings || !username || !password
        || !domain)
        return FALSE;
    RdpSessionHost *host = rdpHostOf(instance);
    const rdpSettings *settings = instance->context->settings;
    const char *user = freerdp_settings_get_string(settings, FreeRDP_Username);
    const char *secret = freerdp_settings_get_string(settings, FreeRDP_Password);
    const char *realm = freerdp_settings_get_string(settings, FreeRDP_Domain);
    const QString reasonName = authReasonName(int(reason));
    const auto log = [host](const QString &line) {
        if (host)
            host->logLine(line);
    };
    // FreeRDP reports a refused callback as a cancelled connect; the pending text keeps it a
    // failure the user can act on.
    const auto refuse = [host, &log](const QString &line) {
        log(line);
        if (host)
            host->setFailureText(RdpErrorText::describeConnectError(
                    FREERDP_ERROR_CONNECT_NO_OR_MISSING_CREDENTIALS));
        return FALSE;
    };
    // Without a host there is nobody to ask, so only credentials already in the settings can be
    // used.
    const bool canAsk = host && host->canAskForPassword();
    const bool missingUser = !user || !*user;
    if (missingUser && !canAsk)
        return refuse(
                QStringLiteral("Authentication failed: missing username for %1.").arg(reasonName));
    std::optional<RdpCredentials> given;
    // These buffers hold the bytes that user and realm may point to below, so they must live until
    // the copies are made.
    QByteArray givenUser;
    QByteArray givenDomain;
    // Either missing part leads to a question, but the user name is requested only when it is the
    // missing one. The call blocks this thread until an answer arrives or the attempt stops.
    if ((missingUser || !secret || !*secret) && canAsk) {
        given = host->askForCredentials(missingUser);
        // Unlike refuse, this sets no failure text, so giving no password counts as a cancelled
        // connect and not as an error.
        if (!given || given->password.isEmpty()) {
            log(QStringLiteral("No password given for %1; connect cancelled.").arg(reasonName));
            return FALSE;
        }
        // When only the password was missing, the user and domain from the settings stay in use.
        if (missingUser) {
            // A domain from the profile still wins over one typed with the name; without it,
            // "CORP\anna" typed here is split into both parts.
            const UserDomain account = splitUserDomain(
                    given->user.trimmed(), QString::fromUtf8(realm ? realm : "").trimmed());
            if (account.user.isEmpty())
                return refuse(QStringLiteral("Authentication failed: missing username for %1.")
                                      .arg(reasonName));
            givenUser = account.user.toUtf8();
            givenDomain = account.domain.toUtf8();
            user = givenUser.constData();
            realm = givenDomain.constData();
            log(QStringLiteral("Logging on as the user given: %1.")
                        .arg(account.domain.isEmpty()
                                     ? account.user
                                     : QStringLiteral("%1\\%2").arg(account.domain, account.user)));
        }
        // Points into the given credentials, which stay alive until this function returns.
        secret = given->password.utf8();
    }
    // Reached with no password when the user can't be asked; an empty answer has already returned
    // above.
    if (!secret || !*secret)
        return refuse(
                QStringLiteral("Authentication failed: missing password for %1.").arg(reasonName));
    // FreeRDP releases these strings with free, so they need heap copies. All three are made
    // before anything is released, because the sources may be the very strings being replaced, and
    // because a failed allocation then leaves the caller's values untouched.
    char *userCopy = _strdup(user);
    char *secretCopy = _strdup(secret);
    char *realmCopy = _strdup(realm ? realm : "");
    if (!userCopy || !secretCopy || !realmCopy) {
        free(userCopy);
        // free accepts null but strlen doesn't, so only the wipe needs the check.
        if (secretCopy)
            SecretString::wipe(secretCopy, std::strlen(secretCopy));
        free(secretCopy);
        free(realmCopy);
        return FALSE;
    }
    // Ownership changes here: the old strings are released, the password overwritten first, and
    // the copies then belong to FreeRDP.
    free(*username);
    if (*password)
        SecretString::wipe(*password, std::strlen(*password));
    free(*password);
    free(*domain);
    *username = userCopy;
    *password = secretCopy;
    *domain = realmCopy;
    log(QStringLiteral("Authentication credentials supplied for %1.").arg(reasonName));
    return TRUE;
}

} // namespace RdpSettingsMapper
