#include "KodoTerm.h"

#include "PtyProcess.h"
#include "TerminalSurface.h"

struct KodoTerm::Private
{
    KodoTermConfig config;
    TerminalSurface *surface = nullptr;
    PtyProcess *process = nullptr;
};

KodoTerm::KodoTerm(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    d->surface = new TerminalSurface(24, 80, this);
    d->process = new PtyProcess(this);
}

KodoTerm::~KodoTerm() = default;

KodoTermConfig KodoTerm::configuration() const
{
    return d->config;
}
void KodoTerm::setConfiguration(const KodoTermConfig &config)
{
    d->config = config;
}
void KodoTerm::setTheme(const TerminalTheme::ThemeInfo &theme)
{
    d->surface->setTheme(theme);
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
bool KodoTerm::start(bool)
{
    return d->process->start(rows(), columns());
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
}
void KodoTerm::zoomIn() { }
void KodoTerm::zoomOut() { }
void KodoTerm::resetZoom() { }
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
    return 0;
}
void KodoTerm::setScrollOffset(int) { }
QString KodoTerm::selectedText() const
{
    return {};
}
void KodoTerm::copy() { }
void KodoTerm::paste() { }
QSize KodoTerm::sizeHint() const
{
    return {640, 400};
}
void KodoTerm::paintEvent(QPaintEvent *) { }
void KodoTerm::resizeEvent(QResizeEvent *) { }
void KodoTerm::keyPressEvent(QKeyEvent *) { }
void KodoTerm::mousePressEvent(QMouseEvent *) { }
void KodoTerm::mouseMoveEvent(QMouseEvent *) { }
void KodoTerm::mouseReleaseEvent(QMouseEvent *) { }
void KodoTerm::mouseDoubleClickEvent(QMouseEvent *) { }
void KodoTerm::wheelEvent(QWheelEvent *) { }
void KodoTerm::focusInEvent(QFocusEvent *) { }
void KodoTerm::focusOutEvent(QFocusEvent *) { }
bool KodoTerm::focusNextPrevChild(bool)
{
    return false;
}
void KodoTerm::inputMethodEvent(QInputMethodEvent *) { }
QVariant KodoTerm::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return QWidget::inputMethodQuery(query);
}
