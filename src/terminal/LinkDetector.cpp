/*
 * Matches candidate links with a regular expression, trims sentence punctuation off each and keeps
 * those that parse strictly as a URL and pass the scheme check. Start and length count UTF-16
 * units of the searched text.
 */
#include "LinkDetector.h"

#include <QRegularExpression>

namespace {

// Trailing characters a sentence adds after a link, unless the link opened a bracket itself.
QString trimTrailing(QString link)
{
    static const QString punctuation = QStringLiteral(".,;:!?'\"");
    while (!link.isEmpty()) {
        const QChar last = link.back();
        if (punctuation.contains(last)) {
            link.chop(1);
        } else if (last == u')' && link.count(u'(') < link.count(u')')) {
            // "a(b)" keeps its bracket, as one opens and one closes; "a(b))" loses the second.
            link.chop(1);
        } else if (last == u']' && link.count(u'[') < link.count(u']')) {
            link.chop(1);
        } else {
            break;
        }
    }
    return link;
}

} // namespace

QList<LinkDetector::Link> LinkDetector::find(const QString &text)
{
    static const QRegularExpression pattern(
            QStringLiteral(R"((?<![\w@])(?:https?://[^\s<>"'`{}|\\^]+|mailto:[^\s<>"'`()\[\]]+))"),
            QRegularExpression::CaseInsensitiveOption);
    QList<Link> links;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString candidate = trimTrailing(match.captured());
        const QUrl url(candidate, QUrl::StrictMode);
        if (!url.isValid() || !isOpenable(url))
            continue;
        // A URL with three slashes after the scheme can parse, yet it has no host.
        if (url.scheme() != QLatin1String("mailto") && url.host().isEmpty())
            continue;
        // "mailto:?subject=x" has a query but no recipient.
        if (url.scheme() == QLatin1String("mailto") && url.path().isEmpty())
            continue;
        // Trimming cuts from the end alone, so the match's start still holds.
        links.append({match.capturedStart(), candidate.size(), url});
    }
    return links;
}

bool LinkDetector::isOpenable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
                || scheme == QLatin1String("mailto"));
}
