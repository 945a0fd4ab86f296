/*
 * Times a team's shared profile store on a PostgreSQL server started for the run: listing,
 * searching, a change reaching a second member, importing a file and copying a local store. Two
 * repositories open the same database; the first does the work and the second waits for its change
 * signal. The steps build on each other's data, so the listing, which checks for an exact row
 * count, has to come before the import adds rows. A failed check ends the run with 1 and leaves
 * out the figures after it.
 */
#include "LocalProfileCopy.h"
#include "PostgresServer.h"
#include "ProfileImporter.h"
#include "ProfileJson.h"
#include "ProfileRepository.h"
#include "TeamProfileRepository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Numbered from 0 to 99999, so the six digits in the generated names hold every one of them.
constexpr int profileCount = 100000;
constexpr int importCount = 10000;

void report(const char *name, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Nine runs give index 4 of the sorted times. An even count takes the upper middle value, and
// empty input gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The same mix as the local store's benchmark: roles, regions and environments in names, hosts,
// folders and tags, so that searches hit the same share of rows.
const QString populateStatement = QStringLiteral(
        "INSERT INTO kestrune.profiles (name, host, username, folder_path, tags, protocol, port) "
        "SELECT r || '-' || g || '-' || lpad(i::text, 6, '0'), "
        "CASE WHEN i % 5 = 0 THEN '10.' || ((i >> 16) & 255) || '.' || ((i >> 8) & 255) || '.' "
        "|| (i & 255) ELSE r || i || '.' || g || '.example.com' END, "
        "(ARRAY['admin','deploy','ops','root'])[i % 4 + 1], e || '/' || r || '/' || g, "
        "lower(e) || ', ' || r || ', ' || g || CASE WHEN i % 11 = 0 THEN ', critical' ELSE '' "
        "END, CASE WHEN r = 'desk' OR i % 17 = 0 THEN 'RDP' WHEN i % 23 = 0 THEN 'VNC' ELSE "
        "'SSH' END, CASE WHEN r = 'desk' OR i % 17 = 0 THEN 3389 WHEN i % 23 = 0 THEN 5900 ELSE "
        "22 END FROM (SELECT i, (ARRAY['web','db','cache','api','build','desk','proxy'])[i % 7 + "
        "1] AS r, (ARRAY['eu','us','ap'])[(i / 7) % 3 + 1] AS g, "
        "(ARRAY['Prod','Staging','Dev','QA'])[(i / 21) % 4 + 1] AS e "
        "FROM generate_series(0, %1) AS i) AS s; ANALYZE kestrune.profiles");

// Both stores get the same settings, so they differ only in the name passed beside them. TLS is
// off, which keeps encryption out of the figures.
TeamDatabaseSettings settingsFor(const PostgresServer &server)
{
    TeamDatabaseSettings settings;
    settings.host = server.host();
    settings.port = server.port();
    settings.database = QStringLiteral("bench");
    settings.user = server.superUser();
    settings.sslMode = QStringLiteral("disable");
    return settings;
}

// Spreads the profiles over 50 folders and 10 batch tags: number 123 becomes imported-00123 in
// Imported/23, tagged batch3. The file is closed on return, so its content is written out before
// the importer opens it.
bool writeImportFile(const QString &path)
{
    QJsonArray profiles;
    for (int i = 0; i < importCount; ++i) {
        Profile profile;
        profile.name = QStringLiteral("imported-%1").arg(i, 5, 10, QLatin1Char('0'));
        profile.host = QStringLiteral("imported%1.example.com").arg(i);
        profile.username = QStringLiteral("ops");
        profile.folderPath = QStringLiteral("Imported/%1").arg(i % 50);
        profile.tags = QStringLiteral("imported, batch%1").arg(i % 10);
        profiles.append(profileToJson(profile));
    }
    QJsonObject root;
    root.insert(QStringLiteral("kestruneProfileExport"), 1);
    root.insert(QStringLiteral("folders"), QJsonArray());
    root.insert(QStringLiteral("profiles"), profiles);
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
            && file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) > 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PostgresServer server;
    QString error;
    if (!server.start(&error) || !server.execute(QStringLiteral("CREATE DATABASE bench"), &error)) {
        std::fprintf(stderr, "bench_team_store: %s\n", qPrintable(error));
        return 1;
    }

    TeamProfileRepository store(QStringLiteral("bench_a"), settingsFor(server));
    TeamProfileRepository other(QStringLiteral("bench_b"), settingsFor(server));
    // The stores are opened before the rows go in, as the new database starts empty and the
    // statement needs kestrune.profiles to be there. generate_series includes both ends, so the
    // last number is one less than the count.
    if (!store.isOnline() || !other.isOnline()
        || !server.execute(populateStatement.arg(profileCount - 1), &error,
                           QStringLiteral("bench"))) {
        std::fprintf(stderr, "bench_team_store: %s %s\n", qPrintable(store.connectionError()),
                     qPrintable(error));
        return 1;
    }

    std::vector<double> listTimes;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The time includes building the whole list and freeing it again, as the temporary ends
        // with this statement.
        const qsizetype rows = store.listProfiles(QString(), ProfileSortOrder::Name).size();
        listTimes.push_back(timer.nsecsElapsed() / 1e6);
        // A short list would give a good time for less work, so it ends the run.
        if (rows != profileCount) {
            std::fprintf(stderr, "bench_team_store: listed %lld rows\n", qlonglong(rows));
            return 1;
        }
    }
    report("team_list_100k_ms", median(listTimes), "ms");

    // One refresh per keystroke while typing a host name, then a tag, then a folder.
    const QStringList typed {
            QStringLiteral("c"),        QStringLiteral("ca"),     QStringLiteral("cac"),
            QStringLiteral("cach"),     QStringLiteral("cache4"), QStringLiteral("cache42"),
            QStringLiteral("cache421"), QStringLiteral("cri"),    QStringLiteral("criti"),
            QStringLiteral("critical"), QStringLiteral("qa/db"),  QStringLiteral("qa/db/eu")};
    // Three rounds of twelve texts make 36 times, and the median is index 18 of them when sorted.
    // Short texts that match many rows and long ones that match few go into the same figure.
    std::vector<double> searchTimes;
    for (int round = 0; round < 3; ++round) {
        for (const QString &text : typed) {
            QElapsedTimer timer;
            timer.start();
            std::ignore = store.listProfiles(text, ProfileSortOrder::Name);
            searchTimes.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    report("team_search_100k_ms", median(searchTimes), "ms");

    // A save by one member until the other has listed again (searching, as a tab usually is).
    std::vector<double> notifyTimes;
    // Row 2 of the generated data: 2 % 7 picks the third role, cache, (2 / 7) % 3 the first
    // region, eu, and the number is padded to six digits.
    const QString target = QStringLiteral("cache-eu-000002");
    // value(0) gives a default profile when nothing was found, and the name check below then
    // catches it.
    Profile edited = store.listProfiles(target, ProfileSortOrder::Name).value(0);
    if (edited.name != target) {
        std::fprintf(stderr, "bench_team_store: %s is missing\n", qPrintable(target));
        return 1;
    }
    for (int run = 0; run < 9; ++run) {
        // A new loop for each run. It is also the context of the connection and of the timeout, so
        // a timer left from one run goes with its loop and can't end the next.
        QEventLoop loop;
        QElapsedTimer timer;
        bool seen = false;
        const auto connection
                = QObject::connect(&other, &TeamProfileRepository::profilesChanged, &loop, [&] {
                      const QList<Profile> found
                              = other.listProfiles(target, ProfileSortOrder::Name);
                      // The new port proves that the second store read this very save. The row
                      // starts at 22 and the runs write 2200 to 2208, so an old row never matches.
                      seen = !found.isEmpty() && found.first().port == edited.port;
                      notifyTimes.push_back(timer.nsecsElapsed() / 1e6);
                      loop.quit();
                  });
        // Ends the wait after five seconds when no signal comes; seen is then still false and the
        // run fails.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        edited.port = 2200 + run;
        // Started before the save, so the figure holds the write, the notice to the other store
        // and its new search.
        timer.start();
        if (!store.updateProfile(edited)) {
            std::fprintf(stderr, "bench_team_store: %s\n", qPrintable(store.lastError()));
            return 1;
        }
        // The same object is saved again in the next run, so its revision is raised here after
        // each save.
        ++edited.revision;
        loop.exec();
        QObject::disconnect(connection);
        if (!seen) {
            std::fprintf(stderr, "bench_team_store: the change did not arrive\n");
            return 1;
        }
    }
    report("team_notify_to_refresh_ms", median(notifyTimes), "ms");

    // Holds the import file and later the local store's data, and is removed when the bench ends.
    QTemporaryDir dir;
    const QString importPath = dir.filePath(QStringLiteral("import.json"));
    if (!writeImportFile(importPath)) {
        std::fprintf(stderr, "bench_team_store: cannot write %s\n", qPrintable(importPath));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const ProfileImportResult result = ProfileImporter(store).importFile(importPath);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // A warning counts as failure, so no time is reported for an import that had something to
    // complain about. The message is cut to 500 characters.
    if (result.warning) {
        std::fprintf(stderr, "bench_team_store: %s\n", qPrintable(result.message.left(500)));
        return 1;
    }
    report("team_import_10k_s", seconds, "s");

    // The local file of a member who copies it over, in the bench's own folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    ProfileRepository local(QStringLiteral("bench_local"));
    // The 10,000 inserts go into one batch, which commitBatch() closes below. Filling the local
    // store is preparation and is not timed.
    if (!local.initError().isEmpty() || !local.beginBatch()) {
        std::fprintf(stderr, "bench_team_store: %s\n", qPrintable(local.initError()));
        return 1;
    }
    for (int i = 0; i < importCount; ++i) {
        Profile profile;
        // Names and hosts differ from those of the import above, so by these no copied profile
        // matches a row already in the team store.
        profile.name = QStringLiteral("local-%1").arg(i, 5, 10, QLatin1Char('0'));
        profile.host = QStringLiteral("local%1.example.com").arg(i);
        profile.username = QStringLiteral("ops");
        profile.folderPath = QStringLiteral("Mine/%1").arg(i % 50);
        if (!local.createProfile(profile)) {
            std::fprintf(stderr, "bench_team_store: %s\n", qPrintable(local.lastError()));
            return 1;
        }
    }
    if (!local.commitBatch()) {
        std::fprintf(stderr, "bench_team_store: %s\n", qPrintable(local.lastError()));
        return 1;
    }
    // Restarted once the batch is committed, so that only the copy from the local store to the
    // team store is counted.
    timer.restart();
    const ProfileImportResult copied = LocalProfileCopy(local, store).run();
    const double copySeconds = timer.nsecsElapsed() / 1e9;
    if (copied.warning) {
        std::fprintf(stderr, "bench_team_store: %s\n", qPrintable(copied.message.left(500)));
        return 1;
    }
    report("team_copy_local_10k_s", copySeconds, "s");
    return 0;
}
