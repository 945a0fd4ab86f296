#pragma once

#include <QString>

class QMimeData;
class SessionTab;

// Names a session tab in drag data by an id of this process's own, never by its address: what a
// drop brings is looked up here, so data from another program, another Kestrune or a tab that
// has since closed finds nothing.
namespace SessionTabRegistry {

QString mimeType();
// Drag data naming the tab; the caller owns it until a QDrag takes it.
QMimeData *mimeData(SessionTab *tab);
// The live tab the data names in this process, or null.
SessionTab *sessionFrom(const QMimeData *data);

} // namespace SessionTabRegistry
