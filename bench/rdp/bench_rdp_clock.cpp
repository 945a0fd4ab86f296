#include "ShadowClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

// Runs on the screen the shadow server shares: the clock, and below it a terminal-like text area
// that scrolls by a line every frame. With "--watch SECONDS" it runs on a client's screen
// instead, samples the clock shown there as fast as the X server hands out pictures, and prints
// what a user of that client sees: how many times the picture changed, and how old it was.
namespace {

// Where a client may put the remote screen's corner: a window with bars puts it further in.
constexpr int kSearchExtent = 240;

int watch(int seconds)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize clock(ShadowClock::kBits * ShadowClock::kCellSize + 96,
                      ShadowClock::kCellSize + 80);
    const auto grab = [screen](QRect area) {
        return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    };
    QPoint origin;
    quint32 shown = 0;
    QElapsedTimer timer;
    timer.start();
    while (!ShadowClock::find(
            grab(QRect(QPoint(0, 0), clock + QSize(kSearchExtent, kSearchExtent))), &origin, &shown,
            kSearchExtent)) {
        if (timer.hasExpired(30000))
            return 1;
        QThread::msleep(20);
    }
    // Only the strip that holds the clock, so sampling costs the X server little.
    const QRect strip(origin, clock);
    // Tells the benchmark that counting starts now.
    std::printf("watching\n");
    std::fflush(stdout);
    int changes = 0;
    QList<qint64> ages;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        QThread::msleep(1);
        const QImage picture = grab(strip);
        // Taken after the grab, so the age includes the time the picture took to come.
        const quint32 now = ShadowClock::now();
        quint32 value = 0;
        if (!ShadowClock::read(picture, QPoint(0, 0), &value))
            continue;
        ages.append(ShadowClock::age(value, now));
        if (value != shown) {
            shown = value;
            ++changes;
        }
    }
    const double elapsed = timer.elapsed() / 1000.0;
    if (ages.isEmpty())
        return 1;
    std::sort(ages.begin(), ages.end());
    double sum = 0;
    for (qint64 age : ages)
        sum += double(age);
    std::printf("changes=%d seconds=%.3f samples=%lld median_age=%lld mean_age=%.1f p90_age=%lld\n",
                changes, elapsed, qlonglong(ages.size()), qlonglong(ages.at(ages.size() / 2)),
                sum / double(ages.size()), qlonglong(ages.at(ages.size() * 9 / 10)));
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
