/*
 * Describes a session kind by fixed answers: a text view as surface, a backend on a worker thread,
 * no credential step and no reconnecting by default. The profile's protocol only picks the
 * placeholder text of the view. The menu entries are those shared by text surfaces.
 */
#include "FallbackSessionKind.h"

#include "SessionTab.h"
#include "TextSurfaceMenu.h"
#include "TextViewSurface.h"
#include "UnsupportedSessionBackend.h"

SessionSurface *FallbackSessionKind::createSurface(SessionTab *tab, const QFont &font) const
{
    const QString placeholder = protocolFromText(tab->profile().protocol) == Protocol::Vnc
            ? QStringLiteral("Embedded VNC session output appears here when the backend is "
                             "available.")
            : QStringLiteral("Session output appears here.");
    return new TextViewSurface(tab, font, placeholder);
}

// The surface goes unused, so createSessionBackend can pass null for it.
std::unique_ptr<SessionBackend> FallbackSessionKind::createBackend(const Profile &profile,
                                                                   SessionSurface *) const
{
    return std::make_unique<UnsupportedSessionBackend>(profile);
}

SessionKind::BackendThread FallbackSessionKind::backendThread() const
{
    return BackendThread::Worker;
}

SessionKind::CredentialStep FallbackSessionKind::credentialStep(const Profile &) const
{
    return CredentialStep::None;
}

bool FallbackSessionKind::reconnectsByDefault(const SessionPreferences &) const
{
    return false;
}

void FallbackSessionKind::addMenuEntries(QMenu *menu, SessionTab *tab) const
{
    TextSurfaceMenu::addEntries(menu, tab);
}
