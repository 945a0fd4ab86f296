#pragma once

#include <QObject>

class QUrl;

// Opens a link in the desktop's handler for it (a browser, a mail program) through xdg-open,
// started as DetachedProgram starts it, so that the browser holds no descriptor of ours.
// Installed as QDesktopServices' handler of the schemes the program opens.
class UrlOpener : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // False when the link names no scheme or xdg-open cannot be started.
    static bool openUrl(const QUrl &url);

public Q_SLOTS:
    void open(const QUrl &url) { openUrl(url); }
};
