/*
 * Draws the remote desktop's frames and turns local keyboard, mouse and size changes into signals
 * in remote terms. targetRect() is the hinge: painting, damage, pointer positions and cursor size
 * are all derived from it, and it depends in turn on the scaling mode, the remote size and the
 * scroll bars. Code that changes one of these therefore updates the scroll bars first, then the
 * cursor, then repaints. Damage gathers in one region until a scaled paint brings its private copy
 * of the frame up to date. Keyboard state is kept apart from that: a table of keys sent down, the
 * progress of the release chord, and a grab that updateGrab() works out afresh at each change.
 */
#include "RdpDisplayWidget.h"

#include "RdpFrameSurface.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Each resize starts the wait again, so dragging a window edge gives one size report, 150 ms after
// the last step, instead of a stream of them.
constexpr int ViewportDelayMs = 150;
// Beyond this many rectangles the scaler's copy takes their bounding box.
constexpr int kMaximumUnscaledRects = 64;
const QSize DefaultRemoteSize(1280, 720);

// The scan code where there is one: a release may carry another key code than its press
// (Shift let go before "1" turns "!" into "1").
quint64 keyIdentity(const QKeyEvent *event)
{
    // Bit 32 keeps the two kinds of identity apart: scan code 30 becomes 4294967326, while a key
    // code fits in the lower 32 bits and cannot collide with it.
    if (event->nativeScanCode() != 0)
        return (quint64(1) << 32) | event->nativeScanCode();
    return quint64(uint(event->key()));
}

} // namespace

RdpDisplayWidget::RdpDisplayWidget(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is down, and the remote pointer would
    // stand still in between.
    setMouseTracking(true);
    setAutoFillBackground(false);
    // Every paint covers the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 200);
    m_viewportTimer.setSingleShot(true);
    m_viewportTimer.setInterval(ViewportDelayMs);
    connect(&m_viewportTimer, &QTimer::timeout, this, &RdpDisplayWidget::emitViewportMetrics);
    // Started here too, so the first size goes out even if no resize follows.
    m_viewportTimer.start();

    m_scalingMode = RdpPreferences::scalingMode();
    m_grabEnabled = RdpPreferences::keyboardGrab() == RdpPreferences::KeyboardGrab::Always;
    m_horizontalBar = new QScrollBar(Qt::Horizontal, this);
    m_verticalBar = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar *bar : {m_horizontalBar, m_verticalBar}) {
        bar->hide();
        // A scroll bar that took the focus would take the keyboard from the remote side.
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setSingleStep(32);
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
    m_grabBadge = new QLabel(tr("Keyboard grabbed \u2013 Ctrl+Alt releases"), this);
    m_grabBadge->setObjectName(QStringLiteral("keyboardGrabBadge"));
    // Clicks on the badge fall through to this widget and so to the remote desktop beneath it.
    m_grabBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_grabBadge->setStyleSheet(QStringLiteral("QLabel { background: rgba(16, 18, 20, 190); color: "
                                              "#eceff1; padding: 3px 8px; border-radius: 4px; }"));
    m_grabBadge->adjustSize();
    m_grabBadge->hide();
}

// Frames may come faster than paints. The damage is kept twice: in remote pixels in m_unscaled,
// for the scaler's copy, and in widget pixels through update(), for the screen.
void RdpDisplayWidget::setFrame(const QImage &image, const QRegion &damage)
{
    if (image.isNull())
        return;
    const bool sameLayout = !m_frame.isNull() && m_frame.size() == image.size();
    const QSize remote(std::max(image.width(), 1), std::max(image.height(), 1));
    const bool resized = remote != m_remoteSize;
    m_frame = image;
    m_remoteSize = remote;
    // A frame of another size, or one without damage given, counts as changed all over.
    m_unscaled += !sameLayout || damage.isEmpty() ? QRegion(image.rect()) : damage;
    if (m_unscaled.rectCount() > kMaximumUnscaledRects)
        m_unscaled = m_unscaled.boundingRect();
    // The scroll bars come before the damage is mapped below, since mapFromRemote() depends on the
    // room they leave.
    if (resized) {
        updateScrollBars();
        applyCursor();
    }
    if (!sameLayout || damage.isEmpty()) {
        update();
        return;
    }
    // Mapped rectangle by rectangle: small changes in two opposite corners then do not repaint
    // everything between them.
    QRegion exposed;
    for (const QRect &area : damage)
        exposed += mapFromRemote(area);
    update(exposed);
}

