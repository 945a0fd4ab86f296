/*
 * Fills a form from profile settings and reads it back, for RDP device and display choices.
 * setSettings parses the settings through RdpDeviceOptions into the widgets; applyTo goes the
 * other way, building fresh options from the widgets and writing them over the settings it was
 * handed. The codec choice bypasses the options and travels as its own setting. Combo boxes carry
 * the stored value as item data, so the visible texts can change without touching what is saved.
 * refreshEnabled keeps dependent fields in step with the choices that govern them, and has to
 * follow each change made by code.
 */
#include "DeviceSettingsPage.h"

#include "FileChooser.h"
#include "ProfileSettingKeys.h"
#include "RdpDeviceOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using Sound = RdpDeviceOptions::Sound;
using Monitors = RdpDeviceOptions::Monitors;

// The values are the table's column indexes, so their order has to match the header labels set in
// the constructor.
enum FolderColumn { PathColumn, NameColumn, ReadOnlyColumn };

// Each item pairs the text the user reads with the value that selectData searches for and
// currentData returns. The type matters: the enum choices go in as int and are looked up and read
// back as int.
QComboBox *makeCombo(QWidget *parent, const QList<std::pair<QString, QVariant>> &items)
{
    auto *combo = new QComboBox(parent);
    for (const auto &[text, value] : items)
        combo->addItem(text, value);
    return combo;
}

void selectData(QComboBox *combo, const QVariant &value)
{
    // findData gives -1 for a value that no item holds, and the first item is then chosen. The
    // first entry of each list is therefore its default: a desktop scale of 110, which is not
    // offered, would show as "As this screen".
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Shown as the user counts them, from 1; stored from 0.
QString monitorNumbers(const QList<int> &indexes)
{
    QStringList numbers;
    for (int index : indexes)
        numbers.append(QString::number(index + 1));
    return numbers.join(QStringLiteral(", "));
}

// The reverse of monitorNumbers, for text typed by hand. The order typed is kept, and parts that
// are no number, lie outside 1 to 16 or repeat an earlier one are dropped silently: "2, 1, 2, 0,
// x" gives 1, 0.
QList<int> monitorIndexes(const QString &text)
{
    QList<int> indexes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = part.trimmed().toInt(&ok);
        if (ok && number >= 1 && number <= 16 && !indexes.contains(number - 1))
            indexes.append(number - 1);
    }
    return indexes;
}

} // namespace

