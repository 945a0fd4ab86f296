#pragma once

#include "Profile.h"
#include "RdpCodecChoice.h"
#include "RdpDeviceOptions.h"
#include "RdpMonitorLayout.h"
#include "SecretString.h"

#include <QSize>
#include <QString>

#include <freerdp/freerdp.h>

#include <functional>
#include <optional>

// Fills a fresh FreeRDP context's settings from a profile and carries the two callbacks that
// act on settings while FreeRDP connects.
namespace RdpSettingsMapper {

struct UserDomain
{
    QString user;
    QString domain;
};

struct Failure
{
    QString display;
    QString raw;
    QString stateMessage;
};

UserDomain splitUserDomain(const QString &user, const QString &domain);
int clampDesktopWidth(int width);
int clampDesktopHeight(int height);
int scaleFactorPercent(double devicePixelRatio);
QString authReasonName(int reason);

[[nodiscard]] bool applySecurityMode(rdpSettings *settings, const QString &mode);
[[nodiscard]] bool applyPerformanceProfile(rdpSettings *settings, const QString &profile);

// The password is UTF-8 and never logged; lines for the event log go to log.
[[nodiscard]] std::optional<Failure>
configure(rdpSettings *settings, const Profile &profile, const RdpDeviceOptions &devices,
          const RdpMonitorLayout &monitors, const SecretString &password, QSize requestedSize,
          double devicePixelRatio, const std::function<void(const QString &)> &log,
          RdpCodecChoice codecs = RdpCodecChoice::Automatic);

// Overwrites FreeRDP's copy of the password once the connection no longer needs it.
void wipePassword(rdpSettings *settings);

BOOL preConnect(freerdp *instance);
BOOL authenticate(freerdp *instance, char **username, char **password, char **domain,
                  rdp_auth_reason reason);

} // namespace RdpSettingsMapper
