/*
 * Shows the end of an import in a modal message box and picks its layout by the number of detail
 * lines. A short report goes into the box's text. For a long one the text holds only the counts,
 * and the lines go into a read-only list inserted above the buttons. show() returns once the box
 * is closed.
 */
#include "ImportResultBox.h"

#include "ImportBatchWriter.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>

#include <algorithm>

void ImportResultBox::show(QWidget *parent, const QString &title, const QString &summary,
                           const QStringList &failures, const QStringList &skipped)
{
    QMessageBox box(failures.isEmpty() ? QMessageBox::Information : QMessageBox::Warning, title,
                    QString(), QMessageBox::Ok, parent);
    // Names come from import files; never let them render as markup.
    box.setTextFormat(Qt::PlainText);
    const QString details = ImportWriteResult::details(failures, skipped);
    // Failed and skipped lines count together: 8 failed and 4 skipped make 12 and stay inline,
    // while one more line moves them all into the list.
    if (failures.size() + skipped.size() <= maxInlineLines) {
        box.setText(details.isEmpty() ? summary : summary + QStringLiteral("\n\n") + details);
        box.exec();
        return;
    }

    box.setText(QStringLiteral("%1\n\n%2 failed, %3 skipped:")
                        .arg(summary)
                        .arg(failures.size())
                        .arg(skipped.size()));
    auto *list = new QPlainTextEdit(&box);
    list->setObjectName(QStringLiteral("failureList"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setPlainText(details);
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().height() : 600;
    // A third of the usable screen height, held between 120 and 360: 900 gives 300, 1440 gives
    // 360, and the 600 assumed without a screen gives 200.
    list->setFixedHeight(std::clamp(available / 3, 120, 360));
    list->setMinimumWidth(520);
    // The box lays out its text and buttons in a grid; the list goes between them.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    auto *buttons = box.findChild<QDialogButtonBox *>();
    if (grid && buttons) {
        const int columns = grid->columnCount();
        const int row = grid->rowCount();
        // The buttons are taken out so that they can return one row below the list.
        grid->removeWidget(buttons);
        grid->addWidget(list, row, 0, 1, columns);
        grid->addWidget(buttons, row + 1, 0, 1, columns);
    }
    box.exec();
}
