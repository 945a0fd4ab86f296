/*
 * Brings profile fields given as free text into the fixed forms that the rest of the program
 * compares and shows, and registers the profile type with Qt. The enumeration functions share one
 * helper and differ only in their value lists, so unknown text becomes a default instead of an
 * error. Paths and tag lists are split, cleaned piece by piece and joined again.
 */
#include "Profile.h"

#include <QSet>
#include <QStringList>

namespace {

// The first value of a set is its default; the others are matched as whole words, ignoring case.
QString normalizeEnumeration(const QString &text, const QStringList &values)
{
    const QString trimmed = text.trimmed();
    // Starts at 1 because the default needs no match: it is what falls out at the end. The list
    // must therefore hold at least one value.
    for (qsizetype i = 1; i < values.size(); ++i) {
        if (trimmed.compare(values.at(i), Qt::CaseInsensitive) == 0)
            return values.at(i);
    }
    return values.first();
}

} // namespace

void registerProfileMetaType()
{
    // A static local is initialised on the first call only, so the load-time call and later ones
    // register once.
    static const int id = qRegisterMetaType<Profile>("Profile");
    Q_UNUSED(id);
}

namespace {
// Also at load time, so that no queued connection can come before the registration.
const bool profileMetaTypeRegistered = (registerProfileMetaType(), true);
} // namespace

QString normalizeProtocol(const QString &text)
{
    static const QStringList values {QStringLiteral("SSH"), QStringLiteral("RDP"),
                                     QStringLiteral("VNC")};
    return normalizeEnumeration(text, values);
}

QString normalizeAuthMode(const QString &protocol, const QString &authMode)
{
    const QString privateKey = QStringLiteral("Private Key");
    // The protocol is compared exactly, so it should have passed through normalizeProtocol first:
    // "ssh" would give "Password" even for a private key.
    if (protocol == QLatin1String("SSH")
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

QString normalizeFolderPath(const QString &path)
{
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
    // The two-argument arg() fills both places in one pass, so a "%2" in a parent folder's name
    // stays literal.
    return QStringLiteral("%1/%2").arg(parent, child);
}

QString normalizeTags(const QString &text)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = piece.trimmed();
        if (tag.isEmpty())
            continue;
        // Only the comparison is folded; the first spelling is kept, so "Web, db, WEB" becomes
        // "Web, db".
        const QString folded = tag.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        kept.append(tag);
    }
    return kept.join(QStringLiteral(", "));
}
