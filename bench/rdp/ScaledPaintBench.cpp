/*
 * Times how long the display widget takes to paint a scaled remote desktop into an image in
 * memory, without showing a window. A synthetic full-HD frame of text is set once, then rendered
 * 60 times, and the median time is returned.
 */
#include "ScaledPaintBench.h"

#include "RdpDisplayWidget.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace ScaledPaintBench {

namespace {

// Text on a dark terminal background, the picture that scaling spoils first.
QImage terminalLikeFrame()
{
    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(QColor(0x10, 0x12, 0x14));
    QPainter painter(&frame);
    painter.setPen(QColor(0xe0, 0xe0, 0xe0));
    QFont font(QStringLiteral("Monospace"));
    font.setPixelSize(15);
    painter.setFont(font);
    // Baselines run from 18 to 1080, so the 60 rows of text cover the full height of the frame.
    for (int row = 0; row < 60; ++row)
        painter.drawText(
                4, 18 * (row + 1),
                QStringLiteral("%1 drwxr-xr-x 2 root root 4096 Jan  2 11:14 notes/kb-de.txt")
                        .arg(row, 3));
    return frame;
}

} // namespace

double fitScaledPaintMs()
{
    RdpDisplayWidget display;
    display.setScalingMode(RdpPreferences::ScalingMode::Fit);
    display.resize(1280, 720);
    // Both axes shrink by the same factor, 1280 / 1920 = 720 / 1080 = 2/3, so the picture fills
    // the view.
    display.setRemoteDesktopSize(1920, 1080);
    display.setFrame(terminalLikeFrame());
    QImage screen(display.size(), QImage::Format_RGB32);
    std::vector<double> samples;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer timer;
        timer.start();
        display.render(&screen);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Only the element at index 30 has to be in its sorted place, so a full sort isn't needed. A
    // few slow paints, such as the first, hardly move this value.
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

} // namespace ScaledPaintBench
