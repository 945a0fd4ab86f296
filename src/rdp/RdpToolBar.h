#pragma once

#include <QFrame>

#include <functional>

class QToolButton;
class RdpDisplayWidget;

// The controls of a remote desktop in sight above it in its tab. Hidden by the user, it is hidden
// in every tab and stays so until the tab menu shows it again.
class RdpToolBar : public QFrame
{
    Q_OBJECT

public:
    RdpToolBar(RdpDisplayWidget *display, const std::function<void()> &disconnect,
               QWidget *parent = nullptr);

    // Saves the choice and applies it to every bar there is.
    static void setShownEverywhere(bool shown);

private:
    void followScalingMode();

    RdpDisplayWidget *m_display = nullptr;
    QToolButton *m_scaling = nullptr;
    QToolButton *m_grab = nullptr;
};
