/*
 * Exercises the settings of connection profiles from typed keys, through the validation rules,
 * into the SQLite store and out through JSON export and import. A test usually builds a profile
 * with sshProfile, passes it through the repository, exporter or importer, and compares what comes
 * back with the same settings. Where a test has to see or alter the stored rows themselves,
 * otherProgram runs raw SQL on the database file beside the repository. The tests share no data:
 * init gives each one an empty data directory before any repository opens, and cleanup checks that
 * no database connection outlived the test.
 */
#include "ProfileExporter.h"
#include "ProfileImporter.h"
#include "ProfileJson.h"
#include "ProfileRepository.h"
#include "ProfileSettingKeys.h"
#include "ProfileValidation.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using namespace Qt::StringLiterals;
namespace Keys = ProfileSettingKeys;

// Tests call this again to get the expected settings, so it has to return the same values for each
// call. It sets two known keys and one unknown name, which lets one profile cover both kinds.
Profile sshProfile(const QString &name)
{
    Profile profile;
    profile.name = name;
    profile.host = u"db.internal"_s;
    profile.username = u"admin"_s;
    profile.settings.setValue(Keys::sshJumpHosts, u"ops@bastion.example:2222,edge"_s);
    profile.settings.setValue(Keys::sshAgentForwarding, true);
    // What a newer program stored travels on untouched.
    profile.settings.setText(u"future.setting"_s, u"kept as written"_s);
    return profile;
}

// Runs one statement on the store's file through a connection of its own, as another program.
QString otherProgram(const QString &path, const QString &sql, QVariant *firstValue = nullptr)
{
    // Stays empty on success, so callers compare the result with QString(). firstValue is written
    // only when the statement yields a row; otherwise the caller's variant stays as it was.
    QString error;
    {
        // The handle lives in an inner scope because QSqlDatabase::removeDatabase warns while a
        // handle or query still uses the connection, and init turns such a warning into a test
        // failure.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            // Declared in this branch so that the query is gone before the connection is closed
            // and removed.
            QSqlQuery query(db);
            if (!query.exec(sql))
                error = query.lastError().text();
            else if (firstValue && query.next())
                *firstValue = query.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(u"other"_s);
    return error;
}

} // namespace

class TestProfileSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void typedValues();
    void rules_data();
    void rules();
    void sqliteRoundTrip();
    void everySettingRoundTrips_data();
    void everySettingRoundTrips();
    void settingsChangedElsewhereIsConflict();
    void olderFileGainsTable();
    void exportImportRoundTrip();
    void olderExportImports();

private:
    QString databaseFile() const;

    // Holds a directory from init to cleanup; databaseFile dereferences it, so it may only be
    // called in between.
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestProfileSettings::initTestCase()
{
    // Both names become folders in the data path that databaseFile spells out, so a change here
    // needs the same change there. They have to be set before a repository opens.
    QCoreApplication::setOrganizationName(u"Tessaline"_s);
    QCoreApplication::setApplicationName(u"Kestrune"_s);
}

void TestProfileSettings::init()
{
    // Assigning a new directory also deletes one left behind when cleanup stopped early at its
    // failed comparison.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Points the data location at the temporary directory, so a test run never touches the
    // profiles of the user who starts it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path()));
    // Qt Test drops these patterns after each test function, so the call belongs here and not in
    // initTestCase.
    QTest::failOnWarning(QRegularExpression(u"QSqlDatabase"_s));
}

void TestProfileSettings::cleanup()
{
    // The repositories are locals of the test functions and are destroyed by now. A name still
    // listed means that a connection was not removed.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
    m_home.reset();
}

QString TestProfileSettings::databaseFile() const
{
    // Written out by hand so that otherProgram reaches the file without asking the repository for
    // its path.
    return m_home->path() + u"/Tessaline/Kestrune/kestrune_profiles.sqlite"_s;
}

