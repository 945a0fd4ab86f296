/*
 * Hosts the terminal widget of an SSH tab and adapts it to what a tab asks of its surface. Font
 * and theme changes go straight to the terminal, while zooming done inside the terminal comes back
 * as fontSizeChanged. Key presses pass through eventFilter first, which turns Enter into
 * reconnectRequested when the session is over and the process is gone.
 */
#include "SshTerminalSurface.h"

#include "KodoTerm.h"
#include "SessionBanner.h"
#include "SessionTab.h"
#include "TerminalStyle.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include <cmath>

SshTerminalSurface::SshTerminalSurface(SessionTab *tab, const QFont &font)
    : SessionSurface(tab)
    , m_terminal(new KodoTerm(tab))
{
    // The configuration is read, changed and set back whole, so the settings not named here keep
    // their values.
    KodoTermConfig config = m_terminal->configuration();
    config.font = font;
    config.textAntialiasing = true;
    config.maxScrollback = 12000;
    m_terminal->setConfiguration(config);
    m_terminal->installEventFilter(this);
    // The terminal zooms by itself too (its menu, Ctrl+wheel); the tab keeps the size it saves.
    connect(m_terminal, &KodoTerm::zoomed, this,
            [this](qreal pointSize) { Q_EMIT fontSizeChanged(qRound(pointSize)); });
}

void SshTerminalSurface::addWidgets(QVBoxLayout *layout, SessionBanner *banner)
{
    layout->addWidget(banner);
    layout->addWidget(m_terminal, 1);
}

// ssh talks to the terminal through its own pty; nothing goes through the backend's slots.
void SshTerminalSurface::connectBackend(SessionBackend *, Qt::ConnectionType) { }

void SshTerminalSurface::followState(SessionState)
{
    // Stays enabled after the session ends as well: a disabled widget gets no key presses, and
    // Enter could then not reconnect.
    m_terminal->setEnabled(true);
    m_terminal->setFocus();
}

QString SshTerminalSurface::endedHint() const
{
    return QStringLiteral("Press Enter to reconnect");
}

bool SshTerminalSurface::showsText() const
{
    return true;
}

void SshTerminalSurface::applyTheme(const QString &name)
{
    m_terminal->setTheme(TerminalStyle::terminalThemeFor(name));
}

void SshTerminalSurface::clear()
{
    m_terminal->clearScrollback();
    m_terminal->setFocus();
}

std::optional<int> SshTerminalSurface::steppedFontSize(int step) const
{
    const qreal current = m_terminal->configuration().font.pointSizeF();
    // Rounds against the step so that a fractional size moves to the nearest whole one: 10.5 goes
    // up to 10 + 1 = 11 and down to 11 - 1 = 10.
    const int size = step > 0 ? int(std::floor(current)) + step : int(std::ceil(current)) + step;
    // QFont takes only point sizes above zero, so a step below 1 gives no size.
    return size >= 1 ? std::optional<int>(size) : std::nullopt;
}

std::optional<int> SshTerminalSurface::defaultFontSize() const
{
    return KodoTermConfig::defaultPointSize;
}

bool SshTerminalSurface::applyFontSize(int size)
{
    KodoTermConfig config = m_terminal->configuration();
    config.font.setPointSize(size);
    m_terminal->setConfiguration(config);
    return true;
}

// In a terminal whose ssh has ended, Enter has nothing else to do.
bool SshTerminalSurface::eventFilter(QObject *watched, QEvent *event)
{
    const SessionState state = tab()->state();
    // The state alone is not enough: a disconnect sets it before the old process has ended, and
    // Enter still goes to the terminal until then.
    if (watched == m_terminal && event->type() == QEvent::KeyPress
        && (state == SessionState::Disconnected || state == SessionState::Failed)
        && !m_terminal->isRunning()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT reconnectRequested();
            // Swallows the key, so the terminal does not handle it too.
            return true;
        }
    }
    return SessionSurface::eventFilter(watched, event);
}
