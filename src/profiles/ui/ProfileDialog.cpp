/*
 * Edits one profile in a form of three tabs and gives it back as a Profile value. setProfile(),
 * setTargetFolder() and setFolders() fill the form; profile() reads it, and accept() checks that
 * result and passes it to the save handler before closing. The protocol steers the rest:
 * onProtocolChanged() adapts port and auth mode, refreshFieldState() enables what applies, and
 * profile() writes defaults for what does not. The folder lives in targetFolderPath and the combo
 * only mirrors it, so code that sets the combo blocks its signals and sets the path itself.
 */
#include "ProfileDialog.h"

#include "ConnectionSettingsPage.h"
#include "DeviceSettingsPage.h"
#include "FileChooser.h"
#include "HomePath.h"
#include "ProfileSettingKeys.h"
#include "ProfileValidation.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

QComboBox *makeCombo(QWidget *parent, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->addItems(items);
    return combo;
}

QLineEdit *makeEdit(QWidget *parent, const QString &placeholder)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Falls back to the first entry when the text is not in the list, so an empty or unknown stored
// value shows as "SSH", "Password" or "Ask", depending on the combo.
void selectExact(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Whatever is neither RDP nor VNC gets the SSH port, including text that protocolFromText() cannot
// read.
int defaultPort(const QString &protocol)
{
    const std::optional<Protocol> chosen = protocolFromText(protocol);
    if (chosen == Protocol::Rdp)
        return 3389;
    if (chosen == Protocol::Vnc)
        return 5900;
    return 22;
}

} // namespace

