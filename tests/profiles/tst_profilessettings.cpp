/*
 * Checks that the stored view settings, last transfer folder and store choice keep their key names
 * in both directions. One test writes the table of raw keys with QSettings and reads it back
 * through ProfilesSettings; another saves the same values through the API and compares the raw
 * keys with that table. A third checks what is returned when nothing is stored. All of them share
 * one settings file in a temporary directory, which is emptied before each test, so their order
 * does not matter.
 */
#include "ProfilesSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The keys are what earlier versions wrote: a renamed key would lose everybody's settings.
class TestProfilesSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void readsTheKeysEarlierVersionsWrote();
    void writesTheSameKeys();
    void defaultsBeforeAnythingWasSaved();

private:
    // Lives as long as the test object, so the settings file stays available to every test and is
    // deleted with the directory at the end.
    QTemporaryDir m_config;
};

namespace {

// Both directions use this table, but the tests repeat its values as literals, so a changed entry
// has to be changed there too.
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
};

} // namespace

void TestProfilesSettings::initTestCase()
{
    // A failure here makes Qt Test skip the test functions and their init(), so nothing is cleared
    // while the path is not redirected.
    QVERIFY(m_config.isValid());
    // Never the user's own settings, which init() clears.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // A default-constructed QSettings takes its file name from these two names, so they must be
    // set before the first one is created.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestProfilesSettings::init()
{
    QSettings().clear();
}

void TestProfilesSettings::readsTheKeysEarlierVersionsWrote()
{
    {
        // The block destroys this object before the API reads, and its destructor writes pending
        // values out.
        QSettings settings;
        for (const auto &[key, value] : storedKeys)
            settings.setValue(key, value);
    }
    const ProfilesSettings::View view = ProfilesSettings::view();
    // The stored values differ from the defaults checked below, such as sort order 3 against 0, so
    // a key that is not found cannot pass unnoticed.
    QCOMPARE(view.searchText, QStringLiteral("prod"));
    QCOMPARE(view.viewMode, QStringLiteral("Folders"));
    QCOMPARE(view.sortOrder, 3);
    QCOMPARE(view.protocolFilter, QStringLiteral("RDP"));
    QCOMPARE(view.tagFilter, QStringLiteral("db"));
    QCOMPARE(ProfilesSettings::lastTransferFolder(), QStringLiteral("/srv/exports"));
    const ProfileStoreChoice choice = ProfilesSettings::storeChoice();
    QCOMPARE(choice.kind, ProfileStoreChoice::Kind::Team);
    QCOMPARE(choice.team.host, QStringLiteral("db.example"));
    QCOMPARE(choice.team.port, 6432);
    QCOMPARE(choice.team.database, QStringLiteral("ops"));
    QCOMPARE(choice.team.user, QStringLiteral("ana"));
    QCOMPARE(choice.team.sslMode, QStringLiteral("require"));
    QCOMPARE(choice.team.service, QStringLiteral("opsdb"));
}

void TestProfilesSettings::writesTheSameKeys()
{
    ProfilesSettings::View view;
    view.searchText = QStringLiteral("prod");
    view.viewMode = QStringLiteral("Folders");
    view.sortOrder = 3;
    view.protocolFilter = QStringLiteral("RDP");
    view.tagFilter = QStringLiteral("db");
    ProfilesSettings::setView(view);
    ProfilesSettings::setLastTransferFolder(QStringLiteral("/srv/exports"));
    ProfileStoreChoice choice;
    choice.kind = ProfileStoreChoice::Kind::Team;
    choice.team.host = QStringLiteral("db.example");
    choice.team.port = 6432;
    choice.team.database = QStringLiteral("ops");
    choice.team.user = QStringLiteral("ana");
    choice.team.sslMode = QStringLiteral("require");
    choice.team.service = QStringLiteral("opsdb");
    choice.save();

    const QSettings settings;
    QStringList written = settings.allKeys();
    written.sort();
    QStringList expected;
    for (const auto &[key, value] : storedKeys) {
        expected << key;
        // Compared as text because an INI file may give a number back as a string: 6432 and "6432"
        // count as equal.
        QCOMPARE(settings.value(key).toString(), value.toString());
    }
    expected.sort();
    // Comparing the whole sorted lists also catches an additional key, which the loop over the
    // table would miss.
    QCOMPARE(written, expected);
}

void TestProfilesSettings::defaultsBeforeAnythingWasSaved()
{
    const ProfilesSettings::View view = ProfilesSettings::view();
    QCOMPARE(view.searchText, QString());
    QCOMPARE(view.viewMode, QStringLiteral("List"));
    QCOMPARE(view.sortOrder, 0);
    QCOMPARE(view.protocolFilter, QStringLiteral("All"));
    QCOMPARE(view.tagFilter, QStringLiteral("All"));
    QCOMPARE(ProfilesSettings::lastTransferFolder(), QString());
    QCOMPARE(ProfilesSettings::storeChoice(), ProfileStoreChoice());
}

QTEST_GUILESS_MAIN(TestProfilesSettings)
#include "tst_profilessettings.moc"
