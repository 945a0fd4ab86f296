/*
 * Walks the text once, copying what is allowed and dropping characters that would act as controls.
 */
#include "TextFilters.h"

#include <QList>

namespace TextFilters {

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

bool isBidiControl(char32_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e)
            || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString sanitizeTitle(const QString &title)
{
    QString result;
    int kept = 0;
    for (char32_t c : title.toUcs4()) {
        if (isControl(c) || isBidiControl(c))
            continue;
        // Counts kept code points, so dropped characters do not use up the limit.
        if (++kept > maxTitleLength)
            break;
        result.append(QString::fromUcs4(&c, 1));
    }
    return result;
}

QString sanitizePaste(const QString &text)
{
    QString normalized = text;
    // Must come before the loop, which would otherwise turn one Windows line break into two
    // carriage returns.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QString result;
    result.reserve(normalized.size());
    // Surrogates lie outside the control ranges, so pairs pass through intact.
    for (QChar c : std::as_const(normalized)) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r')
            result.append(QLatin1Char('\r'));
        else if (u == u'\t' || !isControl(u))
            result.append(c);
    }
    return result;
}

} // namespace TextFilters