void RdpDisplayWidget::setRemoteDesktopSize(int width, int height)
{
    if (width < 1 || height < 1 || QSize(width, height) == m_remoteSize)
        return;
    m_remoteSize = QSize(width, height);
    // The old frame, the scaler's copy and the gathered damage are all in the old size's pixels.
    // With the frame gone, paintEvent() shows the waiting text until the next one arrives.
    m_frame = QImage();
    m_scalerCopy = QImage();
    m_unscaled = QRegion();
    updateScrollBars();
    // The cursor keeps its size on the frame, so a new scale gives it a new size.
    applyCursor();
    update();
}

void RdpDisplayWidget::setRemoteCursor(const QImage &image, QPoint hotspot)
{
    m_cursorImage = image;
    m_cursorHotspot = hotspot;
    m_cursorMode = CursorMode::Image;
    applyCursor();
}

void RdpDisplayWidget::hideRemoteCursor()
{
    m_cursorMode = CursorMode::Hidden;
    setCursor(Qt::BlankCursor);
}

void RdpDisplayWidget::resetRemoteCursor()
{
    m_cursorMode = CursorMode::Default;
    applyCursor();
}

QSize RdpDisplayWidget::effectiveRemoteSize() const
{
    if (m_remoteSize.width() > 0 && m_remoteSize.height() > 0)
        return m_remoteSize;
    if (!m_frame.isNull())
        return QSize(std::max(m_frame.width(), 1), std::max(m_frame.height(), 1));
    return DefaultRemoteSize;
}

// isVisibleTo() asks whether a bar would show if this widget did, so the answer also holds while
// the widget itself is hidden, when isVisible() would be false for both bars.
QRect RdpDisplayWidget::viewArea() const
{
    QRect area = rect();
    if (m_verticalBar->isVisibleTo(this))
        area.setWidth(area.width() - m_verticalBar->width());
    if (m_horizontalBar->isVisibleTo(this))
        area.setHeight(area.height() - m_horizontalBar->height());
    return area;
}

QRectF RdpDisplayWidget::targetRect() const
{
    const QRect area = viewArea();
    if (area.width() <= 0 || area.height() <= 0)
        return QRectF(0, 0, 0, 0);
    const QSizeF remote = effectiveRemoteSize();
    if (m_scalingMode == ScalingMode::Actual) {
        // Centred while it fits, scrolled once it does not.
        const qreal x = remote.width() <= area.width() ? (area.width() - remote.width()) / 2.0
                                                       : -m_horizontalBar->value();
        const qreal y = remote.height() <= area.height() ? (area.height() - remote.height()) / 2.0
                                                         : -m_verticalBar->value();
        // Rounded down to whole pixels, which lets paintEvent() take the unscaled path. An 800
        // pixel wide desktop in an area of 1001 starts at 100, not 100.5.
        return QRectF(QPointF(area.left() + std::floor(x), area.top() + std::floor(y)), remote);
    }
    // The tighter direction sets the scale. For 1280x720 in an area of 1000x800 that is 0.78125 by
    // width against 1.11 by height: the picture is 1000x562.5 and starts at y 118.75.
    const qreal scale = std::min(area.width() / remote.width(), area.height() / remote.height());
    const QSizeF size = remote * scale;
    return QRectF(area.left() + (area.width() - size.width()) / 2.0,
                  area.top() + (area.height() - size.height()) / 2.0, size.width(), size.height());
}

