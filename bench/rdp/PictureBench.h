#pragma once

#include <QString>

// Kestrune and xfreerdp3 each on a shadow server of its own, each in a window on an Xvfb of its
// own, read off that screen by the same watcher: how old the picture is, how often it changes,
// and what the client costs in memory and CPU. Rounds alternate which client goes first.
namespace PictureBench {

struct Options
{
    int rounds = 5;
    // The picture's age settles only once the server has paced itself to the client.
    int warmupSeconds = 25;
    int measureSeconds = 5;
};

bool run(const QString &workDirectory, const Options &options);

} // namespace PictureBench
