#pragma once

#include <QString>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// The progress of an import or export on the GUI thread: a dialog with Cancel appears when the
// work takes longer than a moment, and events are handled between steps so that the window
// keeps answering.
class WorkProgress
{
public:
    static constexpr int showAfterMs = 400;

    WorkProgress(QWidget *parent, const QString &title, const QString &label);
    ~WorkProgress();
    WorkProgress(const WorkProgress &) = delete;
    WorkProgress &operator=(const WorkProgress &) = delete;

    // Told the steps done out of the total; answers false once the user cancelled.
    std::function<bool(qsizetype done, qsizetype total)> callback();
    // Closes the dialog before the work's result is shown.
    void finish();

private:
    std::unique_ptr<QProgressDialog> m_dialog;
};