void TestProfileSettings::typedValues()
{
    ProfileSettings settings;
    // Nothing is stored yet, so this reads the key's default.
    QCOMPARE(settings.value(Keys::sshCompression), false);
    settings.setValue(Keys::sshCompression, true);
    QCOMPARE(settings.entries().value(u"ssh.compression"_s), u"true"_s);
    QCOMPARE(settings.value(Keys::sshCompression), true);
    // The default is no row at all.
    settings.setValue(Keys::sshCompression, false);
    QVERIFY(settings.isEmpty());
    // A text that is not of the key's type reads as the default.
    settings.setText(u"ssh.compression"_s, u"yes"_s);
    QCOMPARE(settings.value(Keys::sshCompression), false);

    // The second element holds a blank, which shows that the text form of a list does not split at
    // blanks.
    const ProfileSettingKey<QStringList> list {"test.list"_L1};
    settings.setValue(list, QStringList {u"a"_s, u"b c"_s});
    QCOMPARE(settings.value(list), (QStringList {u"a"_s, u"b c"_s}));
    // The default of 7 is unlike the 0 of an empty int, so the next check can tell a declared
    // default from a plain zero.
    const ProfileSettingKey<int> number {"test.number"_L1, 7};
    QCOMPARE(settings.value(number), 7);
    settings.setValue(number, -3);
    QCOMPARE(settings.value(number), -3);
}

void TestProfileSettings::rules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");

    QTest::newRow("flag") << u"ssh.compression"_s << u"true"_s << QString();
    // The same kind of text that a typed read quietly turns into the default is reported as a
    // problem when the profile is saved.
    QTest::newRow("flag not boolean") << u"ssh.agentForwarding"_s << u"yes"_s
                                      << u"Agent forwarding: \"yes\" is neither true nor false."_s;
    QTest::newRow("jump profile with blanks")
            << u"ssh.jumpProfile"_s << u" bastion"_s
            << u"Jump host profile: \" bastion\" cannot be the name of a profile."_s;
    QTest::newRow("unknown setting kept") << u"later.thing"_s << u"any text"_s << QString();
    QTest::newRow("unknown name malformed")
            << u"bad name"_s << u"x"_s << u"The setting name \"bad name\" is not valid."_s;
    // The escape takes exactly four hex digits, so the text is the letter a, the control character
    // U+001B and the letter b.
    QTest::newRow("control character")
            << u"later.thing"_s << u"a\u001bb"_s << u"later.thing contains a control character."_s;
    QTest::newRow("too long") << u"later.thing"_s << QString(5000, u'x')
                              << u"later.thing is longer than 4096 characters."_s;
}

void TestProfileSettings::rules()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    Profile profile = sshProfile(u"p"_s);
    // Clears the helper's own settings, so a reported problem can only come from the row's name
    // and text.
    profile.settings = {};
    profile.settings.setText(name, text);
    QCOMPARE(profileProblem(profile, ProfileCheck::Save), problem);
}

