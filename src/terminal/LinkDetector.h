#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Finds web and mail links in a line of terminal text and decides which links may be opened.
namespace LinkDetector {

struct Link
{
    qsizetype start = 0;
    qsizetype length = 0;
    QUrl url;
};

// Links in reading order; trailing punctuation of the sentence around a link stays out of it.
QList<Link> find(const QString &text);

// Only http, https and mailto leave the terminal: other schemes (file, javascript, custom
// handlers) would let program output act on this machine.
bool isOpenable(const QUrl &url);

} // namespace LinkDetector
