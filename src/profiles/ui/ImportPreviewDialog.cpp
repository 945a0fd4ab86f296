/*
 * Lets the user look over an import before it happens: which entries to take, which to store as
 * copies and which user name to give. The ImportPreview passed in holds the state, and the table
 * only mirrors it. A tick, a copy choice or a typed user goes to the preview first, then
 * refreshRow and refreshSummary redraw from what the preview now says. Table row i stands for
 * preview row i throughout, so the table must not be sorted or have rows removed.
 */
#include "ImportPreviewDialog.h"

#include "ImportPreview.h"
#include "PlainMessageBox.h"
#include "PlainText.h"
#include "ProfileSettingKeys.h"
#include "VisibleText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Column indexes in the order of the header labels; ColumnCount has to stay last, as it gives the
// number of columns.
enum Column {
    NameColumn,
    ProtocolColumn,
    HostColumn,
    ActionColumn,
    NotesColumn,
    ConnectionColumn,
    ColumnCount
};

// What the profile connects as and through, beyond its host: the values an import resolved and
// the user should see before they are stored.
QString connectionSummary(const Profile &profile)
{
    // The port is always listed, so the summary is never empty. A user ann on port 2222 with the
    // jump host gate reads "user ann, port 2222, via gate".
    QStringList parts;
    if (!profile.username.trimmed().isEmpty())
        parts << QStringLiteral("user %1").arg(profile.username.trimmed());
    parts << QStringLiteral("port %1").arg(profile.port);
    if (profile.authMode == QLatin1String("Private Key") && !profile.privateKeyPath.isEmpty())
        parts << QStringLiteral("key %1").arg(profile.privateKeyPath);
    // The SSH and RDP values are joined without a separator, which reads correctly as long as no
    // more than one of them is filled. The jump profile below works the same way.
    const QString jumps = profile.settings.value(ProfileSettingKeys::sshJumpHosts)
            + profile.settings.value(ProfileSettingKeys::rdpJumpHosts);
    if (!jumps.isEmpty())
        parts << QStringLiteral("via %1").arg(jumps);
    const QString through = profile.settings.value(ProfileSettingKeys::sshJumpProfile)
            + profile.settings.value(ProfileSettingKeys::rdpJumpProfile);
    if (!through.isEmpty())
        parts << QStringLiteral("via profile %1").arg(through);
    return visibleText(parts.join(QStringLiteral(", ")));
}

QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // Leaves out the editable and checkable flags; fillTable gives the check box back to names
    // that can be imported.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The texts come from the files being imported.
    item->setToolTip(PlainText::forMarkupGuess(text));
    return item;
}

} // namespace

// Keeps a reference to the preview, not a copy, so the caller's object must outlive the dialog.
// After it closes, the caller reads the user's choices from that object.
ImportPreviewDialog::ImportPreviewDialog(ImportPreview &preview, const QString &title,
                                         QWidget *parent)
    : QDialog(parent)
    , m_preview(preview)
{
    setWindowTitle(title);
    resize(820, 460);

    auto *intro = new QLabel(
            QStringLiteral("Nothing is stored until you choose Import. Existing profiles are "
                           "never changed."),
            this);
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("previewNotice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->hide();

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("previewTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Protocol"),
                                        QStringLiteral("Host"), QStringLiteral("Action"),
                                        QStringLiteral("Notes"), QStringLiteral("Connection")});
    m_table->verticalHeader()->hide();
    // selectedUserRows asks for fully selected rows, which this behaviour provides from a click on
    // any cell.
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several files without a user often share one; it is given once for all selected rows.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Interactive);
    m_table->horizontalHeader()->setSectionResizeMode(ActionColumn, QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("previewSummary"));
    m_summary->setTextFormat(Qt::PlainText);

    m_userNote = new QLabel(this);
    m_userNote->setObjectName(QStringLiteral("previewUserNote"));
    m_userNote->setWordWrap(true);
    m_userNote->setTextFormat(Qt::PlainText);
    m_userNote->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_userButton = buttons->addButton(QStringLiteral("&User..."), QDialogButtonBox::ActionRole);
    m_userButton->setObjectName(QStringLiteral("userButton"));
    m_userButton->setToolTip(QStringLiteral("Give the user name for the selected entries"));
    // Nothing is selected at first; the selection handler below enables the button once a row that
    // takes a user is among the selected ones.
    m_userButton->setEnabled(false);
    m_importButton = buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    m_importButton->setObjectName(QStringLiteral("importButton"));
    m_importButton->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_notice);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_userNote);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);

    // The rows have to exist before the columns are sized to their contents. Connection is not
    // sized, since the last section stretches over the remaining width.
    fillTable();
    m_table->resizeColumnToContents(NameColumn);
    m_table->resizeColumnToContents(ProtocolColumn);
    m_table->resizeColumnToContents(HostColumn);
    m_table->resizeColumnToContents(ActionColumn);
    m_table->resizeColumnToContents(NotesColumn);
    refreshSummary();

    connect(m_table, &QTableWidget::itemChanged, this, &ImportPreviewDialog::onItemChanged);
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { m_userButton->setEnabled(!selectedUserRows().isEmpty()); });
    // askForUser takes its rows from the selection, not from the item clicked here, so this check
    // merely decides whether to open the prompt.
    connect(m_table, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem *item) {
        if (m_preview.row(item->row()).takesUser)
            askForUser();
    });
    connect(m_userButton, &QPushButton::clicked, this, &ImportPreviewDialog::askForUser);
    // Import just closes the dialog with the accepted result; nothing is stored here.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// An empty text hides the label, so it takes up no room in the layout.
