#include "ProfileRepository.h"

#include <QDir>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace {

struct ColumnDefinition
{
    const char *name;
    const char *definition;
};

// Table order is also the order of every SELECT, INSERT and UPDATE below.
constexpr ColumnDefinition profileColumns[] = {
        {"id", "id INTEGER PRIMARY KEY AUTOINCREMENT"},
        {"name", "name TEXT NOT NULL UNIQUE"},
        {"host", "host TEXT NOT NULL DEFAULT ''"},
        {"port", "port INTEGER NOT NULL DEFAULT 22"},
        {"username", "username TEXT NOT NULL DEFAULT ''"},
        {"domain", "domain TEXT NOT NULL DEFAULT ''"},
        {"folder_path", "folder_path TEXT NOT NULL DEFAULT ''"},
        {"protocol", "protocol TEXT NOT NULL DEFAULT 'SSH'"},
        {"auth_mode", "auth_mode TEXT NOT NULL DEFAULT 'Password'"},
        {"private_key_path", "private_key_path TEXT NOT NULL DEFAULT ''"},
        {"known_hosts_policy", "known_hosts_policy TEXT NOT NULL DEFAULT 'Ask'"},
        {"rdp_security_mode", "rdp_security_mode TEXT NOT NULL DEFAULT 'Negotiate'"},
        {"rdp_performance_profile", "rdp_performance_profile TEXT NOT NULL DEFAULT 'Balanced'"},
        {"tags", "tags TEXT NOT NULL DEFAULT ''"},
};

const QString selectProfiles = QStringLiteral(
        "SELECT id, name, host, port, username, domain, folder_path, protocol, auth_mode, "
        "private_key_path, known_hosts_policy, rdp_security_mode, rdp_performance_profile, tags "
        "FROM profiles");

const QString createFoldersTable = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS profile_folders (path TEXT PRIMARY KEY NOT NULL)");

QString createProfilesTable()
{
    QStringList definitions;
    for (const ColumnDefinition &column : profileColumns)
        definitions.append(QLatin1String(column.definition));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS profiles (%1)")
            .arg(definitions.join(QLatin1Char(',')));
}

QString databaseDirectory()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return location.isEmpty() ? QDir::currentPath() : location;
}

