#include "ProfileFields.h"
#include "ProfileImporter.h"
#include "ProfileRepository.h"
#include "ProfileValidation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Fixture
{
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<ProfileRepository> store;
    QString importPath;
};

// Never destroyed: at exit Qt's SQL registry may be gone before a static store would close.
Fixture &fixture()
{
    static Fixture *f = new Fixture;
    return *f;
}

// Each input starts from an empty store, so what one input stored cannot hide another's fault.
// The rows go through a connection of their own, as another window's would, so that the store
// sees the change.
void emptyStore()
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("fuzz-admin")));
    if (!query.exec(QStringLiteral("DELETE FROM profiles"))
        || !query.exec(QStringLiteral("DELETE FROM profile_folders")))
        __builtin_trap();
}

bool storable(const Profile &profile)
{
    if (!profileProblem(profile, ProfileCheck::Save).isEmpty())
        return false;
    for (const ProfileField &field : profileFields()) {
        if (field.text && (profile.*field.text).contains(QChar(u'\0')))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fixture &f = fixture();
    f.app = std::make_unique<QCoreApplication>(*argc, *argv);
    // On disk every input would wait for the journal's syncs; memory is as real a file system.
    const QString shm = QStringLiteral("/dev/shm");
    f.home = std::make_unique<QTemporaryDir>(
            QFileInfo(shm).isDir() ? shm + QStringLiteral("/kestrune-fuzz-XXXXXX") : QString());
    // The fixture outlives everything, so its folder goes when the process ends; the store's
    // files may still be open then, which a removal does not mind.
    std::atexit([] { fixture().home->remove(); });
    qputenv("XDG_DATA_HOME", QFile::encodeName(f.home->path()));
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    f.store = std::make_unique<ProfileRepository>(QStringLiteral("fuzz"));
    if (!f.store->initError().isEmpty())
        __builtin_trap();
    // Durability only costs the fuzzer time: every input starts from an empty store anyway.
    QSqlQuery pragma(QSqlDatabase::database(QStringLiteral("fuzz")));
    if (!pragma.exec(QStringLiteral("PRAGMA synchronous = OFF"))
        || !pragma.exec(QStringLiteral("PRAGMA journal_mode = MEMORY")))
        __builtin_trap();
    QSqlDatabase admin
            = QSqlDatabase::cloneDatabase(QStringLiteral("fuzz"), QStringLiteral("fuzz-admin"));
    if (!admin.open())
        __builtin_trap();
    f.importPath = f.home->filePath(QStringLiteral("import.json"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fixture &f = fixture();
    {
        QFile file(f.importPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            __builtin_trap();
    }
    emptyStore();
    const ProfileImportResult result = ProfileImporter(*f.store).importFile(f.importPath);
    const QList<Profile> stored = f.store->listProfiles(QString(), ProfileSortOrder::Name);
    if (!f.store->lastError().isEmpty())
        __builtin_trap();
    // A refused file stores nothing; an applied one stores exactly what it counts.
    if (!result.applied && !stored.isEmpty())
        __builtin_trap();
    if (result.applied) {
        static const QRegularExpression counted(QStringLiteral("^Imported (\\d+) of (\\d+) "));
        const QRegularExpressionMatch match = counted.match(result.message);
        if (!match.hasMatch() || match.captured(1).toInt() != stored.size()
            || match.captured(1).toInt() > match.captured(2).toInt())
            __builtin_trap();
    }
    for (const Profile &profile : stored) {
        if (!storable(profile))
            __builtin_trap();
    }
    return 0;
}
