/*
 * Supplies the behaviour of a kind that overrides nothing: questions that name only the profile's
 * host, a check that refuses just an empty user name, and empty bodies for the menu and fullscreen
 * hooks.
 */
#include "SessionKind.h"

#include <QDir>

SessionKind::~SessionKind() = default;

QString SessionKind::passwordQuestion(const Profile &profile) const
{
    return QStringLiteral("Password for %1:").arg(profile.host);
}

bool SessionKind::asksForMissingUser(const Profile &) const
{
    return false;
}

QString SessionKind::userQuestion(const Profile &profile) const
{
    return QStringLiteral("User and password for %1:").arg(profile.host);
}

QString SessionKind::userProblem(const QString &user) const
{
    return user.isEmpty() ? QStringLiteral("A user name is required.") : QString();
}

QString SessionKind::keyFileFolder() const
{
    return QDir::homePath();
}

int SessionKind::connectTimeoutSeconds(const SessionPreferences &) const
{
    return 0;
}

void SessionKind::addMenuEntries(QMenu *, SessionTab *) const { }

void SessionKind::toggleFullscreen(SessionTab *) const { }

QStringList SessionKind::commandLine(const Profile &, QString *error) const
{
    // A caller that only wants to know whether there is a command may pass null.
    if (error)
        *error = QStringLiteral("This kind of session has no command line.");
    return {};
}

void SessionKind::prepareConnect(SessionTab *, SessionConnectOptions options,
                                 const OptionsCallback &callback) const
{
    // Runs before this method returns, so the caller must be ready for its callback by then.
    callback(options);
}
