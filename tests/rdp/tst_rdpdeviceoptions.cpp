/*
 * Checks conversions that need no server or session: device options to and from profile settings,
 * options to the lines a user reads, and the flags of a file create request to a yes or no for
 * read-only folders. The functions ending in _data fill tables, and Qt Test calls the function of
 * the same name once for each row. Default options are the reference throughout: they store
 * nothing, and a setting that can't be read must give them back.
 */
#include "ProfileSettings.h"
#include "RdpDeviceOptions.h"
#include "RdpDeviceSummary.h"
#include "RdpReadOnlyDrives.h"

#include <QDir>
#include <QtTest>

#include <winpr/nt.h>

// The device choices' text form, as the profile stores them, and the read-only guard's rule.
class TestRdpDeviceOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settingsRoundTrip();
    void defaultsStoreNothing();
    void malformedSettingsFallBack_data();
    void malformedSettingsFallBack();
    void folderPathsAndNames_data();
    void folderPathsAndNames();
    void summaryInWords();
    void readOnlyCreateRule_data();
    void readOnlyCreateRule();
};

void TestRdpDeviceOptions::settingsRoundTrip()
{
    // The values set below differ from the defaults, so a field that writeTo or fromSettings left
    // out would show in the comparison.
    RdpDeviceOptions options;
    options.sound = RdpDeviceOptions::Sound::LeaveOnRemote;
    options.microphone = true;
    options.folders = {{QStringLiteral("~/work"), QString(), false},
                       {QStringLiteral("/srv/share"), QStringLiteral("Team files"), true}};
    options.monitors = RdpDeviceOptions::Monitors::Chosen;
    options.chosenMonitors = {2, 0};
    options.fixedResolution = QSize(1920, 1200);
    options.colorDepth = 16;
    options.desktopScalePercent = 150;
    // Desktop and device scale don't accept the same values: 150 is fine for the desktop above,
    // but the malformed rows list it as refused for the device.
    options.deviceScalePercent = 140;
    ProfileSettings settings;
    // A row that isn't about devices, planted to show that writeTo leaves such rows alone.
    settings.setText(QStringLiteral("ssh.compression"), QStringLiteral("true"));
    options.writeTo(settings);
    QCOMPARE(settings.problem(), QString());
    QCOMPARE(RdpDeviceOptions::fromSettings(settings), options);
    // Writing the defaults takes the device rows away and leaves the others.
    RdpDeviceOptions().writeTo(settings);
    QCOMPARE(settings.entries().keys(), QStringList {QStringLiteral("ssh.compression")});
}

void TestRdpDeviceOptions::defaultsStoreNothing()
{
    ProfileSettings settings;
    // A default is stored as a missing row. Changing a default in RdpDeviceOptions therefore
    // changes what existing profiles without that row mean.
    RdpDeviceOptions().writeTo(settings);
    QVERIFY(settings.isEmpty());
    QCOMPARE(RdpDeviceOptions::fromSettings(settings), RdpDeviceOptions());
}

void TestRdpDeviceOptions::malformedSettingsFallBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("sound") << QStringLiteral("rdp.sound") << QStringLiteral("loud");
    QTest::newRow("folders not JSON") << QStringLiteral("rdp.folders") << QStringLiteral("[{");
    // Valid JSON, but an entry without its path; the list must come back empty, as in the
    // defaults.
    QTest::newRow("folder without path")
            << QStringLiteral("rdp.folders") << QStringLiteral("[{\"name\":\"x\"}]");
    QTest::newRow("microphone") << QStringLiteral("rdp.microphone") << QStringLiteral("yes");
    QTest::newRow("monitors") << QStringLiteral("rdp.monitors") << QStringLiteral("some");
    // Negative, not a number and very large in one value, so the row doesn't tell which of them
    // would be refused alone.
    QTest::newRow("monitor index")
            << QStringLiteral("rdp.chosenMonitors") << QStringLiteral("-1,x,99");
    QTest::newRow("resolution") << QStringLiteral("rdp.resolution") << QStringLiteral("1920x");
    // Well formed, unlike the row before it, and refused for its size alone.
    QTest::newRow("tiny resolution") << QStringLiteral("rdp.resolution") << QStringLiteral("8x8");
    QTest::newRow("colour depth") << QStringLiteral("rdp.colorDepth") << QStringLiteral("8");
    QTest::newRow("desktop scale") << QStringLiteral("rdp.desktopScale") << QStringLiteral("50");
    QTest::newRow("device scale") << QStringLiteral("rdp.deviceScale") << QStringLiteral("150");
}

void TestRdpDeviceOptions::malformedSettingsFallBack()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    ProfileSettings settings;
    settings.setText(key, value);
    // The store refuses it, and a profile that carries it anyway connects with the default.
    QVERIFY(!settings.problem().isEmpty());
    // Compares the whole object, so a bad value must not disturb the other fields either.
    QCOMPARE(RdpDeviceOptions::fromSettings(settings), RdpDeviceOptions());
}

