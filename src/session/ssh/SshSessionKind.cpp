/*
 * Supplies the parts of a session that are particular to SSH: its surface, its backend, its
 * credential step and the ssh command for a profile. The surface has to be made first, because the
 * backend works on the terminal inside it. The command is built from the profile together with its
 * resolved jump route.
 */
#include "SshSessionKind.h"

#include "SessionPreferences.h"
#include "SshCommandLine.h"
#include "SshTerminalSession.h"
#include "SshTerminalSurface.h"
#include "TextSurfaceMenu.h"

#include <QDir>

SessionSurface *SshSessionKind::createSurface(SessionTab *tab, const QFont &font) const
{
    return new SshTerminalSurface(tab, font);
}

std::unique_ptr<SessionBackend> SshSessionKind::createBackend(const Profile &profile,
                                                              SessionSurface *surface) const
{
    // The cast is unchecked, so surface must be one that createSurface of this class made.
    return std::make_unique<SshTerminalSession>(
            profile, static_cast<SshTerminalSurface *>(surface)->terminal());
}

SessionKind::BackendThread SshSessionKind::backendThread() const
{
    return BackendThread::Gui;
}

SessionKind::CredentialStep SshSessionKind::credentialStep(const Profile &profile) const
{
    // ssh asks for a password in its terminal by itself.
    const bool password
            = profile.authMode.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
    // Any mode other than "Password" in any letter case, an empty one included, gets the key file
    // step.
    return password ? CredentialStep::None : CredentialStep::KeyFile;
}

QString SshSessionKind::keyFileFolder() const
{
    const QString keys = QDir::home().filePath(QStringLiteral(".ssh"));
    return QDir(keys).exists() ? keys : QDir::homePath();
}

bool SshSessionKind::reconnectsByDefault(const SessionPreferences &preferences) const
{
    return preferences.autoReconnectSsh;
}

void SshSessionKind::addMenuEntries(QMenu *menu, SessionTab *tab) const
{
    TextSurfaceMenu::addEntries(menu, tab);
}

QStringList SshSessionKind::commandLine(const Profile &profile, QString *error) const
{
    const SshCommandLine commandLine = buildSharedSshCommand(
            profile, SshRoute::resolve(profile, SshRoute::storedProfiles()));
    // On failure the list is empty and error is written without a null check, so callers must pass
    // a valid pointer.
    if (!commandLine.isValid()) {
        *error = commandLine.error;
        return {};
    }
    return QStringList {QStringLiteral("ssh")} + commandLine.arguments;
}