void TestProfileSettings::sqliteRoundTrip()
{
    ProfileRepository store(u"settings"_s);
    QCOMPARE(store.initError(), QString());
    const std::optional<Profile> created = store.createProfile(sshProfile(u"db"_s));
    QVERIFY2(created, qPrintable(store.lastError()));
    Profile plain = sshProfile(u"plain"_s);
    plain.settings = {};
    QVERIFY(store.createProfile(plain));

    const std::optional<Profile> found = store.findProfile(created->id);
    QVERIFY(found);
    QCOMPARE(found->settings, sshProfile(u"db"_s).settings);
    const QList<Profile> listed = store.listProfiles(QString(), ProfileSortOrder::Name);
    QCOMPARE(listed.size(), 2);
    // Sorting by name puts "db" before "plain", which fixes the two positions checked here.
    QCOMPARE(listed.at(0).settings, sshProfile(u"db"_s).settings);
    QVERIFY(listed.at(1).settings.isEmpty());

    // An update replaces the set: a value back at its default leaves no row behind.
    Profile edited = *found;
    edited.settings.setValue(Keys::sshAgentForwarding, false);
    edited.settings.setValue(Keys::sshCompression, true);
    QVERIFY2(store.updateProfile(edited), qPrintable(store.lastError()));
    QCOMPARE(store.findProfile(created->id)->settings, edited.settings);
    // Together with the comparison above, this proves that the stored row is gone too: the stored
    // set equals one without this name.
    QVERIFY(!edited.settings.entries().contains(u"ssh.agentForwarding"_s));

    // SSH settings mean nothing to an RDP profile; settings the program does not know stay.
    Profile rdp = *store.findProfile(created->id);
    rdp.protocol = u"RDP"_s;
    QVERIFY(store.updateProfile(rdp));
    // Before this update the set held ssh.jumpHosts, ssh.compression and future.setting; only the
    // last survives the change of protocol.
    QCOMPARE(store.findProfile(created->id)->settings.entries(),
             (QMap<QString, QString> {{u"future.setting"_s, u"kept as written"_s}}));

    // A bad value is refused before anything is written.
    Profile bad = sshProfile(u"bad"_s);
    bad.settings.setText(u"ssh.x11Forwarding"_s, u"on"_s);
    QVERIFY(!store.createProfile(bad));
    QCOMPARE(store.lastError(), u"X11 forwarding: \"on\" is neither true nor false."_s);
    // In the new file "db" and "plain" took two consecutive ids, so a third profile would have
    // received created->id + 2.
    QVERIFY(!store.findProfile(created->id + 2));

    QVERIFY(store.deleteProfile(created->id));
    QVariant rows;
    // Counts the rows of all profiles. "plain" had none and "bad" was refused, so zero means that
    // deleting "db" took its last setting along.
    QCOMPARE(otherProgram(databaseFile(), u"SELECT count(*) FROM profile_settings"_s, &rows),
             QString());
    QCOMPARE(rows.toInt(), 0);
}

void TestProfileSettings::everySettingRoundTrips_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // The setting name doubles as the row's tag, so a failure names the setting. The protocol has
    // to fit the name's prefix, since the store drops SSH settings from an RDP profile.
    const auto row = [](const char *protocol, const char *name, const QString &text) {
        QTest::newRow(name) << QString::fromLatin1(protocol) << QString::fromLatin1(name) << text;
    };
    row("SSH", "ssh.jumpHosts", u"ops@hop1:2200,[fd00::1]"_s);
    row("SSH", "ssh.jumpProfile", u"bastion"_s);
    row("SSH", "ssh.agentForwarding", u"true"_s);
    row("SSH", "ssh.x11Forwarding", u"true"_s);
    row("SSH", "ssh.compression", u"true"_s);
    // Two forwards in one text, parted by a line break, so the break itself must survive both the
    // database and JSON.
    row("SSH", "ssh.localForwards", u"8080:web:80\n127.0.0.1:8443:[fd00::2]:443"_s);
    row("SSH", "ssh.remoteForwards", u"*:9000:localhost:22"_s);
    row("SSH", "ssh.dynamicForwards", u"1080"_s);
    row("SSH", "ssh.options", u"ServerAliveInterval=30\nCiphers=aes128-ctr"_s);
    row("RDP", "rdp.jumpHosts", u"ops@bastion:22"_s);
    row("RDP", "rdp.jumpProfile", u"bastion"_s);
    row("RDP", "rdp.gatewayHost", u"gw.example"_s);
    row("RDP", "rdp.gatewayPort", u"8443"_s);
    row("RDP", "rdp.gatewayUsage", u"detect"_s);
    row("RDP", "rdp.gatewaySameCredentials", u"false"_s);
    row("RDP", "rdp.gatewayUser", u"gwuser"_s);
    row("RDP", "rdp.gatewayDomain", u"CORP"_s);
}

