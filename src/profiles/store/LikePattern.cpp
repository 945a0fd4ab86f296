#include "LikePattern.h"

namespace {

char16_t foldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// '_' takes one character, which is two code units for a surrogate pair.
qsizetype characterLength(QStringView text, qsizetype at)
{
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2
                                                                                               : 1;
}

} // namespace

LikePattern::LikePattern(const QString &search)
    : m_search(search)
{
    for (QChar &c : m_search)
        c = QChar(foldAscii(c.unicode()));
    m_hasWildcards = m_search.contains(u'%') || m_search.contains(u'_');
}

bool LikePattern::matches(QStringView text) const
{
    if (m_hasWildcards)
        return matchesWildcards(text);
    const qsizetype length = m_search.size();
    if (length == 0)
        return true;
    const QChar *needle = m_search.constData();
    const char16_t first = needle[0].unicode();
    for (qsizetype start = 0; start + length <= text.size(); ++start) {
        if (foldAscii(text[start].unicode()) != first)
            continue;
        qsizetype i = 1;
        while (i < length && foldAscii(text[start + i].unicode()) == needle[i].unicode())
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

bool LikePattern::matchesWildcards(QStringView text) const
{
    // The search is enclosed in '%', so it may start anywhere: a leading '%' is implied, and
    // the text may go on after the search ends.
    const QStringView pattern(m_search);
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starPattern = 0;
    qsizetype starText = 0;
    for (;;) {
        if (p == pattern.size())
            return true;
        if (pattern[p] == u'%') {
            ++p;
            starPattern = p;
            starText = t;
            continue;
        }
        if (t < text.size()) {
            if (pattern[p] == u'_') {
                t += characterLength(text, t);
                ++p;
                continue;
            }
            if (foldAscii(text[t].unicode()) == pattern[p].unicode()) {
                ++t;
                ++p;
                continue;
            }
        }
        // Back to the last '%' and let it take one more character.
        if (starText >= text.size())
            return false;
        starText += characterLength(text, starText);
        t = starText;
        p = starPattern;
    }
}
