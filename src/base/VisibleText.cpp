/*
 * Swaps hidden characters for U+FFFD one for one, so the result is as long as the input.
 */
#include "VisibleText.h"

#include <algorithm>

namespace {

bool isHidden(char16_t c)
{
    // Tab and newline lie below 0x20, so they are replaced as well.
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x061c || c == 0x200e || c == 0x200f
            || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028
            || c == 0x2029;
}

} // namespace

QString visibleText(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isHidden(c.unicode()); }))
        return text;
    QString shown = text;
    for (QChar &c : shown) {
        if (isHidden(c.unicode()))
            c = QChar::ReplacementCharacter;
    }
    return shown;
}
