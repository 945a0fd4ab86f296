#pragma once

#include "RdpFramePool.h"
#include "RdpPreferences.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPainter;
class QScrollBar;

// Shows the remote desktop fitted, at 100% with scroll bars or at the widget's own size, and
// reports input in remote pixels. Knows nothing of the protocol: the session tab feeds it frames
// and forwards its signals. While the keyboard grab is on, every key goes to the remote side,
// the application's shortcuts too, save the release chord Ctrl+Alt.
class RdpDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    enum class CursorMode { Default = 0, Image = 1, Hidden = 2 };
    Q_ENUM(CursorMode)
    using ScalingMode = RdpPreferences::ScalingMode;

    explicit RdpDisplayWidget(QWidget *parent = nullptr);

    // damage: where the frame differs from the previous one, in remote pixels; empty means
    // anywhere. Only that part of the widget is repainted.
    void setFrame(const QImage &image, const QRegion &damage = QRegion());
    void setRemoteDesktopSize(int width, int height);
    void setRemoteCursor(const QImage &image, QPoint hotspot);
    void hideRemoteCursor();
    void resetRemoteCursor();

    QImage frame() const { return m_frame; }
    QSize remoteSize() const { return m_remoteSize; }
    CursorMode cursorMode() const { return m_cursorMode; }
    QSize effectiveRemoteSize() const;
    // Where the frame is drawn, in widget coordinates.
    QRectF targetRect() const;
    QPoint mapToRemote(QPointF position) const;
    // The widget pixels that show the given remote pixels.
    QRect mapFromRemote(const QRect &area) const;
    // The part of the widget the frame may use: all of it, less the scroll bars at 100%.
    QRect viewArea() const;

    // Dynamic: the remote desktop follows the widget's size (when the server can), shown as Fit
    // until it does. Fit and 100% keep the remote size the connection started with.
    void setScalingMode(ScalingMode mode);
    ScalingMode scalingMode() const { return m_scalingMode; }
    QScrollBar *horizontalScrollBar() const { return m_horizontalBar; }
    QScrollBar *verticalScrollBar() const { return m_verticalBar; }
    // The grab takes hold while the widget has the focus; the release chord lets go until the
    // next click into the widget or the next call.
    void setKeyboardGrabEnabled(bool enabled);
    bool isKeyboardGrabEnabled() const { return m_grabEnabled; }
    bool isKeyboardGrabbed() const { return m_grabbed; }
    // Control, Alt and Delete down, then up in reverse, as a Windows server expects them.
    void sendCtrlAltDel();
    // Room kept free above the grab badge, for a bar that comes down over the top edge.
    void setBadgeTopInset(int inset);

Q_SIGNALS:
    void keyInput(int key, uint nativeScanCode, QString text, bool pressed, int modifiers);
    void mouseMoveInput(int x, int y);
    void mouseButtonInput(int x, int y, int button, bool pressed);
    void mouseWheelInput(int x, int y, int deltaX, int deltaY);
    void viewportSizeChanged(int width, int height);
    void displayScaleChanged(double devicePixelRatio);
    void scalingModeChanged(RdpPreferences::ScalingMode mode);
    void keyboardGrabChanged(bool grabbed);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Chord { None, Armed, Spoiled };

    // At 100 %, straight from the frame's damaged rectangles; scaled, from a copy of the frame
    // the scaler may take its time over without keeping the decoder from drawing.
    void paintActual(QPainter &painter, const QRegion &region, QPoint origin);
    void paintScaled(QPainter &painter, const QRegion &region, const QRectF &target);
    void applyCursor();
    void emitViewportMetrics();
    void updateScrollBars();
    void updateGrab();
    void placeBadge();
    // Whether the key ends the release chord, which then lets the grab go.
    bool trackChord(int key, bool pressed);
    void emitKey(int key, bool pressed, int modifiers);

    QImage m_frame;
    // Where the frame changed since the scaler's copy was brought up to date.
    QRegion m_unscaled;
    RdpFramePool m_scalerPool;
    QImage m_scalerCopy;
    QSize m_remoteSize {1280, 720};
    QImage m_cursorImage;
    QPoint m_cursorHotspot;
    CursorMode m_cursorMode = CursorMode::Default;
    QTimer m_viewportTimer;
    ScalingMode m_scalingMode = ScalingMode::Dynamic;
    bool m_viewportReported = false;
    QScrollBar *m_horizontalBar = nullptr;
    QScrollBar *m_verticalBar = nullptr;
    QLabel *m_grabBadge = nullptr;
    bool m_grabEnabled = false;
    bool m_grabReleased = false;
    bool m_grabbed = false;
    int m_badgeTopInset = 0;
    bool m_controlHeld = false;
    bool m_altHeld = false;
    Chord m_chord = Chord::None;
    struct HeldKey
    {
        int key = 0;
        uint nativeScanCode = 0;
    };
    // Keys whose press went to the remote side; a release of any other key belongs to a local
    // shortcut that took its press.
    QHash<quint64, HeldKey> m_keysDown;
};
