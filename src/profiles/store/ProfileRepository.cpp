#include "ProfileRepository.h"

#include "PrivateFiles.h"
#include "ProfileFields.h"
#include "ProfileRowForm.h"
#include "ProfileValidation.h"
#include "ProfilesLog.h"
#include "RecentConnectionsTable.h"
#include "SqliteFolderEditor.h"

#include <QDir>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace {

QString columnDefinition(const ProfileField &field)
{
    return field.column + QLatin1Char(' ') + field.columnType;
}

const QString selectProfiles = QStringLiteral("SELECT %1 FROM profiles").arg(profileColumnList());

const QString createFoldersTable = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS profile_folders (path TEXT PRIMARY KEY NOT NULL)");

QString createProfilesTable()
{
    QStringList definitions {QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const ProfileField &field : profileFields())
        definitions.append(columnDefinition(field));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS profiles (%1)")
            .arg(definitions.join(QLatin1Char(',')));
}

QString insertProfile()
{
    QStringList columns;
    QStringList placeholders;
    for (const ProfileField &field : profileFields()) {
        columns.append(field.column);
        placeholders.append(QStringLiteral("?"));
    }
    return QStringLiteral("INSERT INTO profiles (%1) VALUES (%2)")
            .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
}

QString updateProfile()
{
    QStringList assignments;
    for (const ProfileField &field : profileFields())
        assignments.append(field.column + QStringLiteral(" = ?"));
    return QStringLiteral("UPDATE profiles SET %1 WHERE id = ?")
            .arg(assignments.join(QStringLiteral(", ")));
}

const QString insertProfileStatement = insertProfile();
const QString updateProfileStatement = updateProfile();

QString databaseDirectory()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return location.isEmpty() ? QDir::currentPath() : location;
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
        const QString path = QDir(directory).filePath(QStringLiteral("kestrune_profiles.sqlite"));
        // SQLite gives its journal the database's mode, so restricting the file covers both.
        // A folder or file that cannot be made private is no reason to lose the profiles.
        if (PrivateFiles::makeDirectory(directory))
            static_cast<void>(PrivateFiles::restrictFile(path));
        db.setDatabaseName(path);
        if (!db.open()) {
            m_initError = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(createProfilesTable()) || !query.exec(createFoldersTable))
                m_initError = query.lastError().text();
            else if (!migrateSchema())
                m_initError = m_lastError;
        }
        if (!m_initError.isEmpty()) {
            qCWarning(lcProfiles) << "Cannot open the profile store" << path << m_initError;
            db.close();
        }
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
    for (const ProfileField &field : profileFields()) {
        if (field.column == QLatin1String("name") || existing.contains(field.column))
            continue;
        if (!query.exec(QStringLiteral("ALTER TABLE profiles ADD COLUMN ")
                        + columnDefinition(field))) {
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
        profiles.append(readProfileRow(query));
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
    return readProfileRow(query);
}

std::optional<Profile> ProfileRepository::createProfile(const Profile &profile)
{
    if (!isUsable())
        return std::nullopt;
    m_lastError = profileProblem(profile, ProfileCheck::Save);
    if (!m_lastError.isEmpty())
        return std::nullopt;

    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(insertProfileStatement);
    bindProfileWriteForm(query, profile);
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
    m_lastError = profileProblem(profile, ProfileCheck::Save);
    if (!m_lastError.isEmpty())
        return false;

    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(updateProfileStatement);
    bindProfileWriteForm(query, profile);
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

bool ProfileRepository::renameFolder(const QString &folderPath, const QString &newPath)
{
    if (!isUsable())
        return false;
    SqliteFolderEditor editor(m_connectionName);
    const bool renamed = editor.rename(folderPath, newPath);
    m_lastError = editor.lastError();
    return renamed;
}

std::optional<int> ProfileRepository::countProfilesUnder(const QString &folderPath)
{
    if (!isUsable())
        return std::nullopt;
    SqliteFolderEditor editor(m_connectionName);
    const std::optional<int> count = editor.countProfilesUnder(folderPath);
    m_lastError = editor.lastError();
    return count;
}

std::optional<int> ProfileRepository::deleteFolder(const QString &folderPath)
{
    if (!isUsable())
        return std::nullopt;
    SqliteFolderEditor editor(m_connectionName);
    const std::optional<int> moved = editor.remove(folderPath);
    m_lastError = editor.lastError();
    return moved;
}

bool ProfileRepository::noteConnection(qint64 profileId)
{
    if (!isUsable())
        return false;
    RecentConnectionsTable table(m_connectionName);
    const bool noted = table.note(profileId);
    m_lastError = table.lastError();
    return noted;
}

QList<Profile> ProfileRepository::recentProfiles(int limit)
{
    if (!isUsable())
        return {};
    RecentConnectionsTable table(m_connectionName);
    const QList<Profile> profiles = table.recent(limit);
    m_lastError = table.lastError();
    return profiles;
}
