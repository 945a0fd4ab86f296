/*
 * Times how the profile store creates, lists, searches, exports and imports profiles, printing
 * each figure as a name, a value and a unit. main() creates 10,000 profiles through the
 * repository, then fills stores of 100,000 and 250,000 rows by direct SQL and goes back to the
 * repository for the measured work. Each stage has its own data directory, passed through the
 * environment, so useDataHome() has to run before the stage opens its store. For the import the
 * program starts itself again with --import and prints what that child reported.
 */
#include "ProfileExporter.h"
#include "ProfileImporter.h"
#include "ProfileRepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

// Each repository here is opened under this one name, and each is gone before the same process
// builds the next.
const QString storeName = QStringLiteral("bench_store");

void report(const char *name, double value, const char *unit)
{
    // Into a pipe or a file stdio would hold the lines back, so each is flushed for whoever
    // follows a long run.
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// A deterministic mix resembling a real inventory: mostly SSH, some RDP desktops, a few VNC
// screens, filed under environment/role/region with matching tags.
Profile sampleProfile(int i)
{
    static const char *const roles[] = {"web", "db", "cache", "api", "build", "desk", "proxy"};
    static const char *const regions[] = {"eu", "us", "ap"};
    static const char *const environments[] = {"Prod", "Staging", "Dev", "QA"};
    static const char *const users[] = {"admin", "deploy", "ops", "root"};

    // The three divisors make role, region and environment turn at different speeds, so their 84
    // combinations all occur before one repeats. For i = 85: 85 % 7 = 1 gives db, 12 % 3 = 0 gives
    // eu and 4 % 4 = 0 gives Prod, hence the name db-eu-000085 in the folder Prod/db/eu.
    const QString role = QLatin1String(roles[i % 7]);
    const QString region = QLatin1String(regions[(i / 7) % 3]);
    const QString environment = QLatin1String(environments[(i / 21) % 4]);

    Profile profile;
    profile.name = QStringLiteral("%1-%2-%3").arg(role, region).arg(i, 6, 10, QLatin1Char('0'));
    // Every fifth host is an address built from the lower three bytes of i, distinct for all
    // counts used here: 249995 becomes 10.3.208.139.
    profile.host = i % 5 == 0
            ? QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255)
            : QStringLiteral("%1%2.%3.example.com").arg(role).arg(i).arg(region);
    profile.username = QLatin1String(users[i % 4]);
    profile.folderPath = QStringLiteral("%1/%2/%3").arg(environment, role, region);
    profile.tags = QStringLiteral("%1, %2, %3").arg(environment.toLower(), role, region);
    if (i % 11 == 0)
        profile.tags += QStringLiteral(", critical");
    // The first matching branch wins, so the order decides the mix: 69 is divisible by both 23 and
    // 3 and becomes VNC without a key. A profile that matches none keeps the defaults of Profile.
    if (role == QLatin1String("desk") || i % 17 == 0) {
        profile.protocol = QStringLiteral("RDP");
        profile.port = 3389;
        profile.domain = QStringLiteral("CORP");
        profile.rdpSecurityMode = QStringLiteral("NLA");
    } else if (i % 23 == 0) {
        profile.protocol = QStringLiteral("VNC");
        profile.port = 5900;
    } else if (i % 3 == 0) {
        profile.authMode = QStringLiteral("Private Key");
        profile.privateKeyPath = QStringLiteral("/home/ops/.ssh/id_ed25519");
        profile.knownHostsPolicy = QStringLiteral("Strict");
    }
    return profile;
}

// QStandardPaths looks the variable up on every call, so a change takes effect for the next store
// opened in this process.
void useDataHome(const QString &path)
{
    QDir().mkpath(path);
    qputenv("XDG_DATA_HOME", QDir::toNativeSeparators(path).toLocal8Bit());
}

// Fills the store's file in one transaction on a connection of its own, so that building the
// large data set does not dominate the run time.
bool populate(int first, int count)
{
    const QString connection = QStringLiteral("bench_fill");
    bool ok = true;
    {
        // Built only to have the repository create its file and tables; it is closed again before
        // the second connection writes to them.
        ProfileRepository schema(storeName);
        ok = schema.initError().isEmpty();
    }
    {
        // The handle and the query live in this block because removeDatabase() below warns about a
        // connection still in use while either exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                   .filePath(QStringLiteral("kestrune_profiles.sqlite")));
        ok = ok && db.open() && db.transaction();
        if (ok) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral(
                    "INSERT INTO profiles (name, host, port, username, domain, folder_path, "
                    "protocol, auth_mode, private_key_path, known_hosts_policy, "
                    "rdp_security_mode, rdp_performance_profile, tags) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            for (int i = first; ok && i < first + count; ++i) {
                const Profile p = sampleProfile(i);
                const bool rdp = protocolFromText(p.protocol) == Protocol::Rdp;
                // The order must match the column list above, as the values are bound by position;
                // exec() starts the positions over for the next row. A null QString would be bound
                // as SQL NULL, so a missing domain or key path goes in as empty text.
                for (const QVariant &value :
                     {QVariant(p.name), QVariant(p.host), QVariant(p.port), QVariant(p.username),
                      QVariant(rdp ? p.domain : QStringLiteral("")), QVariant(p.folderPath),
                      QVariant(p.protocol), QVariant(p.authMode),
                      QVariant(p.privateKeyPath.isNull() ? QStringLiteral("") : p.privateKeyPath),
                      QVariant(p.knownHostsPolicy), QVariant(p.rdpSecurityMode),
                      QVariant(p.rdpPerformanceProfile), QVariant(p.tags)})
                    query.addBindValue(value);
                ok = query.exec();
                if (!ok)
                    std::fprintf(stderr, "fill failed: %s\n", qPrintable(query.lastError().text()));
            }
            query.finish();
            // commit() stands on the left so that the transaction ends even after a failed insert,
            // while the result still tells of the failure.
            ok = db.commit() && ok;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// Returns the median of the listing times, or -1 as soon as one run yields fewer rows than
// expected, so that a failed query cannot pass for a fast one. Needs at least one run.
double medianListMs(ProfileRepository &store, const QString &search, ProfileSortOrder order,
                    int runs, qsizetype expectedAtLeast)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QList<Profile> profiles = store.listProfiles(search, order);
        // The time is taken before the rows are checked, so the check is not part of it.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (profiles.size() < expectedAtLeast) {
            std::fprintf(stderr, "listProfiles returned %lld rows: %s\n",
                         static_cast<long long>(profiles.size()), qPrintable(store.lastError()));
            return -1;
        }
    }
    std::sort(times.begin(), times.end());
    // With 15 runs this is the eighth smallest time, with 5 the third; an even count takes the
    // upper of the two middle ones.
    return times[times.size() / 2];
}