ProfileDialog::ProfileDialog(QWidget *parent)
    : QDialog(parent)
{
    resize(560, 360);

    // The fields start as children of the dialog, and the layouts below move them under their
    // page. Either way Qt's parent chain deletes them.
    nameEdit = makeEdit(this, QStringLiteral("Production Bastion"));
    hostEdit = makeEdit(this, QStringLiteral("example.internal"));
    portSpin = new QSpinBox(this);
    portSpin->setRange(1, 65535);
    portSpin->setValue(22);
    usernameEdit = makeEdit(this, QStringLiteral("deploy"));
    domainEdit = makeEdit(this, QStringLiteral("CONTOSO"));
    tagsEdit = makeEdit(this, QStringLiteral("prod, linux, db"));
    protocolCombo = makeCombo(
            this, {QStringLiteral("SSH"), QStringLiteral("RDP"), QStringLiteral("VNC")});
    authModeCombo = makeCombo(this, {QStringLiteral("Password"), QStringLiteral("Private Key")});
    privateKeyPathEdit = makeEdit(this, QStringLiteral("~/.ssh/id_ed25519"));
    browseButton = new QPushButton(QStringLiteral("&Browse..."), this);
    knownHostsCombo = makeCombo(this,
                                {QStringLiteral("Ask"), QStringLiteral("Strict"),
                                 QStringLiteral("Accept New"), QStringLiteral("Ignore")});
    rdpSecurityCombo = makeCombo(this,
                                 {QStringLiteral("Negotiate"), QStringLiteral("NLA"),
                                  QStringLiteral("TLS"), QStringLiteral("RDP")});
    rdpPerformanceCombo
            = makeCombo(this,
                        {QStringLiteral("Balanced"), QStringLiteral("Best Quality"),
                         QStringLiteral("Best Performance"), QStringLiteral("Auto Detect")});
    protocolHintLabel = new QLabel(this);
    protocolHintLabel->setWordWrap(true);
    folderCombo = new QComboBox(this);
    folderCombo->setEditable(true);
    // A typed folder is not added to the list; it reaches the profile through currentTextChanged
    // and targetFolderPath.
    folderCombo->setInsertPolicy(QComboBox::NoInsert);
    folderCombo->lineEdit()->setPlaceholderText(QStringLiteral("root"));
    folderCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Inline completion would put a typed parent folder's first subfolder into the field, and Tab
    // would keep it; the list only suggests, and the user picks.
    folderCombo->completer()->setCompletionMode(QCompleter::PopupCompletion);
    folderCombo->completer()->setFilterMode(Qt::MatchStartsWith);
    targetFolderLabel = new QLabel(this);
    targetFolderLabel->setWordWrap(true);
    // Folder paths come from users and import files; never let them render as markup.
    targetFolderLabel->setTextFormat(Qt::PlainText);
    errorLabel = new QLabel(this);
    errorLabel->setWordWrap(true);
    // Messages can quote what the user typed, such as a key path, so they are shown as plain text
    // too.
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setStyleSheet(QStringLiteral("QLabel { color: #c62828; font-weight: bold; }"));
    errorLabel->hide();

    // Named so that tests and accessibility tools can find the fields.
    const std::pair<QWidget *, const char *> named[]
            = {{nameEdit, "nameEdit"},
               {hostEdit, "hostEdit"},
               {portSpin, "portSpin"},
               {usernameEdit, "usernameEdit"},
               {domainEdit, "domainEdit"},
               {tagsEdit, "tagsEdit"},
               {protocolCombo, "protocolCombo"},
               {authModeCombo, "authModeCombo"},
               {privateKeyPathEdit, "privateKeyPathEdit"},
               {browseButton, "browseButton"},
               {knownHostsCombo, "knownHostsCombo"},
               {rdpSecurityCombo, "rdpSecurityCombo"},
               {rdpPerformanceCombo, "rdpPerformanceCombo"},
               {protocolHintLabel, "protocolHintLabel"},
               {folderCombo, "folderCombo"},
               {targetFolderLabel, "targetFolderLabel"},
               {errorLabel, "errorLabel"}};
    for (const auto &[widget, objectName] : named)
        widget->setObjectName(QLatin1String(objectName));

    auto *keyRow = new QWidget(this);
    auto *keyLayout = new QHBoxLayout(keyRow);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->addWidget(privateKeyPathEdit, 1);
    keyLayout->addWidget(browseButton, 0);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setLabelAlignment(Qt::AlignRight);
    // The protocol decides which fields apply, so it is chosen first.
    form->addRow(QStringLiteral("&Protocol"), protocolCombo);
    form->addRow(QStringLiteral("&Name"), nameEdit);
    form->addRow(QStringLiteral("&Host"), hostEdit);
    form->addRow(QStringLiteral("P&ort"), portSpin);
    form->addRow(QStringLiteral("&Username"), usernameEdit);
    form->addRow(QStringLiteral("&Domain"), domainEdit);
    form->addRow(QStringLiteral("&Folder"), folderCombo);
    form->addRow(QStringLiteral("&Tags"), tagsEdit);
    form->addRow(QStringLiteral("&Auth Mode"), authModeCombo);
    form->addRow(QStringLiteral("Private &Key"), keyRow);
    form->addRow(QStringLiteral("Kno&wn Hosts"), knownHostsCombo);
    form->addRow(QStringLiteral("RDP &Security"), rdpSecurityCombo);
    form->addRow(QStringLiteral("RDP Pe&rformance"), rdpPerformanceCombo);

    // The fields were made in another order than the form shows them; Tab follows the form.
    QWidget *const formOrder[]
            = {protocolCombo,    nameEdit,           hostEdit,     portSpin,
               usernameEdit,     domainEdit,         folderCombo,  tagsEdit,
               authModeCombo,    privateKeyPathEdit, browseButton, knownHostsCombo,
               rdpSecurityCombo, rdpPerformanceCombo};
    // Each step links a field to the one before it, so 14 fields take 13 links. A new field has to
    // go into formOrder at its place in the form, or Tab will not follow the rows.
    for (size_t i = 1; i < std::size(formOrder); ++i)
        setTabOrder(formOrder[i - 1], formOrder[i]);

    auto *passwordNote = new QLabel(
            QStringLiteral("Passwords are requested at connect time and are not stored."), this);
    passwordNote->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // It has the same role as OK, so both buttons end in accept(); the clicked handler below tells
    // them apart.
    auto *saveAndConnectButton
            = buttons->addButton(QStringLiteral("Save and &Connect"), QDialogButtonBox::AcceptRole);
    saveAndConnectButton->setObjectName(QStringLiteral("saveAndConnectButton"));

    auto *general = new QWidget(this);
    auto *generalLayout = new QVBoxLayout(general);
    generalLayout->addLayout(form);
    generalLayout->addWidget(protocolHintLabel);
    generalLayout->addWidget(targetFolderLabel);
    generalLayout->addWidget(passwordNote);
    generalLayout->addStretch(1);
    m_connectionPage = new ConnectionSettingsPage(this);
    m_connectionPage->setObjectName(QStringLiteral("connectionPage"));
    m_devicesPage = new DeviceSettingsPage(this);
    m_devicesPage->setObjectName(QStringLiteral("devicesPage"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("profilePages"));
    m_pages->addTab(general, QStringLiteral("General"));
    m_pages->addTab(m_connectionPage, QStringLiteral("Connection"));
    m_pages->addTab(m_devicesPage, QStringLiteral("Devices"));
    // Tab from the last field of a page goes on to the buttons, not back to the tab bar.
    m_pages->setFocusPolicy(Qt::NoFocus);
    m_pages->tabBar()->setFocusPolicy(Qt::NoFocus);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    // The message sits below the tabs and not on a page, so it can be read whichever page is in
    // front.
    layout->addWidget(errorLabel);
    layout->addWidget(buttons);

    connect(browseButton, &QPushButton::clicked, this, &ProfileDialog::browsePrivateKey);
    connect(protocolCombo, &QComboBox::currentTextChanged, this, &ProfileDialog::onProtocolChanged);
    connect(authModeCombo, &QComboBox::currentTextChanged, this, &ProfileDialog::refreshFieldState);
    // Typing and picking from the list both arrive here, which keeps targetFolderPath and the
    // label below the form in step with the field.
    connect(folderCombo, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        targetFolderPath = text.trimmed();
        refreshFieldState();
    });
    // A message about the input is stale once the user changes the input.
    for (QLineEdit *edit :
         {nameEdit, hostEdit, usernameEdit, domainEdit, tagsEdit, privateKeyPathEdit})
        connect(edit, &QLineEdit::textEdited, errorLabel, &QWidget::hide);
    connect(portSpin, &QSpinBox::valueChanged, errorLabel, &QWidget::hide);
    connect(m_connectionPage, &ConnectionSettingsPage::edited, errorLabel, &QWidget::hide);
    // activated comes only from a choice by the user, so a protocol set in code leaves the message
    // alone.
    connect(protocolCombo, &QComboBox::activated, errorLabel, &QWidget::hide);
    connect(m_devicesPage, &DeviceSettingsPage::edited, errorLabel, &QWidget::hide);
    // The button box emits clicked before accepted, so the flag is already right when accept()
    // runs. Every click rewrites it: a Save and Connect that failed its checks, followed by OK,
    // leaves it false.
    connect(buttons, &QDialogButtonBox::clicked, this,
            [this, saveAndConnectButton](QAbstractButton *button) {
                connectAfterSave = button == saveAndConnectButton;
            });
    connect(buttons, &QDialogButtonBox::accepted, this, &ProfileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ProfileDialog::reject);

    // The combos were filled before their signals were connected, so nothing has set the enabled
    // fields, hints and pages yet.
    refreshFieldState();
    // Ctrl+N and typing goes straight into the name.
    nameEdit->setFocus(Qt::OtherFocusReason);
}

