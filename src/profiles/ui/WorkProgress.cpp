#include "WorkProgress.h"

#include <QProgressDialog>

#include <algorithm>
#include <limits>

WorkProgress::WorkProgress(QWidget *parent, const QString &title, const QString &label)
    : m_dialog(std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, 0, parent))
{
    m_dialog->setWindowTitle(title);
    m_dialog->setObjectName(QStringLiteral("workProgress"));
    // Modal to the window, so that the window cannot change the store under the work, and so
    // that each step handles the window's events.
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(showAfterMs);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
}

WorkProgress::~WorkProgress() = default;

std::function<bool(qsizetype, qsizetype)> WorkProgress::callback()
{
    QProgressDialog *dialog = m_dialog.get();
    return [dialog](qsizetype done, qsizetype total) {
        constexpr qsizetype most = std::numeric_limits<int>::max();
        dialog->setMaximum(int(std::min(total, most)));
        dialog->setValue(int(std::min(done, most)));
        return !dialog->wasCanceled();
    };
}

void WorkProgress::finish()
{
    m_dialog->reset();
    m_dialog->hide();
}
