// A second process on the profile store for the tests: it imports a file, reporting its
// progress, or holds locks on the SQLite file as commanded line by line on its input.
#include "ProfileImporter.h"
#include "ProfileRepository.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int runImport(const QString &file)
{
    ProfileRepository store(QStringLiteral("child_import"));
    if (!store.initError().isEmpty()) {
        say(QStringLiteral("error ") + store.initError());
        return 1;
    }
    ProfileImporter importer(store);
    importer.setProgress([](qsizetype done, qsizetype) {
        say(QStringLiteral("progress %1").arg(done));
        return true;
    });
    const ProfileImportResult result = importer.importFile(file);
    say(QStringLiteral("done ") + result.message.section(QLatin1Char('\n'), 0, 0));
    return result.warning ? 1 : 0;
}

// Commands: "rollback-read" keeps a rollback journal and holds a read; "exclusive" ends it and
// takes the exclusive lock; "exclusive-mode" keeps an exclusive lock until the process ends;
// "write" holds the write lock over an unfinished change, as another program's long write
// does; "release" ends the transaction; "quit". Each is answered "ok" or "error <text>".
int holdLocks(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        say(QStringLiteral("error ") + db.lastError().text());
        return 1;
    }
    QSqlQuery query(db);
    const auto run = [&query](std::initializer_list<const char *> statements) {
        for (const char *statement : statements) {
            if (!query.exec(QString::fromLatin1(statement)))
                return QStringLiteral("error ") + query.lastError().text();
            while (query.next()) { }
        }
        return QStringLiteral("ok");
    };
    say(QStringLiteral("ready"));
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "rollback-read")
            say(run({"PRAGMA journal_mode=DELETE", "BEGIN", "SELECT count(*) FROM profiles"}));
        else if (line == "exclusive")
            say(run({"COMMIT", "BEGIN EXCLUSIVE"}));
        else if (line == "exclusive-mode")
            say(run({"PRAGMA locking_mode=EXCLUSIVE", "BEGIN EXCLUSIVE", "COMMIT"}));
        else if (line == "write")
            say(run({"BEGIN IMMEDIATE", "UPDATE profiles SET tags = tags"}));
        else if (line == "release")
            say(run({"COMMIT"}));
        else if (line == "quit")
            break;
        else
            say(QStringLiteral("error unknown command"));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("import"))
        return runImport(arguments.at(2));
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("hold"))
        return holdLocks(arguments.at(2));
    std::fprintf(stderr, "usage: profilestore_child import FILE | hold DATABASE\n");
    return 2;
}
