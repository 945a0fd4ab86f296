#include "ShellQuoting.h"

#include <algorithm>

namespace {

bool isPlain(QChar c)
{
    if (c.unicode() >= 0x80)
        return false;
    return c.isLetterOrNumber() || QStringLiteral("@%+=:,./_-").contains(c);
}

} // namespace

QString ShellQuoting::quote(const QString &argument)
{
    if (!argument.isEmpty() && std::all_of(argument.begin(), argument.end(), isPlain))
        return argument;
    // Inside single quotes nothing is special but the quote itself, which ends, is escaped and
    // starts again.
    QString quoted = argument;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ShellQuoting::commandLine(const QString &program, const QStringList &arguments)
{
    QStringList words {quote(program)};
    for (const QString &argument : arguments)
        words << quote(argument);
    return words.join(QLatin1Char(' '));
}
