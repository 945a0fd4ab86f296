/*
 * Checks the profile store against a real SQLite file in a temporary home that init makes anew for
 * each test and data row. The tests use the store through its methods and look behind it with
 * raw(), which opens a connection of its own to the same file; this shows what was really written,
 * and puts in rows the store would not write itself. A store must be gone before cleanup, which
 * fails if a database connection is still registered. The data functions give inputs with the
 * expected message, stored row or order, which the test of the same name then compares.
 */
#include "ProfileListing.h"
#include "ProfileRepository.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

// Lets the enum travel through QTest's data table, which keeps its values as QVariant.
Q_DECLARE_METATYPE(ProfileSortOrder)

namespace {

// The name of the Qt database connection, not of a file; unusableStore asks QSqlDatabase for it
// directly.
const QString storeName = QStringLiteral("kestrune_test");

// In the order of a newly created table; firstStartCreatesSchema compares the order as well as the
// names.
const QStringList allColumns {QStringLiteral("id"),
                              QStringLiteral("name"),
                              QStringLiteral("host"),
                              QStringLiteral("port"),
                              QStringLiteral("username"),
                              QStringLiteral("domain"),
                              QStringLiteral("folder_path"),
                              QStringLiteral("protocol"),
                              QStringLiteral("auth_mode"),
                              QStringLiteral("private_key_path"),
                              QStringLiteral("known_hosts_policy"),
                              QStringLiteral("rdp_security_mode"),
                              QStringLiteral("rdp_performance_profile"),
                              QStringLiteral("tags")};

Profile makeProfile(const QString &name, const QString &protocol = QStringLiteral("SSH"),
                    const QString &host = QStringLiteral("host.example"))
{
    // The result passes validation as it stands: SSH and RDP need a user name, so one is set.
    // Fields not set here keep the defaults of Profile, which several expected rows rely on.
    Profile profile;
    profile.name = name;
    profile.host = host;
    profile.username = QStringLiteral("admin");
    profile.protocol = protocol;
    return profile;
}

// Every field but the id, so that failures print which field differs.
QStringList fields(const Profile &p)
{
    // The order matches the SELECT in writeForm and the INSERT in readForm. A new field has to be
    // added at the same place in all three and in the expected rows.
    return {p.name,
            p.host,
            QString::number(p.port),
            p.username,
            p.domain,
            p.folderPath,
            p.protocol,
            p.authMode,
            p.privateKeyPath,
            p.knownHostsPolicy,
            p.rdpSecurityMode,
            p.rdpPerformanceProfile,
            p.tags};
}

QStringList names(const QList<Profile> &profiles)
{
    // Keeps the order and any repeats, so comparing the result checks sorting as well as content.
    QStringList result;
    for (const Profile &profile : profiles)
        result.append(profile.name);
    return result;
}

} // namespace

class TestProfileRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartCreatesSchema();
    void migratesOlderTable_data();
    void migratesOlderTable();
    void validation_data();
    void validation();
    void writeForm_data();
    void writeForm();
    void readForm_data();
    void readForm();
    void duplicateNames();
    void listingReadElsewhereTakenWhileUnchanged();
    void search_data();
    void search();
    void typingOnAndErasing();
    void sortOrder_data();
    void sortOrder();
    void findUpdateDelete();
    void folders();
    void unusableStore_data();
    void unusableStore();
    void failedStoreLeavesNameToOthers();
    void filesAreTheUsersAlone_data();
    void filesAreTheUsersAlone();

private:
    QString dataDirectory() const;
    QString databaseFile() const;
    // Runs one statement on a connection of its own, as an older program version or another
    // tool would; returns the rows, or fails the test.
    QList<QVariantList> raw(const QString &sql, const QVariantList &values = {});
    void createSearchFixture(ProfileRepository &store);

    // Owns the temporary home; resetting it deletes the directory with the database in it.
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestProfileRepository::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestProfileRepository::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // QStandardPaths reads the variable when asked, so a store opened from here on lands in the
    // temporary home and not in the user's own data.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path()));
    // Ties Qt's path to the one dataDirectory spells out. If they differed, raw() and the store
    // would work on different files.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), dataDirectory());
    // Qt warns when a connection is removed while a query or handle still uses it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSqlDatabase")));
}

void TestProfileRepository::cleanup()
{
    // Runs before the directory is deleted and catches a store or helper that did not remove its
    // connection.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
    m_home.reset();
}

QString TestProfileRepository::dataDirectory() const
{
    return m_home->path() + QStringLiteral("/Tessaline/Kestrune");
}

QString TestProfileRepository::databaseFile() const
{
    return dataDirectory() + QStringLiteral("/kestrune_profiles.sqlite");
}

