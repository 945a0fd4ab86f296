/*
 * Renames, removes and counts folders that exist in the database only as path text, in
 * profiles.folder_path and profile_folders.path. rename() and remove() normalize their paths, open
 * a Transaction, check or count, let movePaths() rewrite both tables, then commit. The helpers
 * look the connection up by name, so their queries run inside the transaction the caller opened. A
 * failure leaves its reason in m_lastError, which the public operations clear when they start.
 */
#include "SqliteFolderEditor.h"

#include "Profile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// A path at or under the folder bound as :from; exact text, so Prod never matches prod, and
// no LIKE, so "_" and "%" in folder names stay plain characters.
const QString underFolder
        = QStringLiteral("(%1 = :from OR substr(%1, 1, length(:from) + 1) = :from || '/')");

// Fills both places of the column name; the query must then bind :from. With "a/b" bound, "a/b/c"
// matches because its first four characters are "a/b/", while "a/bc" does not.
QString under(const char *column)
{
    return underFolder.arg(QLatin1String(column));
}

// "a/b" gives "a"; a top-level "a" gives the empty path, which is the root.
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// Rolls back unless committed, so every early return leaves the file as it was.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase database)
        : m_database(std::move(database))
        , m_open(m_database.transaction())
    { }
    ~Transaction()
    {
        // After a successful commit, or when the transaction did not start, there is nothing to
        // undo.
        if (m_open)
            m_database.rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isOpen() const { return m_open; }
    bool commit()
    {
        // A failed commit leaves m_open true, so the destructor still rolls back.
        m_open = !m_database.commit();
        return !m_open;
    }
    QString errorText() const { return m_database.lastError().text(); }

private:
    // Must stay declared before m_open, whose initializer starts the transaction on this member.
    QSqlDatabase m_database;
    bool m_open;
};

} // namespace

SqliteFolderEditor::SqliteFolderEditor(const QString &connectionName)
    : m_connectionName(connectionName)
{ }

// A folder exists when a profile or a registered folder lies at or under the path. A failed query
// also answers true, which stops the rename; m_lastError tells the two cases apart.
bool SqliteFolderEditor::folderExists(const QString &path)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM profiles WHERE %1) OR EXISTS "
                                 "(SELECT 1 FROM profile_folders WHERE %2)")
                          .arg(under("folder_path"), under("path")));
    query.bindValue(QStringLiteral(":from"), path);
    if (!query.exec() || !query.next()) {
        m_lastError = query.lastError().text();
        return true;
    }
    return query.value(0).toBool();
}

// Runs three statements that belong together, so the caller must hold a transaction. Moving "a/b"
// to "x" turns "a/b/c" into "x" plus the text from position 4, "x/c". Moving "a" to the root takes
// "a/b" from position 3, which leaves "b".
bool SqliteFolderEditor::movePaths(const QString &from, const QString &to)
{
    QSqlDatabase database = QSqlDatabase::database(m_connectionName);
    // substr from length(from) + 1 keeps "/rest" for paths below; the root drops that slash.
    const QString rewritten = to.isEmpty() ? QStringLiteral("substr(%1, length(:from) + 2)")
                                           : QStringLiteral(":to || substr(%1, length(:from) + 1)");
    QSqlQuery profiles(database);
    profiles.prepare(
            QStringLiteral("UPDATE profiles SET folder_path = %1 WHERE %2")
                    .arg(rewritten.arg(QLatin1String("folder_path")), under("folder_path")));
    profiles.bindValue(QStringLiteral(":from"), from);
    // The root form of the expression has no :to placeholder, so there is nothing to bind.
    if (!to.isEmpty())
        profiles.bindValue(QStringLiteral(":to"), to);
    if (!profiles.exec()) {
        m_lastError = profiles.lastError().text();
        return false;
    }

    // Registered subfolders may meet folders that exist at the new place: keep one of each.
    QSqlQuery folders(database);
    // The "<> ''" test keeps the moved folder itself from being registered as an empty path when
    // it goes to the root.
    folders.prepare(QStringLiteral("INSERT OR IGNORE INTO profile_folders (path) SELECT %1 FROM "
                                   "profile_folders WHERE %2 AND %1 <> ''")
                            .arg(rewritten.arg(QLatin1String("path")), under("path")));
    folders.bindValue(QStringLiteral(":from"), from);
    if (!to.isEmpty())
        folders.bindValue(QStringLiteral(":to"), to);
    if (!folders.exec()) {
        m_lastError = folders.lastError().text();
        return false;
    }
    // Comes after the INSERT, which still has to read the old rows.
    QSqlQuery old(database);
    old.prepare(QStringLiteral("DELETE FROM profile_folders WHERE %1").arg(under("path")));
    old.bindValue(QStringLiteral(":from"), from);
    if (!old.exec()) {
        m_lastError = old.lastError().text();
        return false;
    }
    return true;
}

