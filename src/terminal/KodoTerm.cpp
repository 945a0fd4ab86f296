#include "KodoTerm.h"

#include "PtyProcess.h"
#include "TerminalSelection.h"
#include "TerminalSurface.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace {

// Repaints are coalesced to about one per display frame.
constexpr int kFrameIntervalMs = 16;

enum MouseButton { LeftButton = 1, MiddleButton = 2, RightButton = 3, WheelUp = 4, WheelDown = 5 };

int vtermButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return LeftButton;
    case Qt::MiddleButton:
        return MiddleButton;
    case Qt::RightButton:
        return RightButton;
    default:
        return 0;
    }
}

} // namespace

struct KodoTerm::Private
{
    explicit Private(KodoTerm *q)
        : q(q)
    { }

    void applyFont();
    void updateGeometry();
    void scheduleRepaint();
    void repaintNow();
    void updateScrollBar();
    void onHistoryChanged();
    QPoint cellAt(QPointF position) const;
    TerminalSelection::Point selectionPoint(QPointF position) const;
    bool forwardsMouse(Qt::KeyboardModifiers modifiers) const;
    void paintRow(QPainter &painter, int viewRow);
    void paintCursor(QPainter &painter);

    KodoTerm *q;
    KodoTermConfig config;
    TerminalSurface *surface = nullptr;
    PtyProcess *process = nullptr;
    QScrollBar *scrollBar = nullptr;
    QTimer frameTimer;
    QFont fonts[4];
    qreal cellWidth = 8;
    int cellHeight = 16;
    int ascent = 12;
    int scrollOffset = 0;
    qint64 lastLinesScrolledOff = 0;
    int dirtyFirst = -1;
    int dirtyLast = -1;
    bool fullRepaint = true;
    bool focused = false;
    bool alternateScreen = false;

    TerminalSelection selection;
    bool selecting = false;
    QElapsedTimer lastDoubleClick;
    QPoint lastDoubleClickCell;
};

void KodoTerm::Private::applyFont()
{
    QFont base = config.font;
    base.setKerning(false);
    base.setStyleStrategy(config.textAntialiasing ? QFont::PreferAntialias : QFont::NoAntialias);
    for (int i = 0; i < 4; ++i) {
        fonts[i] = base;
        fonts[i].setBold(i & 1);
        fonts[i].setItalic(i & 2);
    }
    const QFontMetricsF metrics(base);
    cellWidth = std::max<qreal>(1.0, metrics.horizontalAdvance(QLatin1Char('M')));
    cellHeight = std::max(1, int(std::ceil(metrics.height())));
    ascent = int(std::ceil(metrics.ascent()));
    updateGeometry();
    fullRepaint = true;
    q->update();
}

void KodoTerm::Private::updateGeometry()
{
    const int barWidth = scrollBar->sizeHint().width();
    scrollBar->setGeometry(q->width() - barWidth, 0, barWidth, q->height());
    // Before the widget is shown its size means nothing yet; the terminal keeps 80x24.
    if (!q->isVisible())
        return;
    const int columns = std::max(1, int((q->width() - barWidth) / cellWidth));
    const int rows = std::max(1, q->height() / cellHeight);
    if (rows == surface->rows() && columns == surface->columns())
        return;
    surface->resize(rows, columns);
    // The emulation may keep a minimum size; the program must see the size it has.
    process->resize(surface->rows(), surface->columns());
    updateScrollBar();
}

void KodoTerm::Private::scheduleRepaint()
{
    if (!frameTimer.isActive())
        frameTimer.start();
}

void KodoTerm::Private::repaintNow()
{
    updateScrollBar();
    if (fullRepaint || scrollOffset != 0) {
        q->update();
    } else if (dirtyFirst >= 0) {
        q->update(QRect(0, dirtyFirst * cellHeight, q->width() - scrollBar->width(),
                        (dirtyLast - dirtyFirst + 1) * cellHeight));
    }
    fullRepaint = false;
    dirtyFirst = dirtyLast = -1;
}

void KodoTerm::Private::updateScrollBar()
{
    const QSignalBlocker blocker(scrollBar);
    const int history = surface->historySize();
    scrollBar->setRange(0, history);
    scrollBar->setPageStep(surface->rows());
    scrollBar->setValue(history - scrollOffset);
}

void KodoTerm::Private::onHistoryChanged()
{
    const qint64 scrolled = surface->linesScrolledOff();
    // A reader scrolled back keeps looking at the same lines while output arrives.
    if (scrollOffset > 0)
        scrollOffset += int(std::clamp<qint64>(scrolled - lastLinesScrolledOff, -1000000, 1000000));
    lastLinesScrolledOff = scrolled;
    scrollOffset = std::clamp(scrollOffset, 0, surface->historySize());
    fullRepaint = true;
    scheduleRepaint();
}

