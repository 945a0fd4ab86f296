#pragma once

#include <QString>

// One extra "-o Name=value" of an SSH profile. Only a short list of names is offered, each with
// the values it may take, so that no option can run a command, read a file of its own or open a
// channel the profile does not show.
struct SshExtraOption
{
    // The name as ssh documents it, whatever case it was written in.
    QString name;
    QString value;

    // "Name=value", the form parse() reads and ssh takes after -o.
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool is(const char *optionName) const;

    // No option, with the reason in error, for a line that is none of the offered ones.
    [[nodiscard]] static SshExtraOption parse(const QString &line, QString *error);
    // The names offered, in the order the dialog lists them.
    [[nodiscard]] static QStringList names();
};
