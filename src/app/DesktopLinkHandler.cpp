#include "DesktopLinkHandler.h"

#include "PlainMessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

DesktopLinkHandler::DesktopLinkHandler()
{
    for (const QString &scheme : schemes())
        QDesktopServices::setUrlHandler(scheme, &m_opener, "open");
    QObject::connect(&m_opener, &UrlOpener::openFailed, &m_opener,
                     [](const QUrl &url, const QString &reason) {
                         PlainMessageBox::warning(QApplication::activeWindow(),
                                                  QStringLiteral("Open Link"),
                                                  QStringLiteral("Nothing could open %1: %2.")
                                                          .arg(url.toDisplayString(), reason));
                     });
}

DesktopLinkHandler::~DesktopLinkHandler()
{
    for (const QString &scheme : schemes())
        QDesktopServices::unsetUrlHandler(scheme);
}

QStringList DesktopLinkHandler::schemes()
{
    return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
}