// A null QString binds as SQL NULL, which every NOT NULL text column would refuse.
QVariant textValue(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

void bindWriteForm(QSqlQuery &query, const Profile &profile)
{
    const QString protocol = normalizeProtocol(profile.protocol);
    const QString authMode = normalizeAuthMode(protocol, profile.authMode);
    const bool ssh = protocol == QLatin1String("SSH");
    const bool rdp = protocol == QLatin1String("RDP");
    const bool privateKey = ssh && authMode == QLatin1String("Private Key");

    query.addBindValue(textValue(profile.name.trimmed()));
    query.addBindValue(textValue(profile.host.trimmed()));
    query.addBindValue(profile.port);
    query.addBindValue(textValue(profile.username.trimmed()));
    query.addBindValue(textValue(rdp ? profile.domain.trimmed() : QString()));
    query.addBindValue(textValue(normalizeFolderPath(profile.folderPath)));
    query.addBindValue(textValue(protocol));
    query.addBindValue(textValue(authMode));
    query.addBindValue(textValue(privateKey ? profile.privateKeyPath.trimmed() : QString()));
    query.addBindValue(textValue(ssh ? normalizeKnownHostsPolicy(profile.knownHostsPolicy)
                                     : QStringLiteral("Ask")));
    query.addBindValue(textValue(rdp ? normalizeRdpSecurityMode(profile.rdpSecurityMode)
                                     : QStringLiteral("Negotiate")));
    query.addBindValue(textValue(rdp ? normalizeRdpPerformanceProfile(profile.rdpPerformanceProfile)
                                     : QStringLiteral("Balanced")));
    query.addBindValue(textValue(normalizeTags(profile.tags)));
}

Profile readForm(const QSqlQuery &query)
{
    Profile profile;
    profile.id = query.value(0).toLongLong();
    profile.name = query.value(1).toString();
    profile.host = query.value(2).toString();
    profile.port = query.value(3).toInt();
    profile.username = query.value(4).toString();
    profile.domain = query.value(5).toString();
    profile.folderPath = normalizeFolderPath(query.value(6).toString());
    profile.protocol = normalizeProtocol(query.value(7).toString());
    profile.authMode = normalizeAuthMode(profile.protocol, query.value(8).toString());
    const bool ssh = profile.protocol == QLatin1String("SSH");
    const bool rdp = profile.protocol == QLatin1String("RDP");
    profile.privateKeyPath = profile.authMode == QLatin1String("Private Key")
            ? query.value(9).toString().trimmed()
            : QString();
    profile.knownHostsPolicy
            = ssh ? normalizeKnownHostsPolicy(query.value(10).toString()) : QStringLiteral("Ask");
    profile.rdpSecurityMode = rdp ? normalizeRdpSecurityMode(query.value(11).toString())
                                  : QStringLiteral("Negotiate");
    profile.rdpPerformanceProfile = rdp ? normalizeRdpPerformanceProfile(query.value(12).toString())
                                        : QStringLiteral("Balanced");
    profile.tags = normalizeTags(query.value(13).toString());
    return profile;
}

// Empty when the profile may be written, else the reason it may not.
QString validationError(const Profile &profile)
{
    if (profile.name.trimmed().isEmpty())
        return QStringLiteral("Profile name is required.");
    if (profile.host.trimmed().isEmpty())
        return QStringLiteral("Host is required.");
    if (profile.port < 1 || profile.port > 65535)
        return QStringLiteral("Port must be between 1 and 65535.");
    const QString protocol = normalizeProtocol(profile.protocol);
    const bool ssh = protocol == QLatin1String("SSH");
    if ((ssh || protocol == QLatin1String("RDP")) && profile.username.trimmed().isEmpty())
        return QStringLiteral("Username is required for %1 profiles.").arg(protocol);
    if (ssh && normalizeAuthMode(protocol, profile.authMode) == QLatin1String("Private Key")
        && profile.privateKeyPath.trimmed().isEmpty())
        return QStringLiteral("Private key path is required for SSH private key authentication.");
    return {};
}

QString orderClause(ProfileSortOrder sortOrder)
{
    switch (sortOrder) {
    case ProfileSortOrder::Protocol:
        return QStringLiteral("ORDER BY lower(protocol) ASC, lower(name) ASC, id ASC");
    case ProfileSortOrder::Host:
        return QStringLiteral("ORDER BY lower(host) ASC, lower(name) ASC, id ASC");
    case ProfileSortOrder::Name:
        break;
    }
    return QStringLiteral("ORDER BY lower(name) ASC, id ASC");
}

} // namespace

ProfileRepository::ProfileRepository(const QString &connectionName)
    : m_connectionName(connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        const QString directory = databaseDirectory();
        QDir().mkpath(directory);
        db.setDatabaseName(QDir(directory).filePath(QStringLiteral("kestrune_profiles.sqlite")));
        if (!db.open()) {
            m_initError = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(createProfilesTable()) || !query.exec(createFoldersTable))
                m_initError = query.lastError().text();
            else if (!migrateSchema())
                m_initError = m_lastError;
        }
        if (!m_initError.isEmpty())
            db.close();
    }
    if (!m_initError.isEmpty())
        QSqlDatabase::removeDatabase(m_connectionName);
}

