#pragma once

#include <QDialog>
#include <QList>

class ImportPreview;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// Shows what an import would do, one row per entry, and lets the user choose what to bring in;
// the choices go straight into the preview, which the caller applies once this is accepted.
class ImportPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    // Larger imports are confirmed from a summary instead of a table.
    static constexpr int maxRows = 5000;

    ImportPreviewDialog(ImportPreview &preview, const QString &title, QWidget *parent = nullptr);

    // A note on the source as a whole, above the table; none when empty.
    void setNotice(const QString &notice);

private:
    void fillTable();
    void onItemChanged(QTableWidgetItem *item);
    void refreshRow(int row);
    void refreshSummary();
    // Rows of the selection that take a user; the user is asked once for all of them.
    QList<int> selectedUserRows() const;
    void askForUser();

    ImportPreview &m_preview;
    QTableWidget *m_table = nullptr;
    QLabel *m_notice = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_userNote = nullptr;
    QPushButton *m_userButton = nullptr;
    QPushButton *m_importButton = nullptr;
};
