/*
 * Maps a session's state to its label colour; three states have fixed colours in any theme, others
 * follow the given palette.
 */
#include "SessionStateColour.h"

QColor sessionStateColour(SessionState state, const QPalette &palette)
{
    switch (state) {
    case SessionState::Connecting:
        return QColor(QStringLiteral("#9a6700"));
    case SessionState::Connected:
        return QColor(QStringLiteral("#2e7d32"));
    case SessionState::Failed:
        return QColor(QStringLiteral("#c62828"));
    default:
        return palette.color(QPalette::WindowText);
    }
}
