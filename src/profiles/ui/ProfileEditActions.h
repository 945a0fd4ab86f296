#pragma once

#include "Profile.h"

#include <QObject>

#include <optional>

class ProfileDialog;
class ProfileListPanel;
class ProfileStoreKeeper;
class QWidget;

// Creating, editing and deleting profiles through their dialogs. A write the store refuses
// because someone else changed or deleted the profile meanwhile is settled with the user
// against what is stored now, never by writing over it.
class ProfileEditActions : public QObject
{
    Q_OBJECT

public:
    ProfileEditActions(ProfileStoreKeeper &keeper, ProfileListPanel &list, QWidget *window);

    void newProfile(const QString &targetFolder);
    // Opens the New Profile dialog filled with a profile that is not stored yet.
    void saveAsProfile(const Profile &profile);
    void editSelectedProfile();
    // Selects the profile and opens its Edit dialog; nothing when it is not listed.
    void editProfile(qint64 id);
    void deleteSelectedProfile();

Q_SIGNALS:
    // The dialog's "connect after saving" asked for the stored profile.
    void connectRequested(qint64 id);

private:
    struct DialogOutcome
    {
        std::optional<qint64> storedId;
        // The edited profile changed elsewhere since it was read.
        bool conflict = false;
        QString conflictText;
    };
    // Runs the dialog until it is cancelled, the store took the profile or refused it as a
    // conflict; edited is the stored profile being edited, none for a new one.
    DialogOutcome runProfileDialog(ProfileDialog &dialog, const std::optional<Profile> &edited);
    // After a refused save: true when the user chose to reload and edit again.
    bool offerReloadAfterConflict(const QString &title, const QString &conflict);
    // After a refused write: when the profile is gone, says so, drops its row and answers true.
    bool reportVanishedProfile(const QString &title, const QString &name);

    ProfileStoreKeeper &m_keeper;
    ProfileListPanel &m_list;
    QWidget *m_window;
};
