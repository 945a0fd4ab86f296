#include "ProfileFilterControls.h"

#include "ProfilesTabSettings.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QShortcut>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Each trimmed, non-empty tag of a comma-separated list, as a view into it: a refresh looks at
// every tag of thousands of profiles and keeps only a few dozen.
template<typename Visit>
bool anyOfTags(const QString &tags, Visit visit)
{
    for (QStringView piece : QStringView(tags).tokenize(u',', Qt::SkipEmptyParts)) {
        const QStringView tag = piece.trimmed();
        if (!tag.isEmpty() && visit(tag))
            return true;
    }
    return false;
}

// Writes the lower-case form of tag into key, reusing key's buffer when the tag is ASCII.
void lowerCaseKey(QStringView tag, QString &key)
{
    const bool ascii
            = std::all_of(tag.begin(), tag.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        key = tag.toString().toLower();
        return;
    }
    key.resize(tag.size());
    QChar *out = key.data();
    for (const QChar c : tag)
        *out++ = c.toLower();
}

bool isAll(const QString &filter)
{
    return filter.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool ProfileFilterControls::Criteria::matches(const Profile &profile) const
{
    if (!m_anyProtocol && protocolFromText(profile.protocol) != protocolFromText(m_protocol))
        return false;
    return m_anyTag || anyOfTags(profile.tags, [this](QStringView tag) {
               return tag.compare(m_tag, Qt::CaseInsensitive) == 0;
           });
}

ProfileFilterControls::ProfileFilterControls(QWidget *window)
    : QObject(window)
    , m_searchEdit(new QLineEdit(window))
    , m_viewModeCombo(new QComboBox(window))
    , m_sortCombo(new QComboBox(window))
    , m_protocolFilterCombo(new QComboBox(window))
    , m_tagFilterCombo(new QComboBox(window))
{
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setPlaceholderText(QStringLiteral("Filter by name, host, folder, or tags..."));

    m_viewModeCombo->setObjectName(QStringLiteral("viewModeCombo"));
    m_viewModeCombo->addItems({QStringLiteral("List"), QStringLiteral("Folders")});

    m_sortCombo->setObjectName(QStringLiteral("sortCombo"));
    m_sortCombo->addItem(QStringLiteral("Name"), int(ProfileSortOrder::Name));
    m_sortCombo->addItem(QStringLiteral("Protocol"), int(ProfileSortOrder::Protocol));
    m_sortCombo->addItem(QStringLiteral("Host"), int(ProfileSortOrder::Host));
    m_sortCombo->addItem(QStringLiteral("Last Used"), lastUsedSortValue);

    m_protocolFilterCombo->setObjectName(QStringLiteral("protocolFilterCombo"));
    m_protocolFilterCombo->addItems({QStringLiteral("All"), protocolText(Protocol::Ssh),
                                     protocolText(Protocol::Rdp), protocolText(Protocol::Vnc)});

    m_tagFilterCombo->setObjectName(QStringLiteral("tagFilterCombo"));
    m_tagFilterCombo->addItem(QStringLiteral("All"));
    // The box grows with its longest tag rather than cutting it.
    for (QComboBox *combo : {m_viewModeCombo, m_sortCombo, m_protocolFilterCombo, m_tagFilterCombo})
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    const auto onKey = [this](const QKeySequence &key, auto &&action) {
        auto *shortcut = new QShortcut(key, m_searchEdit);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    onKey(QKeySequence(Qt::Key_Escape), [this] { m_searchEdit->clear(); });
    onKey(QKeySequence(Qt::Key_Down), [this] { Q_EMIT listFocusRequested(); });

    constexpr int searchSaveDelayMs = 1000;
    m_searchSave.setSingleShot(true);
    m_searchSave.setInterval(searchSaveDelayMs);
    connect(&m_searchSave, &QTimer::timeout, this, &ProfileFilterControls::saveViewSettings);
    loadViewSettings();
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this] {
        // The letter shows before the list is rebuilt for it, which at many profiles takes
        // longer than a frame.
        m_searchEdit->repaint();
        m_searchSave.start();
        Q_EMIT changed();
    });
    for (QComboBox *combo : {m_viewModeCombo, m_sortCombo, m_protocolFilterCombo, m_tagFilterCombo})
        connect(combo, &QComboBox::currentIndexChanged, this,
                &ProfileFilterControls::onControlChanged);
}

void ProfileFilterControls::addTo(QBoxLayout *row)
{
    QWidget *window = m_searchEdit->parentWidget();
    row->addWidget(new QLabel(QStringLiteral("Search"), window));
    row->addWidget(m_searchEdit, 1);
    row->addWidget(new QLabel(QStringLiteral("View"), window));
    row->addWidget(m_viewModeCombo);
    row->addWidget(new QLabel(QStringLiteral("Protocol"), window));
    row->addWidget(m_protocolFilterCombo);
    row->addWidget(new QLabel(QStringLiteral("Tag"), window));
    row->addWidget(m_tagFilterCombo);
    row->addWidget(new QLabel(QStringLiteral("Sort"), window));
    row->addWidget(m_sortCombo);
}

