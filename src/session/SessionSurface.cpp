/*
 * Gives surfaces without text their defaults: requests for themes, clearing and font sizes do
 * nothing, and empty results tell the tab there is nothing to act on.
 */
#include "SessionSurface.h"

#include "SessionTab.h"

// The tab is also the QObject parent and so deletes the surface.
SessionSurface::SessionSurface(SessionTab *tab)
    : QObject(tab)
    , m_tab(tab)
{ }

void SessionSurface::followResponsiveness(bool) { }

QString SessionSurface::endedHint() const
{
    return {};
}

bool SessionSurface::showsText() const
{
    return false;
}

void SessionSurface::applyTheme(const QString &) { }

void SessionSurface::clear() { }

std::optional<int> SessionSurface::steppedFontSize(int) const
{
    return std::nullopt;
}

std::optional<int> SessionSurface::defaultFontSize() const
{
    return std::nullopt;
}

KodoTerm *SessionSurface::terminal() const
{
    return nullptr;
}

bool SessionSurface::applyFontSize(int)
{
    return false;
}

bool SessionSurface::cancelConnectStep()
{
    return false;
}
