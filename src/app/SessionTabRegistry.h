#pragma once

#include <QString>

class QMimeData;
class QWidget;

// Names a page of a window's tabs (a session tab or a split page) in drag data by an id of this
// process's own, never by its address: what a drop brings is looked up here, so data from another
// program, another Kestrune or a page that has since closed finds nothing.
namespace SessionTabRegistry {

QString mimeType();
// Drag data naming the page; the caller owns it until a QDrag takes it.
QMimeData *mimeData(QWidget *page);
// The live page the data names in this process, or null.
QWidget *pageFrom(const QMimeData *data);

} // namespace SessionTabRegistry