// Rows and error text are gathered inside the block and used after it, because the handle and the
// query must be destroyed before the connection can be removed.
QList<QVariantList> TestProfileRepository::raw(const QString &sql, const QVariantList &values)
{
    const QString connection = QStringLiteral("raw");
    QList<QVariantList> rows;
    QString error;
    {
        // SQLite creates a missing file but not its directory, and some tests call this before a
        // store has made one.
        QDir().mkpath(dataDirectory());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(databaseFile());
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            query.prepare(sql);
            for (const QVariant &value : values)
                query.addBindValue(value);
            if (!query.exec())
                error = query.lastError().text();
            // After a failed statement next() returns false at once, so the result is then empty.
            while (query.next()) {
                QVariantList row;
                for (int i = 0; i < query.record().count(); ++i)
                    row.append(query.value(i));
                rows.append(row);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty())
        qCritical("raw SQL failed: %s: %s", qPrintable(sql), qPrintable(error));
    return rows;
}

void TestProfileRepository::firstStartCreatesSchema()
{
    // Makes sure that the directory and file found below were made by the store itself.
    QVERIFY(!QFileInfo::exists(dataDirectory()));
    {
        // The store lives in a block of its own, so it is closed before the schema is read over
        // another connection.
        ProfileRepository store(storeName);
        QCOMPARE(store.initError(), QString());
        QCOMPARE(store.lastError(), QString());
        QVERIFY(QFileInfo(databaseFile()).isFile());
        QVERIFY(store.listProfiles(QString(), ProfileSortOrder::Name).isEmpty());
        QCOMPARE(store.listFolders(), QStringList());
    }
    const auto tables = raw(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
            "ORDER BY name"));
    // The query leaves out SQLite's own tables, such as the sqlite_sequence that AUTOINCREMENT
    // brings along.
    QCOMPARE(tables,
             (QList<QVariantList> {{QStringLiteral("profile_folders")},
                                   {QStringLiteral("profiles")}}));
    QStringList columns;
    // A table_info row starts with the column's number and then its name, so index 1 is the name.
    // The rows come in table order.
    for (const QVariantList &row : raw(QStringLiteral("PRAGMA table_info(profiles)")))
        columns.append(row.at(1).toString());
    QCOMPARE(columns, allColumns);
}

void TestProfileRepository::migratesOlderTable_data()
{
    QTest::addColumn<QString>("oldTable");
    QTest::addColumn<QStringList>("columnsAfter");

    QTest::newRow("id and name only")
            << "CREATE TABLE profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL "
               "UNIQUE)"
            << allColumns;
    // Columns already present stay where they are; the missing ones follow in schema order.
    QStringList partial {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("tags"),
                         QStringLiteral("host")};
    // The list becomes id, name, tags, host, then port, username, domain and so on; tags and host
    // are not added a second time.
    for (const QString &column : allColumns) {
        if (!partial.contains(column))
            partial.append(column);
    }
    QTest::newRow("some columns present")
            << "CREATE TABLE profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL "
               "UNIQUE, tags TEXT NOT NULL DEFAULT '', host TEXT NOT NULL DEFAULT '')"
            << partial;
}

void TestProfileRepository::migratesOlderTable()
{
    QFETCH(QString, oldTable);
    QFETCH(QStringList, columnsAfter);

    // Runs before a store is opened, so that the store finds an older table instead of creating
    // its own.
    raw(oldTable);
    raw(QStringLiteral("INSERT INTO profiles (name) VALUES ('old box')"));

    // The first pass migrates the table. The second opens the migrated file and must change
    // nothing: still one profile and the same columns.
    for (int start = 0; start < 2; ++start) {
        ProfileRepository store(storeName);
        QCOMPARE(store.initError(), QString());
        const QList<Profile> profiles = store.listProfiles(QString(), ProfileSortOrder::Name);
        QCOMPARE(profiles.size(), 1);
        // A profile with nothing but its name set. The columns added by the migration must
        // therefore read back as the defaults of Profile.
        Profile expected;
        expected.name = QStringLiteral("old box");
        QCOMPARE(fields(profiles.first()), fields(expected));
        // The old file had no folder table, so this shows that one was added. In the second pass
        // the folder is already there, and creating it must still succeed.
        QVERIFY(store.createFolder(QStringLiteral("Legacy")));
    }
    QStringList columns;
    for (const QVariantList &row : raw(QStringLiteral("PRAGMA table_info(profiles)")))
        columns.append(row.at(1).toString());
    QCOMPARE(columns, columnsAfter);
}

void TestProfileRepository::validation_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<QString>("message");

    const Profile ssh = makeProfile(QStringLiteral("web"));
    const QString portMessage = QStringLiteral("Port must be between 1 and 65535.");
    const QString keyMessage
            = QStringLiteral("Private key path is required for SSH private key authentication.");
    // Each case starts with p = ssh, which undoes the changes of the case before, so a row differs
    // from a valid profile only in what its line sets.
    Profile p;

    p = ssh, p.name = QStringLiteral("  ");
    QTest::newRow("blank name") << p << "Profile name is required.";
    // Name, host and port are all wrong here, and the expected message is the one for the name.
    // Together with the case of a bad port and no user name below, this fixes the order in which
    // the rules are tried.
    p = ssh, p.name.clear(), p.host.clear(), p.port = 0;
    QTest::newRow("name tested first") << p << "Profile name is required.";
    p = ssh, p.host = QStringLiteral("\t");
    QTest::newRow("blank host") << p << "Host is required.";
    // With the user u, ssh would read this target's host as "-oProxyCommand=…".
    p = ssh, p.host = QStringLiteral("x@-oProxyCommand=touch$IFS/tmp/pwned");
    QTest::newRow("user part in host")
            << p << "Host must not contain \"@\"; enter the user name in the Username field.";
    p = ssh, p.protocol = QStringLiteral("VNC"), p.host = QStringLiteral("admin@vnc.example");
    QTest::newRow("user part in any host")
            << p << "Host must not contain \"@\"; enter the user name in the Username field.";
    p = ssh, p.host = QStringLiteral("<b>evil</b>");
    QTest::newRow("markup as host") << p
                                    << "Host may contain only letters, digits, \".\", \"-\" and "
                                       "\"_\", or be an IP address.";
    // The blanks around the address are ignored, and the percent sign of the zone is allowed
    // though it is not among the characters of a host name.
    p = ssh, p.host = QStringLiteral(" fe80::1%eth0 ");
    QTest::newRow("ipv6 host with zone") << p << QString();
    // 0 and 65536 lie just outside the range, and the loop after this one takes 1 and 65535 as the
    // last valid values.
    for (int port : {-1, 0, 65536}) {
        p = ssh, p.port = port;
        QTest::addRow("port %d", port) << p << portMessage;
    }
    for (int port : {1, 65535}) {
        p = ssh, p.port = port;
        QTest::addRow("port %d", port) << p << QString();
    }
    p = ssh, p.port = 0, p.username.clear();
    QTest::newRow("port before user name") << p << portMessage;
    p = ssh, p.username = QStringLiteral(" ");
    QTest::newRow("ssh without user") << p << "Username is required for SSH profiles.";
    // The leading blank and the small letters are ignored, so the message is the one for RDP.
    p = ssh, p.protocol = QStringLiteral(" rdp"), p.username.clear();
    QTest::newRow("rdp without user") << p << "Username is required for RDP profiles.";
    // A protocol the store does not know counts as SSH, and so needs a user name.
    p = ssh, p.protocol = QStringLiteral("telnet"), p.username.clear();
    QTest::newRow("unknown protocol is ssh") << p << "Username is required for SSH profiles.";
    // VNC is the one protocol here that is accepted without a user name.
    p = ssh, p.protocol = QStringLiteral("VNC"), p.username.clear();
    QTest::newRow("vnc without user") << p << QString();
    // The mode is recognised despite blanks and case, and a path of blanks counts as missing.
    p = ssh, p.authMode = QStringLiteral(" private key "), p.privateKeyPath = QStringLiteral("  ");
    QTest::newRow("key without path") << p << keyMessage;
    p = ssh, p.authMode = QStringLiteral("Private Key"), p.privateKeyPath = QStringLiteral("~/k");
    QTest::newRow("key with path") << p << QString();
    // The key mode has no meaning for RDP, so the missing path is not an error.
    p = ssh, p.protocol = QStringLiteral("RDP"), p.authMode = QStringLiteral("Private Key");
    QTest::newRow("rdp ignores key mode") << p << QString();
}

