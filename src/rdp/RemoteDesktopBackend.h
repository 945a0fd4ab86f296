#pragma once

#include "SessionBackend.h"

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QString>

// What a remote desktop backend adds to every session's: pictures, the pointer and the clipboard
// out, keys, the mouse and the display's scale in. The display surface of an RDP tab drives it;
// like the rest of the backend, it runs on the tab's worker thread.
class RemoteDesktopBackend : public SessionBackend
{
    Q_OBJECT

public:
    explicit RemoteDesktopBackend(const Profile &profile);
    ~RemoteDesktopBackend() override;

Q_SIGNALS:
    // damage: where the frame differs from the previous one; empty means anywhere.
    void frameUpdated(QImage frame, QRegion damage = QRegion());
    void remoteDesktopSizeChanged(int width, int height);
    void remoteClipboardTextChanged(QString text);
    void cursorImageChanged(QImage image, QPoint hotspot);
    void cursorHidden();
    void cursorReset();

public Q_SLOTS:
    // Each does nothing unless overridden.
    virtual void updateDisplayScale(double devicePixelRatio);
    virtual void setClipboardText(QString text);
    virtual void sendKeyEvent(int key, uint nativeScanCode, QString text, bool pressed,
                              int modifiers);
    virtual void sendMouseMoveEvent(int x, int y);
    virtual void sendMouseButtonEvent(int x, int y, int button, bool pressed);
    virtual void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY);
};
