#pragma once

#include "ProfileSettings.h"
#include "Protocol.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// The profile dialog's "Connection" page: where an SSH connection goes through (typed jump hosts
// or a stored profile) and what it carries (forwards, agent and X11 forwarding, compression,
// extra options), and the SSH jump host or RD Gateway an RDP connection goes through. It edits the
// settings it is given and leaves any others as they were.
class ConnectionSettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ConnectionSettingsPage(QWidget *parent = nullptr);

    // The stored profiles a connection may go through; the profile being edited is left out.
    void setJumpProfiles(const QStringList &names, const QString &ownName);
    void setSettings(const ProfileSettings &settings);
    // settings with the page's values in place of the ones it shows.
    [[nodiscard]] ProfileSettings applyTo(ProfileSettings settings) const;
    void setProtocol(std::optional<Protocol> protocol);
    // The field that holds the setting of this name; null for one the page does not show.
    [[nodiscard]] QWidget *fieldFor(const QString &settingName) const;

Q_SIGNALS:
    void edited();

private:
    QLineEdit *m_jumpHosts = nullptr;
    QComboBox *m_jumpProfile = nullptr;
    QPlainTextEdit *m_localForwards = nullptr;
    QPlainTextEdit *m_remoteForwards = nullptr;
    QPlainTextEdit *m_dynamicForwards = nullptr;
    QCheckBox *m_agentForwarding = nullptr;
    QCheckBox *m_x11Forwarding = nullptr;
    QCheckBox *m_compression = nullptr;
    QComboBox *m_sessionLog = nullptr;
    QPlainTextEdit *m_options = nullptr;
    QWidget *m_gateway = nullptr;
    QLineEdit *m_gatewayHost = nullptr;
    QSpinBox *m_gatewayPort = nullptr;
    QComboBox *m_gatewayUsage = nullptr;
    QCheckBox *m_gatewaySameCredentials = nullptr;
    QLineEdit *m_gatewayUser = nullptr;
    QLineEdit *m_gatewayDomain = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_fields = nullptr;
    std::optional<Protocol> m_protocol;
    QList<QWidget *> m_sshOnly;
};
