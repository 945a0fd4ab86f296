#pragma once

#include <QPoint>
#include <QString>

class QTextBrowser;

// Scrolls the first link with this target into view and returns the viewport point at the
// middle of its text, where a user would click; (-1, -1) when the browser holds no such link.
QPoint pointOfLink(QTextBrowser *browser, const QString &href);
