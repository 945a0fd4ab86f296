#pragma once

#include <QImage>
#include <QPoint>
#include <QtGlobal>

// The clock the shadow benchmarks put on the shared screen: the low 32 bits of the wall clock in
// milliseconds as a row of black and white cells in the top-left corner, so any client's picture
// tells how old it is.
namespace ShadowClock {

constexpr int kCellSize = 24;
constexpr int kBits = 32;

quint32 now();
void draw(QImage &image, quint32 value);
// Reads the clock whose first cell starts at origin; false when the picture shows no clock.
bool read(const QImage &image, QPoint origin, quint32 *value);
// Looks for the clock's first cell within extent pixels of the picture's top-left corner: a
// client without a window manager puts the remote screen there, a client with bars around it a
// little further in.
bool find(const QImage &image, QPoint *origin, quint32 *value, int extent = 64);
// Milliseconds from shown to now, across the 32-bit wrap.
qint64 age(quint32 shown, quint32 now);

} // namespace ShadowClock