// Positions beside the picture land on its nearest edge, so a drag that leaves it keeps reporting
// usable coordinates. With 1280x720 shown at 1000x562.5 from y 118.75, the point (500, 400)
// becomes (640, 360).
QPoint RdpDisplayWidget::mapToRemote(QPointF position) const
{
    const QRectF target = targetRect();
    if (target.width() <= 0 || target.height() <= 0)
        return QPoint(0, 0);
    const QSize remote = effectiveRemoteSize();
    const qreal x = std::clamp(position.x(), target.left(), target.left() + target.width());
    const qreal y = std::clamp(position.y(), target.top(), target.top() + target.height());
    const int remoteX = int((x - target.left()) / std::max(target.width(), 1.0) * remote.width());
    const int remoteY = int((y - target.top()) / std::max(target.height(), 1.0) * remote.height());
    // The right and bottom edges still count as inside above, so x 1000 in that example gives
    // 1280, which is brought back to the last column, 1279.
    return QPoint(std::clamp(remoteX, 0, remote.width() - 1),
                  std::clamp(remoteY, 0, remote.height() - 1));
}

// Rounds outwards, so that no touched pixel is missed. At scale 0.78125 with the picture at x 0,
// remote columns 10 to 19 span 7.8125 to 15.625, which is pixels 7 to 15, widened to 6 to 16.
QRect RdpDisplayWidget::mapFromRemote(const QRect &area) const
{
    const QRectF target = targetRect();
    const QSize remote = effectiveRemoteSize();
    const qreal scaleX = target.width() / remote.width();
    const qreal scaleY = target.height() / remote.height();
    const QRectF mapped(target.left() + area.left() * scaleX, target.top() + area.top() * scaleY,
                        area.width() * scaleX, area.height() * scaleY);
    // One pixel more on each side: scaling spreads a remote pixel into its neighbours.
    return mapped.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
}

void RdpDisplayWidget::setScalingMode(ScalingMode mode)
{
    if (mode == m_scalingMode)
        return;
    m_scalingMode = mode;
    updateScrollBars();
    applyCursor();
    update();
    // Size changes are not reported in the other modes, so the server may be behind; the timer
    // sends it the present size.
    if (mode == ScalingMode::Dynamic)
        m_viewportTimer.start();
    Q_EMIT scalingModeChanged(mode);
}

void RdpDisplayWidget::setKeyboardGrabEnabled(bool enabled)
{
    m_grabEnabled = enabled;
    // Switching the grab on again also undoes an earlier release by the chord.
    m_grabReleased = false;
    updateGrab();
}

// The modifiers describe the state after each step: a press includes its own key, a release no
// longer does. The events go past m_keysDown, because each press has its release right here.
void RdpDisplayWidget::sendCtrlAltDel()
{
    const int control = Qt::ControlModifier;
    const int both = Qt::ControlModifier | Qt::AltModifier;
    Q_EMIT keyInput(Qt::Key_Control, 0, QString(), true, control);
    Q_EMIT keyInput(Qt::Key_Alt, 0, QString(), true, both);
    Q_EMIT keyInput(Qt::Key_Delete, 0, QString(), true, both);
    Q_EMIT keyInput(Qt::Key_Delete, 0, QString(), false, both);
    Q_EMIT keyInput(Qt::Key_Alt, 0, QString(), false, control);
    Q_EMIT keyInput(Qt::Key_Control, 0, QString(), false, 0);
}