DeviceSettingsPage::DeviceSettingsPage(QWidget *parent)
    : QWidget(parent)
{
    // The input widgets share this one parent, so setProtocol can switch them all with a single
    // call. The hint is a child of the page itself and stays readable while the fields are greyed
    // out.
    m_fields = new QWidget(this);
    m_sound = makeCombo(
            m_fields,
            {{QStringLiteral("Play on this computer"), int(Sound::PlayHere)},
             {QStringLiteral("Leave on the remote computer"), int(Sound::LeaveOnRemote)},
             {QStringLiteral("Off"), int(Sound::Off)}});
    m_microphone = new QCheckBox(QStringLiteral("Lend this computer's microphone"), m_fields);

    // Starts without rows; addFolder appends them and fills all three columns.
    m_folders = new QTableWidget(0, 3, m_fields);
    m_folders->setHorizontalHeaderLabels({QStringLiteral("Folder on this computer"),
                                          QStringLiteral("Name on the remote side"),
                                          QStringLiteral("Read-only")});
    m_folders->horizontalHeader()->setSectionResizeMode(PathColumn, QHeaderView::Stretch);
    m_folders->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    m_folders->horizontalHeader()->setSectionResizeMode(ReadOnlyColumn,
                                                        QHeaderView::ResizeToContents);
    m_folders->verticalHeader()->hide();
    m_folders->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_folders->setMinimumHeight(110);
    m_addFolder = new QPushButton(QStringLiteral("Add Folder..."), m_fields);
    m_removeFolder = new QPushButton(QStringLiteral("Remove"), m_fields);

    m_monitors = makeCombo(
            m_fields,
            {{QStringLiteral("This window"), int(Monitors::ThisWindow)},
             {QStringLiteral("Fullscreen on this monitor"), int(Monitors::FullscreenThisMonitor)},
             {QStringLiteral("Fullscreen on all monitors"), int(Monitors::FullscreenAllMonitors)},
             {QStringLiteral("Fullscreen on the monitors below"), int(Monitors::Chosen)}});
    m_chosenMonitors = new QLineEdit(m_fields);
    m_chosenMonitors->setPlaceholderText(QStringLiteral("1, 2"));
    m_resolution = makeCombo(
            m_fields,
            {{QStringLiteral("Follow the window"), false}, {QStringLiteral("Fixed"), true}});
    m_width = new QSpinBox(m_fields);
    // A spin box clamps what setValue gives it, so a stored width of 100 would show as 200. The
    // same range holds for the height.
    m_width->setRange(200, 8192);
    m_width->setValue(1920);
    m_height = new QSpinBox(m_fields);
    m_height->setRange(200, 8192);
    m_height->setValue(1080);
    m_colorDepth = makeCombo(m_fields,
                             {{QStringLiteral("32-bit"), 32},
                              {QStringLiteral("24-bit"), 24},
                              {QStringLiteral("16-bit"), 16}});
    m_codecs = makeCombo(m_fields,
                         {{QStringLiteral("Automatic"), QStringLiteral("automatic")},
                          {QStringLiteral("AVC444 (H.264, full colour)"), QStringLiteral("avc444")},
                          {QStringLiteral("AVC420 (H.264)"), QStringLiteral("avc420")},
                          {QStringLiteral("Progressive only"), QStringLiteral("progressive")},
                          {QStringLiteral("None (bitmap updates)"), QStringLiteral("none")}});
    // The 0 entry comes first, which also makes it the fallback in selectData for a percentage
    // missing from the list below.
    m_desktopScale = makeCombo(m_fields, {{QStringLiteral("As this screen"), 0}});
    for (int percent : {100, 125, 150, 175, 200, 250, 300})
        m_desktopScale->addItem(QStringLiteral("%1 %").arg(percent), percent);
    m_deviceScale = makeCombo(m_fields, {{QStringLiteral("As this screen"), 0}});
    for (int percent : {100, 140, 180})
        m_deviceScale->addItem(QStringLiteral("%1 %").arg(percent), percent);
    m_hint = new QLabel(QStringLiteral("Devices and display choices apply to RDP profiles."), this);
    m_hint->setWordWrap(true);

    // Object names let code outside the class find these private widgets, for instance with
    // findChild, so renaming one can break such a lookup.
    const std::pair<QWidget *, const char *> named[] = {{m_sound, "soundCombo"},
                                                        {m_microphone, "microphoneCheck"},
                                                        {m_folders, "foldersTable"},
                                                        {m_addFolder, "addFolderButton"},
                                                        {m_removeFolder, "removeFolderButton"},
                                                        {m_monitors, "monitorsCombo"},
                                                        {m_chosenMonitors, "chosenMonitorsEdit"},
                                                        {m_resolution, "resolutionCombo"},
                                                        {m_width, "widthSpin"},
                                                        {m_height, "heightSpin"},
                                                        {m_colorDepth, "colorDepthCombo"},
                                                        {m_codecs, "codecsCombo"},
                                                        {m_desktopScale, "desktopScaleCombo"},
                                                        {m_deviceScale, "deviceScaleCombo"}};
    for (const auto &[widget, objectName] : named)
        widget->setObjectName(QLatin1String(objectName));

    auto *folderButtons = new QHBoxLayout;
    folderButtons->addWidget(m_addFolder);
    folderButtons->addWidget(m_removeFolder);
    folderButtons->addStretch(1);
    auto *folderBox = new QVBoxLayout;
    folderBox->addWidget(m_folders);
    folderBox->addLayout(folderButtons);
    auto *size = new QHBoxLayout;
    size->addWidget(m_resolution);
    size->addWidget(m_width);
    size->addWidget(new QLabel(QStringLiteral("\u00d7"), m_fields));
    size->addWidget(m_height);
    size->addStretch(1);
    auto *scale = new QHBoxLayout;
    scale->addWidget(new QLabel(QStringLiteral("Desktop"), m_fields));
    scale->addWidget(m_desktopScale);
    scale->addWidget(new QLabel(QStringLiteral("Device"), m_fields));
    scale->addWidget(m_deviceScale);
    scale->addStretch(1);

    // A grid, not a form: the dialog's own form is the one its tests and tools look for.
    auto *grid = new QGridLayout(m_fields);
    grid->setColumnStretch(1, 1);
    // Appends one row: the label in column 0, and in column 1 either the given layout or, without
    // one, the buddy widget itself. A widget that already sits in a passed layout must not be
    // added to the grid a second time, hence the either-or.
    const auto addRow = [this, grid](const QString &text, QWidget *buddy, QLayout *fields) {
        // Taken before the label is added, because adding it makes the grid grow and a second
        // rowCount call would then name the next row.
        const int row = grid->rowCount();
        if (!text.isEmpty()) {
            auto *label = new QLabel(text, m_fields);
            if (text.contains(QLatin1Char('&')))
                label->setBuddy(buddy);
            // The folder list's label sits at its top, the others beside their one line.
            const Qt::Alignment vertical = buddy == m_folders ? Qt::AlignTop : Qt::AlignVCenter;
            grid->addWidget(label, row, 0, Qt::AlignRight | vertical);
        }
        if (fields)
            grid->addLayout(fields, row, 1);
        else
            grid->addWidget(buddy, row, 1);
    };
    // Mnemonics only with letters the other pages leave free; rows without one have no buddy.
    addRow(QStringLiteral("Remote sound"), m_sound, nullptr);
    addRow(QString(), m_microphone, nullptr);
    // m_folders is passed here for the label's top alignment; the layout brings the table and its
    // buttons into the grid.
    addRow(QStringLiteral("Shared folders"), m_folders, folderBox);
    addRow(QStringLiteral("Monitors"), m_monitors, nullptr);
    addRow(QStringLiteral("Monitor numbers"), m_chosenMonitors, nullptr);
    // Alt+Z puts the focus on the resolution combo, the first widget of the size layout.
    addRow(QStringLiteral("Display si&ze"), m_resolution, size);
    addRow(QStringLiteral("Colour depth"), m_colorDepth, nullptr);
    addRow(QStringLiteral("Graphics codecs"), m_codecs, nullptr);
    addRow(QStringLiteral("Scale"), m_desktopScale, scale);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_hint);
    layout->addWidget(m_fields);
    layout->addStretch(1);

    connect(m_addFolder, &QPushButton::clicked, this, &DeviceSettingsPage::browseFolder);
    // currentRow is -1 when no cell is current, and nothing is removed then. Removing a row does
    // not send itemChanged, so edited has to be emitted here by hand.
    connect(m_removeFolder, &QPushButton::clicked, this, [this] {
        const int row = m_folders->currentRow();
        if (row >= 0)
            m_folders->removeRow(row);
        refreshEnabled();
        Q_EMIT edited();
    });
    connect(m_folders, &QTableWidget::itemChanged, this, &DeviceSettingsPage::edited);
    connect(m_folders, &QTableWidget::itemSelectionChanged, this,
            &DeviceSettingsPage::refreshEnabled);
    // activated is sent when the user picks an item, not when code calls setCurrentIndex. Loading
    // a profile through selectData therefore does not count as an edit of these combos, and
    // setSettings has to call refreshEnabled itself.
    for (QComboBox *combo : {m_sound, m_monitors, m_resolution, m_colorDepth, m_codecs,
                             m_desktopScale, m_deviceScale}) {
        connect(combo, &QComboBox::activated, this, [this] {
            refreshEnabled();
            Q_EMIT edited();
        });
    }
    connect(m_microphone, &QCheckBox::toggled, this, &DeviceSettingsPage::edited);
    // textEdited, unlike textChanged, stays quiet when setSettings fills the field with setText.
    connect(m_chosenMonitors, &QLineEdit::textEdited, this, &DeviceSettingsPage::edited);
    // Brings the dependent fields into line with the first entries, which are current before any
    // settings are loaded.
    refreshEnabled();
}

