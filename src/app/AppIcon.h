#pragma once

#include <QIcon>
#include <QPixmap>

// The application icon, drawn at any size; every coordinate is a fraction of the size.
QPixmap makeAppIconPixmap(int size);

// The window icon: the drawn icon at 16, 24, 32, 48, 64, 128 and 256 pixels.
QIcon makeAppIcon();