void ImportPreviewDialog::setNotice(const QString &notice)
{
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
}

void ImportPreviewDialog::fillTable()
{
    // Setting items makes the table send itemChanged, which onItemChanged would take for a tick by
    // the user.
    const QSignalBlocker blocker(m_table);
    m_table->setRowCount(m_preview.rowCount());
    for (int i = 0; i < m_preview.rowCount(); ++i) {
        const ImportRow &row = m_preview.row(i);
        const Profile &profile = row.candidate.profile;
        auto *name = readOnlyItem(ImportPreview::displayName(profile.name));
        // Entries that cannot be imported get no check box. The flag alone does not settle it: Qt
        // draws a box as soon as an item has a check state, so refreshRow sets none for these rows
        // either.
        if (row.action != ImportAction::Skip)
            name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        m_table->setItem(i, NameColumn, name);
        const bool skipped = row.action == ImportAction::Skip;
        m_table->setItem(i, ProtocolColumn, readOnlyItem(skipped ? QString() : profile.protocol));
        m_table->setItem(
                i, HostColumn,
                readOnlyItem(skipped ? QString() : ImportPreview::displayName(profile.host)));
        m_table->setItem(i, ActionColumn, readOnlyItem(m_preview.actionText(i)));
        m_table->setItem(i, NotesColumn, readOnlyItem(visibleText(row.candidate.note)));
        m_table->setItem(i, ConnectionColumn,
                         readOnlyItem(skipped ? QString() : connectionSummary(profile)));

        // On a name clash the user picks between skipping and a copy. The combo lies over the
        // Action cell, whose item stays beneath it and is still used by refreshRow.
        if (row.action == ImportAction::NameExists) {
            auto *choice = new QComboBox(m_table);
            choice->setObjectName(QStringLiteral("existingChoice"));
            choice->addItems({QStringLiteral("Skip"), QStringLiteral("Import as copy")});
            choice->setToolTip(PlainText::forMarkupGuess(
                    QStringLiteral("A profile with this name exists. A copy is stored as \"%1\".")
                            .arg(ImportPreview::displayName(row.copyName))));
            // The row number is captured by value and stays right because the rows are never
            // moved. Index 1 is "Import as copy", so the order of the two items above matters.
            connect(choice, &QComboBox::currentIndexChanged, this, [this, i](int index) {
                m_preview.setImportAsCopy(i, index == 1);
                refreshRow(i);
                refreshSummary();
            });
            m_table->setCellWidget(i, ActionColumn, choice);
        }
        // Comes after the items and the combo are in place, because refreshRow looks both up.
        refreshRow(i);
    }
}

// Redraws one row from the preview without changing the preview. It needs an item in every column,
// so fillTable must have filled the row before.
void ImportPreviewDialog::refreshRow(int index)
{
    // Also runs inside fillTable's own blocker; on leaving, each blocker restores the state it
    // found, so the signals stay blocked until the outer one ends.
    const QSignalBlocker blocker(m_table);
    const ImportRow &row = m_preview.row(index);
    QTableWidgetItem *name = m_table->item(index, NameColumn);
    if (row.action != ImportAction::Skip)
        name->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
    // A new user name can alter the action, the connection summary and the notes, so all three are
    // written again. With the user still missing, the notes read "No user name; " followed by the
    // import's own note, if there is one.
    if (row.takesUser) {
        m_table->item(index, ActionColumn)->setText(m_preview.actionText(index));
        m_table->item(index, ConnectionColumn)->setText(connectionSummary(row.candidate.profile));
        QStringList notes;
        if (m_preview.needsUser(index))
            notes << QStringLiteral("No user name");
        if (!row.candidate.note.isEmpty())
            notes << visibleText(row.candidate.note);
        m_table->item(index, NotesColumn)->setText(notes.join(QStringLiteral("; ")));
    }
    if (row.action == ImportAction::NameExists) {
        if (auto *choice = qobject_cast<QComboBox *>(m_table->cellWidget(index, ActionColumn))) {
            // Otherwise setCurrentIndex would run the combo's handler, which writes to the preview
            // and calls this method again.
            const QSignalBlocker choiceBlocker(choice);
            choice->setCurrentIndex(row.importAsCopy ? 1 : 0);
        }
        // An empty name to store means that no copy is wanted, and the cell then just states the
        // clash; otherwise it shows the name the copy will get.
        const QString stored = m_preview.nameToStore(index);
        m_table->item(index, NotesColumn)
                ->setText(stored.isEmpty() ? QStringLiteral("Name exists")
                                           : QStringLiteral("Stored as \"%1\"")
                                                     .arg(ImportPreview::displayName(stored)));
    }
    if (row.action == ImportAction::Skip) {
        for (int column = 0; column < ColumnCount; ++column)
            m_table->item(index, column)->setForeground(palette().color(QPalette::PlaceholderText));
    }
}