void TestProfileRepository::validation()
{
    QFETCH(Profile, profile);
    QFETCH(QString, message);

    ProfileRepository store(storeName);
    QVERIFY(store.initError().isEmpty());

    const std::optional<Profile> created = store.createProfile(profile);
    // After a success lastError must be empty, so the expected message serves for valid rows as
    // well.
    QCOMPARE(store.lastError(), message);
    QCOMPARE(created.has_value(), message.isEmpty());
    // The bool stands for the count: 1 when the profile was accepted, 0 when it was refused.
    QCOMPARE(store.listProfiles(QString(), ProfileSortOrder::Name).size(), message.isEmpty());

    // Update applies the same rules and leaves the stored row alone when they fail.
    const std::optional<Profile> base = store.createProfile(makeProfile(QStringLiteral("base")));
    QVERIFY(base);
    Profile changed = profile;
    // A blank name is kept so that its rule still fails in the update. Otherwise the name is
    // replaced, because an accepted profile has already been stored under its own name, and names
    // are unique.
    changed.name = profile.name.trimmed().isEmpty() ? profile.name : QStringLiteral("changed");
    changed.id = base->id;
    QCOMPARE(store.updateProfile(changed), message.isEmpty());
    QCOMPARE(store.lastError(), message);
    const std::optional<Profile> stored = store.findProfile(base->id);
    QVERIFY(stored);
    // The name tells which version the row holds: a refused update must leave "base" in place.
    QCOMPARE(stored->name, message.isEmpty() ? QStringLiteral("changed") : QStringLiteral("base"));
}

void TestProfileRepository::writeForm_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<QStringList>("stored");

    // Traces the cleaning: " Prod\Web/ " becomes "Prod/Web", and "web, Web ,db" becomes "web, db",
    // since tags that differ only in case count as one and the first spelling stays. The domain
    // and both RDP settings are set here to show that they are not stored for SSH.
    Profile p = makeProfile(QStringLiteral(" web "), QStringLiteral("ssh"), QStringLiteral(" h1 "));
    p.username = QStringLiteral(" root ");
    p.domain = QStringLiteral("CORP");
    p.folderPath = QStringLiteral(" Prod\\Web/ ");
    p.authMode = QStringLiteral("private key");
    p.privateKeyPath = QStringLiteral(" /keys/id ");
    p.knownHostsPolicy = QStringLiteral("accept new");
    p.rdpSecurityMode = QStringLiteral("TLS");
    p.rdpPerformanceProfile = QStringLiteral("Best Quality");
    p.tags = QStringLiteral("web, Web ,db");
    QTest::newRow("ssh drops rdp fields")
            << p << QStringList {"web",       "h1",       "22",          "root",     "",
                                 "Prod/Web",  "SSH",      "Private Key", "/keys/id", "Accept New",
                                 "Negotiate", "Balanced", "web, db"};

    // The mirror case: the key mode, key path and host key policy fall back to their defaults,
    // while "tls" and "auto detect" are stored in their standard spelling and the domain is
    // trimmed.
    p = makeProfile(QStringLiteral("desk"), QStringLiteral(" RDP "));
    p.port = 3389;
    p.domain = QStringLiteral(" CORP ");
    p.authMode = QStringLiteral("Private Key");
    p.privateKeyPath = QStringLiteral("/keys/id");
    p.knownHostsPolicy = QStringLiteral("Strict");
    p.rdpSecurityMode = QStringLiteral("tls");
    p.rdpPerformanceProfile = QStringLiteral("auto detect");
    QTest::newRow("rdp drops ssh fields")
            << p << QStringList {"desk", "host.example", "3389",     "admin", "CORP",
                                 "",     "RDP",          "Password", "",      "Ask",
                                 "TLS",  "Auto Detect",  ""};

    // VNC uses neither group of fields, so both are reset. The tags " , " hold nothing but blanks
    // and a comma and leave no tag behind.
    p = makeProfile(QStringLiteral("screen"), QStringLiteral("vnc"));
    p.port = 5900;
    p.username.clear();
    p.domain = QStringLiteral("CORP");
    p.knownHostsPolicy = QStringLiteral("Ignore");
    p.rdpSecurityMode = QStringLiteral("NLA");
    p.tags = QStringLiteral(" , ");
    QTest::newRow("vnc keeps only common fields")
            << p
            << QStringList {"screen", "host.example", "5900",     "", "", "", "VNC", "Password", "",
                            "Ask",    "Negotiate",    "Balanced", ""};

    // A null QString must not reach the table as NULL: free texts are stored empty, and the
    // protocol, mode and policy get their defaults.
    p = Profile();
    p.name = QStringLiteral("nulls");
    p.host = QStringLiteral("h");
    p.username = QStringLiteral("u");
    p.protocol = QString();
    p.authMode = QString();
    p.knownHostsPolicy = QString();
    QTest::newRow("null texts stored as empty or default")
            << p << QStringList {"nulls",    "h", "22",  "u",         "",         "", "SSH",
                                 "Password", "",  "Ask", "Negotiate", "Balanced", ""};
}

