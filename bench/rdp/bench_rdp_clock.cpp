#include "ShadowClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>

// Runs on the screen the shadow server shares: the clock, and below it a terminal-like text area
// that scrolls by a line every frame. With "--watch SECONDS" it runs on a client's screen
// instead and prints how many times the clock shown there changed: the frames that client put
// on its screen, seen from outside.
namespace {

int watch(int seconds)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Only the strip that holds the clock, so sampling costs the X server little.
    const QSize strip(ShadowClock::kBits * ShadowClock::kCellSize + 96,
                      ShadowClock::kCellSize + 80);
    const auto grab = [&] {
        return screen->grabWindow(0, 0, 0, strip.width(), strip.height()).toImage();
    };
    QPoint origin;
    quint32 shown = 0;
    QElapsedTimer timer;
    timer.start();
    while (!ShadowClock::find(grab(), &origin, &shown)) {
        if (timer.hasExpired(10000))
            return 1;
        QThread::msleep(2);
    }
    // Tells the benchmark that counting starts now, so it counts the other client alongside.
    std::printf("watching\n");
    std::fflush(stdout);
    int changes = 0;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        quint32 value = 0;
        if (ShadowClock::read(grab(), origin, &value) && value != shown) {
            shown = value;
            ++changes;
        }
        // Well under a frame of the clock's 16 ms, so no change is missed.
        QThread::msleep(2);
    }
    std::printf("%d %.3f\n", changes, timer.elapsed() / 1000.0);
    return 0;
}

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
    if (argc > 2 && qstrcmp(argv[1], "--watch") == 0)
        return watch(qMax(1, atoi(argv[2])));
    ClockWindow window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    return app.exec();
}
