/*
 * Owns the one open profile store and tells the rest of the window when it is replaced, locked or
 * changed. Stores come in through install(), whether at the start, after a lock or from the
 * dialog, and it resets the lock state and the typed pointers along with the store. A locked local
 * file is no error here: noteLocked() starts the lock watch, whose signal leads to retryLocked().
 * The queries read the store without a null check, so openChosenStore() has to run before them.
 */
#include "ProfileStoreKeeper.h"

#include "LocalProfileCopy.h"
#include "PlainMessageBox.h"
#include "ProfileRepository.h"
#include "ProfileStoreChoice.h"
#include "ProfileStoreDialog.h"
#include "ProfileStoreOpener.h"
#include "StoreLockWatch.h"
#include "TeamProfileRepository.h"
#include "TeamStoreStatus.h"
#include "UnfinishedImport.h"
#include "WorkProgress.h"

#include <QTimer>
#include <QWidget>

// Opens nothing yet; it only ties the lock watch to the retry.
ProfileStoreKeeper::ProfileStoreKeeper(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_lockWatch(new StoreLockWatch(this))
{
    connect(m_lockWatch, &StoreLockWatch::released, this, &ProfileStoreKeeper::retryLocked);
}

ProfileStoreKeeper::~ProfileStoreKeeper()
{
    // A store going away says nothing more to a window that is going away too.
    if (m_teamStore)
        m_teamStore->disconnect(this);
}

void ProfileStoreKeeper::openChosenStore()
{
    install(openProfileStore(ProfileStoreChoice::load(), m_window));
}

// Takes ownership of the store, which must not be null. It may have failed to open: it is kept
// even so, and its initError() is what isUsable() goes by.
void ProfileStoreKeeper::install(std::unique_ptr<ProfileStore> store)
{
    if (m_teamStore)
        m_teamStore->disconnect(this);
    // The old store gives its connection name back before the new one is used.
    m_store.reset();
    m_store = std::move(store);
    // Both are typed views of the store just taken and own nothing. They are set anew with each
    // store, as the old ones point to a deleted object.
    m_teamStore = dynamic_cast<TeamProfileRepository *>(m_store.get());
    m_localStore = dynamic_cast<ProfileRepository *>(m_store.get());
    // The lock belonged to the previous store, so neither the flag nor the watch may carry over.
    m_locked = false;
    m_lockWatch->stop();
    if (m_teamStore) {
        connect(m_teamStore, &TeamProfileRepository::profilesChanged, this,
                &ProfileStoreKeeper::profilesChanged);
        connect(m_teamStore, &TeamProfileRepository::availabilityChanged, this,
                &ProfileStoreKeeper::stateChanged);
    }

    // Sent once pointers and lock state fit the new store, and before its errors are handled, so
    // listeners hear of a store that failed to open as well.
    Q_EMIT installed();
    if (isUsable()) {
        reportUnfinishedImport();
        return;
    }
    // A busy file is waited for without a message box; any other failure is reported once and not
    // retried from here.
    if (m_localStore && m_localStore->initErrorIsBusy()) {
        noteLocked();
        return;
    }
    PlainMessageBox::critical(m_window, QStringLiteral("Database Error"),
                              (m_teamStore
                                       ? QStringLiteral("Failed to open the team database: %1")
                                       : QStringLiteral("Failed to initialize SQLite database: %1"))
                                      .arg(m_store->initError()));
}

bool ProfileStoreKeeper::isUsable() const
{
    return m_store->initError().isEmpty();
}

bool ProfileStoreKeeper::isWritable() const
{
    return isUsable() && !(m_teamStore && m_teamStore->isReadOnly())
            && !(m_localStore && m_localStore->isReadOnly());
}

// Reached from install() when the file is busy on opening, and from the list panel when a listing
// finds it busy. While the flag is set the panel does not query the store.
void ProfileStoreKeeper::noteLocked()
{
    m_locked = true;
    m_lockWatch->start();
    Q_EMIT stateChanged();
}

// A store that never opened is opened afresh through install(). One that was open stays, and only
// the listing is asked for again.
void ProfileStoreKeeper::retryLocked()
{
    if (!isUsable()) {
        openChosenStore();
        return;
    }
    // Cleared before the signal, because the list panel's refresh() returns at once while the
    // store counts as locked.
    m_locked = false;
    Q_EMIT profilesChanged();
    // A listener may have met the lock again and called noteLocked(), which has already sent
    // stateChanged(). Only a flag that is still clear leaves something to announce.
    if (!m_locked)
        Q_EMIT stateChanged();
}

// The first state that applies wins: an open team store, then a locked local file, then a
// read-only one. The lock text depends on whether an earlier listing can still be on screen. An
// empty string means there is nothing to report, also for a team store that failed to open.
QString ProfileStoreKeeper::statusText() const
{
    if (m_teamStore && m_teamStore->initError().isEmpty())
        return teamStoreStatus(*m_teamStore);
    if (m_localStore && m_locked)
        return (isUsable() ? QStringLiteral("The profile database %1 is locked by another "
                                            "program. Showing the last listing; Kestrune "
                                            "lists again by itself when the lock is gone.")
                           : QStringLiteral("The profile database %1 is locked by another "
                                            "program. Kestrune opens it by itself when the "
                                            "lock is gone."))
                .arg(m_localStore->databasePath());
    if (m_localStore && m_localStore->isReadOnly())
        return QStringLiteral("The profile database %1 is read-only: profiles can be listed "
                              "and connected, not created, changed or deleted.")
                .arg(m_localStore->databasePath());
    return QString();
}

QString ProfileStoreKeeper::changedElsewhereText() const
{
    return m_teamStore ? QStringLiteral("This profile was changed in the team database since you "
                                        "opened it.")
                       : QStringLiteral("This profile was changed by another program since you "
                                        "opened it.");
}

QString ProfileStoreKeeper::databaseName() const
{
    return m_teamStore ? QStringLiteral("team database") : QStringLiteral("profile database");
}

QString ProfileStoreKeeper::lastErrorOr(const QString &fallback) const
{
    const QString error = m_store->lastError();
    return error.isEmpty() ? fallback : error;
}

// Names the store for the record of an unfinished import. The "team:" prefix keeps a team database
// apart from a local file, which goes by its path.
QString ProfileStoreKeeper::identity() const
{
    if (m_teamStore)
        return QStringLiteral("team:") + m_teamStore->displayName();
    return m_localStore ? m_localStore->databasePath() : QString();
}

void ProfileStoreKeeper::reportUnfinishedImport()
{
    const std::optional<UnfinishedImport> import = UnfinishedImport::take(identity());
    if (!import)
        return;
    qsizetype stored = 0;
    // Counts the profiles with an id above the highest one noted before the import. With 40 noted
    // and ids 12, 40, 41 and 42 in the store, 2 were stored. The empty search text keeps the
    // listing unfiltered.
    for (const Profile &profile : m_store->listProfiles(QString(), ProfileSortOrder::Name))
        stored += profile.id > import->lastIdBefore ? 1 : 0;
    const QString text
            = QStringLiteral("The import of %1 did not finish: Kestrune ended before it was "
                             "done. %2 of its %3 profile(s) were stored and are kept. "
                             "Importing the file again skips the names that exist.")
                      .arg(import->source)
                      .arg(stored)
                      .arg(import->total);
    // Said once the window is up: a box inside the start would hold up the main window.
    QTimer::singleShot(0, m_window, [window = m_window, text] {
        // The window is also the timer's context, so the box is dropped if the window is destroyed
        // first. The text is captured by value because this method has returned by then.
        PlainMessageBox::information(window, QStringLiteral("Import Profiles"), text);
    });
}

void ProfileStoreKeeper::chooseStore()
{
    ProfileStoreDialog dialog(m_window);
    const ProfileStoreChoice current = ProfileStoreChoice::load();
    dialog.setChoice(current);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ProfileStoreChoice chosen = dialog.choice();
    // Saved before the store is opened, so a later retry through openChosenStore() loads this
    // choice even if opening it fails now.
    chosen.save();
    // An unchanged choice keeps a working store. If the store failed to open or the team database
    // is offline, confirming the same choice opens it again.
    if (chosen == current && isUsable() && !(m_teamStore && !m_teamStore->isOnline()))
        return;
    install(openProfileStore(chosen, m_window));
}

// Copies from the local file into the open team store. The local file gets a repository of its own
// for the length of this call, since the keeper holds only the team store at that time.
void ProfileStoreKeeper::copyLocalProfilesToTeam()
{
    const QString title = QStringLiteral("Copy Local Profiles");
    if (!m_teamStore || !isWritable()) {
        PlainMessageBox::information(m_window, title,
                                     QStringLiteral("Choose a team database you may write to "
                                                    "under File > Profile Store... first."));
        return;
    }
    ProfileRepository local(QStringLiteral("kestrune_local_copy"));
    if (!local.initError().isEmpty()) {
        PlainMessageBox::warning(
                m_window, title,
                QStringLiteral("Failed to initialize SQLite database: %1").arg(local.initError()));
        return;
    }
    LocalProfileCopy copy(local, *m_store);
    // The preview is shown before anything is written, and No is the default button.
    const auto answer
            = PlainMessageBox::show(m_window, QMessageBox::Question, title, copy.preview(),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    WorkProgress progress(m_window, title, QStringLiteral("Copying profiles..."));
    copy.setProgress(progress.callback());
    const ProfileImportResult result = copy.run();
    progress.finish();
    // The list is told before the result box opens, and only if something was applied. The warning
    // flag is separate and affects just the icon.
    if (result.applied)
        Q_EMIT profilesChanged();
    PlainMessageBox::show(m_window,
                          result.warning ? QMessageBox::Warning : QMessageBox::Information, title,
                          result.message);
}
