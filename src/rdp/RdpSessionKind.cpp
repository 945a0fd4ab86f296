/*
 * Supplies a session tab with everything specific to RDP: its surface, its backend, the questions
 * about user and password, the menu and fullscreen actions, and the step before a connect. It
 * keeps no state, so each answer is derived from the profile, preferences or tab passed in. The
 * menu and fullscreen actions both find their display through displayOf and do nothing when it
 * gives null. The step before a connect either answers at once or waits for an SSH tunnel, whose
 * local port then travels to the backend inside the connect options.
 */
#include "RdpSessionKind.h"

#include "ProfileValidation.h"
#include "RdpDeviceOptions.h"
#include "RdpDisplaySurface.h"
#include "RdpFullscreenWindow.h"
#include "RdpSessionBackend.h"
#include "RdpTabMenu.h"
#include "SessionPreferences.h"
#include "SessionTab.h"
#include "SshRoute.h"
#include "SshTunnel.h"

#include <QPointer>

namespace {

// What the fullscreen bar's and the menu's Disconnect do, also after the tab has gone.
std::function<void()> disconnectOf(SessionTab *tab)
{
    // The guarded pointer turns null once the tab is destroyed, so a late click does nothing
    // instead of calling into a deleted object.
    return [tab = QPointer<SessionTab>(tab)] {
        if (tab)
            tab->disconnectSession();
    };
}

} // namespace

RdpDisplayWidget *RdpSessionKind::displayOf(const SessionTab *tab)
{
    // The cast accepts null and rejects other surface types, so callers need only one null check.
    const auto *surface = tab ? qobject_cast<const RdpDisplaySurface *>(tab->surface()) : nullptr;
    return surface ? surface->display() : nullptr;
}

SessionSurface *RdpSessionKind::createSurface(SessionTab *tab, const QFont &) const
{
    return new RdpDisplaySurface(tab);
}

std::unique_ptr<SessionBackend> RdpSessionKind::createBackend(const Profile &profile,
                                                              SessionSurface *) const
{
    return std::make_unique<RdpSessionBackend>(profile);
}

SessionKind::BackendThread RdpSessionKind::backendThread() const
{
    return BackendThread::Worker;
}

SessionKind::CredentialStep RdpSessionKind::credentialStep(const Profile &profile) const
{
    // Any mode other than Password, in whatever letter case, skips the question.
    const bool password
            = profile.authMode.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
    return password ? CredentialStep::Password : CredentialStep::None;
}

QString RdpSessionKind::passwordQuestion(const Profile &profile) const
{
    // User "anna" on host "srv" is asked for as "anna@srv"; with a blank user only the host is
    // shown.
    const QString target = profile.username.trimmed().isEmpty()
            ? profile.host
            : QStringLiteral("%1@%2").arg(profile.username, profile.host);
    return QStringLiteral("RDP password for %1:").arg(target);
}

bool RdpSessionKind::asksForMissingUser(const Profile &profile) const
{
    return credentialStep(profile) == CredentialStep::Password
            && profile.username.trimmed().isEmpty();
}

QString RdpSessionKind::userQuestion(const Profile &profile) const
{
    return QStringLiteral("RDP user and password for %1:").arg(profile.host);
}

QString RdpSessionKind::userProblem(const QString &user) const
{
    if (user.trimmed().isEmpty())
        return QStringLiteral("RDP username is required.");
    return rdpUserProblem(user);
}

bool RdpSessionKind::reconnectsByDefault(const SessionPreferences &preferences) const
{
    return preferences.autoReconnectRdp;
}

int RdpSessionKind::connectTimeoutSeconds(const SessionPreferences &preferences) const
{
    return preferences.rdpConnectTimeoutSeconds;
}

void RdpSessionKind::addMenuEntries(QMenu *menu, SessionTab *tab) const
{
    if (RdpDisplayWidget *display = displayOf(tab))
        RdpTabMenu::addEntries(menu, display, disconnectOf(tab),
                               RdpDeviceOptions::fromSettings(tab->profile().settings));
}

void RdpSessionKind::toggleFullscreen(SessionTab *tab) const
{
    if (RdpDisplayWidget *display = displayOf(tab))
        RdpFullscreenWindow::toggle(display, disconnectOf(tab));
}

void RdpSessionKind::prepareConnect(SessionTab *tab, SessionConnectOptions options,
                                    const OptionsCallback &callback) const
{
    auto *surface = qobject_cast<RdpDisplaySurface *>(tab->surface());
    const SshRoute route = SshRoute::resolve(tab->profile(), SshRoute::storedProfiles());
    // A valid route without hops means a direct connection, so the options go on unchanged.
    if (!surface || (route.isValid() && route.hops.isEmpty())) {
        callback(options);
        return;
    }
    // The error is shown on the tab first; the empty answer then hands the caller no options to
    // connect with.
    if (!route.isValid()) {
        tab->failBeforeConnecting(route.error);
        callback(std::nullopt);
        return;
    }
    QStringList hosts;
    for (const SshRouteHop &hop : route.hops)
        hosts << hop.host;
    tab->showConnectStep(QStringLiteral("Opening the SSH tunnel through %1...")
                                 .arg(hosts.join(QStringLiteral(", then "))));
    const QPointer<SessionTab> owner(tab);
    surface->openTunnel(
            route,
            [owner, options, callback](int port) mutable {
                // The tunnel opens asynchronously and the tab may be closed meanwhile; then the
                // callback isn't called at all.
                if (!owner)
                    return;
                owner->logEvent(QStringLiteral("Connecting RDP through the SSH tunnel."));
                // The port is written into the lambda's own copy of the options, which is why the
                // lambda is mutable.
                options.socksProxyPort = port;
                callback(options);
            },
            [owner, callback](const QString &reason) {
                if (!owner)
                    return;
                owner->failBeforeConnecting(reason);
                callback(std::nullopt);
            });
}
