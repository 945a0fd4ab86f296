/*
 * Gives a new configuration the system's fixed-width font at the default point size.
 */
#include "KodoTermConfig.h"

#include <QFontDatabase>

KodoTermConfig::KodoTermConfig()
    : font(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(defaultPointSize);
}