bool RdpDisplayWidget::event(QEvent *event)
{
    // A move to another screen can change the pixel ratio without a resize, and both reported
    // values depend on it.
    if (event->type() == QEvent::ScreenChangeInternal)
        m_viewportTimer.start();
    // Accepting the override keeps the key from every shortcut and hands it to keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride && m_grabbed) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void RdpDisplayWidget::paintEvent(QPaintEvent *event)
{
    static const QColor background(QStringLiteral("#101214"));
    QPainter painter(this);
    if (m_frame.isNull()) {
        painter.fillRect(rect(), background);
        painter.setPen(QColor(QStringLiteral("#b0bec5")));
        painter.drawText(rect(), Qt::AlignCenter, tr("Waiting for remote desktop frame..."));
        return;
    }
    const QRectF target = targetRect();
    const QPoint origin = target.topLeft().toPoint();
    // Equal size is not enough: 800x600 fitted into 800x601 has scale 1 but starts at y 0.5, which
    // only paintScaled() can draw.
    if (target.size() == QSizeF(m_frame.size()) && QPointF(origin) == target.topLeft())
        paintActual(painter, event->region(), origin);
    else
        paintScaled(painter, event->region(), target);
}

void RdpDisplayWidget::paintActual(QPainter &painter, const QRegion &region, QPoint origin)
{
    static const QColor background(QStringLiteral("#101214"));
    const QRect placed(origin, m_frame.size());
    // Held until the method returns, as the frame's own pixels are read throughout the loop.
    const auto pixels = RdpFrameSurface::lockFor(m_frame);
    for (const QRect &area : region) {
        const QRect shown = area & placed;
        for (const QRect &beside : QRegion(area).subtracted(shown))
            painter.fillRect(beside, background);
        // Moving the rectangle back by the origin turns widget pixels into frame pixels. With the
        // origin at (100, 0), widget column 130 shows frame column 30.
        if (!shown.isEmpty())
            painter.drawImage(shown.topLeft(), m_frame, shown.translated(-origin));
    }
}

void RdpDisplayWidget::paintScaled(QPainter &painter, const QRegion &region, const QRectF &target)
{
    static const QColor background(QStringLiteral("#101214"));
    // Let go first, so the pool brings the same image up to date instead of taking another.
    m_scalerCopy = QImage();
    {
        // The inner block ends the lock with the copy, before the slow scaling starts.
        const auto pixels = RdpFrameSurface::lockFor(m_frame);
        m_scalerCopy = m_scalerPool.copy(m_frame, m_unscaled);
    }
    // An empty region means the copy matches the frame. paintActual() leaves the region alone, so
    // damage seen at 100% is still there for the first scaled paint after a change of mode.
    m_unscaled = QRegion();
    // Scaled without smoothing, the rows and columns a scale-down drops break text into blocks;
    // only placed half a pixel off, the picture is copied as it is.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != QSizeF(m_frame.size()));
    // One rectangle at a time: a rectangular clip lets the scaler touch only the pixels inside
    // it. The whole area is filled first, not only the bars: the scaled image may stop short of
    // its fractional edge, and the bars alone would leave a seam of stale pixels beside it.
    for (const QRect &area : region) {
        painter.setClipRect(area);
        painter.fillRect(area, background);
        painter.drawImage(target, m_scalerCopy);
    }
}

void RdpDisplayWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_viewportTimer.start();
    // The bars decide the target rectangle, from which applyCursor() takes its scale, hence this
    // order.
    updateScrollBars();
    applyCursor();
}

void RdpDisplayWidget::keyPressEvent(QKeyEvent *event)
{
    // Repeats of a held key go out as further presses but tell the chord nothing new.
    if (!event->isAutoRepeat())
        trackChord(event->key(), true);
    // A repeat overwrites its own entry, so one release clears the key however long it was held.
    m_keysDown.insert(keyIdentity(event), {event->key(), event->nativeScanCode()});
    Q_EMIT keyInput(event->key(), event->nativeScanCode(), event->text(), true,
                    int(event->modifiers()));
    event->accept();
}

void RdpDisplayWidget::keyReleaseEvent(QKeyEvent *event)
{
    // With auto-repeat Qt may deliver a release before each repeated press; passing these on would
    // make one held key look like many strokes.
    if (event->isAutoRepeat())
        return;
    const bool chordDone = trackChord(event->key(), false);
    // The release of a chord key still goes out, or the remote side would keep it held.
    if (m_keysDown.remove(keyIdentity(event)))
        Q_EMIT keyInput(event->key(), event->nativeScanCode(), event->text(), false,
                        int(event->modifiers()));
    event->accept();
    // Acted on only after the release has gone out, so the chord's last key is not left down on
    // the remote side.
    if (chordDone && m_grabbed) {
        m_grabReleased = true;
        updateGrab();
    }
}

