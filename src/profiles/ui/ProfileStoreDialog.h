#pragma once

#include "ProfileStoreChoice.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// "Profile Store...": the local file or a team database. It only edits the choice; the caller
// saves it and reopens the store.
class ProfileStoreDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProfileStoreDialog(QWidget *parent = nullptr);

    void setChoice(const ProfileStoreChoice &choice);
    ProfileStoreChoice choice() const;

    void accept() override;

private:
    void updateEnabled();

    QRadioButton *m_localButton = nullptr;
    QRadioButton *m_teamButton = nullptr;
    QGroupBox *m_teamGroup = nullptr;
    QLineEdit *m_serviceEdit = nullptr;
    QLineEdit *m_hostEdit = nullptr;
    QSpinBox *m_portSpin = nullptr;
    QLineEdit *m_databaseEdit = nullptr;
    QLineEdit *m_userEdit = nullptr;
    QComboBox *m_sslModeCombo = nullptr;
};