void TestProfileRepository::writeForm()
{
    QFETCH(Profile, profile);
    QFETCH(QStringList, stored);

    // Read with plain SQL, because the store also cleans values on reading and would hide a
    // wrongly written one.
    const QString selectStored = QStringLiteral(
            "SELECT name, host, port, username, domain, folder_path, protocol, auth_mode, "
            "private_key_path, known_hosts_policy, rdp_security_mode, rdp_performance_profile, "
            "tags FROM profiles WHERE id = ?");
    // The row stays empty unless exactly one matches the id, so a missing row fails the
    // comparison.
    auto storedRow = [&](qint64 id) {
        QStringList row;
        const QList<QVariantList> rows = raw(selectStored, {id});
        if (rows.size() == 1) {
            for (const QVariant &value : rows.first())
                row.append(value.toString());
        }
        return row;
    };

    ProfileRepository store(storeName);
    QVERIFY(store.initError().isEmpty());
    const std::optional<Profile> created = store.createProfile(profile);
    QVERIFY2(created, qPrintable(store.lastError()));
    QVERIFY(created->id > 0);
    // The caller gets its own values back, not the canonical form.
    QCOMPARE(fields(*created), fields(profile));
    QCOMPARE(storedRow(created->id), stored);

    // Reading returns the canonical form; it reads back unchanged apart from the port text.
    const std::optional<Profile> found = store.findProfile(created->id);
    QVERIFY(found);
    QCOMPARE(fields(*found), stored);

    // An update writes the same form over a different row.
    const std::optional<Profile> other = store.createProfile(makeProfile(QStringLiteral("other")));
    QVERIFY(other);
    // The same input goes over a row with other contents. It needs a new name, since the first row
    // already holds the original one.
    Profile update = profile;
    update.name = QStringLiteral("renamed");
    update.id = other->id;
    QVERIFY2(store.updateProfile(update), qPrintable(store.lastError()));
    QStringList expected = stored;
    // Index 0 is the name, the one value in which the two stored rows may differ.
    expected[0] = QStringLiteral("renamed");
    QCOMPARE(storedRow(other->id), expected);
}

void TestProfileRepository::readForm_data()
{
    QTest::addColumn<QVariantList>("row");
    QTest::addColumn<QStringList>("expected");

    // Name, host and user name keep their blanks on reading. The path "\Prod//Web " becomes
    // "Prod/Web", and "b, B,,a" becomes "b, a". The RDP settings fall back to defaults, but the
    // domain is kept, although writing an SSH profile drops it.
    QTest::newRow("odd ssh row") << QVariantList {" Odd ",  " h ",          2222,    " u ",
                                                  "CORP",   "\\Prod//Web ", " ssh ", "private key",
                                                  " /k ",   "strict",       "tls",   "best quality",
                                                  "b, B,,a"}
                                 << QStringList {" Odd ", " h ",      "2222",      " u ",
                                                 "CORP",  "Prod/Web", "SSH",       "Private Key",
                                                 "/k",    "Strict",   "Negotiate", "Balanced",
                                                 "b, a"};
    // The known values are matched without regard to case and outer blanks, so " nla" becomes
    // "NLA". The domain keeps its blanks here, while writing would trim them.
    QTest::newRow("odd rdp row")
            << QVariantList {"desk",        "h",  3389,     "u",    " CORP ",           "/", "rdp",
                             "Private Key", "/k", "Ignore", " nla", "BEST PERFORMANCE", ""}
            << QStringList {"desk",     "h", "3389", "u",   " CORP ",           "", "RDP",
                            "Password", "",  "Ask",  "NLA", "Best Performance", ""};
    // SQLite lets a text stand in an integer column; "abc" reads as port 0. Unknown protocol,
    // mode, policy and settings turn into their defaults instead of failing the read.
    QTest::newRow("unknown values and text port")
            << QVariantList {"x",        "h",  "abc",   "",        "CORP", "",  "telnet",
                             "Kerberos", "/k", "maybe", "CredSSP", "fast", " ,"}
            << QStringList {"x",        "h", "0",   "",          "CORP",     "", "SSH",
                            "Password", "",  "Ask", "Negotiate", "Balanced", ""};
    // SQLite keeps any integer; none of these may wrap into a port that connects.
    for (const qlonglong port : {4294967318LL, 70000LL, -65514LL, 0LL}) {
        // Cut to 32 bits, 4294967318 would be 22, as it is 4294967296 + 22. Cut to 16 bits, 70000
        // would be 4464 and -65514 would be 22. Each must read as 0, which validation refuses.
        QTest::addRow("port %lld", port)
                << QVariantList {"p", "h", port, "u", "", "", "SSH", "", "", "", "", "", ""}
                << QStringList {"p",        "h", "0",   "u",         "",         "", "SSH",
                                "Password", "",  "Ask", "Negotiate", "Balanced", ""};
    }
    // The same reset as when writing: a VNC row made by other means loses its key, policy and RDP
    // settings on reading.
    QTest::newRow("vnc row") << QVariantList {"v",   "h",           5900,          "",   "",
                                              "",    "VNC",         "Private Key", "/k", "Strict",
                                              "TLS", "Auto Detect", "db"}
                             << QStringList {"v",         "h",        "5900",     "", "",
                                             "",          "VNC",      "Password", "", "Ask",
                                             "Negotiate", "Balanced", "db"};
}

