/*
 * Moves a display out of its tab into a window of its own and puts it back. The constructor notes
 * the display's parent, layout slot, stretch and keyboard grab, then reparents it and wires the
 * bar to it; leave() uses those notes to undo the move. F11, the bar, a close request and the
 * display becoming disabled end in leave(), which runs its steps once and schedules the window's
 * deletion.
 */
#include "RdpFullscreenWindow.h"

#include "RdpDisplayWidget.h"
#include "RdpFullscreenBar.h"
#include "RdpPreferences.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

RdpFullscreenWindow *RdpFullscreenWindow::enter(RdpDisplayWidget *display,
                                                const std::function<void()> &disconnect,
                                                const QRect &area)
{
    // The constructor reads the parent's layout without checking, so a display with no parent has
    // to be turned away here.
    if (!display || !display->parentWidget())
        return nullptr;
    // A second call gets the window already there; its new disconnect and area are ignored.
    if (RdpFullscreenWindow *existing = holding(display))
        return existing;
    return new RdpFullscreenWindow(display, disconnect, area);
}

RdpFullscreenWindow *RdpFullscreenWindow::holding(const RdpDisplayWidget *display)
{
    return display ? qobject_cast<RdpFullscreenWindow *>(display->window()) : nullptr;
}

void RdpFullscreenWindow::toggle(RdpDisplayWidget *display, const std::function<void()> &disconnect)
{
    if (RdpFullscreenWindow *window = holding(display))
        window->leave();
    else
        enter(display, disconnect);
}

RdpFullscreenWindow::RdpFullscreenWindow(RdpDisplayWidget *display,
                                         const std::function<void()> &disconnect, const QRect &area)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_display(display)
    , m_home(display->parentWidget())
    , m_homeLayout(qobject_cast<QBoxLayout *>(display->parentWidget()->layout()))
    , m_grabBefore(display->isKeyboardGrabEnabled())
{
    setWindowTitle(m_home->window()->windowTitle());
    if (m_homeLayout) {
        // Read before addWidget() below takes the display out of this layout. An index of -1 means
        // the layout does not hold it directly, and leave() then only reparents it.
        m_homeIndex = m_homeLayout->indexOf(display);
        m_homeStretch = m_homeIndex >= 0 ? m_homeLayout->stretch(m_homeIndex) : 0;
    }
    // The tab going away takes its display with it, here as well.
    connect(m_home, &QObject::destroyed, this, &QObject::deleteLater);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(display);
    display->show();
    display->installEventFilter(this);

    // Kept out of the layout, so showing the bar takes no room from the display.
    m_bar = new RdpFullscreenBar(this);
    m_bar->setScalingMode(display->scalingMode());
    m_bar->hide();
    display->setBadgeTopInset(m_bar->height());
    connect(m_bar, &RdpFullscreenBar::leaveRequested, this, &RdpFullscreenWindow::leave);
    connect(m_bar, &RdpFullscreenBar::ctrlAltDelRequested, display,
            &RdpDisplayWidget::sendCtrlAltDel);
    connect(m_bar, &RdpFullscreenBar::scalingModeRequested, display,
            [display](RdpPreferences::ScalingMode mode) {
                display->setScalingMode(mode);
                RdpPreferences::setScalingMode(mode);
            });
    connect(m_bar, &RdpFullscreenBar::keyboardGrabRequested, display,
            &RdpDisplayWidget::setKeyboardGrabEnabled);
    // leave() only schedules the deletion, so this callback is still alive for the call that
    // follows, and the tab, if it still exists, has its display back by then.
    connect(m_bar, &RdpFullscreenBar::disconnectRequested, this, [this, disconnect] {
        leave();
        if (disconnect)
            disconnect();
    });
    connect(display, &RdpDisplayWidget::scalingModeChanged, m_bar,
            &RdpFullscreenBar::setScalingMode);
    connect(display, &RdpDisplayWidget::keyboardGrabChanged, m_bar,
            &RdpFullscreenBar::setKeyboardGrabbed);
    // Reaches the window only while the keyboard is not grabbed, as every local shortcut.
    connect(new QShortcut(QKeySequence(Qt::Key_F11), this), &QShortcut::activated, this,
            &RdpFullscreenWindow::leave);

    cover(area);
    activateWindow();
    raise();
    display->setFocus(Qt::OtherFocusReason);
    display->setKeyboardGrabEnabled(RdpPreferences::keyboardGrab()
                                    != RdpPreferences::KeyboardGrab::Never);
    m_bar->setKeyboardGrabbed(display->isKeyboardGrabbed());
}

void RdpFullscreenWindow::cover(const QRect &area)
{
    // Two 1920x1080 screens side by side give an area of 3840x1080 with its centre at (1919, 539),
    // on the left one. That screen's geometry differs from the area, so the borderless branch
    // runs.
    QScreen *screen = area.isEmpty() ? m_home->window()->screen()
                                     : QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = m_home->window()->screen();
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    // Fullscreen is one screen's; a window spanning several is a borderless one on top of them.
    if (area.isEmpty() || (screen && screen->geometry() == area)) {
        showFullScreen();
        return;
    }
    // Changing a window flag hides the widget, so show() must come after it.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setGeometry(area);
    show();
}

void RdpFullscreenWindow::leave()
{
    if (m_leaving)
        return;
    m_leaving = true;
    m_display->removeEventFilter(this);
    m_display->setBadgeTopInset(0);
    m_display->setKeyboardGrabEnabled(m_grabBefore);
    // Without a home the display stays this window's child and is deleted with it.
    if (m_home) {
        if (m_homeLayout && m_homeIndex >= 0)
            m_homeLayout->insertWidget(m_homeIndex, m_display, m_homeStretch);
        else
            m_display->setParent(m_home);
        m_display->show();
        m_home->window()->activateWindow();
        m_display->setFocus(Qt::OtherFocusReason);
    }
    hide();
    Q_EMIT left();
    // Deferred, because the call may come from a signal of the bar or the shortcut, which die with
    // this window.
    deleteLater();
}

bool RdpFullscreenWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The session left the connected state: its tab, with what happened, takes over again.
    if (watched == m_display && event->type() == QEvent::EnabledChange && !m_display->isEnabled())
        QTimer::singleShot(0, this, &RdpFullscreenWindow::leave);
    if (watched == m_display && event->type() == QEvent::MouseMove) {
        const int y = int(static_cast<QMouseEvent *>(event)->position().y());
        // With a bar 30 high, a y of 0 or 1 reveals it, 39 or more retracts it, and anything
        // between leaves it as it is, so it does not flicker at its edge.
        if (y <= 1)
            m_bar->reveal();
        else if (m_bar->isVisible() && y > m_bar->height() + 8)
            m_bar->retract();
    }
    return QWidget::eventFilter(watched, event);
}

void RdpFullscreenWindow::closeEvent(QCloseEvent *event)
{
    // Closing from the window manager leaves fullscreen; it never closes the session.
    event->ignore();
    leave();
}
