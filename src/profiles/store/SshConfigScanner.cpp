/*
 * Collects host names from ssh configuration text in one recursive pass. A scan starts at depth 0,
 * Host patterns go through the checks in addHostPattern(), and an Include line has its files read
 * on the spot, one level deeper. The results, the count of files read and the set of names seen
 * stay in the object and are not reset, so a second scan adds to the first and shares its limits.
 * Only a failure to read the starting file sets the error; later trouble becomes a skipped entry.
 */
#include "SshConfigScanner.h"

#include "ProfileValidation.h"
#include "SameText.h"
#include "SshConfigLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Include paths are glob patterns, where "[" opens a set of characters. Host patterns know only
// "*" and "?", so addHostPattern() makes its own test.
bool hasWildcard(const QString &text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'))
            || text.contains(QLatin1Char('['));
}

} // namespace

SshConfigScanner::SshConfigScanner(const QString &homePath)
    : m_homePath(homePath)
{ }

// With includes off, Include lines are passed over without a skipped entry.
void SshConfigScanner::setFollowIncludes(bool follow)
{
    m_followIncludes = follow;
}

bool SshConfigScanner::scanFile(const QString &path)
{
    QString text;
    const QString problem = readFile(path, &text);
    if (!problem.isEmpty()) {
        m_error = QStringLiteral("Failed to read %1: %2").arg(path, problem);
        return false;
    }
    // The starting file takes one of the maxFiles places, which leaves 63 for included files.
    ++m_filesRead;
    scanTextAt(text, path, 0);
    return true;
}

// fileName only labels lines that fail to parse: relative includes are still taken from the home,
// and the text does not count as a file read.
void SshConfigScanner::scanText(const QString &text, const QString &fileName)
{
    scanTextAt(text, fileName, 0);
}

QString SshConfigScanner::hostProblem(const QString &name)
{
    switch (nameHazard(name)) {
    case NameHazard::ReadsAsOption:
        return QStringLiteral("the name begins with \"-\"");
    case NameHazard::SpaceOrControl:
        return QStringLiteral("the name contains white space or control characters");
    case NameHazard::None:
        break;
    }
    if (name.contains(QLatin1Char('@')))
        return QStringLiteral("the name contains \"@\"");
    // ssh reads such a destination as an address, not as a configured name.
    if (name.startsWith(QLatin1String("ssh://"), Qt::CaseInsensitive))
        return QStringLiteral("the name is an ssh:// address");
    return {};
}

