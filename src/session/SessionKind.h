#pragma once

#include "Profile.h"
#include "SessionBackend.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QFont;
class QMenu;
class SessionSurface;
class SessionTab;
struct SessionPreferences;

// What one protocol brings to a session tab: its surface and its backend, the thread that backend
// runs on, the credential the tab asks for first, its own menu entries and how its connection
// reads as a command. One object per protocol, registered with SessionKinds by the application
// and shared by all its tabs; it keeps no state of its own.
class SessionKind
{
public:
    enum class BackendThread {
        // The backend drives a widget of the surface and so lives beside it.
        Gui,
        // The backend runs on a worker thread of the tab, reached only through queued connections.
        Worker,
    };
    enum class CredentialStep { None, KeyFile, Password };

    virtual ~SessionKind();

    // The surface of a new tab, a child of the tab; font is the text size the tab starts with.
    virtual SessionSurface *createSurface(SessionTab *tab, const QFont &font) const = 0;
    // For a worker the backend has no parent and surface may be null; on the GUI thread it is the
    // surface's, which it drives.
    virtual std::unique_ptr<SessionBackend> createBackend(const Profile &profile,
                                                          SessionSurface *surface) const = 0;
    virtual BackendThread backendThread() const = 0;
    virtual CredentialStep credentialStep(const Profile &profile) const = 0;
    // The question above the password field.
    virtual QString passwordQuestion(const Profile &profile) const;
    // Whether the tab asks for the user name with the password when the profile names none,
    // instead of refusing to connect.
    virtual bool asksForMissingUser(const Profile &profile) const;
    // The question above the user and password fields.
    virtual QString userQuestion(const Profile &profile) const;
    // Why a user name typed in the tab cannot be used; empty when it can.
    virtual QString userProblem(const QString &user) const;
    // Where the file dialog for another key file starts.
    virtual QString keyFileFolder() const;
    // Whether a session that drops by itself is connected again.
    virtual bool reconnectsByDefault(const SessionPreferences &preferences) const = 0;
    // How long a connect may wait for the server; 0 leaves it to the backend.
    virtual int connectTimeoutSeconds(const SessionPreferences &preferences) const;

    using OptionsCallback = std::function<void(std::optional<SessionConnectOptions>)>;
    // A step of the kind's own between the credentials and the connect, such as opening a
    // tunnel to reach the server through. It goes on with the options, or with none once it has
    // told the tab why it failed or was cancelled. The default goes straight on.
    virtual void prepareConnect(SessionTab *tab, SessionConnectOptions options,
                                const OptionsCallback &callback) const;

    // Entries of the tab's menu after those every session has.
    virtual void addMenuEntries(QMenu *menu, SessionTab *tab) const;
    // The window's fullscreen key; kinds without a fullscreen view ignore it.
    virtual void toggleFullscreen(SessionTab *tab) const;
    // The program and arguments that open the same connection outside Kestrune, or an empty list
    // with the reason in error when there are none.
    virtual QStringList commandLine(const Profile &profile, QString *error) const;
};
