#include "TerminalSurface.h"

#include "Scrollback.h"

TerminalSurface::TerminalSurface(int rows, int columns, QObject *parent)
    : QObject(parent)
    , m_theme(TerminalTheme::defaultTheme())
    , m_rows(rows)
    , m_columns(columns)
{ }
TerminalSurface::~TerminalSurface() = default;
void TerminalSurface::write(const QByteArray &) { }
void TerminalSurface::resize(int rows, int columns)
{
    m_rows = rows;
    m_columns = columns;
}
void TerminalSurface::reset() { }
void TerminalSurface::setTheme(const TerminalTheme::ThemeInfo &theme)
{
    m_theme = theme;
}
void TerminalSurface::setBoldIsBright(bool on)
{
    m_boldIsBright = on;
}
void TerminalSurface::setMaxScrollback(int) { }
int TerminalSurface::maxScrollback() const
{
    return 0;
}
int TerminalSurface::historySize() const
{
    return 0;
}
void TerminalSurface::clearScrollback() { }
TerminalCell TerminalSurface::cell(int, int) const
{
    return {};
}
QString TerminalSurface::lineText(int) const
{
    return {};
}
QString TerminalSurface::text(QPoint, QPoint) const
{
    return {};
}
QString TerminalSurface::screenText() const
{
    return {};
}
QPoint TerminalSurface::cursorPosition() const
{
    return {};
}
bool TerminalSurface::sendKey(int, Qt::KeyboardModifiers, const QString &)
{
    return false;
}
void TerminalSurface::sendText(const QString &) { }
void TerminalSurface::paste(const QString &) { }
void TerminalSurface::mouseMove(int, int, Qt::KeyboardModifiers) { }
void TerminalSurface::mouseButton(int, bool, Qt::KeyboardModifiers) { }
void TerminalSurface::focusChanged(bool) { }
