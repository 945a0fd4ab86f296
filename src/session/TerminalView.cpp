#include "TerminalView.h"

TerminalView::TerminalView(QWidget *parent)
    : QTextEdit(parent)
{ }

QStringList TerminalView::availableThemes()
{
    return {QStringLiteral("Dark"), QStringLiteral("Light"), QStringLiteral("Solarized Dark")};
}

TerminalView::Palette TerminalView::paletteForTheme(const QString &name)
{
    Palette palette;
    palette.name = name;
    return palette;
}

QColor TerminalView::colorFor256(int)
{
    return {};
}

QSize TerminalView::gridSizeFor(const QSize &, int, int)
{
    return {1, 1};
}

void TerminalView::applyTheme(const QString &name)
{
    applyPalette(paletteForTheme(name));
}

void TerminalView::applyPalette(const Palette &palette)
{
    m_palette = palette;
}

void TerminalView::setFontPointSize(int) { }

void TerminalView::appendOutput(const QString &) { }

void TerminalView::keyPressEvent(QKeyEvent *) { }

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
}

void TerminalView::resetAttributes() { }
void TerminalView::rebuildFormat() { }
void TerminalView::applyGraphicsAttributes(const QString &) { }
void TerminalView::insertRun(QString &) { }
void TerminalView::moveCursorToEnd() { }
void TerminalView::reportGridSize() { }