bool SqliteFolderEditor::rename(const QString &folderPath, const QString &newPath)
{
    m_lastError.clear();
    const QString from = normalizeFolderPath(folderPath);
    const QString to = normalizeFolderPath(newPath);
    if (from.isEmpty() || to.isEmpty()) {
        m_lastError = QStringLiteral("Folder path is required.");
        return false;
    }
    // Must come before the existence check, which would find the folder itself and refuse.
    if (from == to)
        return true;
    // With "a" moved to "a/b", the rewritten rows would still lie under "a" and the closing DELETE
    // in movePaths() would take them away.
    if (to.startsWith(from + QLatin1Char('/'))) {
        m_lastError = QStringLiteral("A folder cannot move into itself.");
        return false;
    }

    Transaction transaction(QSqlDatabase::database(m_connectionName));
    if (!transaction.isOpen()) {
        m_lastError = transaction.errorText();
        return false;
    }
    if (folderExists(to)) {
        // An error already set here comes from a failed query in folderExists() and must not be
        // overwritten.
        if (m_lastError.isEmpty())
            m_lastError = QStringLiteral("A folder named %1 already exists.").arg(to);
        return false;
    }
    if (!movePaths(from, to))
        return false;
    if (!transaction.commit()) {
        m_lastError = transaction.errorText();
        return false;
    }
    return true;
}

// Zero means an empty or unknown folder; nullopt means the query failed. Subfolders count too.
std::optional<int> SqliteFolderEditor::countProfilesUnder(const QString &folderPath)
{
    m_lastError.clear();
    const QString path = normalizeFolderPath(folderPath);
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(
            QStringLiteral("SELECT count(*) FROM profiles WHERE %1").arg(under("folder_path")));
    query.bindValue(QStringLiteral(":from"), path);
    if (!query.exec() || !query.next()) {
        m_lastError = query.lastError().text();
        return std::nullopt;
    }
    return query.value(0).toInt();
}

std::optional<int> SqliteFolderEditor::remove(const QString &folderPath)
{
    m_lastError.clear();
    const QString path = normalizeFolderPath(folderPath);
    if (path.isEmpty()) {
        m_lastError = QStringLiteral("Folder path is required.");
        return std::nullopt;
    }
    Transaction transaction(QSqlDatabase::database(m_connectionName));
    if (!transaction.isOpen()) {
        m_lastError = transaction.errorText();
        return std::nullopt;
    }
    // Counted before the move, while the rows still carry the old path.
    const std::optional<int> moved = countProfilesUnder(path);
    if (!moved)
        return std::nullopt;
    const QString parent = parentOf(path);
    if (!movePaths(path, parent))
        return std::nullopt;
    // The parent may have been there only through this folder; it stays.
    if (!parent.isEmpty()) {
        QSqlQuery keep(QSqlDatabase::database(m_connectionName));
        keep.prepare(QStringLiteral("INSERT OR IGNORE INTO profile_folders (path) VALUES (?)"));
        // The parent may be registered already, perhaps by movePaths() a moment ago, hence OR
        // IGNORE.
        keep.addBindValue(parent);
        if (!keep.exec()) {
            m_lastError = keep.lastError().text();
            return std::nullopt;
        }
    }
    if (!transaction.commit()) {
        m_lastError = transaction.errorText();
        return std::nullopt;
    }
    return moved;
}
