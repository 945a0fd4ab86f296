/*
 * Reads a JSON profile export and either lists its entries as candidates (readFile) or writes them
 * to the store (importFile). Both go through readExport(), which refuses the file as a whole for
 * its size, syntax or shape; after that, problems belong to single entries. The raw bytes are
 * scanned for broken surrogate escapes before parsing, and the mark left there is what
 * textProblem() and the folder filter look for later. The entry checks are static, so the exporter
 * and the store-to-store copy apply the same ones.
 */
#include "ProfileImporter.h"

#include "ImportBatchWriter.h"
#include "ImportPreview.h"
#include "ProfileFields.h"
#include "ProfileJson.h"
#include "ProfileStore.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

ProfileImportResult refusal(const QString &message)
{
    return {true, message, false};
}

QString invalidExport(const QString &path, const QString &reason)
{
    return QStringLiteral("%1 is not a valid Kestrune profile export: %2").arg(path, reason);
}

// The JSON parser turns an unpaired surrogate escape into another character and swallows what
// follows it. Such escapes are rewritten to this noncharacter first, so the profile holding one
// can be refused by name.
constexpr char16_t unpairedSurrogateMark = 0xfdd0;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of a "\uXXXX" escape at the position, or -1 when there is none.
int escapedCodeUnit(const QByteArray &data, qsizetype at)
{
    // Six bytes must remain for the backslash, the 'u' and four digits. A position past the end
    // gives -1 too, so callers may probe ahead without a check of their own.
    if (at + 6 > data.size() || data.at(at) != '\\' || data.at(at + 1) != 'u')
        return -1;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        if (!isHexDigit(data.at(i)))
            return -1;
    }
    return data.mid(at + 2, 4).toInt(nullptr, 16);
}

QByteArray markUnpairedSurrogates(QByteArray data)
{
    const QByteArray mark = QByteArrayLiteral("\\ufdd0");
    bool inString = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
            continue;
        }
        if (c != '\\')
            continue;
        const int unit = escapedCodeUnit(data, i);
        if (unit < 0) {
            ++i;
            continue;
        }
        const bool high = unit >= 0xd800 && unit <= 0xdbff;
        const bool low = unit >= 0xdc00 && unit <= 0xdfff;
        const int next = high ? escapedCodeUnit(data, i + 6) : -1;
        if (high && next >= 0xdc00 && next <= 0xdfff) {
            // Together with the loop's own step this passes the twelve bytes of both escapes.
            i += 11;
            continue;
        }
        if (high || low)
            data.replace(i, 6, mark);
        i += 5;
    }
    return data;
}

bool isStorableFolder(const QJsonValue &folder)
{
    // A value that is not a string gives an empty text here, so it is dropped like an empty path.
    const QString path = folder.toString();
    return folder.isString() && !path.isEmpty() && path.size() <= ProfileImporter::maxTextLength
            && !path.contains(QChar(u'\0')) && !path.contains(QChar(unpairedSurrogateMark));
}

// A folder the store could not hold is no reason to refuse the file.
QStringList storableFolders(const QJsonArray &folders)
{
    QStringList paths;
    for (const QJsonValue &folder : folders) {
        if (isStorableFolder(folder))
            paths << folder.toString();
    }
    return paths;
}

} // namespace

QString ProfileImporter::textProblem(const Profile &profile)
{
    // The field table decides what is checked, so a text field added there is covered here without
    // a change. Lengths count UTF-16 code units, and the first problem found is the one returned.
    for (const ProfileField &field : profileFields()) {
        if (!field.text)
            continue;
        const QString &text = profile.*field.text;
        if (text.size() > ProfileImporter::maxTextLength)
            return QStringLiteral("a text is longer than %1 characters")
                    .arg(ProfileImporter::maxTextLength);
        if (text.contains(QChar(u'\0')))
            return QStringLiteral("\"%1\" contains a NUL character").arg(field.jsonKey);
        if (text.contains(QChar(unpairedSurrogateMark)))
            return QStringLiteral("\"%1\" contains an unpaired surrogate escape or the "
                                  "noncharacter U+FDD0")
                    .arg(field.jsonKey);
    }
    return {};
}

// Gives one reason at most. An empty name is found before the host is looked at, which is why its
// text mentions both.
QString ProfileImporter::entryProblem(const Profile &profile)
{
    if (profile.name.isEmpty())
        return QStringLiteral("missing name or host");
    if (profile.host.isEmpty())
        return QStringLiteral("missing host");
    return textProblem(profile);
}

// A refused entry keeps its profile and label beside the reason, so it can still be named in a
// report.
ImportEntry ProfileImporter::entryFor(const Profile &profile)
{
    ImportEntry entry;
    entry.profile = profile;
    entry.label = ImportPreview::displayName(profile.name);
    entry.reason = entryProblem(profile);
    entry.kind = entry.reason.isEmpty() ? ImportEntry::Kind::Write : ImportEntry::Kind::Fail;
    return entry;
}

