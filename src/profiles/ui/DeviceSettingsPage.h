#pragma once

#include "ProfileSettings.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The profile dialog's "Devices" page for RDP: sound, microphone, shared folders, monitors and
// the display. It edits the settings it is given and leaves any others as they were.
class DeviceSettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit DeviceSettingsPage(QWidget *parent = nullptr);

    void setSettings(const ProfileSettings &settings);
    // settings with the page's values in place of the ones it shows.
    [[nodiscard]] ProfileSettings applyTo(ProfileSettings settings) const;
    void setProtocol(const QString &protocol);
    // The field that holds the setting of this name; null for one the page does not show.
    [[nodiscard]] QWidget *fieldFor(const QString &settingName) const;

Q_SIGNALS:
    void edited();

private:
    void addFolder(const QString &path, const QString &name, bool readOnly);
    void browseFolder();
    void refreshEnabled();

    QComboBox *m_sound = nullptr;
    QCheckBox *m_microphone = nullptr;
    QTableWidget *m_folders = nullptr;
    QPushButton *m_addFolder = nullptr;
    QPushButton *m_removeFolder = nullptr;
    QComboBox *m_monitors = nullptr;
    QLineEdit *m_chosenMonitors = nullptr;
    QComboBox *m_resolution = nullptr;
    QSpinBox *m_width = nullptr;
    QSpinBox *m_height = nullptr;
    QComboBox *m_colorDepth = nullptr;
    QComboBox *m_codecs = nullptr;
    QComboBox *m_desktopScale = nullptr;
    QComboBox *m_deviceScale = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_fields = nullptr;
};