ProfileRepository::~ProfileRepository()
{
    // A failed store gave its connection back already; the name may now belong to another store.
    if (!m_initError.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool ProfileRepository::isUsable() const
{
    return m_initError.isEmpty() && QSqlDatabase::contains(m_connectionName);
}

bool ProfileRepository::migrateSchema()
{
    if (!QSqlDatabase::contains(m_connectionName)) {
        m_lastError = QStringLiteral("Database connection missing.");
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    if (!query.exec(QStringLiteral("PRAGMA table_info(profiles)"))) {
        m_lastError = query.lastError().text();
        return false;
    }
    QSet<QString> existing;
    while (query.next())
        existing.insert(query.value(1).toString());
    query.finish();

    // id and name are part of every table this program ever created.
    for (const ColumnDefinition &column : profileColumns) {
        const QString name = QLatin1String(column.name);
        if (name == QLatin1String("id") || name == QLatin1String("name") || existing.contains(name))
            continue;
        if (!query.exec(QStringLiteral("ALTER TABLE profiles ADD COLUMN ")
                        + QLatin1String(column.definition))) {
            m_lastError = query.lastError().text();
            return false;
        }
    }
    if (!query.exec(createFoldersTable)) {
        m_lastError = query.lastError().text();
        return false;
    }
    m_lastError.clear();
    return true;
}

QList<Profile> ProfileRepository::listProfiles(const QString &searchText,
                                               ProfileSortOrder sortOrder)
{
    if (!isUsable())
        return {};
    m_lastError.clear();

    const QString search = searchText.trimmed();
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    if (search.isEmpty()) {
        query.prepare(selectProfiles + QLatin1Char(' ') + orderClause(sortOrder));
    } else {
        query.prepare(selectProfiles
                      + QStringLiteral(" WHERE lower(name) LIKE lower(?) OR lower(host) LIKE "
                                       "lower(?) OR lower(tags) LIKE lower(?) OR "
                                       "lower(folder_path) LIKE lower(?) ")
                      + orderClause(sortOrder));
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        for (int i = 0; i < 4; ++i)
            query.addBindValue(pattern);
    }
    query.setForwardOnly(true);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return {};
    }
    QList<Profile> profiles;
    while (query.next())
        profiles.append(readForm(query));
    return profiles;
}

std::optional<Profile> ProfileRepository::findProfile(qint64 id)
{
    if (!isUsable())
        return std::nullopt;
    m_lastError.clear();

    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(selectProfiles + QStringLiteral(" WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return readForm(query);
}

std::optional<Profile> ProfileRepository::createProfile(const Profile &profile)
{
    if (!isUsable())
        return std::nullopt;
    m_lastError = validationError(profile);
    if (!m_lastError.isEmpty())
        return std::nullopt;

    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(QStringLiteral(
            "INSERT INTO profiles (name, host, port, username, domain, folder_path, protocol, "
            "auth_mode, private_key_path, known_hosts_policy, rdp_security_mode, "
            "rdp_performance_profile, tags) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    bindWriteForm(query, profile);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return std::nullopt;
    }
    Profile created = profile;
    created.id = query.lastInsertId().toLongLong();
    return created;
}

bool ProfileRepository::updateProfile(const Profile &profile)
{
    if (!isUsable())
        return false;
    if (profile.id < 0) {
        m_lastError = QStringLiteral("Invalid profile data.");
        return false;
    }
    m_lastError = validationError(profile);
    if (!m_lastError.isEmpty())
        return false;

    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(QStringLiteral(
            "UPDATE profiles SET name = ?, host = ?, port = ?, username = ?, domain = ?, "
            "folder_path = ?, protocol = ?, auth_mode = ?, private_key_path = ?, "
            "known_hosts_policy = ?, rdp_security_mode = ?, rdp_performance_profile = ?, "
            "tags = ? WHERE id = ?"));
    bindWriteForm(query, profile);
    query.addBindValue(profile.id);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

bool ProfileRepository::deleteProfile(qint64 id)
{
    if (!isUsable())
        return false;
    m_lastError.clear();

    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(QStringLiteral("DELETE FROM profiles WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

QStringList ProfileRepository::listFolders()
{
    if (!isUsable())
        return {};
    m_lastError.clear();

    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT path FROM profile_folders ORDER BY lower(path) ASC"))
        || !query.exec()) {
        m_lastError = query.lastError().text();
        return {};
    }
    QStringList folders;
    while (query.next()) {
        const QString path = normalizeFolderPath(query.value(0).toString());
        if (!path.isEmpty())
            folders.append(path);
    }
    return folders;
}

bool ProfileRepository::createFolder(const QString &folderPath)
{
    if (!isUsable())
        return false;
    const QString path = normalizeFolderPath(folderPath);
    if (path.isEmpty()) {
        m_lastError = QStringLiteral("Folder path is required.");
        return false;
    }
    m_lastError.clear();

    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO profile_folders(path) VALUES (?)"));
    query.addBindValue(path);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return false;
    }
    return true;
}
