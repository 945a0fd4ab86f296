/*
 * Fills a form with a profile's settings for hops, forwards, gateway and session log, and reads it
 * back. setSettings() puts stored values into the widgets, and applyTo() writes the widgets over
 * the settings it is given. setProtocol() decides which widgets show and, through m_protocol,
 * whether the shared jump fields are stored under the SSH or the RDP keys, so it has to be current
 * before applyTo() runs. The session log and gateway usage lists are tied to their stored values
 * by position alone, so items and tables must keep the same order.
 */
#include "ConnectionSettingsPage.h"

#include "ProfileSettingKeys.h"
#include "SshExtraOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Stored value and what the choice reads as, the default first.
const char *const sessionLogChoices[] = {"default", "As the Workspace menu says",
                                         "plain",   "Plain text with time stamps",
                                         "raw",     "Raw, for replay",
                                         "off",     "Off",
                                         nullptr};

namespace Keys = ProfileSettingKeys;

// Item 0 of the profile list. applyTo() recognises "no profile" by that index, not by this text,
// so it has to be added first whenever the list is rebuilt.
const QString noJumpProfile = QStringLiteral("(none)");

// The usage values as stored, in the order the list shows them.
const char *const gatewayUsages[] = {"always", "detect", "never"};

// The field holds one entry a line, and lines() reads it back.
QPlainTextEdit *makeLines(QWidget *parent, const QString &placeholder, const char *objectName)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    edit->setPlaceholderText(placeholder);
    // Tab moves on to the next field instead of being typed into an entry.
    edit->setTabChangesFocus(true);
    // A long entry scrolls sideways; wrapped, it would look like two.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Three lines show that the field takes several and keep the page compact.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 12);
    return edit;
}

// The entries of a field in their order, trimmed and without blank lines: "1080", an empty line
// and " 1081 " give two entries. Splitting an empty text yields one empty string, so the check is
// also what makes an empty field an empty list.
QStringList lines(const QPlainTextEdit *edit)
{
    QStringList result;
    for (const QString &line : edit->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            result << line.trimmed();
    }
    return result;
}

} // namespace