QPoint KodoTerm::Private::cellAt(QPointF position) const
{
    const int column = std::clamp(int(position.x() / cellWidth), 0, surface->columns() - 1);
    const int row = std::clamp(int(position.y() / cellHeight), 0, surface->rows() - 1);
    return {column, row};
}

TerminalSelection::Point KodoTerm::Private::selectionPoint(QPointF position) const
{
    const QPoint cell = cellAt(position);
    return {surface->linesScrolledOff() + cell.y() - scrollOffset, cell.x()};
}

bool KodoTerm::Private::forwardsMouse(Qt::KeyboardModifiers modifiers) const
{
    // Shift always selects, as in xterm.
    return surface->mouseMode() != TerminalSurface::MouseMode::None
            && !(modifiers & Qt::ShiftModifier);
}

void KodoTerm::Private::paintRow(QPainter &painter, int viewRow)
{
    const int row = viewRow - scrollOffset;
    const TerminalLine *line = surface->lineAt(row);
    const qint64 lineId = surface->linesScrolledOff() + row;
    const int columns = surface->columns();
    const int top = viewRow * cellHeight;
    const bool screenReverse = surface->isReverseVideo();
    const bool hasSelection = !selection.isEmpty();
    const StoredCell blank;

    QString run;
    int column = 0;
    while (column < columns) {
        const StoredCell &cell
                = line && size_t(column) < line->cells.size() ? line->cells[size_t(column)] : blank;
        const bool selected = hasSelection && selection.contains(lineId, column);
        const bool bold = cell.attrs & StoredCell::Bold;
        QColor fg = surface->resolveColor(cell.fg, true, bold);
        QColor bg = surface->resolveColor(cell.bg, false, false);
        if (bool(cell.attrs & StoredCell::Reverse) != screenReverse)
            std::swap(fg, bg);
        if (selected)
            std::swap(fg, bg);

        // Plain ASCII cells of one style are drawn as one string; anything else on its own so
        // that wide and combined characters stay on the grid.
        auto simple = [line](const StoredCell &c, int col) {
            return c.ch < 0x7f && !(c.attrs & (StoredCell::WideLeft | StoredCell::WideRight))
                    && (!line || line->marks.isEmpty() || !line->marks.contains(col));
        };
        int span = 1;
        run.clear();
        if (simple(cell, column)) {
            run.append(QChar(cell.ch ? char16_t(cell.ch) : u' '));
            while (column + span < columns && line && size_t(column + span) < line->cells.size()) {
                const StoredCell &next = line->cells[size_t(column + span)];
                if (next.fg != cell.fg || next.bg != cell.bg || next.attrs != cell.attrs
                    || !simple(next, column + span)
                    || (hasSelection && selection.contains(lineId, column + span) != selected))
                    break;
                run.append(QChar(next.ch ? char16_t(next.ch) : u' '));
                ++span;
            }
        } else if (cell.attrs & StoredCell::WideLeft) {
            span = column + 1 < columns ? 2 : 1;
            run = QString::fromUcs4(&cell.ch, 1);
        } else if (!(cell.attrs & StoredCell::WideRight) && cell.ch) {
            run = QString::fromUcs4(&cell.ch, 1);
            if (line)
                run += line->marks.value(column);
        }

        const QRectF rect(column * cellWidth, top, span * cellWidth, cellHeight);
        if (bg != surface->theme().background || screenReverse || selected)
            painter.fillRect(rect, bg);
        const bool blankRun = run.isEmpty() || run.trimmed().isEmpty();
        if (!blankRun) {
            painter.setPen(fg);
            painter.setFont(fonts[(bold ? 1 : 0) | ((cell.attrs & StoredCell::Italic) ? 2 : 0)]);
            painter.drawText(QPointF(rect.left(), top + ascent), run);
        }
        if (cell.attrs & (StoredCell::Underline | StoredCell::Strike)) {
            painter.setPen(fg);
            if (cell.attrs & StoredCell::Underline)
                painter.drawLine(QPointF(rect.left(), top + ascent + 1.5),
                                 QPointF(rect.right(), top + ascent + 1.5));
            if (cell.attrs & StoredCell::Strike)
                painter.drawLine(QPointF(rect.left(), top + cellHeight / 2.0),
                                 QPointF(rect.right(), top + cellHeight / 2.0));
        }
        column += span;
    }
}

