#pragma once

#include <QString>
#include <QStringList>

// Starts a program that may outlive us, such as the desktop's URL handler: in a session of its
// own, with standard input from /dev/null and none of our descriptors but standard output and
// error. QProcess::startDetached() applies no child modifier before Qt 6.6.
namespace DetachedProgram {

// False, with the reason in error, when the program is not found or cannot be started.
[[nodiscard]] bool start(const QString &program, const QStringList &arguments,
                         QString *error = nullptr);

} // namespace DetachedProgram