void TestProfileRepository::readForm()
{
    QFETCH(QVariantList, row);
    QFETCH(QStringList, expected);

    ProfileRepository store(storeName);
    QVERIFY(store.initError().isEmpty());
    // The store is opened first because it creates the table. The insert then goes past its
    // checks, so the row keeps values that the store itself would have changed.
    raw(QStringLiteral("INSERT INTO profiles (name, host, port, username, domain, folder_path, "
                       "protocol, auth_mode, private_key_path, known_hosts_policy, "
                       "rdp_security_mode, rdp_performance_profile, tags) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        row);

    // The listing comes first because raw() does not return the new row's id, which findProfile
    // needs. Both ways of reading must clean the row alike.
    const QList<Profile> listed = store.listProfiles(QString(), ProfileSortOrder::Name);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(fields(listed.first()), expected);
    const std::optional<Profile> found = store.findProfile(listed.first().id);
    QVERIFY(found);
    QCOMPARE(fields(*found), expected);
}

void TestProfileRepository::duplicateNames()
{
    ProfileRepository store(storeName);
    QVERIFY(store.initError().isEmpty());
    const std::optional<Profile> prod = store.createProfile(makeProfile(QStringLiteral("Prod")));
    QVERIFY(prod);

    QVERIFY(!store.createProfile(makeProfile(QStringLiteral("Prod"))));
    QVERIFY2(store.lastError().contains(QStringLiteral("UNIQUE constraint failed")),
             qPrintable(store.lastError()));
    // The kind lets a caller recognise a taken name without searching the text, which comes from
    // SQLite.
    QCOMPARE(store.lastErrorKind(), ProfileStoreError::DuplicateName);
    // Names are trimmed before they are compared.
    QVERIFY(!store.createProfile(makeProfile(QStringLiteral(" Prod "))));
    QVERIFY(!store.lastError().isEmpty());
    QCOMPARE(store.lastErrorKind(), ProfileStoreError::DuplicateName);

    // Names are compared by exact text, so "prod" may stand beside "Prod". The success also clears
    // the error left by the attempts before.
    const std::optional<Profile> lower = store.createProfile(makeProfile(QStringLiteral("prod")));
    QVERIFY2(lower, qPrintable(store.lastError()));
    QCOMPARE(store.lastError(), QString());

    // The host is changed along with the name, so that the check below can show that a refused
    // update writes none of its fields.
    Profile rename = *lower;
    rename.name = QStringLiteral("Prod");
    rename.host = QStringLiteral("elsewhere");
    QVERIFY(!store.updateProfile(rename));
    QVERIFY(store.lastError().contains(QStringLiteral("UNIQUE constraint failed")));
    QCOMPARE(store.lastErrorKind(), ProfileStoreError::DuplicateName);
    QCOMPARE(store.findProfile(lower->id)->host, QStringLiteral("host.example"));
    QCOMPARE(names(store.listProfiles(QString(), ProfileSortOrder::Name)),
             (QStringList {"Prod", "prod"}));
}

// A listing read over another connection stands in for this store's own only while nobody
// committed since its version was taken; otherwise the store reads the file again.
void TestProfileRepository::listingReadElsewhereTakenWhileUnchanged()
{
    ProfileRepository store(storeName);
    // A second store on the same file. It needs its own connection name, and its commits count as
    // somebody else's to the first store.
    ProfileRepository other(QStringLiteral("other"));
    QVERIFY(store.createProfile(makeProfile(QStringLiteral("a"))));
    // Gives the store a listing of its own before the other one commits, so the later steps also
    // show that this older listing is no longer used.
    QCOMPARE(names(store.listProfiles(QString(), ProfileSortOrder::Name)), QStringList {"a"});
    // A stand-in the file does not hold shows whether the listing was taken or read again.
    Profile standIn = makeProfile(QStringLiteral("read elsewhere"));
    standIn.id = 99;

    QVERIFY(other.createProfile(makeProfile(QStringLiteral("b"))));
    // Taken after the other store's commit, so nothing has changed between this version and the
    // listing handed over below.
    std::optional<qint64> version = store.dataVersion();
    QVERIFY(version);
    store.adoptListing(ProfileSortOrder::Name, *version, {standIn});
    QCOMPARE(names(store.listProfiles(QString(), ProfileSortOrder::Name)),
             QStringList {"read elsewhere"});
    // A search works on the adopted listing too: "else" is found in "read elsewhere", a name the
    // file does not hold.
    QCOMPARE(names(store.listProfiles(QStringLiteral("else"), ProfileSortOrder::Name)),
             QStringList {"read elsewhere"});

    version = store.dataVersion();
    QVERIFY(other.createProfile(makeProfile(QStringLiteral("c"))));
    store.adoptListing(ProfileSortOrder::Name, *version, {standIn});
    QCOMPARE(names(store.listProfiles(QString(), ProfileSortOrder::Name)),
             (QStringList {"a", "b", "c"}));
}

// A failed check inside the lambda leaves only the lambda, so callers ask currentTestFailed()
// before they go on.
void TestProfileRepository::createSearchFixture(ProfileRepository &store)
{
    auto add = [&](const QString &name, const QString &host, const QString &folder,
                   const QString &tags, const QString &username = QStringLiteral("admin")) {
        Profile profile = makeProfile(name, QStringLiteral("SSH"), host);
        profile.folderPath = folder;
        profile.tags = tags;
        profile.username = username;
        QVERIFY2(store.createProfile(profile), qPrintable(store.lastError()));
    };
    add(QStringLiteral("web-eu"), QStringLiteral("web1.example.com"), QStringLiteral("Prod/Web"),
        QString());
    add(QStringLiteral("db-main"), QStringLiteral("10.0.0.5"), QString(),
        QStringLiteral("prod, db"));
    add(QStringLiteral("desk"), QStringLiteral("desk.corp"), QStringLiteral("Office"), QString());
    // This profile has "prod" in its user name alone, which shows that a search for it does not
    // look there.
    add(QStringLiteral("staging"), QStringLiteral("stage.example.com"), QStringLiteral("Staging"),
        QStringLiteral("qa"), QStringLiteral("prodadmin"));
    // The next two names differ in one character, an underscore against an x, to show how an
    // underscore in a search is treated.
    add(QStringLiteral("lab_1"), QStringLiteral("lab1"), QString(), QString());
    add(QStringLiteral("labx1"), QStringLiteral("lab2"), QString(), QString());
}

void TestProfileRepository::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    // Every profile of the fixture in name order, which differs from the order in which they were
    // added.
    const QStringList all {"db-main", "desk", "lab_1", "labx1", "staging", "web-eu"};
    QTest::newRow("empty") << "" << all;
    QTest::newRow("blanks") << "   " << all;
    // One match comes from the tag "prod" and one from the folder "Prod/Web", both regardless of
    // case.
    QTest::newRow("tags or folder") << "PROD" << QStringList {"db-main", "web-eu"};
    QTest::newRow("trimmed") << "  web " << QStringList {"web-eu"};
    QTest::newRow("host") << "CORP" << QStringList {"desk"};
    QTest::newRow("folder") << "office" << QStringList {"desk"};
    QTest::newRow("address") << "10.0" << QStringList {"db-main"};
    // As in SQL's LIKE, an underscore stands for one character of any kind and a percent sign for
    // any number of them, so both match every profile here.
    QTest::newRow("underscore is a wildcard") << "_" << all;
    QTest::newRow("underscore inside") << "b_1" << QStringList {"lab_1", "labx1"};
    QTest::newRow("percent is a wildcard") << "%" << all;
    QTest::newRow("user name not searched") << "prodadmin" << QStringList();
    // No profile holds a quote, so nothing is found. It must not cause an SQL error either, which
    // the check of lastError would show.
    QTest::newRow("quote is plain text") << "'" << QStringList();
}

void TestProfileRepository::search()
{
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    ProfileRepository store(storeName);
    QVERIFY(store.initError().isEmpty());
    createSearchFixture(store);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(names(store.listProfiles(search, ProfileSortOrder::Name)), expected);
    QCOMPARE(store.lastError(), QString());
}

// Searches typed one after another, as in the search field, find what each finds alone.
void TestProfileRepository::typingOnAndErasing()
{
    ProfileRepository store(storeName);
    QVERIFY(store.initError().isEmpty());
    createSearchFixture(store);
    if (QTest::currentTestFailed())
        return;
    // The full listing is the reference: ProfileListing::search runs over it afresh for each text,
    // while the store has already answered the searches before.
    const QList<Profile> all = store.listProfiles(QString(), ProfileSortOrder::Name);
    // The texts grow, shrink, change case and move to wildcards, so a store that narrowed its last
    // result must notice when the new text can match more. From "lab" to "la", for instance, the
    // result may grow again.
    const QStringList typed {"l", "la",  "lab",  "lab_", "lab_1", "lab_", "lab", "la", "l",  "",
                             "e", "ex",  "exa",  "E",    "Ex",    "%",    "%1",  "%",  "b_", "b_1",
                             "b", "PRO", "PROD", "pro",  "prod",  "w",    "we",  "web"};
    for (const QString &search : typed) {
        QCOMPARE(names(store.listProfiles(search, ProfileSortOrder::Name)),
                 names(ProfileListing::search(all, search)));
    }
    // A write starts afresh.
    QVERIFY(store.createProfile(makeProfile(QStringLiteral("lab_2"))));
    // The underscore matches any character, so labx1 is found next to the two names that really
    // contain one.
    QCOMPARE(names(store.listProfiles(QStringLiteral("lab_"), ProfileSortOrder::Name)),
             (QStringList {"lab_1", "lab_2", "labx1"}));
}

void TestProfileRepository::sortOrder_data()
{
    QTest::addColumn<ProfileSortOrder>("order");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    // Names are sorted without regard to case, and those that are then equal follow their ids:
    // alpha was inserted second, Alpha third and ALPHA sixth. A binary order would put ALPHA
    // first.
    const QStringList byName {"alpha", "Alpha", "ALPHA", "beta", "Delta", "gamma"};
    QTest::newRow("name") << ProfileSortOrder::Name << "" << byName;
    QTest::newRow("unknown value sorts by name") << ProfileSortOrder(7) << "" << byName;
    // Profiles of one protocol are sorted by name: Alpha and Delta for RDP, then ALPHA, beta and
    // gamma for SSH, then alpha for VNC. The "rdp" of Delta is stored as "RDP" and so sorts with
    // the others.
    QTest::newRow("protocol") << ProfileSortOrder::Protocol << ""
                              << QStringList {"Alpha", "Delta", "ALPHA", "beta", "gamma", "alpha"};
    // Hosts are compared without case, so "A.example" of gamma joins "a.example" of alpha. Within
    // one host the name decides, and then the id, which puts Alpha before ALPHA.
    QTest::newRow("host") << ProfileSortOrder::Host << ""
                          << QStringList {"alpha", "gamma", "Alpha", "ALPHA", "beta", "Delta"};
    QTest::newRow("host with search")
            << ProfileSortOrder::Host << "b.ex" << QStringList {"Alpha", "ALPHA", "beta", "Delta"};
}

void TestProfileRepository::sortOrder()
{
    QFETCH(ProfileSortOrder, order);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    ProfileRepository store(storeName);
    QVERIFY(store.initError().isEmpty());
    // Inserted so that id order differs from both binary and case-folded name order.
    const QList<std::array<const char *, 3>> rows {
            {"beta", "b.example", "SSH"},  {"alpha", "a.example", "VNC"},
            {"Alpha", "B.example", "RDP"}, {"gamma", "A.example", "SSH"},
            {"Delta", "b.example", "rdp"}, {"ALPHA", "b.example", "SSH"},
    };
    for (const auto &row : rows) {
        // The rows give name, host and protocol, while makeProfile takes the protocol before the
        // host, hence the indexes 0, 2, 1.
        QVERIFY(store.createProfile(
                makeProfile(QLatin1String(row[0]), QLatin1String(row[2]), QLatin1String(row[1]))));
    }
    QCOMPARE(names(store.listProfiles(search, order)), expected);
}

void TestProfileRepository::findUpdateDelete()
{
    ProfileRepository store(storeName);
    QVERIFY(store.initError().isEmpty());
    std::optional<Profile> created = store.createProfile(makeProfile(QStringLiteral("web")));
    QVERIFY(created);
    // No profile lies in this folder; the check after the deletion shows that removing a profile
    // leaves folders alone.
    QVERIFY(store.createFolder(QStringLiteral("Kept")));

    // Leaves an error behind on purpose, so that the search for an unknown id can be seen to clear
    // it.
    QVERIFY(!store.createProfile(Profile()));
    QVERIFY(!store.lastError().isEmpty());
    // An unknown id is not an error: the result is empty and so is lastError. Callers need both to
    // tell a missing row from a failed read.
    QVERIFY(!store.findProfile(created->id + 100));
    QCOMPARE(store.lastError(), QString());
    QCOMPARE(store.findProfile(created->id)->name, QStringLiteral("web"));

    Profile changed = *created;
    changed.host = QStringLiteral("new.example");
    changed.port = 2200;
    QVERIFY(store.updateProfile(changed));
    QCOMPARE(store.lastError(), QString());
    // The fields can be compared directly because the changed values are already in the form in
    // which the store writes them.
    QCOMPARE(fields(*store.findProfile(created->id)), fields(changed));

    Profile missing = changed;
    missing.id = created->id + 100;
    // The update reports false without an error, as no row has this id and nothing else went
    // wrong.
    QVERIFY(!store.updateProfile(missing));
    QCOMPARE(store.lastError(), QString());

    Profile unsaved;
    // A profile that was never saved has no valid id and is refused with a message, unlike the
    // unknown id above.
    QVERIFY(!store.updateProfile(unsaved));
    QCOMPARE(store.lastError(), QStringLiteral("Invalid profile data."));

    QVERIFY(store.deleteProfile(created->id));
    QCOMPARE(store.lastError(), QString());
    // The second deletion finds no row: false again, but no error.
    QVERIFY(!store.deleteProfile(created->id));
    QCOMPARE(store.lastError(), QString());
    QVERIFY(!store.findProfile(created->id));
    QCOMPARE(store.listFolders(), QStringList {"Kept"});

    // Ids are never handed out twice.
    const std::optional<Profile> next = store.createProfile(makeProfile(QStringLiteral("web")));
    QVERIFY(next);
    // The deleted row had the highest id. Without AUTOINCREMENT SQLite would give that id to the
    // next row, and an id still held by a caller would then mean another profile.
    QVERIFY(next->id > created->id);
}

void TestProfileRepository::folders()
{
    ProfileRepository store(storeName);
    QVERIFY(store.initError().isEmpty());

    // The path is cleaned to "Prod/Web" before it is stored, so the next call names the same
    // folder. It succeeds without adding a second row.
    QVERIFY(store.createFolder(QStringLiteral(" Prod\\Web/ ")));
    QVERIFY(store.createFolder(QStringLiteral("Prod/Web")));
    QCOMPARE(store.lastError(), QString());
    QCOMPARE(raw(QStringLiteral("SELECT path FROM profile_folders")),
             QList<QVariantList> {{QStringLiteral("Prod/Web")}});

    // These come out blank once separators and outer blanks are taken away, the last one through
    // its backslash as well.
    for (const QString &blank :
         {QString(), QStringLiteral("  "), QStringLiteral("/"), QStringLiteral(" \\ / ")}) {
        QVERIFY(!store.createFolder(blank));
        QCOMPARE(store.lastError(), QStringLiteral("Folder path is required."));
    }

    QVERIFY(store.createFolder(QStringLiteral("beta")));
    QVERIFY(store.createFolder(QStringLiteral("Alpha")));
    // Rows written by other means are cleaned on the way out, in the order of their stored text;
    // blank ones are skipped.
    raw(QStringLiteral("INSERT INTO profile_folders(path) VALUES ('/'), (' gamma / x ')"));
    // The stored text " gamma / x " begins with a blank and so sorts before "Alpha", although it
    // is shown as "gamma/x". The row "/" has nothing left after cleaning. The others are sorted
    // without regard to case, as beta comes before Prod/Web.
    QCOMPARE(store.listFolders(), (QStringList {"gamma/x", "Alpha", "beta", "Prod/Web"}));

    // Paths are unique by exact text only.
    QVERIFY(store.createFolder(QStringLiteral("prod/web")));
    QCOMPARE(raw(QStringLiteral("SELECT count(*) FROM profile_folders WHERE lower(path) = "
                                "'prod/web'"))
                     .first()
                     .first()
                     .toInt(),
             2);
}

void TestProfileRepository::unusableStore_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");

    QTest::newRow("directory in place of file") << "directory"
                                                << "";
    QTest::newRow("not a database") << "garbage"
                                    << "file is not a database";
    QTest::newRow("migration fails") << "view"
                                     << "Cannot add a column to a view";
}