void TestRdpDeviceOptions::folderPathsAndNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expanded");
    QTest::addColumn<QString>("remoteName");
    const QString home = QDir::homePath();
    // With no name given, the remote name is the last part of the expanded path, here the home
    // folder's own name.
    QTest::newRow("home itself") << QStringLiteral("~") << QString() << home
                                 << QDir(home).dirName();
    // Outer spaces are dropped and the closing slash stays in the path, yet the name comes out as
    // "Documents" and not as an empty last part.
    QTest::newRow("under home") << QStringLiteral(" ~/Documents/ ") << QString()
                                << home + QStringLiteral("/Documents/")
                                << QStringLiteral("Documents");
    // A tilde stands for home only when it is alone or followed by a slash.
    QTest::newRow("another user's tilde") << QStringLiteral("~other/x") << QString()
                                          << QStringLiteral("~other/x") << QStringLiteral("x");
    // A given name wins over the path. It is trimmed and its inner space becomes an underscore: "
    // Team files " gives "Team_files".
    QTest::newRow("named, with a space")
            << QStringLiteral("/srv/a") << QStringLiteral(" Team files ")
            << QStringLiteral("/srv/a") << QStringLiteral("Team_files");
    // The root has no last part to take a name from, so a fixed word stands in.
    QTest::newRow("root") << QStringLiteral("/") << QString() << QStringLiteral("/")
                          << QStringLiteral("root");
}

void TestRdpDeviceOptions::folderPathsAndNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, expanded);
    QFETCH(QString, remoteName);
    QCOMPARE(expandedFolderPath(path), expanded);
    // Gets the path as typed, not the expanded one, so remoteFolderName has to resolve "~" by
    // itself for the first row to pass.
    QCOMPARE(remoteFolderName({path, name, false}), remoteName);
}

void TestRdpDeviceOptions::summaryInWords()
{
    QCOMPARE(
            RdpDeviceSummary::lines(RdpDeviceOptions()),
            (QStringList {"Sound: Play on this computer", "Microphone: Off", "Shared folders: none",
                          "Monitors: This window", "Resolution: follows the window, 32-bit colour",
                          "Scale: desktop as this screen, device as this screen"}));
    RdpDeviceOptions options;
    options.sound = RdpDeviceOptions::Sound::LeaveOnRemote;
    options.microphone = true;
    options.folders = {{QStringLiteral("~/work"), QString(), false},
                       {QStringLiteral("/srv/old"), QStringLiteral("Old files"), true}};
    options.monitors = RdpDeviceOptions::Monitors::Chosen;
    // Stored indices start at 0 and the summary counts from 1, so 0 and 2 read as "monitors 1, 3".
    options.chosenMonitors = {0, 2};
    options.fixedResolution = QSize(1600, 900);
    options.colorDepth = 16;
    options.desktopScalePercent = 150;
    // Folders get a line each, with the path as the profile holds it and the name as the remote
    // side sees it: "Old files" reads "Old_files". The device scale was not set, so its half of
    // the last line keeps the default words.
    QCOMPARE(RdpDeviceSummary::lines(options),
             (QStringList {"Sound: Leave on the remote computer", "Microphone: On",
                           "Shared folder: ~/work as \"work\"",
                           "Shared folder: /srv/old as \"Old_files\", read-only",
                           "Monitors: Fullscreen on monitors 1, 3",
                           QStringLiteral("Resolution: 1600 \u00d7 900, 16-bit colour"),
                           "Scale: desktop 150 %, device as this screen"}));
}

void TestRdpDeviceOptions::readOnlyCreateRule_data()
{
    // The columns are quint32 and Qt Test insists on the exact type when a row is filled, hence
    // the casts around the WinPR constants.
    QTest::addColumn<quint32>("access");
    QTest::addColumn<quint32>("disposition");
    QTest::addColumn<quint32>("options");
    QTest::addColumn<bool>("writes");
    // The harmless base case. The rows that expect a write change just one of its three numbers,
    // so access, disposition and options must each be enough on their own.
    QTest::newRow("open to read") << quint32(GENERIC_READ) << quint32(FILE_OPEN) << 0u << false;
    QTest::newRow("list a folder") << quint32(FILE_READ_DATA | SYNCHRONIZE) << quint32(FILE_OPEN)
                                   << quint32(FILE_DIRECTORY_FILE) << false;
    // Asks for whatever rights can be had without naming a write right, so it has to pass or
    // ordinary reading would be blocked.
    QTest::newRow("as much as allowed")
            << quint32(MAXIMUM_ALLOWED) << quint32(FILE_OPEN) << 0u << false;
    QTest::newRow("open to write") << quint32(GENERIC_WRITE) << quint32(FILE_OPEN) << 0u << true;
    QTest::newRow("append") << quint32(FILE_APPEND_DATA) << quint32(FILE_OPEN) << 0u << true;
    QTest::newRow("attributes") << quint32(FILE_WRITE_ATTRIBUTES) << quint32(FILE_OPEN) << 0u
                                << true;
    QTest::newRow("delete") << quint32(DELETE) << quint32(FILE_OPEN) << 0u << true;
    QTest::newRow("create new") << quint32(GENERIC_READ) << quint32(FILE_CREATE) << 0u << true;
    // Creates the file if it is missing, so it counts as a write even where it would only open an
    // existing one.
    QTest::newRow("open or create") << quint32(GENERIC_READ) << quint32(FILE_OPEN_IF) << 0u << true;
    QTest::newRow("overwrite") << quint32(GENERIC_READ) << quint32(FILE_OVERWRITE) << 0u << true;
    // Access and disposition only read here, but the file goes away when the handle closes, so the
    // options have to be looked at too.
    QTest::newRow("delete on close")
            << quint32(GENERIC_READ) << quint32(FILE_OPEN) << quint32(FILE_DELETE_ON_CLOSE) << true;
}

void TestRdpDeviceOptions::readOnlyCreateRule()
{
    QFETCH(quint32, access);
    QFETCH(quint32, disposition);
    QFETCH(quint32, options);
    QFETCH(bool, writes);
    QCOMPARE(RdpReadOnlyDrives::createWouldWrite(access, disposition, options), writes);
}

QTEST_GUILESS_MAIN(TestRdpDeviceOptions)
#include "tst_rdpdeviceoptions.moc"