// Each setting comes back from the file and from an export as it was stored.
void TestProfileSettings::everySettingRoundTrips()
{
    QFETCH(QString, protocol);
    QFETCH(QString, name);
    QFETCH(QString, text);
    Profile profile = sshProfile(u"p"_s);
    profile.protocol = protocol;
    profile.settings = {};
    profile.settings.setText(name, text);
    // Checked before storing, so a text the rules refuse fails here with its message.
    QCOMPARE(profileProblem(profile, ProfileCheck::Save), QString());
    ProfileRepository store(u"settings"_s);
    const std::optional<Profile> created = store.createProfile(profile);
    QVERIFY2(created, qPrintable(store.lastError()));
    QCOMPARE(store.findProfile(created->id)->settings.entries(), profile.settings.entries());
    const QJsonObject written = profileToJson(*store.findProfile(created->id));
    // Goes through serialized bytes and back instead of handing over the object, so escaping is
    // covered as well.
    const Profile read
            = profileFromJson(QJsonDocument::fromJson(QJsonDocument(written).toJson()).object());
    QCOMPARE(read.settings.entries(), profile.settings.entries());
}

void TestProfileSettings::settingsChangedElsewhereIsConflict()
{
    ProfileRepository store(u"settings"_s);
    const std::optional<Profile> created = store.createProfile(sshProfile(u"db"_s));
    QVERIFY(created);
    const std::optional<Profile> opened = store.findProfile(created->id);
    QVERIFY(opened);
    QVERIFY(opened->revision != 0);
    // Touches only the settings table and leaves the profile's own row alone, so the conflict
    // below must be detected from the settings.
    QCOMPARE(otherProgram(databaseFile(),
                          u"UPDATE profile_settings SET value = 'other@elsewhere' WHERE name = "
                          "'ssh.jumpHosts'"_s),
             QString());
    Profile edit = *opened;
    // The edit changes a field unrelated to the settings and is still refused; saving it would
    // otherwise put the old jump hosts back.
    edit.tags = u"edited"_s;
    QVERIFY(!store.updateProfile(edit));
    QVERIFY(store.lastErrorIsConflict());
    QCOMPARE(store.findProfile(created->id)->settings.value(Keys::sshJumpHosts),
             u"other@elsewhere"_s);
}

void TestProfileSettings::olderFileGainsTable()
{
    // A file as a program before settings left it, with a stray row of a deleted profile.
    QDir().mkpath(QFileInfo(databaseFile()).absolutePath());
    // The folder is made first because SQLite creates a missing file but not a missing directory.
    QCOMPARE(otherProgram(databaseFile(),
                          u"CREATE TABLE profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, name "
                          "TEXT NOT NULL UNIQUE)"_s),
             QString());
    QCOMPARE(otherProgram(databaseFile(), u"INSERT INTO profiles (name) VALUES ('old')"_s),
             QString());
    {
        ProfileRepository store(u"settings"_s);
        QCOMPARE(store.initError(), QString());
        const QList<Profile> profiles = store.listProfiles(QString(), ProfileSortOrder::Name);
        QCOMPARE(profiles.size(), 1);
        QVERIFY(profiles.first().settings.isEmpty());
    }
    // Opening an older file leaves it as it was; the table comes with the first setting.
    QVariant tables;
    QCOMPARE(otherProgram(databaseFile(),
                          u"SELECT count(*) FROM sqlite_master WHERE name = 'profile_settings'"_s,
                          &tables),
             QString());
    QCOMPARE(tables.toInt(), 0);
    QCOMPARE(otherProgram(databaseFile(),
                          u"CREATE TABLE profile_settings (profile_id INTEGER NOT NULL, name TEXT "
                          "NOT NULL, value TEXT NOT NULL, PRIMARY KEY (profile_id, name))"_s),
             QString());
    // The only profile, "old", has id 1 as the first row of its table, so 99 belongs to nobody.
    QCOMPARE(otherProgram(databaseFile(),
                          u"INSERT INTO profile_settings VALUES (99, 'ssh.compression', 'true')"_s),
             QString());
    {
        // No call but initError is made on this store, so opening it is enough to clear the stray
        // row.
        ProfileRepository store(u"settings"_s);
        QCOMPARE(store.initError(), QString());
    }
    QVariant rows;
    QCOMPARE(otherProgram(databaseFile(), u"SELECT count(*) FROM profile_settings"_s, &rows),
             QString());
    QCOMPARE(rows.toInt(), 0);
}

