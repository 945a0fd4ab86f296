#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// One line of an ssh client configuration, split as ssh splits it: a keyword, then arguments
// separated by white space, double quotes grouping, a "#" outside quotes starting a comment.
struct SshConfigLine
{
    QString keyword;
    QStringList arguments;
    // Why the line cannot be read; empty when it can.
    QString error;

    bool isEmpty() const { return keyword.isEmpty() && error.isEmpty(); }

    static SshConfigLine parse(QStringView line);
};
