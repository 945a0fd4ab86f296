#include "ProfileEditActions.h"

#include "PlainMessageBox.h"
#include "ProfileDialog.h"
#include "ProfileListPanel.h"
#include "ProfileStoreKeeper.h"

#include <algorithm>

ProfileEditActions::ProfileEditActions(ProfileStoreKeeper &keeper, ProfileListPanel &list,
                                       QWidget *window)
    : QObject(window)
    , m_keeper(keeper)
    , m_list(list)
    , m_window(window)
{ }

void ProfileEditActions::newProfile(const QString &targetFolder)
{
    ProfileDialog dialog(m_window);
    dialog.setWindowTitle(QStringLiteral("New Profile"));
    dialog.setTargetFolder(targetFolder);
    runProfileDialog(dialog, std::nullopt);
}

void ProfileEditActions::saveAsProfile(const Profile &profile)
{
    ProfileDialog dialog(m_window);
    dialog.setWindowTitle(QStringLiteral("New Profile"));
    dialog.setProfile(profile);
    runProfileDialog(dialog, std::nullopt);
}

void ProfileEditActions::editSelectedProfile()
{
    const QString title = QStringLiteral("Edit Profile");
    const std::optional<Profile> listed = m_list.selectedProfile();
    if (!listed) {
        PlainMessageBox::information(m_window, title, QStringLiteral("Select a profile first."));
        return;
    }
    // The editor starts from what is stored now: the listing may be older than a change made
    // in another window.
    std::optional<Profile> selected = m_keeper.store().findProfile(listed->id);
    if (!selected) {
        if (!reportVanishedProfile(title, listed->name))
            PlainMessageBox::warning(
                    m_window, title,
                    QStringLiteral("Failed to load profile: %1")
                            .arg(m_keeper.lastErrorOr(QStringLiteral("unknown error"))));
        return;
    }

    // A save refused as a conflict offers to reload; the editor then opens again on the stored
    // profile.
    for (;;) {
        ProfileDialog dialog(m_window);
        dialog.setWindowTitle(title);
        dialog.setProfile(*selected);
        const DialogOutcome outcome = runProfileDialog(dialog, selected);
        if (!outcome.conflict)
            return;
        selected = m_keeper.store().findProfile(selected->id);
        if (!selected) {
            if (!reportVanishedProfile(title, dialog.profile().name))
                PlainMessageBox::warning(
                        m_window, title,
                        QStringLiteral("Failed to update profile: %1")
                                .arg(m_keeper.lastErrorOr(QStringLiteral("unknown error"))));
            return;
        }
        if (!offerReloadAfterConflict(title, outcome.conflictText))
            return;
    }
}