void KodoTerm::Private::paintCursor(QPainter &painter)
{
    if (!surface->cursorVisible())
        return;
    const QPoint cursor = surface->cursorPosition();
    const int viewRow = cursor.y() + scrollOffset;
    if (viewRow < 0 || viewRow >= surface->rows())
        return;
    const TerminalCell cell = surface->cell(cursor.y(), cursor.x());
    const int span = cell.width == 2 ? 2 : 1;
    const QRectF rect(cursor.x() * cellWidth, viewRow * cellHeight, span * cellWidth, cellHeight);
    const QColor color = surface->theme().foreground;
    if (!focused) {
        painter.setPen(color);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    switch (surface->cursorShape()) {
    case TerminalSurface::CursorShape::Block:
        painter.fillRect(rect, color);
        if (!cell.text.isEmpty()) {
            painter.setPen(surface->theme().background);
            painter.setFont(fonts[(cell.bold ? 1 : 0) | (cell.italic ? 2 : 0)]);
            painter.drawText(QPointF(rect.left(), rect.top() + ascent), cell.text);
        }
        break;
    case TerminalSurface::CursorShape::Underline:
        painter.fillRect(QRectF(rect.left(), rect.bottom() - 2, rect.width(), 2), color);
        break;
    case TerminalSurface::CursorShape::Bar:
        painter.fillRect(QRectF(rect.left(), rect.top(), 2, rect.height()), color);
        break;
    }
}

KodoTerm::KodoTerm(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);

    d->surface = new TerminalSurface(24, 80, this);
    d->surface->setMaxScrollback(d->config.maxScrollback);
    d->process = new PtyProcess(this);
    d->scrollBar = new QScrollBar(Qt::Vertical, this);
    d->scrollBar->setCursor(Qt::ArrowCursor);
    d->scrollBar->setFocusPolicy(Qt::NoFocus);
    d->frameTimer.setSingleShot(true);
    d->frameTimer.setInterval(kFrameIntervalMs);

    connect(&d->frameTimer, &QTimer::timeout, this, [this] { d->repaintNow(); });
    connect(d->surface, &TerminalSurface::damaged, this, [this](int first, int last) {
        // A selection belongs to the screen it was made on.
        if (d->surface->isAlternateScreen() != d->alternateScreen) {
            d->alternateScreen = d->surface->isAlternateScreen();
            d->selection.clear();
            d->fullRepaint = true;
        }
        d->dirtyFirst = d->dirtyFirst < 0 ? first : std::min(d->dirtyFirst, first);
        d->dirtyLast = std::max(d->dirtyLast, last);
        d->scheduleRepaint();
    });
    connect(d->surface, &TerminalSurface::historyChanged, this, [this] { d->onHistoryChanged(); });
    connect(d->surface, &TerminalSurface::outputReady, d->process, &PtyProcess::write);
    connect(d->surface, &TerminalSurface::cwdChanged, this, &KodoTerm::cwdChanged);
    connect(d->surface, &TerminalSurface::titleChanged, this, &KodoTerm::titleChanged);
    connect(d->process, &PtyProcess::dataReceived, d->surface, &TerminalSurface::write);
    connect(d->process, &PtyProcess::finished, this, &KodoTerm::finished);
    connect(d->scrollBar, &QScrollBar::valueChanged, this,
            [this](int value) { setScrollOffset(d->surface->historySize() - value); });

    d->applyFont();
}

KodoTerm::~KodoTerm()
{
    // The children's signals reach lambdas that use d; end them while d still exists.
    delete d->process;
    delete d->surface;
}

KodoTermConfig KodoTerm::configuration() const
{
    return d->config;
}

void KodoTerm::setConfiguration(const KodoTermConfig &config)
{
    d->config = config;
    if (d->config.font.pointSizeF() <= 0 && d->config.font.pixelSize() <= 0)
        d->config.font.setPointSize(KodoTermConfig::defaultPointSize);
    d->surface->setMaxScrollback(config.maxScrollback);
    d->surface->setBoldIsBright(config.boldIsBright);
    d->applyFont();
}

void KodoTerm::setTheme(const TerminalTheme::ThemeInfo &theme)
{
    d->surface->setTheme(theme);
    d->fullRepaint = true;
    update();
}

TerminalTheme::ThemeInfo KodoTerm::theme() const
{
    return d->surface->theme();
}

void KodoTerm::setProgram(const QString &program)
{
    d->process->setProgram(program);
}

void KodoTerm::setArguments(const QStringList &arguments)
{
    d->process->setArguments(arguments);
}

void KodoTerm::setProcessEnvironment(const QProcessEnvironment &environment)
{
    d->process->setProcessEnvironment(environment);
}

