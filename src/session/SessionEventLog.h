#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// A session's time-stamped event log: the events toolbar row above a collapsible panel with a
// filtered view of the entries. Lives in memory only and keeps the newest entries up to a cap.
class SessionEventLog : public QWidget
{
    Q_OBJECT

public:
    enum Severity { Information = 0, Warning = 1, Error = 2 };
    enum SeverityFilter { AllSeverities = 0, WarningsOnly = 1, ErrorsOnly = 2 };
    static constexpr int MaximumEntries = 5000;

    explicit SessionEventLog(bool expanded, QWidget *parent = nullptr);

    static int classifyEventSeverity(const QString &message);

    bool isExpanded() const { return m_expanded; }
    QStringList entryTexts() const;

    // A short note at the end of the toolbar row, seen whether the panel is open or not; hidden
    // while empty.
    void setNote(const QString &text, const QString &toolTip);
    QString note() const;

    QToolButton *toggleButton() const { return m_toggle; }
    QLineEdit *filterField() const { return m_filterField; }
    QComboBox *severityBox() const { return m_severityBox; }
    QToolButton *exportButton() const { return m_exportButton; }
    QToolButton *clearButton() const { return m_clearButton; }
    QWidget *eventsPanel() const { return m_panel; }
    QPlainTextEdit *eventsView() const { return m_view; }

public Q_SLOTS:
    // The entry is kept at once; the view shows it after the current event-loop turn, so that a
    // burst of lines costs one view update.
    void addEvent(const QString &message);
    void setExpanded(bool expanded);
    void copyEvents();
    void exportEvents();
    void clearEvents();

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    struct Entry
    {
        QString text;
        int severity;
        // Spans several lines of the view, or may join with its neighbour's line break.
        bool breaksLines;
    };

    bool passes(const Entry &entry) const;
    QStringList passingTexts() const;
    void applyExpanded();
    void onFilterTextChanged(const QString &text);
    void onSeverityChanged(int index);
    void rewriteView();
    void updateView();

    std::deque<Entry> m_entries;
    QString m_textFilter;
    int m_severityFilter = AllSeverities;
    bool m_expanded = false;
    // Entries at the end of the log that the view does not show yet, and shown entries that have
    // since been dropped: the view catches up once per event-loop turn.
    qsizetype m_unshownEntries = 0;
    qsizetype m_droppedShownEntries = 0;
    qsizetype m_shownEntries = 0;
    bool m_rewritePending = false;
    bool m_lastShownBreaksLines = false;
    QTimer m_viewUpdateTimer;
    qint64 m_stampSecond = -1;
    QString m_stamp;

    QToolButton *m_toggle = nullptr;
    QLineEdit *m_filterField = nullptr;
    QComboBox *m_severityBox = nullptr;
    QToolButton *m_exportButton = nullptr;
    QToolButton *m_clearButton = nullptr;
    QWidget *m_panel = nullptr;
    QLabel *m_panelLabel = nullptr;
    QLabel *m_note = nullptr;
    QPlainTextEdit *m_view = nullptr;
};
