/*
 * Builds the store that a choice names: the local repository directly, or the team repository
 * after asking for its password while it still needs one. The store comes back whether or not it
 * opened, and its initError() tells the caller which.
 */
#include "ProfileStoreOpener.h"

#include "ProfileRepository.h"
#include "TeamProfileRepository.h"

#include <QInputDialog>
#include <QLineEdit>

namespace {

constexpr int maxPasswordAttempts = 3;

} // namespace

std::unique_ptr<ProfileStore> openProfileStore(const ProfileStoreChoice &choice, QWidget *parent)
{
    if (choice.kind == ProfileStoreChoice::Kind::Local)
        return std::make_unique<ProfileRepository>(QStringLiteral("kestrune_main"));

    auto team
            = std::make_unique<TeamProfileRepository>(QStringLiteral("kestrune_team"), choice.team);
    for (int attempt = 0; attempt < maxPasswordAttempts && team->needsPassword(); ++attempt) {
        bool accepted = false;
        const QString password
                = QInputDialog::getText(parent, QStringLiteral("Team Database"),
                                        QStringLiteral("Password for %1:").arg(team->displayName()),
                                        QLineEdit::Password, QString(), &accepted);
        if (!accepted)
            break;
        team->setPassword(password);
    }
    // After a cancelled or third unsuccessful prompt the store may still need a password.
    return team;
}
