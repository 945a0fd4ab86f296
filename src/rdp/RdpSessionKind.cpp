#include "RdpSessionKind.h"

#include "RdpDisplaySurface.h"
#include "RdpFullscreenWindow.h"
#include "RdpSessionBackend.h"
#include "RdpTabMenu.h"
#include "SessionPreferences.h"
#include "SessionTab.h"

#include <QPointer>

namespace {

// What the fullscreen bar's and the menu's Disconnect do, also after the tab has gone.
std::function<void()> disconnectOf(SessionTab *tab)
{
    return [tab = QPointer<SessionTab>(tab)] {
        if (tab)
            tab->disconnectSession();
    };
}

} // namespace

RdpDisplayWidget *RdpSessionKind::displayOf(const SessionTab *tab)
{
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
    const bool password
            = profile.authMode.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
    return password ? CredentialStep::Password : CredentialStep::None;
}

QString RdpSessionKind::passwordQuestion(const Profile &profile) const
{
    const QString target = profile.username.trimmed().isEmpty()
            ? profile.host
            : QStringLiteral("%1@%2").arg(profile.username, profile.host);
    return QStringLiteral("RDP password for %1:").arg(target);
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
        RdpTabMenu::addEntries(menu, display, disconnectOf(tab));
}

void RdpSessionKind::toggleFullscreen(SessionTab *tab) const
{
    if (RdpDisplayWidget *display = displayOf(tab))
        RdpFullscreenWindow::toggle(display, disconnectOf(tab));
}
