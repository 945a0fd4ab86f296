#pragma once

#include "Profile.h"

#include <QDialog>

#include <functional>

class ConnectionSettingsPage;
class DeviceSettingsPage;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// The modal form that creates or edits one profile. It never touches the store itself: a save
// handler, when set, stores the profile on OK, and a refusal keeps the dialog open with the input
// and the reason shown inside it.
class ProfileDialog : public QDialog
{
    Q_OBJECT

public:
    struct SaveFailure
    {
        // Empty when the profile was stored.
        QString message;
        // Another profile has the name; the name field is the one to change.
        bool nameTaken = false;
    };
    using SaveHandler = std::function<SaveFailure(const Profile &)>;

    explicit ProfileDialog(QWidget *parent = nullptr);

    void setProfile(const Profile &profile);
    void setTargetFolder(const QString &folderPath);
    // The existing folders offered in the folder list; the user may also type a new one.
    void setFolders(const QStringList &folders);
    void setSaveHandler(SaveHandler handler);
    // The stored profiles offered on the Connection page to connect through.
    void setJumpProfiles(const QStringList &names);
    Profile profile() const;
    // The user saved with "Save and Connect": the stored profile is to be opened at once.
    bool connectAfterSaving() const;
    // The message shown inside the dialog, empty while there is none.
    QString errorText() const;

    void accept() override;

private:
    QString canonicalProtocol() const;
    QString canonicalAuthMode() const;
    void refreshFieldState();
    void onProtocolChanged(const QString &protocol);
    void browsePrivateKey();
    void showError(const QString &text, QWidget *field);
    QWidget *fieldAtFault(const Profile &profile) const;
    // The page field of the first setting that may not be saved, shown; null when none is.
    QWidget *settingAtFault(const Profile &profile) const;

    QLineEdit *nameEdit = nullptr;
    QLineEdit *hostEdit = nullptr;
    QSpinBox *portSpin = nullptr;
    QLineEdit *usernameEdit = nullptr;
    QLineEdit *domainEdit = nullptr;
    QLineEdit *tagsEdit = nullptr;
    QComboBox *protocolCombo = nullptr;
    QComboBox *authModeCombo = nullptr;
    QLineEdit *privateKeyPathEdit = nullptr;
    QPushButton *browseButton = nullptr;
    QComboBox *knownHostsCombo = nullptr;
    QComboBox *rdpSecurityCombo = nullptr;
    QComboBox *rdpPerformanceCombo = nullptr;
    QLabel *protocolHintLabel = nullptr;
    QComboBox *folderCombo = nullptr;
    QLabel *targetFolderLabel = nullptr;
    QLabel *errorLabel = nullptr;
    QString targetFolderPath;
    // The protocol whose default port the port field may still hold.
    QString shownProtocol = QStringLiteral("SSH");
    SaveHandler saveHandler;
    bool connectAfterSave = false;
    // The loaded profile's key path, which saving does not look for again.
    QString m_loadedKeyPath;
    // Settings the loaded profile had, kept through the edit where no page shows them.
    ProfileSettings m_settings;
    QTabWidget *m_pages = nullptr;
    ConnectionSettingsPage *m_connectionPage = nullptr;
    DeviceSettingsPage *m_devicesPage = nullptr;
};
