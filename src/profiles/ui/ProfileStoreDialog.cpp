/*
 * Lets the user choose between the local profile file and a team database, and edit the connection
 * settings of the latter. setChoice fills the widgets and choice reads them back; accept validates
 * the settings when the team database is selected and keeps the dialog open on a problem.
 * updateEnabled follows the radio buttons and the service name to decide which fields can be
 * edited.
 */
#include "ProfileStoreDialog.h"

#include "PlainMessageBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

ProfileStoreDialog::ProfileStoreDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Profile Store"));

    // The widgets are made without a parent and get one from the layouts below. Both radio buttons
    // end up as children of the dialog, and sharing a parent is what makes them exclude each
    // other.
    m_localButton = new QRadioButton(QStringLiteral("Local: profiles in this computer's own file"));
    m_teamButton = new QRadioButton(QStringLiteral("Team database: profiles shared in PostgreSQL"));
    m_localButton->setChecked(true);

    m_teamGroup = new QGroupBox(QStringLiteral("Team database"));
    m_serviceEdit = new QLineEdit;
    m_serviceEdit->setPlaceholderText(QStringLiteral("optional; replaces the fields below"));
    m_hostEdit = new QLineEdit;
    m_portSpin = new QSpinBox;
    m_portSpin->setRange(1, 65535);
    m_portSpin->setValue(5432);
    m_databaseEdit = new QLineEdit;
    m_userEdit = new QLineEdit;
    m_userEdit->setPlaceholderText(QStringLiteral("your login name when empty"));
    m_sslModeCombo = new QComboBox;
    m_sslModeCombo->addItems(TeamDatabaseSettings::sslModes());
    const std::pair<QWidget *, const char *> named[]
            = {{m_serviceEdit, "serviceEdit"}, {m_hostEdit, "hostEdit"},
               {m_portSpin, "portSpin"},       {m_databaseEdit, "databaseEdit"},
               {m_userEdit, "userEdit"},       {m_sslModeCombo, "sslModeCombo"}};
    for (const auto &[widget, objectName] : named)
        widget->setObjectName(QLatin1String(objectName));

    // Laying the fields out inside the group makes them its children, so disabling the group
    // disables them all at once.
    auto *form = new QFormLayout(m_teamGroup);
    form->addRow(QStringLiteral("Service name:"), m_serviceEdit);
    form->addRow(QStringLiteral("Host:"), m_hostEdit);
    form->addRow(QStringLiteral("Port:"), m_portSpin);
    form->addRow(QStringLiteral("Database:"), m_databaseEdit);
    form->addRow(QStringLiteral("User:"), m_userEdit);
    form->addRow(QStringLiteral("TLS mode:"), m_sslModeCombo);
    auto *passwordNote = new QLabel(QStringLiteral(
            "Kestrune never stores the database password. It comes from ~/.pgpass, PGPASSFILE, "
            "a service file, peer or certificate authentication, or is asked for at start and "
            "kept in memory only."));
    passwordNote->setWordWrap(true);
    form->addRow(passwordNote);

    auto *switchNote = new QLabel(QStringLiteral(
            "Switching stores copies and deletes nothing. To bring your local profiles into the "
            "team database, use File > Copy Local Profiles to Team Database..."));
    switchNote->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ProfileStoreDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ProfileStoreDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_localButton);
    layout->addWidget(m_teamButton);
    layout->addWidget(m_teamGroup);
    layout->addWidget(switchNote);
    layout->addWidget(buttons);

    // One radio button is enough to watch: choosing either one toggles this one too.
    connect(m_teamButton, &QRadioButton::toggled, this, &ProfileStoreDialog::updateEnabled);
    connect(m_serviceEdit, &QLineEdit::textChanged, this, &ProfileStoreDialog::updateEnabled);
    updateEnabled();
    // Comes last because the height is taken from the finished layout.
    resize(480, sizeHint().height());
}

void ProfileStoreDialog::setChoice(const ProfileStoreChoice &choice)
{
    // Both calls are needed. Qt ignores unchecking the checked button of an exclusive pair, so
    // going from Team to Local takes effect in the second call, where checking Local releases
    // Team.
    m_teamButton->setChecked(choice.kind == ProfileStoreChoice::Kind::Team);
    m_localButton->setChecked(choice.kind == ProfileStoreChoice::Kind::Local);
    m_serviceEdit->setText(choice.team.service);
    m_hostEdit->setText(choice.team.host);
    m_portSpin->setValue(choice.team.port);
    m_databaseEdit->setText(choice.team.database);
    m_userEdit->setText(choice.team.user);
    // A mode that is not in the list is shown as "prefer", so sslModes() has to contain that
    // entry; otherwise the index is -1 and nothing is selected.
    const int sslIndex = m_sslModeCombo->findText(choice.team.sslMode);
    m_sslModeCombo->setCurrentIndex(
            sslIndex >= 0 ? sslIndex : m_sslModeCombo->findText(QStringLiteral("prefer")));
    updateEnabled();
}

// Returns the team fields even when Local is chosen, and the host fields even while a service name
// disables them. Callers have to go by kind first.
ProfileStoreChoice ProfileStoreDialog::choice() const
{
    ProfileStoreChoice choice;
    choice.kind = m_teamButton->isChecked() ? ProfileStoreChoice::Kind::Team
                                            : ProfileStoreChoice::Kind::Local;
    choice.team.service = m_serviceEdit->text().trimmed();
    choice.team.host = m_hostEdit->text().trimmed();
    choice.team.port = m_portSpin->value();
    choice.team.database = m_databaseEdit->text().trimmed();
    choice.team.user = m_userEdit->text().trimmed();
    choice.team.sslMode = m_sslModeCombo->currentText();
    return choice;
}

void ProfileStoreDialog::accept()
{
    const ProfileStoreChoice chosen = choice();
    // Incomplete team settings do not block OK while Local is selected.
    if (chosen.kind == ProfileStoreChoice::Kind::Team) {
        const QString problem = chosen.team.validationError();
        if (!problem.isEmpty()) {
            PlainMessageBox::warning(this, QStringLiteral("Profile Store"), problem);
            return;
        }
    }
    QDialog::accept();
}

// Works on two levels: the radio button switches the whole group, and a service name switches off
// the fields it replaces. Qt keeps a field disabled while its group is, so the loop may set the
// fields in either case and their state shows once the group is enabled.
void ProfileStoreDialog::updateEnabled()
{
    const bool team = m_teamButton->isChecked();
    m_teamGroup->setEnabled(team);
    // Trimmed as in choice(), so a service name of blanks counts as none in both places.
    const bool direct = m_serviceEdit->text().trimmed().isEmpty();
    for (QWidget *field :
         {static_cast<QWidget *>(m_hostEdit), static_cast<QWidget *>(m_portSpin),
          static_cast<QWidget *>(m_databaseEdit), static_cast<QWidget *>(m_userEdit),
          static_cast<QWidget *>(m_sslModeCombo)})
        field->setEnabled(direct);
}