ProfileEditActions::DialogOutcome
ProfileEditActions::runProfileDialog(ProfileDialog &dialog, const std::optional<Profile> &edited)
{
    QStringList folders = m_keeper.store().listFolders();
    for (const QString &folder : m_list.listedFolders()) {
        if (!folders.contains(folder))
            folders << folder;
    }
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    dialog.setFolders(folders);
    // Every stored SSH profile, whatever the search shows.
    QStringList sshProfiles;
    for (const Profile &stored : m_keeper.store().listProfiles(QString(), ProfileSortOrder::Name)) {
        if (protocolFromText(stored.protocol) == Protocol::Ssh)
            sshProfiles << stored.name;
    }
    dialog.setJumpProfiles(sshProfiles);

    DialogOutcome outcome;
    // The dialog stays open with the input and the reason until the store takes the profile.
    dialog.setSaveHandler([&](const Profile &entered) -> ProfileDialog::SaveFailure {
        Profile profile = entered;
        // The folder is registered for the tree only; the profile's own save reports failures.
        if (!profile.folderPath.trimmed().isEmpty())
            static_cast<void>(m_keeper.store().createFolder(profile.folderPath));
        bool saved = false;
        if (edited) {
            profile.id = edited->id;
            profile.revision = edited->revision;
            saved = m_keeper.store().updateProfile(profile);
            if (saved)
                outcome.storedId = profile.id;
        } else if (const std::optional<Profile> created = m_keeper.store().createProfile(profile)) {
            saved = true;
            outcome.storedId = created->id;
        }
        if (saved)
            return {};
        const QString action = edited ? QStringLiteral("update") : QStringLiteral("create");
        switch (m_keeper.store().lastErrorKind()) {
        case ProfileStoreError::Conflict:
            // A change made elsewhere is settled outside the dialog, against the stored profile.
            if (!edited)
                break;
            outcome.conflict = true;
            outcome.conflictText = m_keeper.store().lastError();
            return {};
        case ProfileStoreError::DuplicateName:
            return {QStringLiteral("Failed to %1 profile: a profile named \"%2\" already exists.")
                            .arg(action, profile.name),
                    true};
        case ProfileStoreError::None:
        case ProfileStoreError::Busy:
            break;
        }
        return {QStringLiteral("Failed to %1 profile: %2")
                        .arg(action, m_keeper.lastErrorOr(QStringLiteral("unknown error"))),
                false};
    });
    if (dialog.exec() != QDialog::Accepted || !outcome.storedId)
        return outcome;
    m_list.refresh();
    m_list.selectProfileItem(*outcome.storedId);
    if (dialog.connectAfterSaving())
        Q_EMIT connectRequested(*outcome.storedId);
    return outcome;
}

void ProfileEditActions::editProfile(qint64 id)
{
    if (!m_list.findProfileItem(id))
        return;
    m_list.selectProfileItem(id);
    editSelectedProfile();
}

bool ProfileEditActions::offerReloadAfterConflict(const QString &title, const QString &conflict)
{
    const auto answer = PlainMessageBox::show(
            m_window, QMessageBox::Warning, title,
            QStringLiteral("%1\n\nReload it from the %2? Your changes are not saved.")
                    .arg(conflict, m_keeper.databaseName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    m_list.refreshKeepingView();
    return answer == QMessageBox::Yes;
}

bool ProfileEditActions::reportVanishedProfile(const QString &title, const QString &name)
{
    if (!m_keeper.store().lastError().isEmpty())
        return false;
    PlainMessageBox::warning(m_window, title,
                             QStringLiteral("Profile '%1' no longer exists: it was deleted "
                                            "elsewhere, for example in another Kestrune window.")
                                     .arg(name));
    m_list.refreshKeepingView();
    return true;
}

void ProfileEditActions::deleteSelectedProfile()
{
    const std::optional<Profile> selected = m_list.selectedProfile();
    if (!selected) {
        PlainMessageBox::information(m_window, QStringLiteral("Delete Profile"),
                                     QStringLiteral("Select a profile first."));
        return;
    }
    const auto answer = PlainMessageBox::show(
            m_window, QMessageBox::Question, QStringLiteral("Delete Profile"),
            QStringLiteral("Delete profile '%1'?").arg(selected->name),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    // Someone may have changed the profile while the question was open: then ask again, naming
    // what changed, before removing their work.
    qint64 confirmedRevision = selected->revision;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<Profile> current = m_keeper.store().findProfile(selected->id);
        if (current && current->revision != confirmedRevision) {
            const auto again = PlainMessageBox::show(
                    m_window, QMessageBox::Warning, QStringLiteral("Delete Profile"),
                    QStringLiteral("%1\n\nDelete profile '%2' anyway?")
                            .arg(m_keeper.changedElsewhereText(), current->name),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (again != QMessageBox::Yes) {
                m_list.refreshKeepingView();
                return;
            }
            confirmedRevision = current->revision;
        }
        if (m_keeper.store().deleteProfile(selected->id)) {
            m_list.refresh();
            return;
        }
        if (!m_keeper.store().lastErrorIsConflict())
            break;
    }
    PlainMessageBox::warning(m_window, QStringLiteral("Delete Profile"),
                             QStringLiteral("Failed to delete profile: %1")
                                     .arg(m_keeper.lastErrorOr(QStringLiteral("unknown error"))));
}
