/*
 * Starts the program, lists its data and settings paths with their permission bits, and compares
 * the result with a fixed list of 600 for files and 700 for folders. The second row first starts
 * and crashes the program and loosens what it left, so the next start has to tighten files that
 * already exist. The listing is taken while the program is up.
 */
#include "KestruneInstance.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

// KESTRUNE_PROGRAM has to expand to a string literal, as QStringLiteral takes nothing else.
const QString program = QStringLiteral(KESTRUNE_PROGRAM);

int modeOf(const QString &path)
{
    struct stat info
    { };
    // lstat looks at a link itself, not at its target. A missing path gives -1, which matches no
    // expected mode.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Drops the file type bits: 0100600 becomes 0600, listed as 600.
    return int(info.st_mode & 07777);
}

void loosen(const QString &path, int mode)
{
    QVERIFY2(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0, qPrintable(path));
}

} // namespace

// The files of a running program, as another user on the machine would find them: the profile
// store with its write-ahead log, and the settings.
class TestPrivateStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filesOfARunningProgramAreTheUsersAlone_data();
    void filesOfARunningProgramAreTheUsersAlone();

private:
    // "path mode" for the program's folders and everything in them, and the toolkit's settings.
    static QStringList listing(const KestruneInstance &instance);
};

QStringList TestPrivateStart::listing(const KestruneInstance &instance)
{
    // Both homes must lie directly in this folder, as its length alone is cut from each path: with
    // /x as the parent, /x/data/Tessaline/Kestrune is listed as data/Tessaline/Kestrune.
    const QString home = QFileInfo(instance.dataHome()).path();
    QStringList paths {instance.dataHome() + QStringLiteral("/Tessaline/Kestrune"),
                       instance.configHome() + QStringLiteral("/Tessaline")};
    // Walks a copy, because the loop appends to paths.
    for (const QString &folder : QStringList(paths)) {
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
    }
    paths << instance.configHome() + QStringLiteral("/QtProject.conf");
    paths.sort();
    QStringList lines;
    for (const QString &path : std::as_const(paths))
        lines << QStringLiteral("%1 %2").arg(path.mid(home.size() + 1)).arg(modeOf(path), 0, 8);
    return lines;
}

void TestPrivateStart::filesOfARunningProgramAreTheUsersAlone_data()
{
    QTest::addColumn<bool>("loosenedBefore");
    QTest::newRow("first start") << false;
    QTest::newRow("after a crash, with files others may read") << true;
}

void TestPrivateStart::filesOfARunningProgramAreTheUsersAlone()
{
    QFETCH(bool, loosenedBefore);

    ::umask(022);
    // The umask has to be set before the start, as a child process inherits it. With 022, files
    // made with the usual 0666 end up as 0644 and folders as 0755, so 600 and 700 must be the
    // program's own doing.
    KestruneInstance instance(program);
    const QString store = instance.dataHome() + QStringLiteral("/Tessaline/Kestrune");
    const QString database = store + QStringLiteral("/kestrune_profiles.sqlite");
    const QString settings = instance.configHome() + QStringLiteral("/Tessaline");
    QString error;
    if (loosenedBefore) {
        QVERIFY2(instance.start({}, &error), qPrintable(error));
        // Killed, it leaves its write-ahead log and index behind.
        instance.crash();
        for (const QString &file :
             {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm"),
              settings + QStringLiteral("/Kestrune.conf")})
            loosen(file, 0644);
        QFile dialogs(instance.configHome() + QStringLiteral("/QtProject.conf"));
        // Creates the file, or empties one the first run has left, so there is something to loosen
        // either way.
        QVERIFY(dialogs.open(QIODevice::WriteOnly));
        dialogs.close();
        loosen(dialogs.fileName(), 0644);
        loosen(store, 0755);
        loosen(settings, 0755);
    }
    QVERIFY2(instance.start({}, &error), qPrintable(error));

    const QString shown = QStringLiteral("data/Tessaline/Kestrune");
    const QStringList expected {
            QStringLiteral("config/QtProject.conf 600"),
            QStringLiteral("config/Tessaline 700"),
            QStringLiteral("config/Tessaline/Kestrune.conf 600"),
            shown + QStringLiteral(" 700"),
            shown + QStringLiteral("/kestrune_profiles.sqlite 600"),
            shown + QStringLiteral("/kestrune_profiles.sqlite-shm 600"),
            shown + QStringLiteral("/kestrune_profiles.sqlite-wal 600"),
    };
    // Joined, so that a failure shows the whole listing.
    QCOMPARE(listing(instance).join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
    // SQLite removes the -wal and -shm files when the last connection closes cleanly, so the
    // listing holds only for a program that is still up.
    QVERIFY(instance.isRunning());
    instance.stop();
}

QTEST_GUILESS_MAIN(TestPrivateStart)
#include "tst_privatestart.moc"
