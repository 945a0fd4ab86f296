#pragma once

#include <QList>
#include <QString>

// One level-2 section of the user guide.
struct GuideSection
{
    QString title;
    QString anchor;
    QString markdown;
};

// The link fragment that points at a section with this title.
QString guideAnchor(const QString &title);

// Splits a Markdown document at its "## " headings; each section keeps its own heading line.
// Text before the first heading and sections with an empty title are dropped.
QList<GuideSection> splitGuideSections(const QString &text);
