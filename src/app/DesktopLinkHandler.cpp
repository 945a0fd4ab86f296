/*
 * Registers m_opener's "open" slot, by name, for each of the schemes() and unregisters the same
 * ones on destruction, so Qt keeps no pointer to a dead opener.
 */
#include "DesktopLinkHandler.h"

#include <QDesktopServices>
#include <QStringList>

DesktopLinkHandler::DesktopLinkHandler()
{
    for (const QString &scheme : schemes())
        QDesktopServices::setUrlHandler(scheme, &m_opener, "open");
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
