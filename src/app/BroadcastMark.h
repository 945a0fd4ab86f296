#pragma once

#include <QIcon>

// The orange mark of a terminal that receives broadcast input, on its tab and in its pane.
// Drawn rather than themed: it must read the same on every desktop.
QIcon broadcastMark();
