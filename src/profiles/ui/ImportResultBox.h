#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The closing report of an import. A long list of failures goes into a scrolling list inside
// the box, so that the box and its OK button stay on the screen.
namespace ImportResultBox {

// Up to this many failure lines are part of the box's text, as any short report.
constexpr int maxInlineLines = 12;

// A warning when anything failed; skipped lines are what the user chose to leave out.
void show(QWidget *parent, const QString &title, const QString &summary,
          const QStringList &failures, const QStringList &skipped = {});

} // namespace ImportResultBox