// Loads a profile into the form. The order matters from the protocol on, because the auth mode is
// judged against the protocol that the combo shows.
void ProfileDialog::setProfile(const Profile &profile)
{
    nameEdit->setText(profile.name);
    hostEdit->setText(profile.host);
    usernameEdit->setText(profile.username);
    domainEdit->setText(profile.domain);
    tagsEdit->setText(profile.tags);
    privateKeyPathEdit->setText(profile.privateKeyPath);
    // Trimmed the same way as in profile(), so that accept() sees an untouched path as equal.
    m_loadedKeyPath = profile.privateKeyPath.trimmed();
    // Kept whole as the base onto which profile() applies the two pages.
    m_settings = profile.settings;
    m_connectionPage->setSettings(profile.settings);
    m_devicesPage->setSettings(profile.settings);
    portSpin->setValue(profile.port > 0 ? profile.port : 22);
    targetFolderPath = profile.folderPath.trimmed();
    {
        // The signal would run refreshFieldState() while the form is still half loaded, and the
        // path is already set above.
        const QSignalBlocker blocker(folderCombo);
        folderCombo->setCurrentText(targetFolderPath);
    }
    {
        // Loading must not reset the stored port to the protocol's default.
        const QSignalBlocker blocker(protocolCombo);
        selectExact(protocolCombo, profile.protocol);
    }
    // onProtocolChanged() did not run, so the protocol is noted here. With a stale SSH in its
    // place, a loaded RDP profile on 3389 would keep that port when switched to VNC, because 3389
    // is not the SSH default; with RDP noted it moves to 5900.
    shownProtocol = protocolCombo->currentText();
    // A change here runs refreshFieldState(), which normalizes the mode for the protocol in the
    // combo, so the protocol has to be selected before it.
    selectExact(authModeCombo, profile.authMode);
    selectExact(knownHostsCombo, profile.knownHostsPolicy);
    selectExact(rdpSecurityCombo, profile.rdpSecurityMode);
    selectExact(rdpPerformanceCombo, profile.rdpPerformanceProfile);
    refreshFieldState();
}

