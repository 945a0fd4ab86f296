/*
 * Cuts Markdown text into sections in one pass over its lines and gives each a link fragment
 * derived from its title, so a link can be matched by comparing strings.
 */
#include "GuideSection.h"

#include <QStringList>

QString guideAnchor(const QString &title)
{
    QString anchor;
    bool lastWasHyphen = false;
    // Code points, not UTF-16 units, so letters outside the BMP count as letters.
    for (const char32_t c : title.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            const char32_t lower = QChar::toLower(c);
            anchor.append(QString::fromUcs4(&lower, 1));
            lastWasHyphen = false;
        } else {
            // A run of other characters gives one hyphen, and none at the start: "A & B" becomes
            // "a-b".
            if (!lastWasHyphen && !anchor.isEmpty())
                anchor.append(QLatin1Char('-'));
            lastWasHyphen = true;
        }
    }
    while (anchor.endsWith(QLatin1Char('-')))
        anchor.chop(1);
    return anchor;
}

QList<GuideSection> splitGuideSections(const QString &text)
{
    QList<GuideSection> sections;
    QString title;
    QStringList pending;
    const auto flush = [&] {
        if (!title.isEmpty())
            sections.append({title, guideAnchor(title), pending.join(QLatin1Char('\n'))});
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("## "))) {
            flush();
            title = line.mid(3).trimmed();
            pending.clear();
        }
        pending.append(line);
    }
    // The loop stores a section only on reaching the next heading, so the last one is stored here.
    flush();
    return sections;
}