// Shows the given settings in place of what the page held. Values that match no combo entry fall
// back to the first one, as selectData describes.
void DeviceSettingsPage::setSettings(const ProfileSettings &settings)
{
    const RdpDeviceOptions options = RdpDeviceOptions::fromSettings(settings);
    selectData(m_sound, int(options.sound));
    m_microphone->setChecked(options.microphone);
    // Rows are appended below, so the old ones must go first or a second call would list both
    // profiles' folders.
    m_folders->setRowCount(0);
    for (const RdpSharedFolder &folder : options.folders)
        addFolder(folder.path, folder.name, folder.readOnly);
    selectData(m_monitors, int(options.monitors));
    m_chosenMonitors->setText(monitorNumbers(options.chosenMonitors));
    // A size counts as fixed when both sides are above zero. Otherwise the combo goes to "Follow
    // the window" and the spin boxes keep their numbers, ready as a starting point if the user
    // switches to "Fixed".
    const bool fixed = options.fixedResolution.isValid() && !options.fixedResolution.isEmpty();
    selectData(m_resolution, fixed);
    if (fixed) {
        m_width->setValue(options.fixedResolution.width());
        m_height->setValue(options.fixedResolution.height());
    }
    selectData(m_colorDepth, options.colorDepth);
    // Read straight from the settings as text, not through the options; a text that matches no
    // entry shows as "Automatic".
    selectData(m_codecs, settings.value(ProfileSettingKeys::rdpCodecs));
    selectData(m_desktopScale, options.desktopScalePercent);
    selectData(m_deviceScale, options.deviceScalePercent);
    refreshEnabled();
}