void ProfileDialog::setTargetFolder(const QString &folderPath)
{
    targetFolderPath = folderPath.trimmed();
    {
        const QSignalBlocker blocker(folderCombo);
        folderCombo->setCurrentText(targetFolderPath);
    }
    refreshFieldState();
}

void ProfileDialog::setFolders(const QStringList &folders)
{
    // A parent that holds only subfolders is a folder too, and one the user may want.
    QStringList listed;
    for (const QString &folder : folders) {
        // "prod/db/eu" adds prod, prod/db and prod/db/eu. A path already listed is skipped, so a
        // parent shared by several folders appears once, and an empty path adds nothing.
        const QStringList parts = normalizeFolderPath(folder).split(QLatin1Char('/'));
        for (qsizetype depth = 1; depth <= parts.size(); ++depth) {
            const QString path = parts.first(depth).join(QLatin1Char('/'));
            if (!path.isEmpty() && !listed.contains(path))
                listed << path;
        }
    }
    // The order ignores case but the test for duplicates does not, so two paths that differ only
    // in case both stay and end up next to each other.
    std::sort(listed.begin(), listed.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // Unblocked, clear() would empty the field and, through the folder handler, targetFolderPath
    // with it. Blocked, the path survives and is put back into the field at the end, even when it
    // is not among the listed folders.
    const QSignalBlocker blocker(folderCombo);
    folderCombo->clear();
    // The empty entry stands for the root folder, which the placeholder names.
    folderCombo->addItem(QString());
    folderCombo->addItems(listed);
    folderCombo->setCurrentText(targetFolderPath);
}

void ProfileDialog::setSaveHandler(SaveHandler handler)
{
    saveHandler = std::move(handler);
}

bool ProfileDialog::connectAfterSaving() const
{
    // Escape closes the dialog without a button click and leaves the flag as it was, so the flag
    // alone does not show that anything was saved. The result turns Accepted only at the end of
    // accept().
    return connectAfterSave && result() == QDialog::Accepted;
}

QString ProfileDialog::errorText() const
{
    // isHidden() tells whether the label itself was hidden, so the text can be read even while the
    // dialog is not on the screen.
    return errorLabel->isHidden() ? QString() : errorLabel->text();
}

// Reads the form without checking it. What does not belong to the chosen protocol is written as a
// default and not taken from the disabled field: an SSH profile switched to RDP loses its key path
// and goes back to "Ask" for known hosts.
Profile ProfileDialog::profile() const
{
    const QString protocol = canonicalProtocol();
    const QString authMode = canonicalAuthMode();
    const bool ssh = protocolFromText(protocol) == Protocol::Ssh;
    const bool rdp = protocolFromText(protocol) == Protocol::Rdp;

    Profile result;
    // The form keeps no id, so a profile loaded with setProfile() also comes back with -1.
    result.id = -1;
    result.name = nameEdit->text().trimmed();
    result.host = hostEdit->text().trimmed();
    result.port = portSpin->value();
    result.username = usernameEdit->text().trimmed();
    result.domain = rdp ? domainEdit->text().trimmed() : QString();
    result.folderPath = targetFolderPath.trimmed();
    result.protocol = protocol;
    result.authMode = authMode;
    result.privateKeyPath = ssh && authMode == QLatin1String("Private Key")
            ? privateKeyPathEdit->text().trimmed()
            : QString();
    result.knownHostsPolicy = ssh ? knownHostsCombo->currentText() : QStringLiteral("Ask");
    result.rdpSecurityMode = rdp ? rdpSecurityCombo->currentText() : QStringLiteral("Negotiate");
    result.rdpPerformanceProfile
            = rdp ? rdpPerformanceCombo->currentText() : QStringLiteral("Balanced");
    result.tags = tagsEdit->text().trimmed();
    // The loaded settings pass through the connection page and then the devices page. Starting
    // from an empty ProfileSettings would drop entries that neither page shows.
    result.settings = m_devicesPage->applyTo(m_connectionPage->applyTo(m_settings));
    return result;
}

// Checks the values, then the key file, then calls the save handler, and stops at the first
// failure with the dialog open and the input intact. Without a handler the dialog closes once the
// checks pass, and the caller reads profile().
void ProfileDialog::accept()
{
    const Profile edited = profile();
    if (const QString problem = profileProblem(edited, ProfileCheck::Save); !problem.isEmpty()) {
        // settingAtFault() goes first because it tells the two cases apart: it returns null when a
        // fixed field is to blame, and fieldAtFault() then picks that field.
        QWidget *setting = settingAtFault(edited);
        showError(problem, setting ? setting : fieldAtFault(edited));
        return;
    }
    // The store cannot see the file system; a key that is gone would only fail at connect time.
    // A key the profile had already is another member's business when the profile is shared:
    // it may well exist in their home, and the edit may be of the tags only.
    if (!edited.privateKeyPath.isEmpty() && edited.privateKeyPath != m_loadedKeyPath
        && !QFileInfo::exists(HomePath::expand(edited.privateKeyPath))) {
        showError(QStringLiteral("Private key file does not exist: %1").arg(edited.privateKeyPath),
                  privateKeyPathEdit);
        return;
    }
    if (saveHandler) {
        const SaveFailure failure = saveHandler(edited);
        // An empty message means the save succeeded. Only a taken name moves the focus; after
        // another failure it stays where it is.
        if (!failure.message.isEmpty()) {
            showError(failure.message, failure.nameTaken ? nameEdit : nullptr);
            return;
        }
    }
    // A message from an earlier attempt would otherwise still come back from errorText() after a
    // successful save.
    errorLabel->hide();
    QDialog::accept();
}

// Works out the field from the values, since profileProblem() gives only a text. The first match
// wins, so with name and host both empty the name gets the focus. The order has to agree with the
// order of the checks in profileProblem(), or the focus lands on a field the message does not
// speak of.
QWidget *ProfileDialog::fieldAtFault(const Profile &profile) const
{
    if (profile.name.isEmpty())
        return nameEdit;
    if (profile.host.isEmpty() || profile.host.contains(QLatin1Char('@')))
        return hostEdit;
    if (profile.port < 1 || profile.port > 65535)
        return portSpin;
    const std::optional<Protocol> protocol = protocolFromText(profile.protocol);
    const bool needsUser = protocol == Protocol::Ssh || protocol == Protocol::Rdp;
    if (needsUser && profile.username.isEmpty())
        return usernameEdit;
    // The tests above have passed by now, which leaves the key path as the likely cause when a key
    // is used.
    if (profile.authMode == QLatin1String("Private Key"))
        return privateKeyPathEdit;
    return nullptr;
}

// Finds the control behind a problem in the settings and brings its page to the front, so that the
// focus goes to a field the user can see. Call it only for a profile that failed the check: a
// valid one would run through to the jump host field at the end.
QWidget *ProfileDialog::settingAtFault(const Profile &profile) const
{
    const QString protocol = normalizeProtocol(profile.protocol);
    // The fixed fields are checked first, and they are fine when only the settings fail.
    Profile bare = profile;
    // With the settings emptied, a problem that remains must come from a fixed field.
    bare.settings = ProfileSettings();
    if (!profileProblem(bare, ProfileCheck::Save).isEmpty())
        return nullptr;
    const ProfileSettings settings = profile.settings.forProtocol(protocol);
    const QMap<QString, QString> &entries = settings.entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // Each entry is tested alone in an otherwise empty ProfileSettings, so a problem found
        // here is its own and not a conflict with another entry. QMap runs in key order, and a
        // faulty entry without a field on either page is passed over.
        ProfileSettings one;
        one.setText(it.key(), *it);
        if (one.problem().isEmpty())
            continue;
        if (QWidget *field = m_devicesPage->fieldFor(it.key())) {
            m_pages->setCurrentWidget(m_devicesPage);
            return field;
        }
        if (QWidget *field = m_connectionPage->fieldFor(it.key())) {
            m_pages->setCurrentWidget(m_connectionPage);
            return field;
        }
    }
    // What is wrong lies between settings, such as both kinds of jump host.
    QWidget *field = m_connectionPage->fieldFor(QString(ProfileSettingKeys::sshJumpHosts.name));
    m_pages->setCurrentWidget(m_connectionPage);
    return field;
}