// The last value is true because a writer ran; refusals that end before any writing give false
// there.
ProfileImportResult ProfileImportResult::of(const ImportWriteResult &written, qsizetype total,
                                            const QString &source)
{
    // A box with thousands of lines would push its OK button off the screen.
    return {written.isWarning(), written.text(total, source, ProfileImporter::maxShownFailures),
            true};
}

ProfileImporter::ProfileImporter(ProfileStore &store)
    : m_store(store)
{ }

namespace {

// Reads the file and checks its shape and size; empty when profiles and folders hold its lists.
QString readExport(const QString &path, QJsonArray *profiles, QJsonArray *folders)
{
    const QString readFailure = QStringLiteral("Failed to read %1: %2");
    const QFileInfo info(path);
    // Opening a FIFO or a device would block or never end.
    if (info.exists() && !info.isFile())
        return readFailure.arg(path, QStringLiteral("not a regular file"));

    QJsonDocument document;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return readFailure.arg(path, file.errorString());
        const QString tooLarge = QStringLiteral("the file is larger than %1 MiB")
                                         .arg(ProfileImporter::maxFileBytes / (1024 * 1024));
        // Refuses by the reported size first, so a file known to be too large is not read at all.
        if (file.size() > ProfileImporter::maxFileBytes)
            return readFailure.arg(path, tooLarge);
        // One byte more than the limit is asked for, because the file may have grown since its
        // size was taken: a result of exactly the limit is accepted, one byte more shows that it
        // is too large.
        QByteArray data = file.read(ProfileImporter::maxFileBytes + 1);
        if (data.size() > ProfileImporter::maxFileBytes)
            return readFailure.arg(path, tooLarge);
        // read() hands back what it got before an error, so without this check a cut-off file
        // would be reported as invalid JSON.
        if (file.error() != QFileDevice::NoError)
            return readFailure.arg(path, file.errorString());
        file.close();

        // The raw bytes go before the profiles are built, so that a large file is in memory
        // once as text or as a document, not as both besides the profiles.
        QJsonParseError parseError;
        document = QJsonDocument::fromJson(markUnpairedSurrogates(std::move(data)), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return invalidExport(path, parseError.errorString());
    }
    if (!document.isObject())
        return invalidExport(path, QStringLiteral("the top level is not an object"));

    const QJsonObject root = document.object();
    document = QJsonDocument();
    const QJsonValue profilesValue = root.value(QLatin1String("profiles"));
    if (!profilesValue.isArray())
        return QStringLiteral("%1 does not contain a profile list.").arg(path);
    *profiles = profilesValue.toArray();
    // Unlike the profile list, the folder list is optional: a missing one, or a value of another
    // type, counts as empty.
    const QJsonValue foldersValue = root.value(QLatin1String("folders"));
    *folders = foldersValue.isArray() ? foldersValue.toArray() : QJsonArray();
    if (profiles->size() > ProfileImporter::maxProfiles)
        return invalidExport(
                path, QStringLiteral("more than %1 profiles").arg(ProfileImporter::maxProfiles));
    if (folders->size() > ProfileImporter::maxFolders)
        return invalidExport(
                path, QStringLiteral("more than %1 folders").arg(ProfileImporter::maxFolders));
    return {};
}

} // namespace

ProfileImportFile ProfileImporter::readFile(const QString &path)
{
    ProfileImportFile result;
    QJsonArray profiles;
    QJsonArray folders;
    result.error = readExport(path, &profiles, &folders);
    if (!result.error.isEmpty())
        return result;
    result.folders = storableFolders(folders);
    // Counts the raw entries before any are passed over: five entries of which one is a bare
    // number give a total of 5 and four candidates.
    result.total = int(profiles.size());
    for (const QJsonValue &value : std::as_const(profiles)) {
        if (!value.isObject())
            continue;
        ImportCandidate candidate;
        candidate.profile = profileFromJson(value.toObject());
        // The candidate is kept even with a problem, so the caller can show it with the reason.
        candidate.problem = entryProblem(candidate.profile);
        result.candidates << candidate;
    }
    return result;
}

ProfileImportResult ProfileImporter::importFile(const QString &path)
{
    QJsonArray profiles;
    QJsonArray folders;
    if (const QString error = readExport(path, &profiles, &folders); !error.isEmpty())
        return refusal(error);

    const QStringList folderPaths = storableFolders(folders);
    // The paths have been copied out, so the JSON array need not stay in memory during the import.
    folders = QJsonArray();
    // Profiles are converted one at a time when the writer asks, not all at once as in readFile().
    // The callback refers to the local array, which therefore has to live until run() returns.
    ImportBatchWriter writer(folderPaths, profiles.size(), [&profiles](qsizetype index) {
        const QJsonValue value = profiles.at(index);
        // An entry that is not an object still yields a default ImportEntry, so that indexes and
        // the total keep matching the file.
        return value.isObject() ? entryFor(profileFromJson(value.toObject())) : ImportEntry();
    });
    writer.setProgress(m_progress);
    writer.setLockedAnswer(m_lockedAnswer);
    return ProfileImportResult::of(writer.run(m_store), profiles.size(), path);
}
