/*
 * Applies device and display choices to a fresh FreeRDP settings object, with no connection, and
 * checks what ends up in it. One temporary directory holds two folders and a plain file; Qt Test
 * runs initTestCase first, so the other tests can rely on those paths. One test feeds folder lists
 * that must be refused and compares the message for the user. The other feeds a valid set and
 * reads back the device count, channels, colour depth, scales, monitors and the lines reported
 * through the callback.
 */
#include "RdpDeviceSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <freerdp/settings.h>

// What the device choices do to FreeRDP's settings, and the folders they refuse to lend.
class TestRdpDeviceSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void refusesFolders_data();
    void refusesFolders();
    void lendsFoldersAndDisplayChoices();

private:
    // Deleted with its contents when the test object goes. The paths in the rows and in the
    // expected messages are built from it, so no fixed location is assumed.
    QTemporaryDir m_dir;
};

void TestRdpDeviceSettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The last path component matters: a folder lent without a name of its own appears under it,
    // so a/docs becomes "docs".
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("a/docs")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("b/docs")));
    // Opening for writing is enough to create the file; it stays empty, since only its not being a
    // folder counts.
    QFile file(m_dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Sound is not what these rows are about; no sound server keeps the channels out of it.
    qputenv("PULSE_SERVER", "unix:" + m_dir.filePath(QStringLiteral("no-socket")).toUtf8());
}

void TestRdpDeviceSettings::refusesFolders_data()
{
    QTest::addColumn<QList<RdpSharedFolder>>("folders");
    QTest::addColumn<QString>("display");
    const QString missing = m_dir.filePath(QStringLiteral("gone"));
    const QString plain = m_dir.filePath(QStringLiteral("plain.txt"));
    const QString a = m_dir.filePath(QStringLiteral("a/docs"));
    const QString b = m_dir.filePath(QStringLiteral("b/docs"));
    // Each entry is path, name on the remote computer and read-only flag; an empty name leaves the
    // choice to the code under test.
    QTest::newRow("missing") << QList<RdpSharedFolder> {{missing, {}, false}}
                             << QStringLiteral("The shared folder %1 does not exist.").arg(missing);
    QTest::newRow("a file") << QList<RdpSharedFolder> {{plain, {}, false}}
                            << QStringLiteral("The shared folder %1 is not a folder.").arg(plain);
    // The first folder gets "docs" from its path, the second asks for "DOCS". They clash because
    // case is ignored, and the message quotes the name of the later one.
    QTest::newRow("two of one name, told apart by case only")
            << QList<RdpSharedFolder> {{a, {}, false}, {b, QStringLiteral("DOCS"), true}}
            << QStringLiteral("Two shared folders are named \"DOCS\" on the remote computer; "
                              "give one of them another name.");
    QTest::newRow("a name the remote side cannot show")
            << QList<RdpSharedFolder> {{a, QStringLiteral("a:b"), false}}
            << QStringLiteral("The name \"a:b\" of the shared folder %1 cannot be shown "
                              "remotely; it must not contain \\ / : * ? \" < > |.")
                       .arg(a);
}

void TestRdpDeviceSettings::refusesFolders()
{
    QFETCH(QList<RdpSharedFolder>, folders);
    QFETCH(QString, display);
    RdpDeviceOptions options;
    options.folders = folders;
    rdpSettings *settings = freerdp_settings_new(0);
    QVERIFY(settings);
    // An empty result means the choices were applied; a filled one carries the refusal. The
    // default layout and the callback that drops its lines keep the row to folders alone.
    const auto refusal = RdpDeviceSettings::apply(settings, options, {}, [](const QString &) {});
    // QVERIFY leaves the function when it fails, so the refusal is not dereferenced below unless
    // there is one.
    QVERIFY(refusal);
    QCOMPARE(refusal->display, display);
    // Nothing is lent when one folder is refused.
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_DeviceCount), 0u);
    freerdp_settings_free(settings);
}

