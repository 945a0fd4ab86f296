#pragma once

#include "ImportBatchWriter.h"

#include <QString>

#include <functional>
#include <memory>

class ProfileStore;
class QWidget;

// Runs an import's writes while the window goes on answering. With a store opener the writes
// run on a thread of their own, over a store connection opened there: the progress dialog
// paints and its Cancel works even while another program holds the store locked, and a lock
// that outlasts a batch is put to the user as Retry or Cancel.
namespace BackgroundImport {

// Opens another connection to the store the window shows, called on the import's thread.
using StoreOpener = std::function<std::unique_ptr<ProfileStore>()>;

// Without an opener the writes go through store on the GUI thread, between progress steps.
ImportWriteResult run(const ImportBatchWriter &writer, ProfileStore &store,
                      const StoreOpener &openStore, QWidget *parent, const QString &title);

// Runs work that touches no widget, such as reading a large file, on a thread of its own while
// the window goes on answering; returns when it is done. Input to the window waits meanwhile.
void runOffGuiThread(const std::function<void()> &work);

// The question asked while the store stays locked; true for Retry.
bool askRetryWhileLocked(QWidget *parent, const QString &title, int created);

} // namespace BackgroundImport
