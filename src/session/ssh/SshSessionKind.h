#pragma once

#include "SessionKind.h"

// SSH runs the system's `ssh` in the tab's own terminal, so its backend lives on the GUI thread.
class SshSessionKind : public SessionKind
{
public:
    SessionSurface *createSurface(SessionTab *tab, const QFont &font) const override;
    std::unique_ptr<SessionBackend> createBackend(const Profile &profile,
                                                  SessionSurface *surface) const override;
    BackendThread backendThread() const override;
    CredentialStep credentialStep(const Profile &profile) const override;
    // ~/.ssh, where ssh keeps its keys, when there is one.
    QString keyFileFolder() const override;
    bool reconnectsByDefault(const SessionPreferences &preferences) const override;
    void addMenuEntries(QMenu *menu, SessionTab *tab) const override;
    QStringList commandLine(const Profile &profile, QString *error) const override;
};
