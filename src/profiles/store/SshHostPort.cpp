/*
 * Splits and rebuilds colon-separated host and port text. split() removes the brackets that
 * protect an IPv6 address, and bracketed() puts them back.
 */
#include "SshHostPort.h"

#include <algorithm>

namespace SshHostPort {

QStringList split(const QString &text, bool *ok)
{
    *ok = false;
    QStringList parts;
    QString current;
    bool inBrackets = false;
    // Set after "]" until the next colon, so that only a colon or the end may follow. It also
    // catches "[]x", where current is still empty.
    bool closed = false;
    for (const QChar c : text) {
        if (inBrackets) {
            if (c == u']') {
                inBrackets = false;
                closed = true;
            } else if (c == u'[') {
                return {};
            } else {
                current += c;
            }
        } else if (c == u':') {
            parts << current;
            current.clear();
            closed = false;
        } else if (c == u'[') {
            if (!current.isEmpty() || closed)
                return {};
            inBrackets = true;
        } else if (c == u']' || closed) {
            return {};
        } else {
            current += c;
        }
    }
    if (inBrackets)
        return {};
    // The last part has no colon after it. Empty parts are kept, so empty text gives one empty
    // part with ok set.
    parts << current;
    *ok = true;
    return parts;
}

int port(const QString &text)
{
    // Five digits at most rule out an overflow in toInt(); 65536 still gets through here and is
    // refused by the range below.
    if (text.isEmpty() || text.size() > 5
        || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    const int value = text.toInt();
    return value >= 1 && value <= 65535 ? value : 0;
}

// Expects the host without brackets, since one that has them would get a second pair.
QString bracketed(const QString &host)
{
    return host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
}

} // namespace SshHostPort
