/*
 * Carries out the folder commands of the profile list and writes dropped profiles back to the
 * store. Each command normalizes or joins a slash-separated path, asks the user where needed,
 * calls the keeper's store and relists only when the store reports success; otherwise the store's
 * last error is shown and the rows stay. A drop works the other way round: the tree already shows
 * the new places, so they are read from it and compared with the folders held in the profiles. The
 * store is fetched from the keeper within each call, because the keeper can replace it.
 */
#include "ProfileFolderActions.h"

#include "PlainMessageBox.h"
#include "PlainText.h"
#include "ProfileFilterControls.h"
#include "ProfileListPanel.h"
#include "ProfileStoreKeeper.h"
#include "ProfileTreeItems.h"
#include "ProfilesTreeWidget.h"

#include <QInputDialog>
#include <QLineEdit>

#include <algorithm>

using namespace ProfileTreeItems;

// The window owns this object as its QObject parent. The keeper, list and filters are only
// referenced, so they must stay alive for as long as these methods can be called.
ProfileFolderActions::ProfileFolderActions(ProfileStoreKeeper &keeper, ProfileListPanel &list,
                                           const ProfileFilterControls &filters, QWidget *window)
    : QObject(window)
    , m_keeper(keeper)
    , m_list(list)
    , m_filters(filters)
    , m_window(window)
{ }

void ProfileFolderActions::newFolder(const QString &parentFolder)
{
    // Tells Cancel apart from OK on an empty field: both can give an empty text, but only the
    // second deserves a message.
    bool accepted = false;
    const QString name = QInputDialog::getText(m_window, QStringLiteral("New Folder"),
                                               QStringLiteral("Folder name"), QLineEdit::Normal,
                                               QString(), &accepted);
    if (!accepted)
        return;

    const QString path = joinFolderPath(parentFolder, name);
    if (path.isEmpty()) {
        PlainMessageBox::information(m_window, QStringLiteral("New Folder"),
                                     QStringLiteral("Folder name is required."));
        return;
    }
    if (m_keeper.store().createFolder(path)) {
        m_list.refresh();
        return;
    }
    PlainMessageBox::warning(m_window, QStringLiteral("New Folder"),
                             QStringLiteral("Failed to create folder: %1")
                                     .arg(m_keeper.lastErrorOr(QStringLiteral("unknown error"))));
}

void ProfileFolderActions::renameFolder(const QString &folderPath)
{
    // An empty path stands for the top level, which has no name to change.
    const QString path = normalizeFolderPath(folderPath);
    if (path.isEmpty())
        return;
    // For "Work/EU/Lab" the parent is "Work/EU" and the field below starts with "Lab". For "Work"
    // the parent is empty, so the new name stays at the top level.
    const QString parent = path.section(QLatin1Char('/'), 0, -2);
    bool accepted = false;
    const QString name = QInputDialog::getText(
            m_window, QStringLiteral("Rename Folder"),
            PlainText::forMarkupGuess(QStringLiteral("New name of %1").arg(path)),
            QLineEdit::Normal, path.section(QLatin1Char('/'), -1), &accepted);
    if (!accepted)
        return;
    const QString newPath = joinFolderPath(parent, name);
    // A join that gives back only the parent means the name added nothing. Going on would ask the
    // store to rename the folder to its own parent.
    if (newPath.isEmpty() || newPath == parent) {
        PlainMessageBox::information(m_window, QStringLiteral("Rename Folder"),
                                     QStringLiteral("Folder name is required."));
        return;
    }
    if (newPath == path)
        return;
    if (m_keeper.store().renameFolder(path, newPath)) {
        m_list.refresh();
        return;
    }
    PlainMessageBox::warning(m_window, QStringLiteral("Rename Folder"),
                             QStringLiteral("Failed to rename folder: %1")
                                     .arg(m_keeper.lastErrorOr(QStringLiteral("unknown error"))));
}

