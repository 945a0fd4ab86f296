#pragma once

#include <QString>
#include <QStringList>

// Text for a POSIX shell that gives back exactly these arguments: words of plain characters
// stay as they are, anything else goes in single quotes.
namespace ShellQuoting {

QString quote(const QString &argument);
QString commandLine(const QString &program, const QStringList &arguments);

} // namespace ShellQuoting
