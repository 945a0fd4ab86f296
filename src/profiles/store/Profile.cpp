#include "Profile.h"

#include <QSet>
#include <QStringList>

namespace {

// The first value of a set is its default; the others are matched as whole words, ignoring case.
QString normalizeEnumeration(const QString &text, const QStringList &values)
{
    // Stored texts are canonical, and an exact match needs neither trimming nor case folding.
    for (const QString &value : values) {
        if (text == value)
            return value;
    }
    const QString trimmed = text.trimmed();
    for (qsizetype i = 1; i < values.size(); ++i) {
        if (trimmed.compare(values.at(i), Qt::CaseInsensitive) == 0)
            return values.at(i);
    }
    return values.first();
}

} // namespace

void registerProfileMetaType()
{
    static const int id = qRegisterMetaType<Profile>("Profile");
    Q_UNUSED(id);
}

namespace {
// Also at load time, so that no queued connection can come before the registration.
const bool profileMetaTypeRegistered = (registerProfileMetaType(), true);
} // namespace

QString normalizeProtocol(const QString &text)
{
    return protocolText(protocolFromText(text.trimmed()).value_or(Protocol::Ssh));
}

QString normalizeAuthMode(const QString &protocol, const QString &authMode)
{
    const QString privateKey = QStringLiteral("Private Key");
    // Only the canonical text: a store normalizes the protocol before it asks.
    if (protocol == protocolText(Protocol::Ssh)
        && authMode.trimmed().compare(privateKey, Qt::CaseInsensitive) == 0)
        return privateKey;
    return QStringLiteral("Password");
}

QString normalizeKnownHostsPolicy(const QString &text)
{
    static const QStringList values {QStringLiteral("Ask"), QStringLiteral("Strict"),
                                     QStringLiteral("Accept New"), QStringLiteral("Ignore")};
    return normalizeEnumeration(text, values);
}

QString normalizeRdpSecurityMode(const QString &text)
{
    static const QStringList values {QStringLiteral("Negotiate"), QStringLiteral("NLA"),
                                     QStringLiteral("TLS"), QStringLiteral("RDP")};
    return normalizeEnumeration(text, values);
}

QString normalizeRdpPerformanceProfile(const QString &text)
{
    static const QStringList values {QStringLiteral("Balanced"), QStringLiteral("Best Quality"),
                                     QStringLiteral("Best Performance"),
                                     QStringLiteral("Auto Detect")};
    return normalizeEnumeration(text, values);
}

namespace {

// Every segment non-empty and without white space at either end, no backslash: the form the
// store writes, which reads can hand back as it is instead of splitting and joining again.
bool isCanonicalFolderPath(QStringView path)
{
    bool segmentStart = true;
    bool previousSpace = false;
    for (const QChar c : path) {
        const bool space = c.isSpace();
        if (c == QLatin1Char('\\'))
            return false;
        if (c == QLatin1Char('/')) {
            if (segmentStart || previousSpace)
                return false;
            segmentStart = true;
        } else {
            if (segmentStart && space)
                return false;
            segmentStart = false;
        }
        previousSpace = space;
    }
    return !segmentStart && !previousSpace;
}

// Tags joined by ", ", none empty or padded, no two alike. Only ASCII lists qualify, where a
// case-insensitive comparison means the same as comparing lower-case forms.
bool isCanonicalTagList(QStringView text)
{
    constexpr int maxQuickTags = 16;
    QStringView tags[maxQuickTags];
    int count = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char(','), start);
        if (end < 0)
            end = text.size();
        QStringView tag = text.sliced(start, end - start);
        if (count > 0) {
            if (!tag.startsWith(QLatin1Char(' ')))
                return false;
            tag = tag.sliced(1);
        }
        if (tag.isEmpty() || tag.front().isSpace() || tag.back().isSpace() || count == maxQuickTags)
            return false;
        for (const QChar c : tag) {
            if (c.unicode() > 0x7f)
                return false;
        }
        for (int i = 0; i < count; ++i) {
            if (tags[i].compare(tag, Qt::CaseInsensitive) == 0)
                return false;
        }
        tags[count++] = tag;
        start = end + 1;
    }
    return true;
}

} // namespace

QString normalizeFolderPath(const QString &path)
{
    if (isCanonicalFolderPath(path))
        return path;
    QString slashed = path.trimmed();
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList segments;
    for (const QString &piece : slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString segment = piece.trimmed();
        if (!segment.isEmpty())
            segments.append(segment);
    }
    return segments.join(QLatin1Char('/'));
}

QString joinFolderPath(const QString &parentPath, const QString &childPath)
{
    const QString parent = normalizeFolderPath(parentPath);
    const QString child = normalizeFolderPath(childPath);
    if (child.isEmpty())
        return parent;
    if (parent.isEmpty())
        return child;
    return QStringLiteral("%1/%2").arg(parent, child);
}

QString normalizeTags(const QString &text)
{
    if (isCanonicalTagList(text))
        return text;
    QStringList kept;
    QSet<QString> seen;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = piece.trimmed();
        if (tag.isEmpty())
            continue;
        const QString folded = tag.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        kept.append(tag);
    }
    return kept.join(QStringLiteral(", "));
}

QString normalizeHost(const QString &text)
{
    const QString host = text.trimmed();
    if (host.size() > 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))
        && host.contains(QLatin1Char(':')))
        return host.mid(1, host.size() - 2).trimmed();
    return host;
}

QString hostWithPort(const QString &host, int port)
{
    // Joined, not formatted: a host may hold "%1" of its own.
    const QString shown
            = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}
