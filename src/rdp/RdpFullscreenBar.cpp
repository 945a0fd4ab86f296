/*
 * Builds a row of buttons that only ask: clicks leave as signals, and the owner reports the
 * resulting state back through setScalingMode and setKeyboardGrabbed. Pinning is the exception,
 * kept in the button itself and read by retract. The bar places itself within its parent whenever
 * it is revealed or its captions change while it is shown.
 */
#include "RdpFullscreenBar.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

using ScalingMode = RdpPreferences::ScalingMode;

RdpFullscreenBar::RdpFullscreenBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("fullscreenBar"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(4);
    const auto addButton = [this, layout](const QString &text) {
        auto *button = new QToolButton(this);
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The bar must never take the keyboard from the remote desktop.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
        return button;
    };
    connect(addButton(tr("Disconnect")), &QToolButton::clicked, this,
            &RdpFullscreenBar::disconnectRequested);
    connect(addButton(tr("Send Ctrl+Alt+Del")), &QToolButton::clicked, this,
            &RdpFullscreenBar::ctrlAltDelRequested);

    m_scaling = addButton(tr("Scaling"));
    m_scaling->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_scaling);
    // The group is exclusive by default, so the menu shows one ticked mode at a time.
    auto *group = new QActionGroup(menu);
    for (ScalingMode mode : {ScalingMode::Fit, ScalingMode::Actual, ScalingMode::Dynamic}) {
        QAction *action = menu->addAction(RdpPreferences::scalingModeName(mode));
        action->setCheckable(true);
        action->setData(int(mode));
        group->addAction(action);
        // triggered fires when the user picks an entry, not on setChecked, so setScalingMode can
        // update the ticks without sending a new request.
        connect(action, &QAction::triggered, this,
                [this, mode] { Q_EMIT scalingModeRequested(mode); });
    }
    m_scaling->setMenu(menu);

    m_grab = addButton(tr("Keyboard Grab"));
    m_grab->setCheckable(true);
    // clicked, unlike toggled, stays silent when setKeyboardGrabbed changes the button, which
    // prevents a loop. It passes on the state the button has just taken.
    connect(m_grab, &QToolButton::clicked, this, &RdpFullscreenBar::keyboardGrabRequested);
    m_pin = addButton(tr("Pin"));
    m_pin->setCheckable(true);
    connect(addButton(tr("Leave Fullscreen")), &QToolButton::clicked, this,
            &RdpFullscreenBar::leaveRequested);
    adjustSize();
}

bool RdpFullscreenBar::isPinned() const
{
    return m_pin->isChecked();
}

void RdpFullscreenBar::setScalingMode(ScalingMode mode)
{
    for (QAction *action : m_scaling->menu()->actions())
        action->setChecked(action->data().toInt() == int(mode));
    m_scaling->setText(tr("Scaling: %1").arg(RdpPreferences::scalingModeName(mode)));
    // The new caption changes the width, so the bar is resized first and then centred again. A
    // hidden bar is left alone, since reveal would show it.
    adjustSize();
    if (isVisible())
        reveal();
}

void RdpFullscreenBar::setKeyboardGrabbed(bool grabbed)
{
    m_grab->setChecked(grabbed);
    m_grab->setText(grabbed ? tr("Keyboard Grabbed (Ctrl+Alt releases)") : tr("Keyboard Free"));
    adjustSize();
    if (isVisible())
        reveal();
}

void RdpFullscreenBar::reveal()
{
    // Centres using the current widths: a 600 pixel bar in a 1920 pixel parent starts at x 660.
    // Without a parent the position is left as it is.
    if (QWidget *area = parentWidget())
        move((area->width() - width()) / 2, 0);
    show();
    raise();
}

void RdpFullscreenBar::retract()
{
    // An open scaling menu counts as use of the bar: the pointer is then over the popup rather
    // than the bar, and hiding would take away the menu's button while the user is choosing.
    if (!isPinned() && !underMouse() && !m_scaling->menu()->isVisible())
        hide();
}

void RdpFullscreenBar::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    retract();
}
