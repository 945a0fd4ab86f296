#include "UrlOpener.h"

#include "DetachedProgram.h"

#include <QDebug>
#include <QUrl>

bool UrlOpener::openUrl(const QUrl &url)
{
    // With a scheme the encoded link cannot begin with "-" and be read as an option.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    QString error;
    if (DetachedProgram::start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)},
                               &error))
        return true;
    qWarning().noquote() << "Cannot open" << url.toDisplayString() << ":" << error;
    return false;
}