QString ProfileFilterControls::searchText() const
{
    return m_searchEdit->text();
}

void ProfileFilterControls::focusSearch()
{
    m_searchEdit->setFocus(Qt::ShortcutFocusReason);
    m_searchEdit->selectAll();
}

void ProfileFilterControls::loadViewSettings()
{
    const ProfilesTabSettings::View view = ProfilesTabSettings::view();
    const auto selectText = [](QComboBox *combo, const QString &text) {
        const QSignalBlocker blocker(combo);
        const int index = combo->findText(text, Qt::MatchFixedString);
        combo->setCurrentIndex(std::max(index, 0));
    };
    {
        const QSignalBlocker blocker(m_searchEdit);
        m_searchEdit->setText(view.searchText);
    }
    selectText(m_viewModeCombo, view.viewMode);
    {
        const QSignalBlocker blocker(m_sortCombo);
        const int index = m_sortCombo->findData(view.sortOrder);
        m_sortCombo->setCurrentIndex(std::max(index, 0));
    }
    selectText(m_protocolFilterCombo, view.protocolFilter);
    m_pendingTagFilter = view.tagFilter.trimmed();
    selectText(m_tagFilterCombo, view.tagFilter);
}

void ProfileFilterControls::saveViewSettings()
{
    m_searchSave.stop();
    ProfilesTabSettings::View view;
    view.searchText = m_searchEdit->text();
    view.viewMode = m_viewModeCombo->currentText();
    view.sortOrder = m_sortCombo->currentData().toInt();
    view.protocolFilter = m_protocolFilterCombo->currentText();
    view.tagFilter = m_tagFilterCombo->currentText();
    ProfilesTabSettings::setView(view);
}

void ProfileFilterControls::savePendingSearch()
{
    if (m_searchSave.isActive())
        saveViewSettings();
}

void ProfileFilterControls::onControlChanged()
{
    saveViewSettings();
    Q_EMIT changed();
}

bool ProfileFilterControls::folderViewOn() const
{
    return m_viewModeCombo->currentText().compare(QLatin1String("Folders"), Qt::CaseInsensitive)
            == 0;
}

ProfileSortOrder ProfileFilterControls::sortOrder() const
{
    switch (m_sortCombo->currentData().toInt()) {
    case 1:
        return ProfileSortOrder::Protocol;
    case 2:
        return ProfileSortOrder::Host;
    default:
        return ProfileSortOrder::Name;
    }
}

bool ProfileFilterControls::sortsByLastUse() const
{
    return m_sortCombo->currentData().toInt() == lastUsedSortValue;
}

void ProfileFilterControls::selectSort(int sortValue)
{
    m_sortCombo->setCurrentIndex(m_sortCombo->findData(sortValue));
}

ProfileFilterControls::Criteria ProfileFilterControls::criteria() const
{
    Criteria criteria;
    criteria.m_protocol = m_protocolFilterCombo->currentText().trimmed();
    criteria.m_tag = m_tagFilterCombo->currentText().trimmed();
    criteria.m_anyProtocol = isAll(criteria.m_protocol);
    criteria.m_anyTag = isAll(criteria.m_tag);
    return criteria;
}

void ProfileFilterControls::rebuildTagFilter(const QList<Profile> &profiles)
{
    QString wanted = m_tagFilterCombo->currentText().trimmed();
    if (!m_pendingTagFilter.trimmed().isEmpty())
        wanted = m_pendingTagFilter.trimmed();

    QStringList tags;
    QSet<QString> seen;
    // Tags repeat in the same spelling across thousands of profiles; those seen already skip
    // the case folding. The views point into profiles, which outlive the set.
    QSet<QStringView> seenSpellings;
    QString key;
    for (const Profile &profile : profiles) {
        anyOfTags(profile.tags, [&](QStringView tag) {
            if (seenSpellings.contains(tag))
                return false;
            seenSpellings.insert(tag);
            lowerCaseKey(tag, key);
            if (!seen.contains(key)) {
                seen.insert(key);
                tags << tag.toString();
            }
            return false;
        });
    }
    std::sort(tags.begin(), tags.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });

    const QSignalBlocker blocker(m_tagFilterCombo);
    m_tagFilterCombo->clear();
    m_tagFilterCombo->addItem(QStringLiteral("All"));
    m_tagFilterCombo->addItems(tags);
    const int index = m_tagFilterCombo->findText(wanted, Qt::MatchFixedString);
    m_tagFilterCombo->setCurrentIndex(std::max(index, 0));
    m_pendingTagFilter.clear();
}
