/*
 * Keeps a bounded list of time-stamped entries and mirrors those that pass the filters into a
 * read-only text view. addEvent records an entry and starts a zero-length timer; updateView then
 * edits the changed lines, or leaves the work to rewriteView, which a filter change calls
 * directly. Three counters tie list and view together: m_unshownEntries for the newest entries the
 * view has not processed, m_shownEntries for those it displays, and m_droppedShownEntries for
 * displayed ones already gone from the list. Code that touches the list or the view has to keep
 * them in step.
 */
#include "SessionEventLog.h"

#include "FileChooser.h"
#include "PlainMessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Whether the text holds a character that the text view treats as a line or paragraph break.
bool breaksLines(const QString &text)
{
    // A tab stays within its line and is let through. A needless true costs only a full rewrite,
    // while a missed break would make updateView, which removes old entries by counting lines,
    // take away the wrong ones.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u == 0x85 || u == 0x2028 || u == 0x2029 || u == 0xfdd0
            || u == 0xfdd1) {
            return true;
        }
    }
    return false;
}

} // namespace

SessionEventLog::SessionEventLog(bool expanded, QWidget *parent)
    : QWidget(parent)
    , m_expanded(expanded)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *toolbar = new QHBoxLayout;
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("eventsToggleButton"));
    m_toggle->setCheckable(true);
    m_filterField = new QLineEdit(this);
    m_filterField->setObjectName(QStringLiteral("eventsFilterField"));
    m_filterField->setPlaceholderText(tr("Filter events..."));
    m_severityBox = new QComboBox(this);
    m_severityBox->setObjectName(QStringLiteral("eventsSeverityBox"));
    m_severityBox->addItem(tr("All"), AllSeverities);
    m_severityBox->addItem(tr("Warnings"), WarningsOnly);
    m_severityBox->addItem(tr("Errors"), ErrorsOnly);
    m_exportButton = new QToolButton(this);
    m_exportButton->setObjectName(QStringLiteral("exportEventsButton"));
    m_exportButton->setText(tr("Export Events"));
    m_clearButton = new QToolButton(this);
    m_clearButton->setObjectName(QStringLiteral("clearEventsButton"));
    m_clearButton->setText(tr("Clear Events"));
    toolbar->addWidget(m_toggle);
    toolbar->addWidget(m_filterField, 1);
    toolbar->addWidget(m_severityBox);
    toolbar->addWidget(m_exportButton);
    toolbar->addWidget(m_clearButton);
    toolbar->addStretch();
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("eventsNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->hide();
    toolbar->addWidget(m_note);
    layout->addLayout(toolbar);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("eventsPanel"));
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelLabel = new QLabel(tr("Session Events"), m_panel);
    m_view = new QPlainTextEdit(m_panel);
    m_view->setObjectName(QStringLiteral("eventsView"));
    m_view->setReadOnly(true);
    // The view is edited in place as entries come and go; an undo history would grow without end.
    m_view->setUndoRedoEnabled(false);
    m_view->setPlaceholderText(tr("Session event log..."));
    m_view->setMinimumHeight(140);
    panelLayout->addWidget(m_panelLabel);
    panelLayout->addWidget(m_view);
    layout->addWidget(m_panel);

    applyExpanded();

    m_viewUpdateTimer.setSingleShot(true);
    m_viewUpdateTimer.setInterval(0);
    connect(&m_viewUpdateTimer, &QTimer::timeout, this, &SessionEventLog::updateView);

    connect(m_toggle, &QToolButton::toggled, this, &SessionEventLog::setExpanded);
    connect(m_filterField, &QLineEdit::textChanged, this, &SessionEventLog::onFilterTextChanged);
    // Connected after the items were added, since adding the first one changes the current index
    // and would run the handler early.
    connect(m_severityBox, &QComboBox::currentIndexChanged, this,
            &SessionEventLog::onSeverityChanged);
    connect(m_exportButton, &QToolButton::clicked, this, &SessionEventLog::exportEvents);
    connect(m_clearButton, &QToolButton::clicked, this, &SessionEventLog::clearEvents);
}

void SessionEventLog::setNote(const QString &text, const QString &toolTip)
{
    m_note->setText(text);
    m_note->setToolTip(toolTip);
    m_note->setVisible(!text.isEmpty());
}

QString SessionEventLog::note() const
{
    return m_note->text();
}

int SessionEventLog::classifyEventSeverity(const QString &message)
{
    const QString text = message.trimmed().toLower();
    // The order decides mixed messages: "Warning: login failed" contains "failed" and so counts as
    // an error.
    if (text.startsWith(QLatin1String("error:")) || text.contains(QLatin1String("failed"))
        || text.contains(QLatin1String("permission denied"))) {
        return Error;
    }
    if (text.startsWith(QLatin1String("warning:")) || text.contains(QLatin1String("warning")))
        return Warning;
    return Information;
}

