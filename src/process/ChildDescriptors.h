#pragma once

class QProcess;

// What a program started by us inherits: standard input, output and error, nothing more.
// Libraries in this process (FreeRDP's socket and event descriptors among them) open
// descriptors without close-on-exec, and a child would otherwise hold them for as long as it
// runs, a browser or a remote shell's ssh long after the connection was closed.
namespace ChildDescriptors {

// For a child between fork and exec: every descriptor above standard error is closed by the
// exec. Only async-signal-safe calls; descriptors still needed before the exec stay usable.
void closeAtExec() noexcept;

// Starts the process's programs (start() and startDetached()) with closeAtExec().
void confine(QProcess &process);

} // namespace ChildDescriptors