void ProfileDialog::setJumpProfiles(const QStringList &names)
{
    // The name is read from the field at this moment, so for a loaded profile this call has to
    // come after setProfile().
    m_connectionPage->setJumpProfiles(names, nameEdit->text().trimmed());
}

QString ProfileDialog::canonicalProtocol() const
{
    return normalizeProtocol(protocolCombo->currentText());
}

QString ProfileDialog::canonicalAuthMode() const
{
    // The result can differ from what the combo shows, because the mode is normalized for the
    // protocol; refreshFieldState() writes it back to the combo.
    return normalizeAuthMode(canonicalProtocol(), authModeCombo->currentText());
}

// Derives the enabled fields, placeholders, hint and folder label from the current values, so it
// can run after any change and gives the same result when repeated. The one choice it may alter is
// the auth mode.
void ProfileDialog::refreshFieldState()
{
    const QString protocol = canonicalProtocol();
    const bool ssh = protocolFromText(protocol) == Protocol::Ssh;
    const bool rdp = protocolFromText(protocol) == Protocol::Rdp;

    const QString authMode = canonicalAuthMode();
    if (authModeCombo->currentText() != authMode) {
        // This method also handles the combo's change signal and would otherwise be entered again
        // from within.
        const QSignalBlocker blocker(authModeCombo);
        authModeCombo->setCurrentText(authMode);
    }
    const bool keyAuth = ssh && authMode == QLatin1String("Private Key");

    // Disabled fields keep their text: a key path typed under SSH is still there after a switch to
    // RDP and back, while profile() leaves it out in between.
    authModeCombo->setEnabled(ssh);
    privateKeyPathEdit->setEnabled(keyAuth);
    browseButton->setEnabled(keyAuth);
    knownHostsCombo->setEnabled(ssh);
    domainEdit->setEnabled(rdp);
    rdpSecurityCombo->setEnabled(rdp);
    rdpPerformanceCombo->setEnabled(rdp);
    m_connectionPage->setProtocol(protocolFromText(protocol));
    m_devicesPage->setProtocol(protocol);

    if (rdp) {
        usernameEdit->setPlaceholderText(QStringLiteral("Administrator"));
        protocolHintLabel->setText(
                QStringLiteral("RDP: username and password are required. Domain is optional."));
    } else if (ssh) {
        usernameEdit->setPlaceholderText(QStringLiteral("deploy"));
        protocolHintLabel->setText(
                QStringLiteral("SSH: username is required. Choose Password or Private Key auth."));
    } else {
        usernameEdit->setPlaceholderText(QStringLiteral("optional"));
        protocolHintLabel->setText(QStringLiteral("VNC: host and port are required. "
                                                  "Username/domain are optional and ignored by "
                                                  "most servers."));
    }

    targetFolderLabel->setText(targetFolderPath.isEmpty()
                                       ? QStringLiteral("Target folder: root")
                                       : QStringLiteral("Target folder: %1").arg(targetFolderPath));
}