ConnectionSettingsPage::ConnectionSettingsPage(QWidget *parent)
    : QWidget(parent)
    , m_jumpHosts(new QLineEdit(this))
    , m_jumpProfile(new QComboBox(this))
    , m_agentForwarding(new QCheckBox(QStringLiteral("A&gent forwarding"), this))
    , m_x11Forwarding(new QCheckBox(QStringLiteral("X&11 forwarding"), this))
    , m_compression(new QCheckBox(QStringLiteral("Co&mpression"), this))
    , m_hint(new QLabel(this))
    , m_fields(new QWidget(this))
{
    m_jumpHosts->setObjectName(QStringLiteral("jumpHostsEdit"));
    m_jumpHosts->setPlaceholderText(QStringLiteral("ops@bastion.example:22, …"));
    m_jumpHosts->setClearButtonEnabled(true);
    m_jumpProfile->setObjectName(QStringLiteral("jumpProfileCombo"));
    m_jumpProfile->addItem(noJumpProfile);
    m_localForwards
            = makeLines(this, QStringLiteral("8080:intranet.example:80"), "localForwardsEdit");
    m_remoteForwards = makeLines(this, QStringLiteral("9000:localhost:22"), "remoteForwardsEdit");
    m_dynamicForwards = makeLines(this, QStringLiteral("1080"), "dynamicForwardsEdit");
    m_options = makeLines(this, QStringLiteral("ServerAliveInterval=30"), "extraOptionsEdit");
    m_options->setToolTip(QStringLiteral("One option a line, from: %1")
                                  .arg(SshExtraOption::names().join(QStringLiteral(", "))));
    m_agentForwarding->setObjectName(QStringLiteral("agentForwardingCheck"));
    m_x11Forwarding->setObjectName(QStringLiteral("x11ForwardingCheck"));
    m_compression->setObjectName(QStringLiteral("compressionCheck"));
    m_hint->setObjectName(QStringLiteral("connectionHintLabel"));
    m_hint->setWordWrap(true);

    // Adding a widget to this layout makes m_fields its parent, so the widgets created with the
    // page as parent move there, and disabling m_fields disables them all.
    auto *grid = new QGridLayout(m_fields);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // Adds a labelled row and moves row on. The label is returned so that a row for SSH alone can
    // be hidden together with its label; as the field's buddy it also gives the field its keyboard
    // shortcut.
    const auto addRow = [this, grid, &row](const QString &text, QWidget *field) {
        auto *label = new QLabel(text, m_fields);
        label->setBuddy(field);
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(field, row++, 1);
        return label;
    };
    addRow(QStringLiteral("&Jump hosts"), m_jumpHosts);
    addRow(QStringLiteral("Or &via profile"), m_jumpProfile);
    // The two jump rows above stay out of m_sshOnly because RDP profiles use them too.
    m_sshOnly << addRow(QStringLiteral("&Local forwards"), m_localForwards) << m_localForwards;
    m_sshOnly << addRow(QStringLiteral("R&emote forwards"), m_remoteForwards) << m_remoteForwards;
    m_sshOnly << addRow(QStringLiteral("D&ynamic forwards"), m_dynamicForwards)
              << m_dynamicForwards;
    // One container for the three boxes, so that a single entry in m_sshOnly hides them all.
    auto *flags = new QWidget(m_fields);
    auto *flagLayout = new QHBoxLayout(flags);
    flagLayout->setContentsMargins(0, 0, 0, 0);
    flagLayout->addWidget(m_agentForwarding);
    flagLayout->addWidget(m_x11Forwarding);
    flagLayout->addWidget(m_compression);
    flagLayout->addStretch(1);
    // This row has no label and so bypasses addRow(); it has to advance row itself. The flags land
    // in row 5 and the extra options in row 6.
    grid->addWidget(flags, row++, 1);
    m_sshOnly << flags << addRow(QStringLiteral("E&xtra options"), m_options) << m_options;
    grid->setColumnStretch(1, 1);

    // The RD Gateway, for RDP profiles only.
    m_gateway = new QWidget(this);
    m_gatewayHost = new QLineEdit(m_gateway);
    m_gatewayHost->setObjectName(QStringLiteral("gatewayHostEdit"));
    m_gatewayHost->setPlaceholderText(QStringLiteral("gateway.example (none)"));
    m_gatewayPort = new QSpinBox(m_gateway);
    m_gatewayPort->setObjectName(QStringLiteral("gatewayPortSpin"));
    m_gatewayPort->setRange(1, 65535);
    m_gatewayPort->setValue(Keys::rdpGatewayPort.defaultValue);
    m_gatewayUsage = new QComboBox(m_gateway);
    m_gatewayUsage->setObjectName(QStringLiteral("gatewayUsageCombo"));
    // Same order as gatewayUsages: item 1, for a server that cannot be reached directly, is stored
    // as "detect".
    m_gatewayUsage->addItems({QStringLiteral("Always"),
                              QStringLiteral("When the server cannot be reached directly"),
                              QStringLiteral("Never")});
    m_gatewaySameCredentials
            = new QCheckBox(QStringLiteral("Log on with the session's credentials"), m_gateway);
    m_gatewaySameCredentials->setObjectName(QStringLiteral("gatewaySameCredentialsCheck"));
    m_gatewaySameCredentials->setChecked(true);
    m_gatewayUser = new QLineEdit(m_gateway);
    m_gatewayUser->setObjectName(QStringLiteral("gatewayUserEdit"));
    m_gatewayUser->setPlaceholderText(QStringLiteral("gateway user"));
    m_gatewayDomain = new QLineEdit(m_gateway);
    m_gatewayDomain->setObjectName(QStringLiteral("gatewayDomainEdit"));
    m_gatewayDomain->setPlaceholderText(QStringLiteral("domain"));
    auto *gatewayGrid = new QGridLayout(m_gateway);
    gatewayGrid->setContentsMargins(0, 0, 0, 0);
    auto *gatewayLabel = new QLabel(QStringLiteral("V&ia RD Gateway"), m_gateway);
    gatewayLabel->setBuddy(m_gatewayHost);
    auto *address = new QHBoxLayout;
    address->addWidget(m_gatewayHost, 1);
    address->addWidget(m_gatewayPort);
    gatewayGrid->addWidget(gatewayLabel, 0, 0, Qt::AlignRight);
    gatewayGrid->addLayout(address, 0, 1);
    gatewayGrid->addWidget(m_gatewayUsage, 1, 1);
    gatewayGrid->addWidget(m_gatewaySameCredentials, 2, 1);
    auto *account = new QHBoxLayout;
    account->addWidget(m_gatewayUser, 1);
    account->addWidget(m_gatewayDomain, 1);
    gatewayGrid->addLayout(account, 3, 1);
    gatewayGrid->setColumnStretch(1, 1);
    // The gateway's own account can be typed only while the session's credentials are not used for
    // it. toggled() fires on a change alone, so setSettings() sets the same state itself.
    connect(m_gatewaySameCredentials, &QCheckBox::toggled, this, [this](bool same) {
        m_gatewayUser->setEnabled(!same);
        m_gatewayDomain->setEnabled(!same);
    });

    // Every protocol's session can be logged: the terminal's text, or the event log.
    auto *logRow = new QWidget(this);
    auto *logLayout = new QHBoxLayout(logRow);
    logLayout->setContentsMargins(0, 0, 0, 0);
    m_sessionLog = new QComboBox(logRow);
    m_sessionLog->setObjectName(QStringLiteral("sessionLogCombo"));
    // The table holds pairs, stored value then label, up to the null pointer. Item i therefore
    // belongs to entry 2 * i: "raw" is entry 4 and item 2.
    for (const char *const *choice = sessionLogChoices; *choice; choice += 2)
        m_sessionLog->addItem(QString::fromLatin1(choice[1]));
    auto *logLabel = new QLabel(QStringLiteral("&Session log"), logRow);
    logLabel->setBuddy(m_sessionLog);
    logLayout->addWidget(logLabel);
    logLayout->addWidget(m_sessionLog, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_hint);
    layout->addWidget(m_fields);
    layout->addWidget(m_gateway);
    layout->addWidget(logRow);
    layout->addStretch(1);

    // textEdited() and activated() come from the user only, so filling these fields from code does
    // not report an edit.
    connect(m_jumpHosts, &QLineEdit::textEdited, this, &ConnectionSettingsPage::edited);
    connect(m_gatewayHost, &QLineEdit::textEdited, this, &ConnectionSettingsPage::edited);
    connect(m_jumpProfile, &QComboBox::activated, this, &ConnectionSettingsPage::edited);
    connect(m_sessionLog, &QComboBox::activated, this, &ConnectionSettingsPage::edited);
    // QPlainTextEdit has no signal for typing alone: textChanged() also fires when setSettings()
    // fills these fields, and edited() is then emitted as well.
    for (QPlainTextEdit *edit : {m_localForwards, m_remoteForwards, m_dynamicForwards, m_options})
        connect(edit, &QPlainTextEdit::textChanged, this, &ConnectionSettingsPage::edited);
    // Comes last because it touches m_sshOnly, the gateway and the hint, which have to exist by
    // then.
    setProtocol(Protocol::Ssh);
}

