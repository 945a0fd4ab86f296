#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QTimer>
#include <QWidget>

// Shows the remote desktop scaled to fit with its aspect ratio kept, and reports input in remote
// pixels. Knows nothing of the protocol: the session tab feeds it frames and forwards its signals.
class RdpDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    enum class CursorMode { Default = 0, Image = 1, Hidden = 2 };
    Q_ENUM(CursorMode)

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

Q_SIGNALS:
    void keyInput(int key, uint nativeScanCode, QString text, bool pressed, int modifiers);
    void mouseMoveInput(int x, int y);
    void mouseButtonInput(int x, int y, int button, bool pressed);
    void mouseWheelInput(int x, int y, int deltaX, int deltaY);
    void viewportSizeChanged(int width, int height);
    void displayScaleChanged(double devicePixelRatio);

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

private:
    void applyCursor();
    void emitViewportMetrics();

    QImage m_frame;
    QSize m_remoteSize {1280, 720};
    QImage m_cursorImage;
    QPoint m_cursorHotspot;
    CursorMode m_cursorMode = CursorMode::Default;
    QTimer m_viewportTimer;
};