void TestProfileRepository::unusableStore()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);

    if (setup == QLatin1String("directory")) {
        // Makes a directory at the path of the database file, which SQLite cannot open as a
        // database.
        QVERIFY(QDir().mkpath(databaseFile()));
    } else if (setup == QLatin1String("garbage")) {
        QVERIFY(QDir().mkpath(dataDirectory()));
        QFile file(databaseFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes lack the SQLite header. The file object ends with this branch, which writes
        // them out before the store opens.
        file.write(QByteArray(4096, 'x'));
    } else {
        // The view takes the name of the table and lacks most of its columns, so the migration
        // tries to add one and fails.
        raw(QStringLiteral("CREATE VIEW profiles AS SELECT 1 AS id, 'x' AS name"));
    }

    ProfileRepository store(storeName);
    QVERIFY(!store.initError().isEmpty());
    QVERIFY2(store.initError().contains(reason), qPrintable(store.initError()));
    // A failed store gives up its connection name at once, not only when it is destroyed.
    QVERIFY(!QSqlDatabase::contains(storeName));

    // From here on each call must return empty or false and leave this error standing. That
    // includes the invalid profile and the blank folder path, which would get messages of their
    // own in a working store.
    const QString lastError = store.lastError();
    QVERIFY(store.listProfiles(QString(), ProfileSortOrder::Name).isEmpty());
    QVERIFY(store.listProfiles(QStringLiteral("web"), ProfileSortOrder::Host).isEmpty());
    QVERIFY(!store.findProfile(1));
    QVERIFY(!store.createProfile(makeProfile(QStringLiteral("web"))));
    Profile stored = makeProfile(QStringLiteral("web"));
    stored.id = 1;
    QVERIFY(!store.updateProfile(stored));
    QVERIFY(!store.updateProfile(Profile()));
    QVERIFY(!store.deleteProfile(1));
    QCOMPARE(store.listFolders(), QStringList());
    QVERIFY(!store.createFolder(QStringLiteral("Prod")));
    QVERIFY(!store.createFolder(QString()));
    QCOMPARE(store.lastError(), lastError);
    QCOMPARE(store.initError().isEmpty(), false);
}

