/*
 * Drives the Devices page through its own widgets, without the dialog around it. Settings go in
 * with setSettings(), the tests read or change child widgets found by object name, and applyTo()
 * returns the settings it was given with the page's values merged in. RdpDeviceOptions translates
 * between those stored settings and typed values, so the tests can compare either form.
 */
#include "DeviceSettingsPage.h"
#include "FileChooser.h"
#include "ProfileSettingKeys.h"
#include "RdpDeviceOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

// The profile dialog's Devices page: what it shows of a profile's settings and what it writes.
class TestDeviceSettingsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsAndKeepsEverySetting();
    void editsBecomeSettings();
    void onlyRdpProfilesEditIt();

private:
    // findChild returns null unless both the type and the object name match, so the names used
    // here must follow those in the page.
    template<typename T>
    static T *field(DeviceSettingsPage &page, const char *name)
    {
        return page.findChild<T *>(QLatin1String(name));
    }
};

void TestDeviceSettingsPage::showsAndKeepsEverySetting()
{
    RdpDeviceOptions options;
    options.sound = RdpDeviceOptions::Sound::Off;
    options.microphone = true;
    options.folders = {{QStringLiteral("~/work"), QString(), false},
                       {QStringLiteral("/srv/old"), QStringLiteral("Old"), true}};
    options.monitors = RdpDeviceOptions::Monitors::Chosen;
    options.chosenMonitors = {1, 0};
    options.fixedResolution = QSize(1600, 900);
    options.colorDepth = 24;
    options.desktopScalePercent = 150;
    options.deviceScalePercent = 180;
    ProfileSettings settings;
    // This key belongs to another page; it is here to show that applyTo() carries it through.
    settings.setValue(ProfileSettingKeys::sshCompression, true);
    settings.setValue(ProfileSettingKeys::rdpCodecs, QStringLiteral("avc420"));
    options.writeTo(settings);

    DeviceSettingsPage page;
    page.setSettings(settings);
    QCOMPARE(field<QComboBox>(page, "codecsCombo")->currentText(),
             QStringLiteral("AVC420 (H.264)"));
    // Monitors are stored from 0 but shown from 1, in the chosen order: {1, 0} reads "2, 1".
    QCOMPARE(field<QLineEdit>(page, "chosenMonitorsEdit")->text(), QStringLiteral("2, 1"));
    QCOMPARE(field<QTableWidget>(page, "foldersTable")->rowCount(), 2);
    // Nothing the user did not touch changes, the other pages' settings included.
    QCOMPARE(page.applyTo(settings), settings);
    // The page saw ssh.compression in setSettings(), yet must not write it into settings that lack
    // it.
    QCOMPARE(page.applyTo(ProfileSettings()).entries().contains(QStringLiteral("ssh.compression")),
             false);
}

void TestDeviceSettingsPage::editsBecomeSettings()
{
    DeviceSettingsPage page;
    page.setProtocol(QStringLiteral("RDP"));
    page.setSettings(ProfileSettings());
    // An untouched page writes nothing, so default values do not turn up as stored entries.
    QCOMPARE(page.applyTo(ProfileSettings()), ProfileSettings());

    const QString chosen = QDir::homePath() + QStringLiteral("/Documents");
    // The answerer replies in place of the folder dialog, which would otherwise wait for a user.
    // It refers to chosen, so that string has to outlive the click.
    const auto previous
            = FileChooser::setAnswerer([&chosen](const FileChooser::Question &question) {
                  return question.kind == FileChooser::Kind::OpenFolder ? QStringList {chosen}
                                                                        : QStringList();
              });
    field<QPushButton>(page, "addFolderButton")->click();
    // The answerer is shared by the whole process, so the previous one is put back as soon as the
    // click is done.
    FileChooser::setAnswerer(previous);
    auto *folders = field<QTableWidget>(page, "foldersTable");
    // Row 0 exists only because the click added it. Columns 1 and 2 supply the second and third
    // values of the shared folder compared below.
    folders->item(0, 1)->setText(QStringLiteral("Docs"));
    folders->item(0, 2)->setCheckState(Qt::Checked);
    auto *monitors = field<QComboBox>(page, "monitorsCombo");
    // findText returns -1 for an unknown label, which would clear the selection, so the label must
    // match the page's exactly.
    monitors->setCurrentIndex(
            monitors->findText(QStringLiteral("Fullscreen on the monitors below")));
    // Typed numbers count from 1: 3 becomes 2 and 1 becomes 0, while the second 3 is a duplicate
    // and 0 names no monitor. That leaves {2, 0}.
    field<QLineEdit>(page, "chosenMonitorsEdit")->setText(QStringLiteral("3, 1, 3, 0"));
    auto *resolution = field<QComboBox>(page, "resolutionCombo");
    resolution->setCurrentIndex(resolution->findText(QStringLiteral("Fixed")));
    field<QSpinBox>(page, "widthSpin")->setValue(1280);
    field<QSpinBox>(page, "heightSpin")->setValue(800);
    field<QCheckBox>(page, "microphoneCheck")->setChecked(true);

    // Starting from empty settings means that what is read back here comes from the page alone.
    const RdpDeviceOptions written
            = RdpDeviceOptions::fromSettings(page.applyTo(ProfileSettings()));
    // A folder under home is kept as ~/…, so that the profile works for whoever connects.
    QCOMPARE(written.folders,
             (QList<RdpSharedFolder> {
                     {QStringLiteral("~/Documents"), QStringLiteral("Docs"), true}}));
    QCOMPARE(written.monitors, RdpDeviceOptions::Monitors::Chosen);
    QCOMPARE(written.chosenMonitors, (QList<int> {2, 0}));
    QCOMPARE(written.fixedResolution, QSize(1280, 800));
    QVERIFY(written.microphone);
    auto *codecs = field<QComboBox>(page, "codecsCombo");
    codecs->setCurrentIndex(codecs->findText(QStringLiteral("None (bitmap updates)")));
    // The label chosen above is only for display; the setting holds the short word.
    QCOMPARE(page.applyTo(ProfileSettings()).value(ProfileSettingKeys::rdpCodecs),
             QStringLiteral("none"));
    QVERIFY(page.applyTo(ProfileSettings()).problem().isEmpty());
}

void TestDeviceSettingsPage::onlyRdpProfilesEditIt()
{
    DeviceSettingsPage page;
    page.setProtocol(QStringLiteral("SSH"));
    QVERIFY(!field<QComboBox>(page, "soundCombo")->isEnabled());
    page.setProtocol(QStringLiteral("RDP"));
    QVERIFY(field<QComboBox>(page, "soundCombo")->isEnabled());
    // fieldFor() leads from a setting's key to the widget that edits it. The cast gives QCOMPARE
    // two pointers of the same type.
    QCOMPARE(page.fieldFor(QStringLiteral("rdp.folders")),
             static_cast<QWidget *>(field<QTableWidget>(page, "foldersTable")));
    // A key edited on another page has no widget here.
    QCOMPARE(page.fieldFor(QStringLiteral("ssh.compression")), nullptr);
}

// Widgets need a QApplication, which this main creates before the tests run.
QTEST_MAIN(TestDeviceSettingsPage)
#include "tst_devicesettingspage.moc"
