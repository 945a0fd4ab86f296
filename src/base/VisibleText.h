#pragma once

#include <QString>

// Names, hosts and tags come from import files and other people: shown in a label, a tree or a
// tab, a bidirectional override or a control character would reorder or hide what is around it.
// Such characters are shown as U+FFFD; stored values are never changed.
QString visibleText(const QString &text);