// Works on its own copy of the settings and returns it, so the caller's object stays unchanged. It
// does not look at the protocol: the values are written even while setProtocol has the fields
// disabled.
ProfileSettings DeviceSettingsPage::applyTo(ProfileSettings settings) const
{
    RdpDeviceOptions options;
    options.sound = Sound(m_sound->currentData().toInt());
    options.microphone = m_microphone->isChecked();
    for (int row = 0; row < m_folders->rowCount(); ++row) {
        // item returns null for a cell that was never set. The calls here rely on addFolder having
        // put an item in each of the three columns. A row whose path is blank after trimming is
        // left out of the result.
        const QString path = m_folders->item(row, PathColumn)->text().trimmed();
        if (path.isEmpty())
            continue;
        options.folders.append({path, m_folders->item(row, NameColumn)->text().trimmed(),
                                m_folders->item(row, ReadOnlyColumn)->checkState() == Qt::Checked});
    }
    options.monitors = Monitors(m_monitors->currentData().toInt());
    // Monitor numbers and a fixed size are passed on while their mode is chosen. In the other
    // modes the options keep their defaults, so text left in a disabled field is not saved.
    if (options.monitors == Monitors::Chosen)
        options.chosenMonitors = monitorIndexes(m_chosenMonitors->text());
    if (m_resolution->currentData().toBool())
        options.fixedResolution = QSize(m_width->value(), m_height->value());
    options.colorDepth = m_colorDepth->currentData().toInt();
    options.desktopScalePercent = m_desktopScale->currentData().toInt();
    options.deviceScalePercent = m_deviceScale->currentData().toInt();
    options.writeTo(settings);
    // Written apart from the options, matching how setSettings reads it.
    settings.setValue(ProfileSettingKeys::rdpCodecs, m_codecs->currentData().toString());
    return settings;
}