// Ctrl down, Alt down arms the chord, and letting go of either one completes it. In
// Ctrl+Alt+Delete the Delete spoils it, so the releases that follow return false and the grab
// stays.
bool RdpDisplayWidget::trackChord(int key, bool pressed)
{
    const bool chordKey = key == Qt::Key_Control || key == Qt::Key_Alt;
    if (!chordKey) {
        // One held chord key is enough: after Ctrl+C, adding Alt without letting go of Ctrl does
        // not arm the chord.
        if (pressed && (m_controlHeld || m_altHeld))
            m_chord = Chord::Spoiled;
        return false;
    }
    (key == Qt::Key_Control ? m_controlHeld : m_altHeld) = pressed;
    if (pressed) {
        if (m_controlHeld && m_altHeld && m_chord == Chord::None)
            m_chord = Chord::Armed;
        return false;
    }
    const bool done = m_chord == Chord::Armed;
    // A spoiled chord stays spoiled until both keys are up. A completed one starts over at once,
    // though the other key may still be down.
    m_chord = (m_controlHeld || m_altHeld) && !done ? m_chord : Chord::None;
    return done;
}

void RdpDisplayWidget::mousePressEvent(QMouseEvent *event)
{
    // The focus comes first, because updateGrab() refuses a grab without it. The click that takes
    // the grab back is still sent to the remote side.
    setFocus(Qt::MouseFocusReason);
    if (m_grabEnabled && m_grabReleased) {
        m_grabReleased = false;
        updateGrab();
    }
    const QPoint remote = mapToRemote(event->position());
    Q_EMIT mouseButtonInput(remote.x(), remote.y(), int(event->button()), true);
    event->accept();
}

void RdpDisplayWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint remote = mapToRemote(event->position());
    Q_EMIT mouseButtonInput(remote.x(), remote.y(), int(event->button()), false);
    event->accept();
}

void RdpDisplayWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint remote = mapToRemote(event->position());
    Q_EMIT mouseMoveInput(remote.x(), remote.y());
    event->accept();
}

void RdpDisplayWidget::wheelEvent(QWheelEvent *event)
{
    const QPoint remote = mapToRemote(event->position());
    const QPoint delta = event->angleDelta();
    // The wheel delta stays in Qt's unit, eighths of a degree, where a usual wheel notch is 120;
    // converting it is left to the receiver.
    Q_EMIT mouseWheelInput(remote.x(), remote.y(), delta.x(), delta.y());
    event->accept();
}

bool RdpDisplayWidget::focusNextPrevChild(bool)
{
    // Tab and Backtab belong to the remote desktop, not to the local focus chain.
    return false;
}

void RdpDisplayWidget::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    updateGrab();
}

void RdpDisplayWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Keys let go elsewhere never come back as releases: a shortcut that moved the keyboard
    // (Alt+1, Ctrl+Shift+W) would leave its modifiers held on the remote side.
    m_controlHeld = m_altHeld = false;
    m_chord = Chord::None;
    // The table is emptied before the signals go out, so a real release that still arrives finds
    // no entry and is not sent twice.
    const QHash<quint64, HeldKey> held = std::exchange(m_keysDown, {});
    for (const HeldKey &key : held)
        Q_EMIT keyInput(key.key, key.nativeScanCode, QString(), false, 0);
    updateGrab();
}

void RdpDisplayWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateGrab();
}

void RdpDisplayWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Being enabled is one of the grab's conditions, so the grab must be worked out again when it
    // changes.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ActivationChange)
        updateGrab();
}

// The one place that takes or gives up the grab. It derives the wanted state from all conditions
// at once, so event handlers can call it freely after a change.
void RdpDisplayWidget::updateGrab()
{
    const bool wanted
            = m_grabEnabled && !m_grabReleased && isEnabled() && isVisible() && hasFocus();
    // Returning on an unchanged state keeps grabKeyboard() and releaseKeyboard() strictly
    // alternating and keyboardGrabChanged() free of repeats.
    if (wanted == m_grabbed)
        return;
    m_grabbed = wanted;
    if (wanted)
        grabKeyboard();
    else
        releaseKeyboard();
    m_grabBadge->setVisible(wanted);
    placeBadge();
    Q_EMIT keyboardGrabChanged(wanted);
}

void RdpDisplayWidget::setBadgeTopInset(int inset)
{
    m_badgeTopInset = inset;
    placeBadge();
}

void RdpDisplayWidget::placeBadge()
{
    const QRect area = viewArea();
    m_grabBadge->move(area.right() - m_grabBadge->width() - 8, area.top() + m_badgeTopInset + 8);
    // Raised so that its sibling scroll bars cannot cover it.
    m_grabBadge->raise();
}

