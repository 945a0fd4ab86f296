#pragma once

#include "SessionKind.h"

class RdpDisplayWidget;

// RDP runs in-process on a worker thread and shows the remote desktop in the tab, fullscreen on
// demand; the tab asks for the password before each connect.
class RdpSessionKind : public SessionKind
{
public:
    // The display of an RDP tab, in its place or borrowed by a fullscreen window; null for any
    // other tab.
    static RdpDisplayWidget *displayOf(const SessionTab *tab);

    SessionSurface *createSurface(SessionTab *tab, const QFont &font) const override;
    std::unique_ptr<SessionBackend> createBackend(const Profile &profile,
                                                  SessionSurface *surface) const override;
    BackendThread backendThread() const override;
    CredentialStep credentialStep(const Profile &profile) const override;
    QString passwordQuestion(const Profile &profile) const override;
    // Some programs write .rdp files without a user; the server's account is asked for instead.
    bool asksForMissingUser(const Profile &profile) const override;
    QString userQuestion(const Profile &profile) const override;
    QString userProblem(const QString &user) const override;
    bool reconnectsByDefault(const SessionPreferences &preferences) const override;
    int connectTimeoutSeconds(const SessionPreferences &preferences) const override;
    void addMenuEntries(QMenu *menu, SessionTab *tab) const override;
    void toggleFullscreen(SessionTab *tab) const override;
    // A profile behind an SSH jump host opens its tunnel first and connects through it.
    void prepareConnect(SessionTab *tab, SessionConnectOptions options,
                        const OptionsCallback &callback) const override;
};
