/*
 * Splits one configuration line into a keyword and its arguments in a single pass, with i moving
 * forward through the text. A blank or comment line gives an empty result without an error. `Host
 * web "my box" # note` gives the keyword Host and the arguments `web` and `my box`.
 */
#include "SshConfigLine.h"

namespace {

// Carriage return counts as blank, so lines from files with CRLF endings lose it.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
            || c == QLatin1Char('\n');
}

} // namespace

SshConfigLine SshConfigLine::parse(QStringView line)
{
    SshConfigLine result;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && isBlank(line[i]))
        ++i;
    if (i == n || line[i] == QLatin1Char('#'))
        return result;

    // "Keyword value", "Keyword=value" and "Keyword = value" all name the same option.
    const qsizetype keywordStart = i;
    while (i < n && !isBlank(line[i]) && line[i] != QLatin1Char('='))
        ++i;
    result.keyword = line.mid(keywordStart, i - keywordStart).toString();
    while (i < n && isBlank(line[i]))
        ++i;
    if (i < n && line[i] == QLatin1Char('=')) {
        ++i;
        while (i < n && isBlank(line[i]))
            ++i;
    }
    if (result.keyword.isEmpty()) {
        result.error = QStringLiteral("a line has no keyword");
        return result;
    }

    while (i < n) {
        while (i < n && isBlank(line[i]))
            ++i;
        // Tested at the start of an argument only, so "a#b" stays one word.
        if (i == n || line[i] == QLatin1Char('#'))
            break;
        QString argument;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(line[i]))) {
            const QChar c = line[i];
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (c == QLatin1Char('\\') && i + 1 < n
                       && (line[i + 1] == QLatin1Char('"') || line[i + 1] == QLatin1Char('\\')
                           || (!quoted && isBlank(line[i + 1])))) {
                argument += line[++i];
            } else {
                argument += c;
            }
            ++i;
        }
        if (quoted) {
            // Half-read arguments are dropped, but the keyword stays set.
            result.arguments.clear();
            result.error = QStringLiteral("a quote is not closed");
            return result;
        }
        result.arguments << argument;
    }
    return result;
}