void RdpDisplayWidget::updateScrollBars()
{
    const bool actual = m_scalingMode == ScalingMode::Actual;
    const QSize remote = effectiveRemoteSize();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool horizontal = actual && remote.width() > width();
    bool vertical = actual && remote.height() > height();
    // One bar takes room that can make the other necessary. With 1280x720 in a widget of 1200x725
    // and bars 16 wide, the width needs a bar, which leaves 709 of height, less than 720, so the
    // vertical bar comes too.
    if (horizontal && !vertical)
        vertical = actual && remote.height() > height() - extent;
    if (vertical && !horizontal)
        horizontal = actual && remote.width() > width() - extent;
    const int areaWidth = width() - (vertical ? extent : 0);
    const int areaHeight = height() - (horizontal ? extent : 0);
    m_horizontalBar->setGeometry(0, areaHeight, areaWidth, extent);
    // The range is the hidden part: 1280 less the 1184 left beside the vertical bar gives 0 to 96.
    // Qt pulls the bar's value into a range that shrinks, so the picture is not scrolled past its
    // end.
    m_horizontalBar->setRange(0, std::max(0, remote.width() - areaWidth));
    m_horizontalBar->setPageStep(std::max(1, areaWidth));
    m_horizontalBar->setVisible(horizontal);
    m_verticalBar->setGeometry(areaWidth, 0, extent, areaHeight);
    m_verticalBar->setRange(0, std::max(0, remote.height() - areaHeight));
    m_verticalBar->setPageStep(std::max(1, areaHeight));
    m_verticalBar->setVisible(vertical);
    // Last, because viewArea() reads the visibility and size the bars have just been given.
    placeBadge();
}

void RdpDisplayWidget::applyCursor()
{
    if (m_cursorMode == CursorMode::Hidden) {
        setCursor(Qt::BlankCursor);
        return;
    }
    if (m_cursorMode == CursorMode::Default || m_cursorImage.isNull()) {
        // Without a cursor of its own the widget shows the one it inherits from its parent.
        unsetCursor();
        return;
    }
    QImage image = m_cursorImage;
    QPoint hotspot = m_cursorHotspot;
    const QSize remote = effectiveRemoteSize();
    const QRectF target = targetRect();
    if (!remote.isEmpty() && target.width() > 0 && target.height() > 0) {
        // The cursor keeps the size it has on the scaled frame.
        const qreal scale = target.width() / remote.width();
        if (!qFuzzyCompare(scale, 1.0)) {
            // At least one pixel each way, since a strong scale-down could round a small cursor to
            // nothing.
            const QSize scaled(std::max(1, int(std::lround(image.width() * scale))),
                               std::max(1, int(std::lround(image.height() * scale))));
            image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        // The hotspot shrinks with the image: at scale 0.5 a 32x32 cursor with its hotspot at (10,
        // 4) becomes 16x16 with (5, 2). It is kept from going below 0 because QCursor takes a
        // negative hotspot to mean the centre.
        hotspot = QPoint(std::clamp(int(std::lround(hotspot.x() * scale)), 0, image.width()),
                         std::clamp(int(std::lround(hotspot.y() * scale)), 0, image.height()));
    }
    setCursor(QCursor(QPixmap::fromImage(image), hotspot.x(), hotspot.y()));
}

void RdpDisplayWidget::emitViewportMetrics()
{
    // The first report still goes out in every mode: it is the size a connection starts with.
    if (m_scalingMode != ScalingMode::Dynamic && m_viewportReported)
        return;
    m_viewportReported = true;
    const QSize logical(std::max(width(), 1), std::max(height(), 1));
    const qreal reported = devicePixelRatio();
    // A ratio below 1 is reported as 1 and one above 4 as 4; zero or less counts as 1.
    const qreal ratio = reported > 0 ? std::clamp(reported, 1.0, 4.0) : 1.0;
    // Sizes go out in device pixels: a widget of 1000x600 at ratio 1.5 reports 1500x900, then the
    // scale 1.5 by itself.
    Q_EMIT viewportSizeChanged(int(std::lround(logical.width() * ratio)),
                               int(std::lround(logical.height() * ratio)));
    Q_EMIT displayScaleChanged(ratio);
}
