#pragma once

#include "Profile.h"
#include "ProfileRepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

// Shared by the Profiles tab tests: a fresh real store per test and a readable dump of the tree.
namespace ProfilesTestSupport {

// Qt builds AppDataLocation from these two names; if they are set later, databasePath() gives a
// different path.
inline void setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

inline QString databasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/kestrune_profiles.sqlite");
}

// Only call while no store is open.
inline void removeDatabase()
{
    const QString path = databasePath();
    QFileInfo info(path);
    // QFile::remove() does not delete a directory, so one found at this path is removed with its
    // contents. A path where nothing exists is no error.
    if (info.isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// What a tool tip or an auto-format label shows for its text: both render what looks like markup.
inline QString shownText(const QString &text)
{
    QTextDocument document;
    if (Qt::mightBeRichText(text))
        document.setHtml(text);
    else
        document.setPlainText(text);
    return document.toPlainText();
}

inline Profile makeProfile(const QString &name, const QString &host, const QString &protocol,
                           const QString &folder = QString(), const QString &tags = QString(),
                           const QString &username = QStringLiteral("deploy"))
{
    Profile profile;
    profile.name = name;
    profile.host = host;
    profile.protocol = protocol;
    profile.folderPath = folder;
    profile.tags = tags;
    profile.username = username;
    profile.port = protocolFromText(protocol) == Protocol::Rdp ? 3389
            : protocolFromText(protocol) == Protocol::Vnc      ? 5900
                                                               : 22;
    return profile;
}

// Seeds the store through its own connection; returns the stored profiles by name.
inline QHash<QString, Profile> seed(const QList<Profile> &profiles, const QStringList &folders = {})
{
    // Keyed by name, so of two profiles with the same name only the later one is returned, though
    // both may be stored.
    QHash<QString, Profile> stored;
    ProfileRepository repository(QStringLiteral("test_seed"));
    // Folders are created before the profiles, whose folderPath may name them.
    for (const QString &folder : folders) {
        if (!repository.createFolder(folder))
            qFatal("seeding folder failed: %s", qPrintable(repository.lastError()));
    }
    for (const Profile &profile : profiles) {
        const std::optional<Profile> created = repository.createProfile(profile);
        // qFatal() ends the whole test program, so no test runs on a half-filled store.
        if (!created)
            qFatal("seeding failed: %s", qPrintable(repository.lastError()));
        stored.insert(created->name, *created);
    }
    return stored;
}

inline QList<Profile> storedProfiles()
{
    // Reads through a connection of its own, so a test sees what was saved and not what a widget
    // holds.
    ProfileRepository repository(QStringLiteral("test_read"));
    return repository.listProfiles(QString(), ProfileSortOrder::Name);
}

inline QStringList storedFolders()
{
    ProfileRepository repository(QStringLiteral("test_read"));
    return repository.listFolders();
}

inline void dumpItem(const QTreeWidgetItem *item, int depth, QStringList &lines)
{
    // A parent is written before its children, and an item at depth 2 gets four blanks. Only the
    // first column is used.
    lines << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
    for (int i = 0; i < item->childCount(); ++i)
        dumpItem(item->child(i), depth + 1, lines);
}

// One line per item, indented two blanks per level, in tree order.
inline QStringList treeLines(const QTreeWidget *tree)
{
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        dumpItem(tree->topLevelItem(i), 0, lines);
    return lines;
}

// Looks in the first column at any depth. If several items have the text, the first one found is
// returned; if none has it, the result is null, which callers must check. The tree still owns the
// item.
inline QTreeWidgetItem *findItem(const QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found
            = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchCaseSensitive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace ProfilesTestSupport