void ProfileDialog::onProtocolChanged(const QString &protocol)
{
    // A port the user chose survives; only the old protocol's default follows the protocol.
    if (portSpin->value() == defaultPort(shownProtocol))
        portSpin->setValue(defaultPort(protocol));
    // Noted only after the port test, which needs the protocol being left. From SSH to RDP, 22
    // becomes 3389 but 2222 stays. A port typed by hand that equals the old default moves as well.
    shownProtocol = protocol;

    if (protocolFromText(protocol) != Protocol::Ssh) {
        // Blocked so that the fields are refreshed once, at the end, when port and auth mode are
        // both in place.
        const QSignalBlocker blocker(authModeCombo);
        authModeCombo->setCurrentText(QStringLiteral("Password"));
    }
    refreshFieldState();
}

void ProfileDialog::browsePrivateKey()
{
    // Keys live in ~/.ssh; the process's working folder means nothing to the user.
    const QFileInfo typed(HomePath::expand(privateKeyPathEdit->text().trimmed()));
    const QString sshFolder = QDir::home().filePath(QStringLiteral(".ssh"));
    // The typed path is used when its folder exists, even if the file does not, so a misspelt key
    // name still opens the right folder. Otherwise the search starts in ~/.ssh, or in the home
    // folder when there is no ~/.ssh.
    const QString start = !typed.filePath().isEmpty() && typed.absoluteDir().exists()
            ? typed.absoluteFilePath()
            : QDir(sshFolder).exists() ? sshFolder
                                       : QDir::homePath();
    const QString path = FileChooser::openFile(this, QStringLiteral("Select Private Key"), start,
                                               QStringLiteral("All Files (*)"));
    // A key in the home folder is stored as "~/…", so that the profile names each member's own
    // key when it is shared.
    if (!path.isEmpty())
        privateKeyPathEdit->setText(HomePath::abbreviate(path));
}

// Without a field only the message appears and the focus stays put. The message remains until the
// user edits something or a later accept() succeeds.
void ProfileDialog::showError(const QString &text, QWidget *field)
{
    errorLabel->setText(text);
    errorLabel->show();
    if (field)
        field->setFocus(Qt::OtherFocusReason);
}