QString SshConfigScanner::readFile(const QString &path, QString *text)
{
    const QFileInfo info(path);
    // Opening a FIFO or a device would block or never end.
    if (info.exists() && !info.isFile())
        return QStringLiteral("not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QString tooLarge
            = QStringLiteral("the file is larger than %1 MiB").arg(maxFileBytes / (1024 * 1024));
    if (file.size() > maxFileBytes)
        return tooLarge;
    // One byte more than the limit is asked for, because size() can be 0 or out of date for some
    // files: 1048576 bytes pass, 1048577 are refused.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    if (bytes.size() > maxFileBytes)
        return tooLarge;
    *text = QString::fromUtf8(bytes);
    return {};
}

void SshConfigScanner::skip(const QString &name, const QString &reason)
{
    // Once maxSkipped entries are held, a single "..." entry brings the size to 1001, and from
    // then on neither branch matches.
    if (m_skipped.size() < maxSkipped)
        m_skipped.append({name, reason});
    else if (m_skipped.size() == maxSkipped)
        m_skipped.append({QStringLiteral("..."), QStringLiteral("more entries are skipped")});
}

void SshConfigScanner::scanFileAt(const QString &path, int depth)
{
    // A file counts each time it is included, so files that include each other in a circle end
    // here or at the depth limit.
    if (m_filesRead >= maxFiles) {
        skip(path, QStringLiteral("more than %1 files are included").arg(maxFiles));
        return;
    }
    QString text;
    const QString problem = readFile(path, &text);
    if (!problem.isEmpty()) {
        skip(path, problem);
        return;
    }
    ++m_filesRead;
    scanTextAt(text, path, depth);
}

void SshConfigScanner::scanTextAt(const QString &text, const QString &fileName, int depth)
{
    int lineNumber = 0;
    for (const QStringView lineText : QStringView(text).split(QLatin1Char('\n'))) {
        ++lineNumber;
        const SshConfigLine line = SshConfigLine::parse(lineText);
        if (!line.error.isEmpty()) {
            skip(QStringLiteral("%1:%2").arg(fileName).arg(lineNumber), line.error);
            continue;
        }
        if (sameText(line.keyword, "Host")) {
            for (const QString &pattern : line.arguments)
                addHostPattern(pattern);
        } else if (sameText(line.keyword, "Match")) {
            for (const QString &criterion : line.arguments) {
                // Once set, the flag stays set, so one exec line in whichever file decides for the
                // whole scan.
                m_matchExec = m_matchExec || sameText(criterion, "exec")
                        || sameText(criterion, "!exec");
            }
            skip(QStringLiteral("Match %1").arg(line.arguments.join(QLatin1Char(' '))),
                 QStringLiteral("a Match block applies by condition, not to one named host"));
        } else if (sameText(line.keyword, "Include") && m_followIncludes) {
            // Reading at the place of the line keeps hosts in the order met. An Include below a
            // Host or Match line is followed too, whatever the condition of that block.
            for (const QString &pattern : line.arguments)
                include(pattern, depth + 1);
        }
    }
}

void SshConfigScanner::addHostPattern(const QString &pattern)
{
    // Host "" is written, but names nothing one could connect to.
    if (pattern.isEmpty())
        return;
    // Tested before the wildcards, so that "!*.lan" is reported as negated.
    if (pattern.startsWith(QLatin1Char('!'))) {
        skip(pattern, QStringLiteral("a negated pattern names no host"));
        return;
    }
    if (pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'))) {
        skip(pattern, QStringLiteral("a wildcard pattern names no single host"));
        return;
    }
    const QString problem = hostProblem(pattern);
    if (!problem.isEmpty()) {
        skip(pattern, problem);
        return;
    }
    // ssh matches host names without regard to case.
    const QString key = pattern.toLower();
    // Duplicates leave before the limit is tested, so a repeated name is never reported as one
    // host too many. The first spelling wins: after "Web", "web" adds nothing.
    if (m_seenHosts.contains(key))
        return;
    if (m_hosts.size() >= maxHosts) {
        skip(pattern, QStringLiteral("more than %1 hosts").arg(maxHosts));
        return;
    }
    m_seenHosts.insert(key);
    m_hosts << pattern;
}

void SshConfigScanner::include(const QString &pattern, int depth)
{
    // Lines of the starting file include at depth 1, so files at depth 16 are still read and their
    // own Include lines are refused.
    if (depth > maxIncludeDepth) {
        skip(pattern, QStringLiteral("Include is nested more than %1 deep").arg(maxIncludeDepth));
        return;
    }
    for (const QString &path : expandInclude(pattern)) {
        if (QFileInfo(path).isDir())
            continue;
        scanFileAt(path, depth);
    }
}

// ssh reads "~/x" from the home and a relative path from ~/.ssh; wildcards expand in every
// path component, in name order, and a pattern that matches nothing is no error.
QStringList SshConfigScanner::expandInclude(const QString &pattern) const
{
    QString path = pattern;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = m_homePath + path.mid(1);
    else if (QDir::isRelativePath(path))
        path = m_homePath + QStringLiteral("/.ssh/") + path;

    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList found = {QStringLiteral("/")};
    for (const QString &part : parts) {
        QStringList next;
        for (const QString &base : std::as_const(found)) {
            const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
            if (!hasWildcard(part)) {
                next << prefix + part;
                continue;
            }
            // Without QDir::Hidden in the filter, names that begin with a dot are left out, as a
            // shell's "*" leaves them out.
            const QDir dir(base);
            for (const QString &name :
                 dir.entryList({part}, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
                next << prefix + name;
            }
        }
        // Keeps wildcards in several components from multiplying without bound. One path more than
        // maxFiles is kept so that scanFileAt() still meets the excess and reports it.
        if (next.size() > maxFiles)
            next = next.mid(0, maxFiles + 1);
        found = next;
    }
    // Plain components were appended without a look at the disk, so paths that do not exist drop
    // out only here, without a skipped entry.
    QStringList existing;
    for (const QString &candidate : std::as_const(found)) {
        if (QFileInfo::exists(candidate))
            existing << candidate;
    }
    return existing;
}