// Only the Name column has check boxes, so changes in other columns are ignored. The refresh
// afterwards sets the box to what the preview holds, whether or not it took the tick over.
void ImportPreviewDialog::onItemChanged(QTableWidgetItem *item)
{
    if (item->column() != NameColumn)
        return;
    m_preview.setChecked(item->row(), item->checkState() == Qt::Checked);
    refreshRow(item->row());
    refreshSummary();
}

void ImportPreviewDialog::refreshSummary()
{
    // Counts the entries that cannot be imported at all, not those the user has unticked.
    int skipped = 0;
    for (int i = 0; i < m_preview.rowCount(); ++i)
        skipped += m_preview.row(i).action == ImportAction::Skip ? 1 : 0;
    m_summary->setText(QStringLiteral("%1 of %2 entries will be created; %3 cannot be imported.")
                               .arg(m_preview.wantedCount())
                               .arg(m_preview.rowCount())
                               .arg(skipped));
    const int needingUser = m_preview.needsUserCount();
    m_userNote->setVisible(needingUser > 0);
    // The wording follows the count: 1 gives "1 entry has no user name. Select it ...", 3 gives "3
    // entries have no user name. Select them ...". At 0 the label is hidden, so its text does not
    // matter.
    m_userNote->setText(
            QStringLiteral("%1 %2 no user name. Select %3 and choose User... to give one; "
                           "entries left without a user are skipped.")
                    .arg(needingUser)
                    .arg(needingUser == 1 ? QStringLiteral("entry has")
                                          : QStringLiteral("entries have"))
                    .arg(needingUser == 1 ? QStringLiteral("it") : QStringLiteral("them")));
}

QList<int> ImportPreviewDialog::selectedUserRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows()) {
        if (m_preview.row(index.row()).takesUser)
            rows << index.row();
    }
    // The selection model lists rows in no promised order. Sorting makes the topmost row the
    // first, and askForUser takes its prompt and starting text from that one.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Asks once and gives the answer to all selected rows that take a user. The first row serves as
// the test: its setUser result decides whether the text is accepted or asked for again.
void ImportPreviewDialog::askForUser()
{
    const QList<int> rows = selectedUserRows();
    if (rows.isEmpty())
        return;
    const Profile &first = m_preview.row(rows.first()).candidate.profile;
    const QString label = rows.size() == 1
            ? QStringLiteral("User name for %1 (DOMAIN\\user or user):")
                      .arg(ImportPreview::displayName(first.name))
            : QStringLiteral("User name for the %1 selected entries (DOMAIN\\user or user):")
                      .arg(rows.size());
    // A copy of the name, so the text in the prompt does not change when setUser updates the
    // profile behind the reference.
    QString text = first.username;
    // Repeats until the first row accepts the text or the user cancels. The rejected text is
    // offered again, so it can be corrected rather than retyped.
    while (true) {
        bool ok = false;
        text = QInputDialog::getText(this, QStringLiteral("User"), label, QLineEdit::Normal, text,
                                     &ok);
        if (!ok)
            return;
        // The rows differ at most in the domain their files gave, which was checked already.
        const QString problem = m_preview.setUser(rows.first(), text);
        if (problem.isEmpty())
            break;
        PlainMessageBox::warning(this, QStringLiteral("User"), problem);
    }
    // Includes the first row again, with the same text. A row that refuses it brings up a warning
    // but does not stop the others, and each row is redrawn either way.
    for (const int row : rows) {
        if (const QString problem = m_preview.setUser(row, text); !problem.isEmpty())
            PlainMessageBox::warning(this, QStringLiteral("User"), problem);
        refreshRow(row);
    }
    refreshSummary();
}
