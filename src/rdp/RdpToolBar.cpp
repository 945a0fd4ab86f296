#include "RdpToolBar.h"

#include "RdpDisplayWidget.h"
#include "RdpFullscreenWindow.h"
#include "RdpPreferences.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

using ScalingMode = RdpPreferences::ScalingMode;

RdpToolBar::RdpToolBar(RdpDisplayWidget *display, const std::function<void()> &disconnect,
                       QWidget *parent)
    : QFrame(parent)
    , m_display(display)
{
    setObjectName(QStringLiteral("rdpToolBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const auto addButton = [this, layout](const QString &text) {
        auto *button = new QToolButton(this);
        button->setText(text);
        button->setAutoRaise(true);
        // The remote desktop keeps the keyboard.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
        return button;
    };
    connect(addButton(tr("Disconnect")), &QToolButton::clicked, this,
            [disconnect] { disconnect(); });
    connect(addButton(tr("Fullscreen")), &QToolButton::clicked, display,
            [display, disconnect] { RdpFullscreenWindow::toggle(display, disconnect); });
    connect(addButton(tr("Send Ctrl+Alt+Del")), &QToolButton::clicked, display,
            &RdpDisplayWidget::sendCtrlAltDel);

    m_scaling = addButton(QString());
    m_scaling->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_scaling);
    auto *group = new QActionGroup(menu);
    for (ScalingMode mode : {ScalingMode::Fit, ScalingMode::Actual, ScalingMode::Dynamic}) {
        QAction *action = menu->addAction(RdpPreferences::scalingModeName(mode));
        action->setCheckable(true);
        action->setData(int(mode));
        group->addAction(action);
        connect(action, &QAction::triggered, display, [display, mode] {
            display->setScalingMode(mode);
            RdpPreferences::setScalingMode(mode);
        });
    }
    m_scaling->setMenu(menu);
    followScalingMode();
    connect(display, &RdpDisplayWidget::scalingModeChanged, this, &RdpToolBar::followScalingMode);

    m_grab = addButton(tr("Keyboard Grab"));
    m_grab->setCheckable(true);
    m_grab->setChecked(display->isKeyboardGrabEnabled());
    connect(m_grab, &QToolButton::clicked, display,
            [display](bool on) { display->setKeyboardGrabEnabled(on); });
    connect(display, &RdpDisplayWidget::keyboardGrabChanged, m_grab,
            [this] { m_grab->setChecked(m_display->isKeyboardGrabEnabled()); });

    layout->addStretch(1);
    QToolButton *hide = addButton(tr("Hide Toolbar"));
    hide->setToolTip(tr("The tab menu and the Session menu show it again."));
    connect(hide, &QToolButton::clicked, this, [] { setShownEverywhere(false); });
    setVisible(RdpPreferences::showToolBar());
}

void RdpToolBar::setShownEverywhere(bool shown)
{
    RdpPreferences::setShowToolBar(shown);
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *bar = qobject_cast<RdpToolBar *>(widget))
            bar->setVisible(shown);
    }
}

void RdpToolBar::followScalingMode()
{
    const ScalingMode mode = m_display->scalingMode();
    for (QAction *action : m_scaling->menu()->actions())
        action->setChecked(action->data().toInt() == int(mode));
    m_scaling->setText(tr("Scaling: %1").arg(RdpPreferences::scalingModeName(mode)));
}