// Rebuilds the list and keeps the selection. The profile's own name is left out, as it cannot be
// its own hop. With "bastion" selected and the names "web" and "db" given, the list becomes
// "(none)", "web", "db", "bastion", still at "bastion".
void ConnectionSettingsPage::setJumpProfiles(const QStringList &names, const QString &ownName)
{
    const QString current = m_jumpProfile->currentText();
    m_jumpProfile->clear();
    m_jumpProfile->addItem(noJumpProfile);
    for (const QString &name : names) {
        if (name != ownName)
            m_jumpProfile->addItem(name);
    }
    // A selected name that the new list lacks is added again; otherwise setCurrentText() would
    // find no match and the choice would silently fall back to the first item. Names differing
    // only in case count as different.
    if (m_jumpProfile->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        m_jumpProfile->addItem(current);
    m_jumpProfile->setCurrentText(current);
}

// Does not look at m_protocol, so it may be called before or after setProtocol(). The SSH pair
// wins, and the RDP pair is read only when both SSH values are empty; applyTo() fills just one
// pair, which keeps this unambiguous.
void ConnectionSettingsPage::setSettings(const ProfileSettings &settings)
{
    // One pair of fields serves both protocols: an SSH profile's hops, or the tunnel of an RDP one.
    QString typed = settings.value(Keys::sshJumpHosts);
    QString through = settings.value(Keys::sshJumpProfile);
    if (typed.isEmpty() && through.isEmpty()) {
        typed = settings.value(Keys::rdpJumpHosts);
        through = settings.value(Keys::rdpJumpProfile);
    }
    m_jumpHosts->setText(typed);
    // A profile named here that the list does not hold (renamed, or another store's) still
    // shows, so that saving keeps it and connecting says it is missing.
    if (!through.isEmpty()
        && m_jumpProfile->findText(through, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        m_jumpProfile->addItem(through);
    m_jumpProfile->setCurrentText(through.isEmpty() ? noJumpProfile : through);
    m_localForwards->setPlainText(settings.value(Keys::sshLocalForwards).join(QLatin1Char('\n')));
    m_remoteForwards->setPlainText(settings.value(Keys::sshRemoteForwards).join(QLatin1Char('\n')));
    m_dynamicForwards->setPlainText(
            settings.value(Keys::sshDynamicForwards).join(QLatin1Char('\n')));
    m_agentForwarding->setChecked(settings.value(Keys::sshAgentForwarding));
    m_x11Forwarding->setChecked(settings.value(Keys::sshX11Forwarding));
    m_compression->setChecked(settings.value(Keys::sshCompression));
    const QString log = settings.value(Keys::sessionLog);
    // Falls back to the default first, so a stored value the table does not know shows as item 0
    // and not as the previous profile's choice. "off" is found at entry 6 and selects item 3.
    m_sessionLog->setCurrentIndex(0);
    for (int i = 0; sessionLogChoices[2 * i]; ++i)
        if (log == QLatin1String(sessionLogChoices[2 * i]))
            m_sessionLog->setCurrentIndex(i);
    m_options->setPlainText(settings.value(Keys::sshOptions).join(QLatin1Char('\n')));
    m_gatewayHost->setText(settings.value(Keys::rdpGatewayHost));
    m_gatewayPort->setValue(settings.value(Keys::rdpGatewayPort));
    const QString usage = settings.value(Keys::rdpGatewayUsage);
    for (int i = 0; i < int(std::size(gatewayUsages)); ++i) {
        if (usage == QLatin1String(gatewayUsages[i]))
            m_gatewayUsage->setCurrentIndex(i);
    }
    m_gatewaySameCredentials->setChecked(settings.value(Keys::rdpGatewaySameCredentials));
    m_gatewayUser->setText(settings.value(Keys::rdpGatewayUser));
    m_gatewayDomain->setText(settings.value(Keys::rdpGatewayDomain));
    // Set here too, because setChecked() emits nothing when the box already was in that state.
    m_gatewayUser->setEnabled(!m_gatewaySameCredentials->isChecked());
    m_gatewayDomain->setEnabled(!m_gatewaySameCredentials->isChecked());
}

// Works on its own copy and overwrites only this page's keys, so settings edited elsewhere pass
// through unchanged.
ProfileSettings ConnectionSettingsPage::applyTo(ProfileSettings settings) const
{
    const QString typed = m_jumpHosts->text().trimmed();
    const QString through
            = m_jumpProfile->currentIndex() == 0 ? QString() : m_jumpProfile->currentText();
    // Every other case, no protocol included, stores the jump fields under the SSH keys.
    const bool rdp = m_protocol == Protocol::Rdp;
    settings.setValue(Keys::sshJumpHosts, rdp ? QString() : typed);
    settings.setValue(Keys::sshJumpProfile, rdp ? QString() : through);
    settings.setValue(Keys::rdpJumpHosts, rdp ? typed : QString());
    settings.setValue(Keys::rdpJumpProfile, rdp ? through : QString());
    // Written for every protocol: hidden or disabled fields keep their contents, so a profile
    // switched to RDP and back does not lose its forwards and options.
    settings.setValue(Keys::sshLocalForwards, lines(m_localForwards));
    settings.setValue(Keys::sshRemoteForwards, lines(m_remoteForwards));
    settings.setValue(Keys::sshDynamicForwards, lines(m_dynamicForwards));
    settings.setValue(Keys::sshAgentForwarding, m_agentForwarding->isChecked());
    settings.setValue(Keys::sshX11Forwarding, m_x11Forwarding->isChecked());
    settings.setValue(Keys::sshCompression, m_compression->isChecked());
    settings.setValue(Keys::sshOptions, lines(m_options));
    // The reverse of the lookup in setSettings(): item 1 reads entry 2, "plain". It relies on the
    // list having a current item, since index -1 would read before the table.
    settings.setValue(Keys::sessionLog,
                      QString::fromLatin1(sessionLogChoices[2 * m_sessionLog->currentIndex()]));
    // Without a host there is no gateway, and nothing else of it is kept.
    const QString gateway = rdp ? m_gatewayHost->text().trimmed() : QString();
    const bool same = m_gatewaySameCredentials->isChecked();
    // For anything but RDP the host counts as empty, so a port or usage left in the hidden gateway
    // fields is replaced by its default.
    settings.setValue(Keys::rdpGatewayHost, gateway);
    settings.setValue(Keys::rdpGatewayPort,
                      gateway.isEmpty() ? Keys::rdpGatewayPort.defaultValue
                                        : m_gatewayPort->value());
    settings.setValue(Keys::rdpGatewayUsage,
                      gateway.isEmpty()
                              ? QString(Keys::rdpGatewayUsage.defaultValue)
                              : QLatin1String(gatewayUsages[m_gatewayUsage->currentIndex()]));
    settings.setValue(Keys::rdpGatewaySameCredentials, gateway.isEmpty() || same);
    // User and domain are stored only for a gateway with an account of its own; names typed before
    // the box was ticked are dropped on saving.
    settings.setValue(Keys::rdpGatewayUser,
                      gateway.isEmpty() || same ? QString() : m_gatewayUser->text().trimmed());
    settings.setValue(Keys::rdpGatewayDomain,
                      gateway.isEmpty() || same ? QString() : m_gatewayDomain->text().trimmed());
    return settings;
}

// SSH shows its own fields without the gateway, RDP the jump fields with the gateway. For another
// protocol, or none, the SSH fields stay visible but disabled and the hint says whom they are for.
// The session log is left alone, as it applies to each of them.
void ConnectionSettingsPage::setProtocol(std::optional<Protocol> protocol)
{
    // Kept for applyTo(), which picks the jump keys and decides about the gateway by it.
    m_protocol = protocol;
    const bool ssh = protocol == Protocol::Ssh;
    const bool rdp = protocol == Protocol::Rdp;
    m_fields->setEnabled(ssh || rdp);
    // An RDP profile has its jump host and gateway here, none of SSH's own settings.
    for (QWidget *sshOnly : std::as_const(m_sshOnly)) {
        // Visible and enabled differ on purpose: only RDP hides these, while a protocol that is
        // neither shows them greyed out.
        sshOnly->setVisible(!rdp);
        sshOnly->setEnabled(ssh);
    }
    m_gateway->setVisible(rdp);
    if (ssh)
        m_hint->setText(QStringLiteral("Where the connection goes through and what it carries. "
                                       "Each jump host asks its own questions in the terminal."));
    else if (rdp)
        m_hint->setText(QStringLiteral("An SSH jump host or an RD Gateway to reach the RDP "
                                       "server through. A jump host's questions are answered "
                                       "in the tab."));
    else
        m_hint->setText(QStringLiteral("These settings apply to SSH and RDP profiles."));
}

// Finds the widget that edits a setting, by the setting's exact name. The SSH and RDP jump names
// lead to the same two widgets, as one pair serves both protocols. The result is null for a name
// the table does not hold, so a caller has to check it.
QWidget *ConnectionSettingsPage::fieldFor(const QString &settingName) const
{
    const std::pair<const QLatin1StringView, QWidget *> fields[] = {
            {Keys::sshJumpHosts.name, m_jumpHosts},
            {Keys::sshJumpProfile.name, m_jumpProfile},
            {Keys::rdpJumpHosts.name, m_jumpHosts},
            {Keys::rdpJumpProfile.name, m_jumpProfile},
            {Keys::rdpGatewayHost.name, m_gatewayHost},
            {Keys::rdpGatewayPort.name, m_gatewayPort},
            {Keys::rdpGatewayUsage.name, m_gatewayUsage},
            {Keys::rdpGatewayUser.name, m_gatewayUser},
            {Keys::rdpGatewayDomain.name, m_gatewayDomain},
            {Keys::sshLocalForwards.name, m_localForwards},
            {Keys::sshRemoteForwards.name, m_remoteForwards},
            {Keys::sshDynamicForwards.name, m_dynamicForwards},
            {Keys::sshAgentForwarding.name, m_agentForwarding},
            {Keys::sshX11Forwarding.name, m_x11Forwarding},
            {Keys::sshCompression.name, m_compression},
            {Keys::sshOptions.name, m_options},
            {Keys::sessionLog.name, m_sessionLog},
    };
    for (const auto &[name, field] : fields) {
        if (name == settingName)
            return field;
    }
    return nullptr;
}
