#include "ShadowClock.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

// Runs on the screen the shadow server shares: the clock, and below it a terminal-like text area
// that scrolls by a line every frame.
namespace {

class ClockWindow : public QWidget
{
public:
    ClockWindow()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The shadow server paints the pointer into the picture; over the clock it would read
        // as a set bit.
        setCursor(Qt::BlankCursor);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_line;
            update();
        });
        m_timer.start(16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage canvas(size(), QImage::Format_RGB32);
        canvas.fill(Qt::darkBlue);
        ShadowClock::draw(canvas, ShadowClock::now());
        {
            QPainter painter(&canvas);
            painter.setPen(Qt::green);
            const int lineHeight = 16;
            const int top = ShadowClock::kCellSize * 2;
            for (int row = 0; top + row * lineHeight < height(); ++row) {
                painter.drawText(4, top + (row + 1) * lineHeight,
                                 QStringLiteral("%1 the quick brown fox jumps over the lazy dog "
                                                "%2 0123456789 abcdefghijklmnopqrstuvwxyz")
                                         .arg(m_line + row, 8)
                                         .arg(QString::number((m_line + row) * 7919, 16), 10)
                                         .repeated(2));
            }
        }
        QPainter(this).drawImage(0, 0, canvas);
    }

private:
    QTimer m_timer;
    int m_line = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ClockWindow window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    return app.exec();
}
