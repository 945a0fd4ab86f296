#include "SessionKind.h"

#include <QDir>

SessionKind::~SessionKind() = default;

QString SessionKind::passwordQuestion(const Profile &profile) const
{
    return QStringLiteral("Password for %1:").arg(profile.host);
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
    if (error)
        *error = QStringLiteral("This kind of session has no command line.");
    return {};
}

void SessionKind::prepareConnect(SessionTab *, SessionConnectOptions options,
                                 const OptionsCallback &callback) const
{
    callback(options);
}
