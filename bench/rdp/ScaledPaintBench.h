#pragma once

// The display widget's paint of a full-HD remote desktop fitted into a 1280×720 view, as a
// frame whose whole picture changed costs it: the median over repeated paints, in
// milliseconds.
namespace ScaledPaintBench {

double fitScaledPaintMs();

} // namespace ScaledPaintBench
