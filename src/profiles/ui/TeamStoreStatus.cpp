/*
 * Turns the state of a team store into one status text. The checks run from the worst state to the
 * best: not answering, offline, read-only, and last the plain name when nothing is wrong. Only the
 * offline case looks further, at the recorded problem, to tell the user what to do.
 */
#include "TeamStoreStatus.h"

#include "TeamProfileRepository.h"

namespace {

// Problems that a person must solve return their own text from the switch; the rest fall through
// to the message about reconnecting.
QString offlineStatus(const TeamProfileRepository &team)
{
    switch (team.problem()) {
    case TeamStoreState::Problem::NoRights:
        // Both values go into a single arg() call, which fills the places in one pass. A "%1"
        // inside the server's error text is therefore left alone.
        return QStringLiteral("The team database %1 was reached, but this account may not set up "
                              "or use Kestrune's tables there: %2\nThe database owner must start "
                              "Kestrune once to create them, or grant this account the rights.")
                .arg(team.displayName(), team.connectionError());
    case TeamStoreState::Problem::PasswordRefused:
        return QStringLiteral("The team database %1 refused the password. Open File > Profile "
                              "Store... and confirm to enter it again.")
                .arg(team.displayName());
    case TeamStoreState::Problem::PasswordNeeded:
        return QStringLiteral("The team database %1 asks for a password. Open File > Profile "
                              "Store... and confirm to enter it.")
                .arg(team.displayName());
    case TeamStoreState::Problem::None:
    case TeamStoreState::Problem::Unreachable:
        break;
    }
    return QStringLiteral("The team database %1 cannot be reached: %2\nShowing the last "
                          "listing, read-only. Kestrune reconnects by itself.")
            .arg(team.displayName(), team.connectionError());
}

} // namespace

QString teamStoreStatus(const TeamProfileRepository &team)
{
    // Asked first, so a store that does not answer gets this text whatever isOnline() would say.
    if (!team.isAnswering())
        return QStringLiteral("The team database %1 is not answering. Showing the last listing, "
                              "read-only, until it answers again.")
                .arg(team.displayName());
    if (!team.isOnline())
        return offlineStatus(team);
    if (team.isReadOnly())
        return QStringLiteral("Team database %1: this account may only read profiles. "
                              "Creating, editing, moving and deleting are turned off.")
                .arg(team.displayName());
    return QStringLiteral("Team database %1").arg(team.displayName());
}
