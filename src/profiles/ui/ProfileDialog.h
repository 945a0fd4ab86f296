#pragma once

#include "Profile.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The modal form that creates or edits one profile. It never touches the store: the caller reads
// profile() after the dialog was accepted.
class ProfileDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProfileDialog(QWidget *parent = nullptr);

    void setProfile(const Profile &profile);
    void setTargetFolder(const QString &folderPath);
    Profile profile() const;

    void accept() override;

private:
    QString canonicalProtocol() const;
    QString canonicalAuthMode() const;
    void refreshFieldState();
    void onProtocolChanged(const QString &protocol);
    void browsePrivateKey();
    void showValidationError(const QString &text);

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
    QLabel *targetFolderLabel = nullptr;
    QString targetFolderPath;
};