void TestRdpDeviceSettings::lendsFoldersAndDisplayChoices()
{
    RdpDeviceOptions options;
    options.folders = {{m_dir.filePath(QStringLiteral("a/docs")), {}, false},
                       {m_dir.filePath(QStringLiteral("b/docs")), QStringLiteral("Other"), true}};
    options.colorDepth = 16;
    options.deviceScalePercent = 180;
    rdpSettings *settings = freerdp_settings_new(0);
    QVERIFY(settings);
    // Both scales start at the same value so that the checks can tell them apart: the desktop
    // scale must still be 140 afterwards, while the device scale must have become 180.
    freerdp_settings_set_uint32(settings, FreeRDP_DesktopScaleFactor, 140);
    freerdp_settings_set_uint32(settings, FreeRDP_DeviceScaleFactor, 140);
    QStringList lines;
    RdpMonitorLayout layout;
    // The second monitor stands left of the primary one, hence the negative x. Together they span
    // -1280 to 1920, so the desktop is 3200 wide, and the taller of 1080 and 1024 gives its
    // height.
    layout.monitors = {{QRect(0, 0, 1920, 1080), QSize(530, 300), true},
                       {QRect(-1280, 0, 1280, 1024), QSize(), false}};
    QVERIFY(!RdpDeviceSettings::apply(settings, options, layout,
                                      [&lines](const QString &line) { lines << line; }));
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_DeviceCount), 2u);
    QVERIFY(freerdp_settings_get_bool(settings, FreeRDP_DeviceRedirection));
    // Shared folders travel over the rdpdr channel, so a device count without this channel would
    // lend nothing.
    QVERIFY(freerdp_static_channel_collection_find(settings, "rdpdr"));
    // Absent because initTestCase points PULSE_SERVER at a socket that nothing creates; a sound
    // server on the machine running the test must not change this.
    QVERIFY(!freerdp_static_channel_collection_find(settings, "rdpsnd"));
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_ColorDepth), 16u);
    // The desktop scale follows the screen; the device scale is the profile's.
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_DesktopScaleFactor), 140u);
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_DeviceScaleFactor), 180u);
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_MonitorCount), 2u);
    QVERIFY(freerdp_settings_get_bool(settings, FreeRDP_UseMultimon));
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_DesktopWidth), 3200u);
    QCOMPARE(freerdp_settings_get_uint32(settings, FreeRDP_DesktopHeight), 1080u);
    // Entries keep the order of the layout, so index 1 is the left monitor. The array belongs to
    // the settings, so it is read before they are freed.
    const auto *second = static_cast<const rdpMonitor *>(
            freerdp_settings_get_pointer_array(settings, FreeRDP_MonitorDefArray, 1));
    QVERIFY(second);
    QCOMPARE(second->x, -1280);
    QCOMPARE(second->is_primary, 0u);
    // The whole list is compared, so order counts as well as wording: sound, folders in the order
    // given, colour, scales, monitors.
    QCOMPARE(lines,
             (QStringList {QStringLiteral("Sound: no sound server runs on this computer "
                                          "(PulseAudio or PipeWire), so sound is off for this "
                                          "session."),
                           QStringLiteral("Shared folder: %1 as \"docs\".")
                                   .arg(m_dir.filePath(QStringLiteral("a/docs"))),
                           QStringLiteral("Shared folder: %1 as \"Other\", read-only.")
                                   .arg(m_dir.filePath(QStringLiteral("b/docs"))),
                           QStringLiteral("Display: 16-bit colour."),
                           QStringLiteral("Display: desktop scale 140 %, device scale 180 %."),
                           QStringLiteral("Monitors: 2 (3200x1080).")}));
    freerdp_settings_free(settings);
}

QTEST_GUILESS_MAIN(TestRdpDeviceSettings)
#include "tst_rdpdevicesettings.moc"