void TestProfileRepository::failedStoreLeavesNameToOthers()
{
    QVERIFY(QDir().mkpath(databaseFile()));
    auto failed = std::make_unique<ProfileRepository>(storeName);
    QVERIFY(!failed->initError().isEmpty());

    // A second home without the obstacle, so the next store can open. It is declared before that
    // store and is therefore destroyed after it, once the connection is closed.
    QTemporaryDir otherHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(otherHome.path()));
    ProfileRepository working(storeName);
    QCOMPARE(working.initError(), QString());
    // The working store now has a connection under the same name; the failed one must not write
    // through it.
    QVERIFY(!failed->createProfile(makeProfile(QStringLiteral("web"))));

    // Destroying the failed store must not remove the connection that now belongs to the other
    // one, which the calls below still need.
    failed.reset();
    QVERIFY(working.createProfile(makeProfile(QStringLiteral("web"))));
    // One profile, not two: the create call on the failed store has left nothing in this file.
    QCOMPARE(working.listProfiles(QString(), ProfileSortOrder::Name).size(), 1);
}

QTEST_GUILESS_MAIN(TestProfileRepository)
void TestProfileRepository::filesAreTheUsersAlone_data()
{
    QTest::addColumn<int>("oldMode");

    // -1 stands for no earlier file; the other rows are the octal modes given to an existing one.
    QTest::newRow("first start") << -1;
    QTest::newRow("readable by all") << 0644;
    QTest::newRow("writable by the group") << 0660;
    QTest::newRow("already private") << 0600;
}