void KodoTerm::setWorkingDirectory(const QString &directory)
{
    d->process->setWorkingDirectory(directory);
}

bool KodoTerm::start(bool reset)
{
    if (reset) {
        d->surface->reset();
        d->selection.clear();
        d->scrollOffset = 0;
        d->lastLinesScrolledOff = 0;
    }
    d->updateGeometry();
    return d->process->start(d->surface->rows(), d->surface->columns());
}

bool KodoTerm::isRunning() const
{
    return d->process->isRunning();
}

QString KodoTerm::errorString() const
{
    return d->process->errorString();
}

void KodoTerm::kill()
{
    d->process->kill();
}

void KodoTerm::clearScrollback()
{
    d->surface->clearScrollback();
    d->scrollOffset = 0;
    d->fullRepaint = true;
    d->repaintNow();
}

void KodoTerm::zoomIn()
{
    d->config.font.setPointSizeF(std::floor(d->config.font.pointSizeF()) + 1);
    d->applyFont();
}

void KodoTerm::zoomOut()
{
    const qreal size = d->config.font.pointSizeF();
    if (size <= 1)
        return;
    d->config.font.setPointSizeF(std::max<qreal>(1, std::ceil(size) - 1));
    d->applyFont();
}

void KodoTerm::resetZoom()
{
    d->config.font.setPointSize(KodoTermConfig::defaultPointSize);
    d->applyFont();
}

int KodoTerm::rows() const
{
    return d->surface->rows();
}

int KodoTerm::columns() const
{
    return d->surface->columns();
}

QString KodoTerm::screenText() const
{
    return d->surface->screenText();
}

TerminalCell KodoTerm::cellAt(int row, int column) const
{
    return d->surface->cell(row, column);
}

TerminalSurface *KodoTerm::surface() const
{
    return d->surface;
}

int KodoTerm::scrollOffset() const
{
    return d->scrollOffset;
}

void KodoTerm::setScrollOffset(int lines)
{
    lines = std::clamp(lines, 0, d->surface->historySize());
    if (lines == d->scrollOffset)
        return;
    d->scrollOffset = lines;
    d->updateScrollBar();
    d->fullRepaint = true;
    update();
}

QString KodoTerm::selectedText() const
{
    if (d->selection.isEmpty())
        return {};
    const qint64 base = d->surface->linesScrolledOff();
    const TerminalSelection::Point begin = d->selection.begin();
    const TerminalSelection::Point end = d->selection.end();
    const int first = int(std::max<qint64>(begin.line - base, -d->surface->historySize()));
    const int last = int(std::min<qint64>(end.line - base, d->surface->rows() - 1));
    if (first > last)
        return {};
    const int firstColumn = begin.line - base == first ? begin.column : 0;
    const int lastColumn = end.line - base == last ? end.column : d->surface->columns() - 1;
    return d->surface->text(QPoint(firstColumn, first), QPoint(lastColumn, last));
}

void KodoTerm::copy()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void KodoTerm::paste()
{
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    setScrollOffset(0);
    d->surface->paste(text);
}

QSize KodoTerm::sizeHint() const
{
    return QSize(int(80 * d->cellWidth) + d->scrollBar->sizeHint().width(), 24 * d->cellHeight);
}

void KodoTerm::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QColor background = d->surface->isReverseVideo() ? d->surface->theme().foreground
                                                           : d->surface->theme().background;
    painter.fillRect(event->rect(), background);
    const int first = std::max(0, event->rect().top() / d->cellHeight);
    const int last = std::min(d->surface->rows() - 1, event->rect().bottom() / d->cellHeight);
    for (int viewRow = first; viewRow <= last; ++viewRow)
        d->paintRow(painter, viewRow);
    d->paintCursor(painter);
}

void KodoTerm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    d->updateGeometry();
}

void KodoTerm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    d->updateGeometry();
    d->fullRepaint = true;
}

