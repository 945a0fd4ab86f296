/*
 * Brings the results of three readers, for profile exports, the ssh configuration and .rdp files,
 * into one shape, so that what follows need not know where the entries came from. Each factory
 * fills a fresh ImportSource and returns it by value. An entry that was read but has a problem
 * stays in the list as a candidate carrying that text, while error stands for a source that failed
 * as a whole.
 */
#include "ImportSource.h"

#include "ProfileImporter.h"
#include "RdpFileParser.h"
#include "SshConfigParser.h"

#include <QFileInfo>

ImportSource ImportSource::fromExportFile(const QString &path)
{
    const ProfileImportFile file = ProfileImporter::readFile(path);
    ImportSource source;
    source.name = path;
    source.error = file.error;
    source.folders = file.folders;
    source.candidates = file.candidates;
    // Taken from the reader, not from the list: entries that are not JSON objects give no
    // candidate but still count.
    source.total = file.total;
    return source;
}

ImportSource ImportSource::fromSshConfig(const SshConfigImport &import, const QString &configPath)
{
    ImportSource source;
    source.name = configPath;
    source.error = import.error;
    for (const Profile &profile : import.profiles) {
        const QStringList commands = import.configuredCommands.value(profile.name);
        QString note;
        if (!commands.isEmpty()) {
            note = QStringLiteral("%1 kept in the SSH configuration, not in the profile")
                           .arg(commands.join(QStringLiteral(" and ")));
        }
        source.candidates << ImportCandidate {profile, QString(), note};
    }
    // Skipped entries follow the usable ones and count too: three profiles and two skipped entries
    // give a total of 5.
    for (const SkippedEntry &skipped : import.skipped) {
        ImportCandidate candidate;
        candidate.profile.name = skipped.name;
        candidate.problem = skipped.reason;
        source.candidates << candidate;
    }
    source.total = int(source.candidates.size());
    if (import.ranMatchExec) {
        source.notice = QStringLiteral(
                "The configuration has Match exec lines: ssh ran their commands for each host "
                "while reading it, as it does on every connection.");
    }
    return source;
}

ImportSource ImportSource::fromRdpFiles(const QStringList &paths)
{
    // The source error stays empty here: a file that fails to parse marks its own candidate and
    // leaves the others usable.
    ImportSource source;
    source.name
            = paths.size() == 1 ? paths.first() : QStringLiteral("%1 RDP files").arg(paths.size());
    for (const QString &path : paths) {
        const RdpFileImport file = RdpFileParser::parseFile(path);
        ImportCandidate candidate;
        candidate.profile = file.profile;
        candidate.profile.protocol = protocolText(Protocol::Rdp);
        // The fallback drops just the last suffix, so "office.pc.rdp" becomes "office.pc".
        if (candidate.profile.name.trimmed().isEmpty())
            candidate.profile.name = QFileInfo(path).completeBaseName();
        candidate.problem = file.error;
        if (!file.unknownKeys.isEmpty())
            candidate.note = QStringLiteral("Ignored keys: %1")
                                     .arg(file.unknownKeys.join(QStringLiteral(", ")));
        source.candidates << candidate;
    }
    source.total = int(paths.size());
    return source;
}
