#include "ProfileImporter.h"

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
            i += 11;
            continue;
        }
        if (high || low)
            data.replace(i, 6, mark);
        i += 5;
    }
    return data;
}

// Why the profile's texts cannot be stored as they are; empty when they can.
QString textProblem(const Profile &profile)
{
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

// Names come from the file: what cannot be shown, or would cut the message short, is replaced.
QString shownName(QString name)
{
    name.replace(QChar(u'\0'), QChar::ReplacementCharacter);
    name.replace(QChar(unpairedSurrogateMark), QChar::ReplacementCharacter);
    if (name.size() <= ProfileImporter::maxShownNameLength)
        return name;
    return name.left(ProfileImporter::maxShownNameLength - 3) + QStringLiteral("...");
}

QString failureLine(const QString &name, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(shownName(name), reason);
}

bool isStorableFolder(const QJsonValue &folder)
{
    const QString path = folder.toString();
    return folder.isString() && !path.isEmpty() && path.size() <= ProfileImporter::maxTextLength
            && !path.contains(QChar(u'\0')) && !path.contains(QChar(unpairedSurrogateMark));
}

} // namespace

ProfileImporter::ProfileImporter(ProfileStore &store)
    : m_store(store)
{ }

ProfileImportFile ProfileImporter::readFile(const QString &path)
{
    ProfileImportFile result;
    const QString readFailure = QStringLiteral("Failed to read %1: %2");
    const QFileInfo info(path);
    // Opening a FIFO or a device would block or never end.
    if (info.exists() && !info.isFile()) {
        result.error = readFailure.arg(path, QStringLiteral("not a regular file"));
        return result;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = readFailure.arg(path, file.errorString());
        return result;
    }
    const QString tooLarge
            = QStringLiteral("the file is larger than %1 MiB").arg(maxFileBytes / (1024 * 1024));
    if (file.size() > maxFileBytes) {
        result.error = readFailure.arg(path, tooLarge);
        return result;
    }
    const QByteArray data = file.read(maxFileBytes + 1);
    if (data.size() > maxFileBytes) {
        result.error = readFailure.arg(path, tooLarge);
        return result;
    }
    if (file.error() != QFileDevice::NoError) {
        result.error = readFailure.arg(path, file.errorString());
        return result;
    }
    file.close();

    QJsonParseError parseError;
    const QJsonDocument document
            = QJsonDocument::fromJson(markUnpairedSurrogates(data), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = invalidExport(path, parseError.errorString());
        return result;
    }
    if (!document.isObject()) {
        result.error = invalidExport(path, QStringLiteral("the top level is not an object"));
        return result;
    }

    const QJsonObject root = document.object();
    const QJsonValue profilesValue = root.value(QLatin1String("profiles"));
    if (!profilesValue.isArray()) {
        result.error = QStringLiteral("%1 does not contain a profile list.").arg(path);
        return result;
    }
    const QJsonArray profiles = profilesValue.toArray();
    const QJsonValue foldersValue = root.value(QLatin1String("folders"));
    const QJsonArray folders = foldersValue.isArray() ? foldersValue.toArray() : QJsonArray();
    if (profiles.size() > maxProfiles) {
        result.error
                = invalidExport(path, QStringLiteral("more than %1 profiles").arg(maxProfiles));
        return result;
    }
    if (folders.size() > maxFolders) {
        result.error = invalidExport(path, QStringLiteral("more than %1 folders").arg(maxFolders));
        return result;
    }

    for (const QJsonValue &folder : folders) {
        if (isStorableFolder(folder))
            result.folders << folder.toString();
    }
    result.total = int(profiles.size());
    for (const QJsonValue &value : profiles) {
        if (!value.isObject())
            continue;
        ImportCandidate candidate;
        candidate.profile = profileFromJson(value.toObject());
        const Profile &profile = candidate.profile;
        if (profile.name.isEmpty() || profile.host.isEmpty())
            candidate.problem = profile.name.isEmpty() ? QStringLiteral("missing name or host")
                                                       : QStringLiteral("missing host");
        else
            candidate.problem = textProblem(profile);
        result.candidates << candidate;
    }
    return result;
}

ProfileImportResult ProfileImporter::importFile(const QString &path)
{
    const ProfileImportFile file = readFile(path);
    if (!file.error.isEmpty())
        return refusal(file.error);

    for (const QString &folder : file.folders) {
        // An existing or refused folder is no reason to refuse the profiles.
        static_cast<void>(m_store.createFolder(folder));
    }

    QStringList failures;
    int imported = 0;
    for (const ImportCandidate &candidate : file.candidates) {
        const Profile &profile = candidate.profile;
        if (profile.name.isEmpty()) {
            failures << QStringLiteral("(unnamed profile): missing name or host");
        } else if (!candidate.problem.isEmpty()) {
            failures << failureLine(profile.name, candidate.problem);
        } else if (m_store.createProfile(profile)) {
            ++imported;
        } else {
            const QString error = m_store.lastError();
            failures << failureLine(profile.name,
                                    error.isEmpty() ? QStringLiteral("unknown error") : error);
        }
    }

    QString message = QStringLiteral("Imported %1 of %2 profile(s) from %3.")
                              .arg(imported)
                              .arg(file.total)
                              .arg(path);
    if (failures.isEmpty())
        return {false, message, true};

    // A box with thousands of lines would push its OK button off the screen.
    QStringList shown = failures.mid(0, maxShownFailures);
    if (failures.size() > maxShownFailures)
        shown << QStringLiteral("... and %1 more").arg(failures.size() - maxShownFailures);
    message += QStringLiteral("\n\nFailed:\n%1").arg(shown.join(QLatin1Char('\n')));
    return {true, message, true};
}
