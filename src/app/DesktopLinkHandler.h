#pragma once

#include "UrlOpener.h"

#include <QStringList>

// While it lives, the web and mail links the program opens (from the terminal, from the guide)
// go through UrlOpener instead of Qt's own launcher, whose child would inherit descriptors
// of ours such as the RDP connection's.
class DesktopLinkHandler
{
public:
    DesktopLinkHandler();
    ~DesktopLinkHandler();
    DesktopLinkHandler(const DesktopLinkHandler &) = delete;
    DesktopLinkHandler &operator=(const DesktopLinkHandler &) = delete;

    static QStringList schemes();

private:
    UrlOpener m_opener;
};