void TestProfileSettings::exportImportRoundTrip()
{
    const QString file = m_home->filePath(u"export.json"_s);
    {
        // The scope closes this store before its database file is deleted further down.
        ProfileRepository store(u"settings"_s);
        QVERIFY(store.createProfile(sshProfile(u"db"_s)));
        const ProfileExportResult exported = ProfileExporter(store).exportFile(file);
        QVERIFY2(exported.ok, qPrintable(exported.message));
    }
    QFile read(file);
    QVERIFY(read.open(QIODevice::ReadOnly));
    // A missing step in this chain yields an empty value instead of a crash, and the comparison
    // below then fails.
    const QJsonObject exported = QJsonDocument::fromJson(read.readAll())
                                         .object()
                                         .value("profiles"_L1)
                                         .toArray()
                                         .first()
                                         .toObject();
    QCOMPARE(exported.value("settings"_L1).toObject().value("ssh.jumpHosts"_L1).toString(),
             u"ops@bastion.example:2222,edge"_s);

    // Without the old file, the profile found after the import can only have come from the export.
    QVERIFY(QFile::remove(databaseFile()));
    ProfileRepository fresh(u"settings"_s);
    QVERIFY(fresh.listProfiles(QString(), ProfileSortOrder::Name).isEmpty());
    const ProfileImportResult imported = ProfileImporter(fresh).importFile(file);
    QVERIFY2(imported.message.startsWith(u"Imported 1 of 1"_s), qPrintable(imported.message));
    const QList<Profile> profiles = fresh.listProfiles(QString(), ProfileSortOrder::Name);
    QCOMPARE(profiles.size(), 1);
    QCOMPARE(profiles.first().settings, sshProfile(u"db"_s).settings);
}

void TestProfileSettings::olderExportImports()
{
    // An export of a program before settings, and one whose settings are of the wrong shape.
    QJsonObject old = profileToJson(sshProfile(u"old"_s));
    old.remove("settings"_L1);
    QJsonObject odd = profileToJson(sshProfile(u"odd"_s));
    // The boolean is dropped because only string values are taken, while the jump host next to it
    // is kept.
    odd.insert("settings"_L1,
               QJsonObject {{u"ssh.compression"_s, true}, {u"ssh.jumpHosts"_s, u"hop"_s}});
    QJsonObject list = profileToJson(sshProfile(u"list"_s));
    list.insert("settings"_L1, QJsonArray {u"ssh.compression"_s});
    QVERIFY(profileFromJson(old).settings.isEmpty());
    QCOMPARE(profileFromJson(odd).settings.entries(),
             (QMap<QString, QString> {{u"ssh.jumpHosts"_s, u"hop"_s}}));
    QVERIFY(profileFromJson(list).settings.isEmpty());

    const QString file = m_home->filePath(u"old.json"_s);
    QFile write(file);
    QVERIFY(write.open(QIODevice::WriteOnly));
    write.write(QJsonDocument(QJsonObject {{u"profiles"_s, QJsonArray {old, odd, list}}}).toJson());
    // Closing flushes the buffered text, so the importer reads a complete file.
    write.close();
    ProfileRepository store(u"settings"_s);
    const ProfileImportResult imported = ProfileImporter(store).importFile(file);
    // All three count as imported: settings that are missing or malformed do not cost the profile
    // itself.
    QVERIFY2(imported.message.startsWith(u"Imported 3 of 3"_s), qPrintable(imported.message));
}

// Supplies a main with a QCoreApplication and no GUI. The moc output is included below because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestProfileSettings)
#include "tst_profilesettings.moc"