bool KodoTerm::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy and paste belong to the terminal even when the window has such shortcuts.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool ctrlShift = (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
                == (Qt::ControlModifier | Qt::ShiftModifier);
        if (ctrlShift && (key->key() == Qt::Key_C || key->key() == Qt::Key_V)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void KodoTerm::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrlShift = (mods & (Qt::ControlModifier | Qt::ShiftModifier))
            == (Qt::ControlModifier | Qt::ShiftModifier);
    if (ctrlShift && event->key() == Qt::Key_C) {
        copy();
        return;
    }
    if (ctrlShift && event->key() == Qt::Key_V) {
        paste();
        return;
    }
    if ((mods & Qt::ShiftModifier) && !(mods & Qt::ControlModifier)) {
        switch (event->key()) {
        case Qt::Key_PageUp:
            setScrollOffset(d->scrollOffset + std::max(1, rows() - 1));
            return;
        case Qt::Key_PageDown:
            setScrollOffset(d->scrollOffset - std::max(1, rows() - 1));
            return;
        case Qt::Key_Insert:
            paste();
            return;
        default:
            break;
        }
    }
    if (d->surface->sendKey(event->key(), mods, event->text())) {
        setScrollOffset(0);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KodoTerm::mousePressEvent(QMouseEvent *event)
{
    const QPoint cell = d->cellAt(event->position());
    if (d->forwardsMouse(event->modifiers())) {
        if (const int button = vtermButton(event->button())) {
            d->surface->mouseMove(cell.y(), cell.x(), event->modifiers());
            d->surface->mouseButton(button, true, event->modifiers());
        }
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QApplication::clipboard();
        const QString text = clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection)
                                                            : clipboard->text();
        if (!text.isEmpty()) {
            setScrollOffset(0);
            d->surface->paste(text);
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const bool tripleClick = d->lastDoubleClick.isValid()
            && d->lastDoubleClick.elapsed() < QApplication::doubleClickInterval()
            && d->lastDoubleClickCell == cell;
    d->lastDoubleClick.invalidate();
    d->selection.start(*d->surface, d->selectionPoint(event->position()),
                       tripleClick ? TerminalSelection::Mode::Line
                                   : TerminalSelection::Mode::Character);
    d->selecting = true;
    d->fullRepaint = true;
    update();
}

void KodoTerm::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (d->forwardsMouse(event->modifiers()) || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    d->selection.start(*d->surface, d->selectionPoint(event->position()),
                       TerminalSelection::Mode::Word);
    d->selecting = true;
    d->lastDoubleClick.start();
    d->lastDoubleClickCell = d->cellAt(event->position());
    update();
}

void KodoTerm::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint cell = d->cellAt(event->position());
    if (d->forwardsMouse(event->modifiers())) {
        d->surface->mouseMove(cell.y(), cell.x(), event->modifiers());
        return;
    }
    if (!d->selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past the top or bottom edge scrolls the history along.
    if (event->position().y() < 0)
        setScrollOffset(d->scrollOffset + 1);
    else if (event->position().y() >= height())
        setScrollOffset(d->scrollOffset - 1);
    d->selection.extend(*d->surface, d->selectionPoint(event->position()));
    update();
}

void KodoTerm::mouseReleaseEvent(QMouseEvent *event)
{
    if (d->forwardsMouse(event->modifiers())) {
        if (const int button = vtermButton(event->button()))
            d->surface->mouseButton(button, false, event->modifiers());
        return;
    }
    if (event->button() != Qt::LeftButton || !d->selecting)
        return;
    d->selecting = false;
    QClipboard *clipboard = QApplication::clipboard();
    const QString text = selectedText();
    if (!text.isEmpty() && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void KodoTerm::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    if (d->forwardsMouse(event->modifiers())) {
        const QPoint cell = d->cellAt(event->position());
        d->surface->mouseMove(cell.y(), cell.x(), event->modifiers());
        for (int i = 0; i < std::abs(steps); ++i) {
            d->surface->mouseButton(steps > 0 ? WheelUp : WheelDown, true, event->modifiers());
            d->surface->mouseButton(steps > 0 ? WheelUp : WheelDown, false, event->modifiers());
        }
        return;
    }
    const int lines = steps * d->config.scrollWheelLines;
    if (d->surface->isAlternateScreen()) {
        // Full-screen programs without mouse reporting scroll by cursor keys, as in xterm.
        for (int i = 0; i < std::abs(lines); ++i)
            d->surface->sendKey(lines > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier, QString());
        return;
    }
    setScrollOffset(d->scrollOffset + lines);
}

void KodoTerm::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    d->focused = true;
    d->surface->focusChanged(true);
    update();
}

void KodoTerm::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    d->focused = false;
    d->surface->focusChanged(false);
    update();
}

bool KodoTerm::focusNextPrevChild(bool)
{
    // Tab and Shift+Tab belong to the program in the terminal.
    return false;
}

void KodoTerm::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty()) {
        setScrollOffset(0);
        d->surface->sendText(event->commitString());
    }
    event->accept();
}

QVariant KodoTerm::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        const QPoint cursor = d->surface->cursorPosition();
        return QRect(int(cursor.x() * d->cellWidth), (cursor.y() + d->scrollOffset) * d->cellHeight,
                     int(d->cellWidth), d->cellHeight);
    }
    return QWidget::inputMethodQuery(query);
}
