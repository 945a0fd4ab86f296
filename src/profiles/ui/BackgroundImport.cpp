/*
 * Runs import work off the GUI thread where it can, while a local event loop keeps the window
 * painting. With a store opener, the import's thread posts progress and lock questions to an
 * object of the GUI thread; Cancel comes back through an atomic flag, an answer through a
 * semaphore. Both threads share run()'s locals by reference, so the thread has to end before run()
 * returns.
 */
#include "BackgroundImport.h"

#include "PlainMessageBox.h"
#include "ProfileStore.h"
#include "WorkProgress.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <atomic>

void BackgroundImport::runOffGuiThread(const std::function<void()> &work)
{
    QThread *thread = QThread::create(work);
    QEventLoop loop;
    // The loop belongs to the calling thread, so quit() is queued to it and is not lost when the
    // work ends before exec() starts.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished() is emitted shortly before the thread has really ended, and a QThread must not be
    // deleted while it still runs.
    thread->wait();
    delete thread;
}

bool BackgroundImport::askRetryWhileLocked(QWidget *parent, const QString &title, int created)
{
    const QString text
            = QStringLiteral("The profile database is locked by another program, so the import "
                             "is waiting. %1 profile(s) are stored so far and are kept.\n\n"
                             "Retry once the other program is done, or cancel the rest of the "
                             "import.")
                      .arg(created);
    return PlainMessageBox::show(parent, QMessageBox::Warning, title, text,
                                 QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry)
            == QMessageBox::Retry;
}

ImportWriteResult BackgroundImport::run(const ImportBatchWriter &writer, ProfileStore &store,
                                        const StoreOpener &openStore, QWidget *parent,
                                        const QString &title)
{
    WorkProgress progress(parent, title, QStringLiteral("Importing profiles..."));
    const auto showProgress = progress.callback();
    // A copy, because the callbacks set below refer to locals of this call and writer is const.
    ImportBatchWriter batches = writer;
    if (!openStore) {
        batches.setProgress(showProgress);
        batches.setLockedAnswer(
                [&](int created) { return askRetryWhileLocked(parent, title, created); });
        const ImportWriteResult result = batches.run(store);
        progress.finish();
        return result;
    }

    // Receives what the import's thread posts; posts still queued when it goes are dropped.
    QObject gui;
    std::atomic<bool> cancelled {false};
    QSemaphore answered;
    bool retry = false;
    batches.setProgress([&](qsizetype done, qsizetype total) {
        QMetaObject::invokeMethod(
                &gui,
                [&, done, total] {
                    if (!showProgress(done, total))
                        cancelled = true;
                },
                Qt::QueuedConnection);
        // Does not wait for the posted step, so a Cancel pressed there stops the import at a later
        // progress call.
        return !cancelled.load();
    });
    // The import's thread waits for the answer; the window does not.
    const auto askOnGuiThread = [&](int created) {
        QMetaObject::invokeMethod(
                &gui,
                [&, created] {
                    // After a Cancel in the progress dialog no question is shown, and the import
                    // gets a refusal at once.
                    retry = !cancelled.load() && askRetryWhileLocked(parent, title, created);
                    answered.release();
                },
                Qt::QueuedConnection);
        answered.acquire();
        return retry;
    };
    batches.setLockedAnswer(askOnGuiThread);

    ImportWriteResult result;
    QThread *thread = QThread::create([&] {
        // Opened, used and destroyed on this thread. The question reports 0 profiles because no
        // batch has run yet.
        std::unique_ptr<ProfileStore> own = openStore();
        while (!own->initError().isEmpty() && own->initErrorIsBusy() && askOnGuiThread(0)) {
            // The connection name is free again only once the failed store is gone.
            own.reset();
            own = openStore();
        }
        if (own->initError().isEmpty()) {
            result = batches.run(*own);
        } else if (own->initErrorIsBusy()) {
            result.lockedOut = true;
        } else {
            result.failures << QStringLiteral("The profile database cannot be opened: %1")
                                       .arg(own->initError());
        }
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // Takes user input, unlike the loop in runOffGuiThread(), or the dialog's Cancel could not be
    // pressed.
    loop.exec();
    // The loop also ends when the application quits; a question that can no longer be answered
    // then counts as Cancel.
    cancelled = true;
    answered.release();
    thread->wait();
    delete thread;
    progress.finish();
    return result;
}
