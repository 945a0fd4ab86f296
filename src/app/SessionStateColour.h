#pragma once

#include "SessionState.h"

#include <QColor>
#include <QPalette>

// The colour a session's label takes for its state, in tabs and in split panes alike: amber while
// connecting, green when connected, red when failed, the palette's text otherwise.
QColor sessionStateColour(SessionState state, const QPalette &palette);