QStringList SessionEventLog::entryTexts() const
{
    QStringList texts;
    texts.reserve(qsizetype(m_entries.size()));
    for (const Entry &entry : m_entries)
        texts.append(entry.text);
    return texts;
}

void SessionEventLog::addEvent(const QString &message)
{
    // Formatting local time is the dearest part of an entry, and it changes once a second.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != m_stampSecond) {
        m_stampSecond = second;
        m_stamp = QDateTime::fromSecsSinceEpoch(second).toString(
                QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Only the message is tested for breaks, as the stamp and brackets add none. Both results are
    // stored, so that filtering and view updates need not work them out again.
    m_entries.push_back({QStringLiteral("[%1] %2").arg(m_stamp, message),
                         classifyEventSeverity(message), breaksLines(message)});
    ++m_unshownEntries;
    while (m_entries.size() > MaximumEntries) {
        const Entry &oldest = m_entries.front();
        // Unshown entries are the newest, so the oldest is among them only when all are. With a
        // limit of 5 and 5 processed entries, one more gives 6 > 1: the view has processed the
        // oldest, and its line must go if it passes. After six additions without an update it is 6
        // > 6, false: the oldest never reached the view, and only the unshown count drops, to 5.
        const bool shown = qsizetype(m_entries.size()) > m_unshownEntries;
        if (!shown) {
            --m_unshownEntries;
        } else if (passes(oldest)) {
            // The current filters tell whether the entry is in the view, because a filter change
            // rewrites the view at once. An entry of several lines cannot be removed as one line,
            // hence the rewrite.
            ++m_droppedShownEntries;
            m_rewritePending = m_rewritePending || oldest.breaksLines;
        }
        m_entries.pop_front();
    }
    // A burst of entries costs one view update, on the next turn of the event loop.
    m_viewUpdateTimer.start();
}

void SessionEventLog::setExpanded(bool expanded)
{
    // isVisibleTo ignores whether the log itself is on screen, so a call that changes nothing
    // returns here without a signal even in a hidden tab.
    if (m_expanded == expanded && m_panel->isVisibleTo(this) == expanded)
        return;
    m_expanded = expanded;
    applyExpanded();
    Q_EMIT expandedChanged(expanded);
}

void SessionEventLog::copyEvents()
{
    const QStringList texts = passingTexts();
    if (texts.isEmpty())
        return;
    QApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
}

void SessionEventLog::exportEvents()
{
    // Collected before the dialog opens, so the file holds what passed the filters at the click,
    // whatever is logged meanwhile.
    const QStringList texts = passingTexts();
    if (texts.isEmpty()) {
        PlainMessageBox::information(this, tr("Export Events"),
                                     tr("No events match the current filters."));
        return;
    }
    const QString suggested = QStringLiteral("kestrune-events-%1.log")
                                      .arg(QDateTime::currentDateTime().toString(
                                              QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path
            = FileChooser::saveFile(this, tr("Export Session Events"), suggested,
                                    tr("Log Files (*.log);;Text Files (*.txt);;All Files (*)"));
    if (path.isEmpty())
        return;
    // Events name hosts, users and servers' words: the file is the user's alone, also when it
    // replaces an older one.
    QFile file(path);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The permissions given to open count only when it creates the file; setPermissions covers one
    // that already existed, and runs before any event is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text, ownerOnly)
        || !file.setPermissions(ownerOnly)) {
        PlainMessageBox::warning(this, tr("Export Events"),
                                 tr("Failed to write file: %1").arg(path));
        return;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    for (const QString &text : texts)
        stream << text << '\n';
    stream.flush();
    file.close();
    // A full disk shows only when the data reaches the file.
    if (stream.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
        PlainMessageBox::warning(this, tr("Export Events"),
                                 tr("Failed to write file: %1").arg(path));
}

void SessionEventLog::clearEvents()
{
    m_entries.clear();
    // The counters must go with the entries: updateView steps back m_unshownEntries from the end
    // of the list, and a count left over would take it past the beginning.
    m_unshownEntries = 0;
    m_droppedShownEntries = 0;
    m_shownEntries = 0;
    m_rewritePending = false;
    m_lastShownBreaksLines = false;
    m_viewUpdateTimer.stop();
    m_view->clear();
}

bool SessionEventLog::passes(const Entry &entry) const
{
    // The text searched includes the stamp, so typing "14:05" finds entries by their time.
    if (!m_textFilter.isEmpty() && !entry.text.contains(m_textFilter, Qt::CaseInsensitive))
        return false;
    // Filter and severity are compared for equality, so each filter value has to match the
    // severity it selects. Choosing warnings leaves errors out.
    return m_severityFilter == AllSeverities || entry.severity == m_severityFilter;
}

QStringList SessionEventLog::passingTexts() const
{
    QStringList texts;
    // Reads the list rather than the view, and so includes entries that the timer has not brought
    // there yet.
    for (const Entry &entry : m_entries) {
        if (passes(entry))
            texts.append(entry.text);
    }
    return texts;
}

void SessionEventLog::applyExpanded()
{
    // Without the blocker, setChecked would emit toggled and call setExpanded again from within.
    const QSignalBlocker blocker(m_toggle);
    m_toggle->setChecked(m_expanded);
    m_panel->setVisible(m_expanded);
    // The tools work on the panel's lines; without the panel they only take room.
    for (QWidget *tool : std::initializer_list<QWidget *> {m_filterField, m_severityBox,
                                                           m_exportButton, m_clearButton})
        tool->setVisible(m_expanded);
    m_toggle->setText((m_expanded ? tr("Hide %1") : tr("Show %1")).arg(tr("Events")));
}

void SessionEventLog::onFilterTextChanged(const QString &text)
{
    // A filter of spaces alone becomes empty and holds nothing back.
    m_textFilter = text.trimmed();
    rewriteView();
}

// The item's data, not its text, names the filter: the texts are translated.
void SessionEventLog::onSeverityChanged(int index)
{
    m_severityFilter = SeverityFilter(m_severityBox->itemData(index).toInt());
    rewriteView();
}

void SessionEventLog::rewriteView()
{
    // The rewrite covers the whole list, so a scheduled update has nothing left to do.
    m_viewUpdateTimer.stop();
    QStringList texts;
    m_lastShownBreaksLines = false;
    for (const Entry &entry : m_entries) {
        if (passes(entry)) {
            texts.append(entry.text);
            // After the loop this describes the last entry in the view, which updateView asks
            // about before it appends.
            m_lastShownBreaksLines = entry.breaksLines;
        }
    }
    m_view->setPlainText(texts.join(QLatin1Char('\n')));
    m_shownEntries = texts.size();
    m_unshownEntries = 0;
    m_droppedShownEntries = 0;
    m_rewritePending = false;
    m_view->moveCursor(QTextCursor::End);
}

// Brings the view to what a full rewrite would show, touching only the lines that changed: those
// of the dropped oldest entries at the top and of the new ones at the bottom.
void SessionEventLog::updateView()
{
    QStringList added;
    for (auto it = m_entries.end() - m_unshownEntries; it != m_entries.end(); ++it) {
        if (passes(*it)) {
            added.append(it->text);
            m_rewritePending = m_rewritePending || it->breaksLines;
        }
    }
    m_unshownEntries = 0;
    // A break at the end of the last shown line could merge with the one put before the next.
    m_rewritePending = m_rewritePending || (!added.isEmpty() && m_lastShownBreaksLines);

    // Multi-line entries do not map one to one onto lines of the view; they are rare enough to
    // afford the whole rewrite.
    if (m_rewritePending) {
        rewriteView();
        return;
    }
    // No old line survives, or the view was empty already, so the new lines become the whole text.
    // Past this point at least one old line remains after the dropped ones, which NextBlock needs
    // to select the last of them together with its break.
    if (m_droppedShownEntries >= m_shownEntries) {
        m_droppedShownEntries = 0;
        m_shownEntries = added.size();
        m_lastShownBreaksLines = false;
        m_view->setPlainText(added.join(QLatin1Char('\n')));
        m_view->moveCursor(QTextCursor::End);
        return;
    }

    QTextCursor cursor(m_view->document());
    cursor.beginEditBlock();
    if (m_droppedShownEntries > 0) {
        // Each dropped entry is exactly one line here, as any other kind led to the rewrite above.
        // With 5 shown, 2 dropped and 1 added, the first two lines go with their breaks, 3 remain,
        // and the append below makes it 4.
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                            int(m_droppedShownEntries));
        cursor.removeSelectedText();
        m_shownEntries -= m_droppedShownEntries;
        m_droppedShownEntries = 0;
    }
    if (!added.isEmpty()) {
        cursor.movePosition(QTextCursor::End);
        const QString joined = added.join(QLatin1Char('\n'));
        // The break goes in front of the new text rather than after it, so that the view does not
        // end in an empty line.
        cursor.insertText(m_shownEntries > 0 ? QLatin1Char('\n') + joined : joined);
        m_shownEntries += added.size();
    }
    cursor.endEditBlock();
    m_view->moveCursor(QTextCursor::End);
}
