#pragma once

#include "SessionKind.h"

// For protocols without a backend: a text view and a backend that says the protocol is not there.
class FallbackSessionKind : public SessionKind
{
public:
    SessionSurface *createSurface(SessionTab *tab, const QFont &font) const override;
    std::unique_ptr<SessionBackend> createBackend(const Profile &profile,
                                                  SessionSurface *surface) const override;
    BackendThread backendThread() const override;
    CredentialStep credentialStep(const Profile &profile) const override;
    bool reconnectsByDefault(const SessionPreferences &preferences) const override;
    void addMenuEntries(QMenu *menu, SessionTab *tab) const override;
};