void measureLists(ProfileRepository &store, const char *size, int runs, qsizetype count)
{
    struct Order
    {
        ProfileSortOrder order;
        const char *suffix;
    };
    const Order orders[] = {{ProfileSortOrder::Name, ""},
                            {ProfileSortOrder::Protocol, "_protocol"},
                            {ProfileSortOrder::Host, "_host"}};
    for (const Order &order : orders) {
        // The size and suffix make up the figure's name, such as store_list_10k_protocol_ms. The
        // plain listing has to return all count rows, the search for "web" at least one.
        const QByteArray list = QByteArray("store_list_") + size + order.suffix + "_ms";
        report(list.constData(), medianListMs(store, QString(), order.order, runs, count), "ms");
        const QByteArray search = QByteArray("store_search_") + size + order.suffix + "_ms";
        report(search.constData(), medianListMs(store, QStringLiteral("web"), order.order, runs, 1),
               "ms");
    }
}

// Run in a process of its own, so that its peak memory is the import's alone.
int importInChild(const QString &path)
{
    ProfileRepository store(storeName);
    QElapsedTimer timer;
    timer.start();
    const ProfileImportResult result = ProfileImporter(store).importFile(path);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // The parent sees a failed import only through the exit code; the message goes to standard
    // error, cut to 300 characters.
    if (result.warning) {
        std::fprintf(stderr, "%s\n", qPrintable(result.message.left(300)));
        return 1;
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    report("import_250k_s", seconds, "s");
    // Linux gives ru_maxrss in kilobytes, so one division by 1024 makes megabytes.
    report("import_250k_peak_rss_mb", double(usage.ru_maxrss) / 1024.0, "MB");
    return 0;
}

// An export of 250,000 profiles written by the exporter, imported again by a child process.
bool measureLargeExport(const QTemporaryDir &home)
{
    useDataHome(home.filePath(QStringLiteral("250k")));
    if (!populate(0, 250000))
        return false;
    const QString path = home.filePath(QStringLiteral("export-250k.json"));
    {
        ProfileRepository store(storeName);
        QElapsedTimer timer;
        timer.start();
        const ProfileExportResult exported = ProfileExporter(store).exportFile(path);
        if (!exported.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(exported.message));
            return false;
        }
        // Covers exportFile() alone, as the store was opened before the timer started.
        report("export_250k_s", double(timer.nsecsElapsed()) / 1e9, "s");
    }
    report("export_250k_file_mb", double(QFileInfo(path).size()) / (1024.0 * 1024.0), "MB");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the child's environment is changed, so it imports into a directory apart from the store
    // that was exported.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("250k-in")));
    child.setProcessEnvironment(environment);
    // Errors of the child appear at once on this process's standard error, while its figures are
    // collected and printed after it has finished.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--import"), path});
    // Ten minutes at most for the import.
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return false;
    std::fputs(child.readAllStandardOutput().constData(), stdout);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // AppDataLocation includes both names, so they are set before any store is opened and before
    // the --import branch, which needs them too.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    if (argc == 3 && QByteArray(argv[1]) == "--import")
        return importInChild(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }

    // 10,000 profiles through the store's own create path, one statement each.
    useDataHome(home.filePath(QStringLiteral("10k")));
    {
        ProfileRepository store(storeName);
        if (!store.initError().isEmpty()) {
            std::fprintf(stderr, "store failed: %s\n", qPrintable(store.initError()));
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 10000; ++i) {
            if (!store.createProfile(sampleProfile(i))) {
                std::fprintf(stderr, "create failed: %s\n", qPrintable(store.lastError()));
                return 1;
            }
        }
        report("store_create_10k_s", double(timer.nsecsElapsed()) / 1e9, "s");
        measureLists(store, "10k", 15, 10000);
    }

    useDataHome(home.filePath(QStringLiteral("100k")));
    if (!populate(0, 100000)) {
        std::fprintf(stderr, "could not fill the 100k store\n");
        return 1;
    }
    {
        ProfileRepository store(storeName);
        // The first listing reads every row; later ones filter what it read while nobody writes.
        report("store_list_100k_first_ms",
               medianListMs(store, QString(), ProfileSortOrder::Name, 1, 100000), "ms");
        // Five runs instead of 15, as each goes through ten times the rows.
        measureLists(store, "100k", 5, 100000);
    }
    if (!measureLargeExport(home)) {
        std::fprintf(stderr, "the export of 250,000 profiles did not import\n");
        return 1;
    }
    return 0;
}