// Deletes a folder after asking, unless nothing would move. The contents are counted first so that
// the question can name them, and a failed count ends the command before anything is changed.
void ProfileFolderActions::deleteFolder(const QString &folderPath)
{
    const QString path = normalizeFolderPath(folderPath);
    if (path.isEmpty())
        return;
    ProfileStore &store = m_keeper.store();
    const std::optional<int> count = store.countProfilesUnder(path);
    const QStringList folders = store.listFolders();
    if (!count) {
        PlainMessageBox::warning(
                m_window, QStringLiteral("Delete Folder"),
                QStringLiteral("Failed to delete folder: %1")
                        .arg(m_keeper.lastErrorOr(QStringLiteral("unknown error"))));
        return;
    }
    // The trailing slash keeps the match to real descendants: for "Work", "Work/EU" is below,
    // while "Workshop" and "Work" itself are not.
    const QString below = path + QLatin1Char('/');
    const auto isBelow = [&below](const QString &folder) {
        return folder.startsWith(below);
    };
    // Folders that only profiles imply count as well.
    const QStringList implied = m_list.listedFolders();
    const bool hasSubfolders = std::any_of(folders.cbegin(), folders.cend(), isBelow)
            || std::any_of(implied.cbegin(), implied.cend(), isBelow);
    // A folder with no profiles and no subfolders goes without a question. With 3 profiles and a
    // subfolder in "Work/EU", the text says that 3 profile(s) and its subfolders will move to
    // Work.
    if (*count > 0 || hasSubfolders) {
        const QString parent = path.section(QLatin1Char('/'), 0, -2);
        const QString where = parent.isEmpty() ? QStringLiteral("the top level") : parent;
        const QString question
                = QStringLiteral("Delete folder '%1'? %2 profile(s)%3 will move to %4.")
                          .arg(path)
                          .arg(*count)
                          .arg(hasSubfolders ? QStringLiteral(" and its subfolders") : QString())
                          .arg(where);
        const auto answer = PlainMessageBox::show(
                m_window, QMessageBox::Question, QStringLiteral("Delete Folder"), question,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    if (m_keeper.store().deleteFolder(path)) {
        m_list.refresh();
        return;
    }
    PlainMessageBox::warning(m_window, QStringLiteral("Delete Folder"),
                             QStringLiteral("Failed to delete folder: %1")
                                     .arg(m_keeper.lastErrorOr(QStringLiteral("unknown error"))));
}

// Walks down from one row and records, for each profile found, the folder its row now stands in.
// The path is built from the row texts on the way, so a profile inside a folder that was itself
// dragged gets the new path too. Moves are keyed by profile id, so a second row with the same id
// replaces the first.
void ProfileFolderActions::collectDroppedMoves(
        QTreeWidgetItem *item, const QString &parentPath,
        QHash<qint64, std::pair<Profile, QString>> &moves) const
{
    if (isProfileItem(item)) {
        // The row's own listed profile is copied when there is one, and the store is asked by id
        // otherwise. A profile that neither gives is left out.
        const Profile *listed = profileOf(item);
        const std::optional<Profile> profile
                = listed ? std::optional(*listed) : m_keeper.store().findProfile(profileId(item));
        if (profile)
            moves.insert(profile->id, {*profile, normalizeFolderPath(parentPath)});
        return;
    }
    const QString path = joinFolderPath(parentPath, item->text(0));
    for (int i = 0; i < item->childCount(); ++i)
        collectDroppedMoves(item->child(i), path, moves);
}

void ProfileFolderActions::applyDroppedMoves()
{
    // In the flat list each profile is a top-level row, so reading folders from it would move
    // every listed profile to the top level.
    if (!m_filters.folderViewOn())
        return;

    QHash<qint64, std::pair<Profile, QString>> moves;
    ProfilesTreeWidget *tree = m_list.tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        collectDroppedMoves(tree->topLevelItem(i), QString(), moves);

    ProfileStore &store = m_keeper.store();
    int saved = 0;
    bool failed = false;
    // A move someone else overtook is worth naming; others keep the short message.
    QString firstError;
    // The binding copies each pair, so the folder can be changed here without touching the
    // collected moves.
    for (auto [profile, folder] : std::as_const(moves)) {
        // Rows that did not move were collected too. A profile of "Work" still under "Work" is
        // skipped; under "Work/EU" it is saved.
        if (normalizeFolderPath(profile.folderPath) == folder)
            continue;

        profile.folderPath = folder;
        // As for a new profile: only the profile's own save counts.
        if (!folder.isEmpty())
            static_cast<void>(store.createFolder(folder));
        // A failed save does not stop the loop: the remaining moves are still tried, and one
        // message afterwards covers them all.
        if (store.updateProfile(profile)) {
            ++saved;
        } else {
            if (store.lastErrorIsConflict() && firstError.isEmpty())
                firstError = store.lastError();
            failed = true;
        }
    }

    if (failed) {
        QString text = QStringLiteral("One or more profile moves could not be saved.");
        if (!firstError.isEmpty())
            text += QStringLiteral("\n\n") + firstError;
        PlainMessageBox::warning(m_window, QStringLiteral("Move Profile"), text);
    }
    // A failure relists as well, since the tree still shows the profile where it was dropped and
    // not where the store has it. Relisting waits until here because it clears the rows the moves
    // were read from.
    if (saved > 0 || failed)
        m_list.refresh();
}
