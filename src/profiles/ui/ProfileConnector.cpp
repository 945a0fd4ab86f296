/*
 * Brings a tree item, a profile id and the quick-connect text together in one signal,
 * connectRequested; the session itself is started by whoever listens. Stored profiles are looked
 * up by id at the moment of connecting, while a parsed target is emitted as it was entered.
 * noteConnected() records a connection and refreshes the suggestions, and quickConnect() matches
 * the field's text against those same recent names.
 */
#include "ProfileConnector.h"

#include "PlainMessageBox.h"
#include "ProfileStoreKeeper.h"
#include "ProfileTreeItems.h"
#include "ProfileValidation.h"
#include "QuickConnectControls.h"
#include "QuickConnectTarget.h"
#include "ShellQuoting.h"

#include <QApplication>
#include <QClipboard>
#include <QTreeWidgetItem>

using namespace ProfileTreeItems;

ProfileConnector::ProfileConnector(ProfileStoreKeeper &keeper, QuickConnectControls &quickConnect,
                                   QWidget *window)
    : QObject(window)
    , m_keeper(keeper)
    , m_quickConnect(quickConnect)
    , m_window(window)
{
    connect(&m_quickConnect, &QuickConnectControls::connectRequested, this,
            &ProfileConnector::quickConnect);
}

void ProfileConnector::activateItem(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (!isProfileItem(item)) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    connectProfile(profileId(item));
}

void ProfileConnector::connectProfile(qint64 id)
{
    // The session must use the stored state, not the copy the view was built from.
    const std::optional<Profile> profile = m_keeper.store().findProfile(id);
    if (profile) {
        Q_EMIT connectRequested(*profile);
        return;
    }
    PlainMessageBox::warning(
            m_window, QStringLiteral("Connect"),
            QStringLiteral("Failed to load profile for session: %1")
                    .arg(m_keeper.lastErrorOr(QStringLiteral("profile not found"))));
}

void ProfileConnector::quickConnect()
{
    const QString text = m_quickConnect.text().trimmed();
    // A recent profile's name wins over parsing, so a profile named "db1" connects with its stored
    // settings and not as a bare host db1. The match is exact, case included, and the first hit
    // counts when names repeat.
    if (m_keeper.isUsable()) {
        for (const Profile &recent : recentProfiles()) {
            if (recent.name == text) {
                connectProfile(recent.id);
                return;
            }
        }
    }
    const QuickConnectTarget target = QuickConnectTarget::parse(text, m_quickConnect.protocol());
    // A target that cannot be parsed stays in the field for correction; the field is cleared only
    // after this check.
    if (!target.isValid()) {
        PlainMessageBox::warning(m_window, QStringLiteral("Quick Connect"), target.error);
        m_quickConnect.focusField();
        return;
    }
    m_quickConnect.clear();
    Q_EMIT connectRequested(target.profile);
}

bool ProfileConnector::keepsRecentConnections() const
{
    return m_keeper.isUsable() && m_keeper.store().keepsRecentConnections();
}

QList<Profile> ProfileConnector::recentProfiles() const
{
    if (!keepsRecentConnections())
        return {};
    return m_keeper.store().recentProfiles(recentCount);
}

void ProfileConnector::noteConnected(const Profile &profile)
{
    // A negative id, such as the -1 from ProfileDialog::profile(), belongs to no stored profile,
    // so there is nothing to record.
    if (profile.id < 0 || !keepsRecentConnections())
        return;
    // A history that cannot be written is no reason to stop a session.
    static_cast<void>(m_keeper.store().noteConnection(profile.id));
    refreshSuggestions();
    Q_EMIT recentConnectionsChanged();
}

void ProfileConnector::refreshSuggestions()
{
    QStringList names;
    for (const Profile &profile : recentProfiles())
        names << profile.name;
    m_quickConnect.setSuggestions(names);
}

void ProfileConnector::setSshCommandBuilder(SshCommandBuilder builder)
{
    m_sshCommandBuilder = std::move(builder);
}

bool ProfileConnector::canCopySshCommand(const Profile &profile) const
{
    // An empty std::function tests false, so the answer stays false until a builder has been set.
    return protocolFromText(profile.protocol) == Protocol::Ssh && m_sshCommandBuilder;
}

void ProfileConnector::copySshCommand(const Profile &profile)
{
    if (!m_sshCommandBuilder)
        return;
    // The command is for a terminal elsewhere: what a tab would refuse to run is not handed out.
    if (const QString problem = profileProblem(profile, ProfileCheck::Connect);
        !problem.isEmpty()) {
        PlainMessageBox::warning(m_window, QStringLiteral("Copy SSH Command"), problem);
        return;
    }
    QString error;
    const QStringList command = m_sshCommandBuilder(profile, &error);
    if (command.isEmpty()) {
        PlainMessageBox::warning(m_window, QStringLiteral("Copy SSH Command"),
                                 error.isEmpty() ? QStringLiteral("unknown error") : error);
        return;
    }
    // The program is the first element and its arguments are the rest; first() needs the check for
    // an empty list above.
    QApplication::clipboard()->setText(ShellQuoting::commandLine(command.first(), command.mid(1)));
}
