#pragma once

#include <QObject>

class QUrl;

// Opens a link in the desktop's handler for it (a browser, a mail program) through xdg-open,
// whose child holds no descriptor of ours. Installed as QDesktopServices' handler of the
// schemes the program opens. xdg-open says when nothing could open the link; openFailed()
// passes that on, so that a click is never met with silence.
class UrlOpener : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public Q_SLOTS:
    void open(const QUrl &url);

Q_SIGNALS:
    void openFailed(const QUrl &url, const QString &reason);
};
