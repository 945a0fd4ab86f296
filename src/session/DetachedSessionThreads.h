#pragma once

class QThread;

// Worker threads whose session tab went away while their backend was still busy. Each ends and
// deletes itself on its own; the program waits for them before the application object goes, so
// that no backend is still running while the process shuts down.
namespace DetachedSessionThreads {

// Takes a thread that has no parent any more; it is deleted once it has finished.
void adopt(QThread *thread);

// Adopted threads not deleted yet.
int count();

// Waits at most timeoutMs in all for every adopted thread, deleting those that have finished.
// False when one is still running.
bool waitForAll(int timeoutMs);

} // namespace DetachedSessionThreads
