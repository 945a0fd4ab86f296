#pragma once

#include "Profile.h"
#include "ProfileStore.h"

#include <QObject>
#include <QTimer>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QWidget;

// The search field and the View, Protocol, Tag and Sort boxes above the profile list, made as
// children of the given window. What they hold persists across restarts; changed() follows every
// change the user makes.
class ProfileFilterControls : public QObject
{
    Q_OBJECT

public:
    // The Sort box's entry that orders by the last connection, kept on this side of the store.
    static constexpr int lastUsedSortValue = 3;

    // The Protocol and Tag choices, read once for a whole listing.
    class Criteria
    {
    public:
        bool matches(const Profile &profile) const;

    private:
        friend class ProfileFilterControls;
        QString m_protocol;
        QString m_tag;
        bool m_anyProtocol = true;
        bool m_anyTag = true;
    };

    explicit ProfileFilterControls(QWidget *window);
    // Adds the controls with their labels to the window's row of controls.
    void addTo(QBoxLayout *row);

    QLineEdit *searchEdit() const { return m_searchEdit; }
    QString searchText() const;
    void focusSearch();
    bool folderViewOn() const;
    ProfileSortOrder sortOrder() const;
    bool sortsByLastUse() const;
    // Chooses a Sort entry by its value, as the user would.
    void selectSort(int sortValue);
    Criteria criteria() const;
    // The Tag box offers the tags of the listed profiles, keeping the choice where it can.
    void rebuildTagFilter(const QList<Profile> &profiles);
    // Saves a search text typed within the last moment, as before the window closes.
    void savePendingSearch();

Q_SIGNALS:
    void changed();
    // Down in the search field: on into what it found.
    void listFocusRequested();

private:
    void loadViewSettings();
    void saveViewSettings();
    void onControlChanged();

    QLineEdit *m_searchEdit;
    QComboBox *m_viewModeCombo;
    QComboBox *m_sortCombo;
    QComboBox *m_protocolFilterCombo;
    QComboBox *m_tagFilterCombo;
    QString m_pendingTagFilter;
    // Writing the settings file on every keystroke can wait for the disk longer than a frame.
    QTimer m_searchSave;
};