// Accepts any letter case, so "rdp" works as well as "RDP". Disabling m_fields greys out its
// children without losing their own state: a width field that refreshEnabled had disabled is still
// disabled once the page is enabled again.
void DeviceSettingsPage::setProtocol(const QString &protocol)
{
    const bool rdp = protocol.compare(QLatin1String("RDP"), Qt::CaseInsensitive) == 0;
    m_fields->setEnabled(rdp);
    m_hint->setVisible(!rdp);
}

QWidget *DeviceSettingsPage::fieldFor(const QString &settingName) const
{
    namespace Keys = ProfileSettingKeys;
    // Pairs each setting name with the widget that stands for it. The resolution, which is spread
    // over a combo and two spin boxes, is represented by the width. A new setting on this page
    // needs an entry here, or callers get null for it. Names are compared exactly, including case.
    const std::pair<QLatin1StringView, QWidget *> fields[]
            = {{Keys::rdpSound.name, m_sound},
               {Keys::rdpMicrophone.name, m_microphone},
               {Keys::rdpFolders.name, m_folders},
               {Keys::rdpMonitors.name, m_monitors},
               {Keys::rdpChosenMonitors.name, m_chosenMonitors},
               {Keys::rdpResolution.name, m_width},
               {Keys::rdpColorDepth.name, m_colorDepth},
               {Keys::rdpCodecs.name, m_codecs},
               {Keys::rdpDesktopScale.name, m_desktopScale},
               {Keys::rdpDeviceScale.name, m_deviceScale}};
    for (const auto &[name, field] : fields) {
        if (settingName == name)
            return field;
    }
    return nullptr;
}

// Appends a row and gives every column an item, which applyTo depends on. The path and the name
// keep the default item flags and can be edited in place.
void DeviceSettingsPage::addFolder(const QString &path, const QString &name, bool readOnly)
{
    const int row = m_folders->rowCount();
    m_folders->insertRow(row);
    m_folders->setItem(row, PathColumn, new QTableWidgetItem(path));
    auto *remoteName = new QTableWidgetItem(name);
    // What the remote side shows when no name is given.
    remoteName->setToolTip(QStringLiteral("Empty: the folder's own name"));
    m_folders->setItem(row, NameColumn, remoteName);
    auto *check = new QTableWidgetItem;
    // Without the editable flag the cell offers a check box but no text editor.
    check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    check->setCheckState(readOnly ? Qt::Checked : Qt::Unchecked);
    m_folders->setItem(row, ReadOnlyColumn, check);
}

void DeviceSettingsPage::browseFolder()
{
    const QString chosen
            = FileChooser::openFolder(this, QStringLiteral("Share a Folder"), QDir::homePath());
    // An empty result means that no folder was chosen, so there is nothing to add and no edit to
    // report.
    if (chosen.isEmpty())
        return;
    // Kept as ~/… so that the profile works for whoever connects.
    const QString home = QDir::homePath();
    // Cleaning removes a trailing slash and doubled separators, so that the comparison with the
    // home folder below works on a normal form. The slash in the prefix test matters: with
    // /home/ann as home, /home/ann/docs becomes ~/docs, while /home/anna/docs is left as it is.
    QString path = QDir::cleanPath(chosen);
    if (path == home)
        path = QStringLiteral("~");
    else if (path.startsWith(home + QLatin1Char('/')))
        path = QLatin1Char('~') + path.mid(home.size());
    // The empty name leaves the choice to the remote side, as the cell's tooltip says, and the
    // folder starts as writable.
    addFolder(path, QString(), false);
    refreshEnabled();
    Q_EMIT edited();
}

// Derives the enabled states from the current choices alone, so it can be called at any time and
// any number of times. It changes no values and emits no edited.
void DeviceSettingsPage::refreshEnabled()
{
    m_chosenMonitors->setEnabled(Monitors(m_monitors->currentData().toInt()) == Monitors::Chosen);
    const bool fixed = m_resolution->currentData().toBool();
    m_width->setEnabled(fixed);
    m_height->setEnabled(fixed);
    m_removeFolder->setEnabled(m_folders->currentRow() >= 0);
}
