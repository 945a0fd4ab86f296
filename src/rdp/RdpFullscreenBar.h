#pragma once

#include "RdpPreferences.h"

#include <QFrame>

class QToolButton;

// The slim bar at the top of a fullscreen remote desktop: it comes down when the pointer
// touches the top edge and goes up when the pointer leaves it, unless it is pinned.
class RdpFullscreenBar : public QFrame
{
    Q_OBJECT

public:
    explicit RdpFullscreenBar(QWidget *parent = nullptr);

    bool isPinned() const;
    void setScalingMode(RdpPreferences::ScalingMode mode);
    void setKeyboardGrabbed(bool grabbed);
    // Shows the bar at the top centre of its parent.
    void reveal();
    // Hides it unless it is pinned or under the pointer.
    void retract();

Q_SIGNALS:
    void disconnectRequested();
    void ctrlAltDelRequested();
    void scalingModeRequested(RdpPreferences::ScalingMode mode);
    void keyboardGrabRequested(bool grabbed);
    void leaveRequested();

protected:
    void leaveEvent(QEvent *event) override;

private:
    QToolButton *m_scaling = nullptr;
    QToolButton *m_grab = nullptr;
    QToolButton *m_pin = nullptr;
};