void TestProfileRepository::filesAreTheUsersAlone()
{
    QFETCH(int, oldMode);

    const auto mode = [](const QString &path) {
        struct stat info
        { };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        // The mask drops the file type and keeps the permission bits, so files and directories can
        // be compared with plain octal modes.
        return int(info.st_mode & 07777);
    };
    // Creates a working database first and then sets its mode, so the next start meets an existing
    // file with the permissions of the row.
    if (oldMode >= 0) {
        {
            ProfileRepository store(storeName);
            QVERIFY(store.createProfile(makeProfile(QStringLiteral("kept"))));
        }
        QCOMPARE(::chmod(QFile::encodeName(databaseFile()).constData(), mode_t(oldMode)), 0);
    }
    ::umask(022);
    {
        // With the mask set to 022, a file created with the usual 0666 would get 0644 and a
        // directory 0755, so the private modes checked below must come from the store and not from
        // the environment.
        ProfileRepository store(storeName);
        QCOMPARE(store.initError(), QString());
        QVERIFY(store.createProfile(makeProfile(QStringLiteral("new"))));
        // The older profile must still be there beside the new one, which shows that the file was
        // narrowed in place or carried over, not started anew.
        QCOMPARE(store.listProfiles(QString(), ProfileSortOrder::Name).size(),
                 oldMode >= 0 ? 2 : 1);
    }
    QCOMPARE(mode(databaseFile()), 0600);
    // On a first start the store makes the directories itself, so both the data directory and its
    // parent must be closed to other users.
    if (oldMode < 0) {
        QCOMPARE(mode(dataDirectory()), 0700);
        QCOMPARE(mode(QFileInfo(dataDirectory()).path()), 0700);
    }
}

#include "tst_profilerepository.moc"
