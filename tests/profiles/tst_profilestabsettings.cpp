/*
 * Checks that ProfilesTabSettings and the types it returns keep their stored key names, including
 * the record of an import that did not finish. Raw keys are written with QSettings and read
 * through the API, then the same values are saved through the API and compared with the raw keys.
 * A last test covers an empty store, where defaults and an absent import are expected. The tests
 * share a settings file in a temporary directory and rely on init() to empty it before each of
 * them.
 */
#include "ProfilesTabSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The keys are what earlier versions wrote: a renamed key would lose everybody's settings.
class TestProfilesTabSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void readsTheKeysEarlierVersionsWrote();
    void writesTheSameKeys();
    void defaultsBeforeAnythingWasSaved();

private:
    // Removed with the test object, after the last test has used the settings file inside it.
    QTemporaryDir m_config;
};

namespace {

// The four entries under profiles/unfinishedImport belong together: they are read back as one
// UnfinishedImport and written by one begin() call.
const QList<std::pair<QString, QVariant>> storedKeys {
        {QStringLiteral("profiles/searchText"), QStringLiteral("prod")},
        {QStringLiteral("profiles/viewMode"), QStringLiteral("Folders")},
        {QStringLiteral("profiles/sortOrder"), 3},
        {QStringLiteral("profiles/protocolFilter"), QStringLiteral("RDP")},
        {QStringLiteral("profiles/tagFilter"), QStringLiteral("db")},
        {QStringLiteral("profiles/lastTransferFolder"), QStringLiteral("/srv/exports")},
        {QStringLiteral("profileStore/kind"), QStringLiteral("team")},
        {QStringLiteral("profileStore/host"), QStringLiteral("db.example")},
        {QStringLiteral("profileStore/port"), 6432},
        {QStringLiteral("profileStore/database"), QStringLiteral("ops")},
        {QStringLiteral("profileStore/user"), QStringLiteral("ana")},
        {QStringLiteral("profileStore/sslMode"), QStringLiteral("require")},
        {QStringLiteral("profileStore/service"), QStringLiteral("opsdb")},
        {QStringLiteral("profiles/unfinishedImport/source"), QStringLiteral("/srv/all.json")},
        {QStringLiteral("profiles/unfinishedImport/total"), 1500},
        {QStringLiteral("profiles/unfinishedImport/store"), QStringLiteral("team:ops")},
        {QStringLiteral("profiles/unfinishedImport/lastIdBefore"), 41},
};

} // namespace

void TestProfilesTabSettings::initTestCase()
{
    // If the directory could not be created, Qt Test runs no test function, so init() does not get
    // to clear settings elsewhere.
    QVERIFY(m_config.isValid());
    // Never the user's own settings, which init() clears.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // Organization and application name select the file that a plain QSettings opens, here and in
    // any code that constructs one the same way.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestProfilesTabSettings::init()
{
    // Without this, keys left by the reading or writing test would hide the defaults and could
    // satisfy the writing test with values it did not save.
    QSettings().clear();
}

void TestProfilesTabSettings::readsTheKeysEarlierVersionsWrote()
{
    {
        // Ends with its block, so the values are synced before the API is asked for them.
        QSettings settings;
        for (const auto &[key, value] : storedKeys)
            settings.setValue(key, value);
    }
    const ProfilesTabSettings::View view = ProfilesTabSettings::view();
    QCOMPARE(view.searchText, QStringLiteral("prod"));
    QCOMPARE(view.viewMode, QStringLiteral("Folders"));
    QCOMPARE(view.sortOrder, 3);
    QCOMPARE(view.protocolFilter, QStringLiteral("RDP"));
    QCOMPARE(view.tagFilter, QStringLiteral("db"));
    QCOMPARE(ProfilesTabSettings::lastTransferFolder(), QStringLiteral("/srv/exports"));
    const ProfileStoreChoice choice = ProfilesTabSettings::storeChoice();
    // The kind is stored as the lower-case word "team" and has to come back as the enum value.
    QCOMPARE(choice.kind, ProfileStoreChoice::Kind::Team);
    QCOMPARE(choice.team.host, QStringLiteral("db.example"));
    QCOMPARE(choice.team.port, 6432);
    QCOMPARE(choice.team.database, QStringLiteral("ops"));
    QCOMPARE(choice.team.user, QStringLiteral("ana"));
    QCOMPARE(choice.team.sslMode, QStringLiteral("require"));
    QCOMPARE(choice.team.service, QStringLiteral("opsdb"));
    const std::optional<UnfinishedImport> import = ProfilesTabSettings::unfinishedImport();
    // QVERIFY leaves the test on an empty optional, so the dereferences below are reached only
    // with a value.
    QVERIFY(import);
    QCOMPARE(import->source, QStringLiteral("/srv/all.json"));
    QCOMPARE(import->total, 1500);
    QCOMPARE(import->store, QStringLiteral("team:ops"));
    QCOMPARE(import->lastIdBefore, 41);
}

void TestProfilesTabSettings::writesTheSameKeys()
{
    ProfilesTabSettings::View view;
    view.searchText = QStringLiteral("prod");
    view.viewMode = QStringLiteral("Folders");
    view.sortOrder = 3;
    view.protocolFilter = QStringLiteral("RDP");
    view.tagFilter = QStringLiteral("db");
    ProfilesTabSettings::setView(view);
    ProfilesTabSettings::setLastTransferFolder(QStringLiteral("/srv/exports"));
    ProfileStoreChoice choice;
    choice.kind = ProfileStoreChoice::Kind::Team;
    choice.team.host = QStringLiteral("db.example");
    choice.team.port = 6432;
    choice.team.database = QStringLiteral("ops");
    choice.team.user = QStringLiteral("ana");
    choice.team.sslMode = QStringLiteral("require");
    choice.team.service = QStringLiteral("opsdb");
    choice.save();
    // A temporary is enough, since what counts is what begin() leaves in the settings: source,
    // total, store and lastIdBefore, each under its own key.
    UnfinishedImport {QStringLiteral("/srv/all.json"), 1500, QStringLiteral("team:ops"), 41}
            .begin();

    const QSettings settings;
    QStringList written = settings.allKeys();
    written.sort();
    QStringList expected;
    for (const auto &[key, value] : storedKeys) {
        expected << key;
        // Text comparison lets the number 1500 match "1500", which is how an INI file may return
        // it.
        QCOMPARE(settings.value(key).toString(), value.toString());
    }
    expected.sort();
    // Both lists are sorted because storedKeys is not in the order of allKeys(). Equality means no
    // key is missing and none was added.
    QCOMPARE(written, expected);
}

void TestProfilesTabSettings::defaultsBeforeAnythingWasSaved()
{
    const ProfilesTabSettings::View view = ProfilesTabSettings::view();
    QCOMPARE(view.searchText, QString());
    QCOMPARE(view.viewMode, QStringLiteral("List"));
    QCOMPARE(view.sortOrder, 0);
    QCOMPARE(view.protocolFilter, QStringLiteral("All"));
    QCOMPARE(view.tagFilter, QStringLiteral("All"));
    QCOMPARE(ProfilesTabSettings::lastTransferFolder(), QString());
    QCOMPARE(ProfilesTabSettings::storeChoice(), ProfileStoreChoice());
    // With none of its keys stored, the import must be reported as absent, not as a record with
    // empty fields.
    QVERIFY(!ProfilesTabSettings::unfinishedImport());
}

QTEST_GUILESS_MAIN(TestProfilesTabSettings)
#include "tst_profilestabsettings.moc"
