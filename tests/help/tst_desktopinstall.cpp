/*
 * Runs the CMake install step once into a temporary prefix and tests the files that land there.
 * The desktop entry and metainfo go through their command-line validators and are then compared
 * value by value, and the icons are compared with those the program draws. The last two tests
 * start the installed program, first from the entry's own command line and then with a link passed
 * through xdg-open to an instance already running. They all depend on initTestCase having filled
 * the prefix.
 */
#include "AppIcon.h"
#include "KestruneInstance.h"
#include "SshServer.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Names the installed desktop entry, MIME package, metainfo file and icons, and appears inside the
// entry and the metainfo, so all of these must change together.
const QString appId = QStringLiteral("io.github.tessaline.Kestrune");

// The exit code has meaning only when finished is true, so callers check both.
struct Run
{
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Runs a program to its end and returns its output and error text as one string, in the order
// written. It blocks for at most timeoutMs plus the 5 seconds allowed after a kill.
Run run(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    // Merged so that a failed check can print everything the program said, whichever stream it
    // used.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    // False on a timeout and also when the program could not be started at all.
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        // Waits for the killed process to be gone, since destroying a QProcess that is still
        // running prints a warning and blocks.
        process.waitForFinished(5000);
    }
    // A crashed or killed program has no exit code of its own and is reported as -1, which no
    // caller takes for success.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// Keys as "Group/Key"; the toolkit's INI reader would take ";" for the start of a comment.
QMap<QString, QString> readDesktopEntry(const QString &path)
{
    QMap<QString, QString> values;
    QFile file(path);
    // An unreadable file gives an empty map, so the value checks of the caller fail on empty
    // strings.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    QString group;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Drops the two brackets: "[Desktop Entry]" becomes "Desktop Entry", the prefix for
            // the keys that follow.
            group = line.mid(1, line.size() - 2);
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them. "Exec=kestrune %U"
        // in the main group is stored as "Desktop Entry/Exec" with the value "kestrune %U".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips comments, blank lines and lines without a key. If a key occurs twice in a group,
        // the later value wins.
        if (equals > 0 && !line.startsWith(QLatin1Char('#')))
            values.insert(group + QLatin1Char('/') + line.left(equals), line.mid(equals + 1));
    }
    return values;
}

} // namespace

// Installs the build into a temporary prefix, as a packager would, and checks what lands there.
class TestDesktopInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void desktopEntryIsValid();
    void metainfoIsValid();
    void installedIconIsTheDrawnIcon_data();
    void installedIconIsTheDrawnIcon();
    void desktopEntryLaunchesKestrune();
    void xdgOpenHandsLinkToRunningInstance();

private:
    // Turns a path relative to the install prefix into a full one; it does not check that the file
    // exists.
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    QString desktopEntryPath() const
    {
        return installed(QStringLiteral("share/applications/%1.desktop").arg(appId));
    }

    // Lives as long as the test object, so every test sees the same installed tree, and the
    // directory is removed at the end.
    QTemporaryDir m_prefix;
};

// If a check fails here, QTest runs none of the tests that need the installed files.
void TestDesktopInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // The prefix on the command line overrides the one configured in the build, so nothing is
    // meant for the system directories. Installing gets twice the usual time limit.
    const Run install = run(QStringLiteral(KESTRUNE_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(KESTRUNE_BUILD_DIR),
                             QStringLiteral("--prefix"), m_prefix.path()},
                            120000);
    QVERIFY2(install.finished && install.exitCode == 0, qPrintable(install.output));
}

void TestDesktopInstall::desktopEntryIsValid()
{
    const QString path = desktopEntryPath();
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    const Run validate = run(QStringLiteral("desktop-file-validate"), {path});
    QVERIFY2(validate.finished && validate.exitCode == 0, qPrintable(validate.output));
    // Any message fails the test, even when the validator exits with 0, so warnings and hints
    // count too.
    QVERIFY2(validate.output.trimmed().isEmpty(), qPrintable(validate.output));

    const QMap<QString, QString> entry = readDesktopEntry(path);
    // A missing key yields an empty string and so fails the comparison it is used in.
    const auto value = [&entry](const char *key) {
        return entry.value(QLatin1String(key));
    };
    QCOMPARE(value("Desktop Entry/Type"), QStringLiteral("Application"));
    QCOMPARE(value("Desktop Entry/Name"), QStringLiteral("Kestrune"));
    QCOMPARE(value("Desktop Entry/Exec"), QStringLiteral("kestrune %U"));
    QCOMPARE(value("Desktop Entry/Icon"), appId);
    // Compared as one string, so the order of the types and the closing semicolon matter.
    QCOMPARE(value("Desktop Entry/MimeType"),
             QStringLiteral("x-scheme-handler/ssh;x-scheme-handler/rdp;application/x-rdp;"));
    QCOMPARE(value("Desktop Entry/Actions"), QStringLiteral("new-profile;quick-connect;"));
    QCOMPARE(value("Desktop Action new-profile/Name"), QStringLiteral("New Profile"));
    QCOMPARE(value("Desktop Action new-profile/Exec"), QStringLiteral("kestrune --new-profile"));
    QCOMPARE(value("Desktop Action quick-connect/Name"), QStringLiteral("Quick Connect"));
    QCOMPARE(value("Desktop Action quick-connect/Exec"),
             QStringLiteral("kestrune --quick-connect"));
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/kestrune"))).isExecutable());

    // .rdp files are known by their extension once the shipped type is installed.
    QFile mimeType(installed(QStringLiteral("share/mime/packages/%1.xml").arg(appId)));
    QVERIFY(mimeType.open(QIODevice::ReadOnly));
    const QByteArray mimeXml = mimeType.readAll();
    // A plain byte search, so the installed XML must keep exactly this quoting and spacing.
    QVERIFY(mimeXml.contains(R"(<mime-type type="application/x-rdp">)"));
    QVERIFY(mimeXml.contains(R"(<glob pattern="*.rdp"/>)"));
}

void TestDesktopInstall::metainfoIsValid()
{
    const QString path = installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(appId));
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    // With --no-net the validator does not check web addresses, so the result does not depend on a
    // connection.
    const Run validate = run(QStringLiteral("appstreamcli"),
                             {QStringLiteral("validate"), QStringLiteral("--no-net"), path});
    QVERIFY2(validate.finished && validate.exitCode == 0, qPrintable(validate.output));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    QVERIFY(xml.contains(QStringLiteral("<id>%1</id>").arg(appId)));
    QVERIFY(xml.contains(
            QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(appId)));
    QVERIFY(xml.contains(QStringLiteral("<project_license>MIT</project_license>")));
    // The closing quote is part of the search, so version 1.2 is not found in an entry for 1.2.3,
    // while further attributes may follow it.
    QVERIFY(xml.contains(
            QStringLiteral("<release version=\"%1\"").arg(QStringLiteral(KESTRUNE_VERSION))));
    // The same three types that the desktop entry lists in MimeType, so a type added there needs
    // adding in the metainfo as well.
    for (const char *type : {"x-scheme-handler/ssh", "x-scheme-handler/rdp", "application/x-rdp"})
        QVERIFY2(xml.contains(QStringLiteral("<mediatype>%1</mediatype>").arg(QLatin1String(type))),
                 type);
}

void TestDesktopInstall::installedIconIsTheDrawnIcon_data()
{
    QTest::addColumn<int>("size");
    // One row for each installed size, named like its icon folder, for example 48x48.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestDesktopInstall::installedIconIsTheDrawnIcon()
{
    QFETCH(int, size);
    // The first arg fills both places of %1, so size 48 leads to hicolor/48x48/apps.
    const QString path = installed(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId));
    QImage icon;
    // Naming the format makes a file that is not a PNG fail, whatever its extension says.
    QVERIFY2(icon.load(path, "PNG"), qPrintable(path));
    QCOMPARE(icon.size(), QSize(size, size));
    // Every pixel must match, so a change to the drawing code also needs the installed images to
    // be made anew. Converting both sides rules out a difference in storage format alone.
    QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32),
             makeAppIconPixmap(size).toImage().convertToFormat(QImage::Format_ARGB32));
}

void TestDesktopInstall::desktopEntryLaunchesKestrune()
{
    // "kestrune %U" splits into the program and the field code. An unreadable entry gives an empty
    // list, which the next check stops before first() is called on it.
    QStringList command = QProcess::splitCommand(
            readDesktopEntry(desktopEntryPath()).value(QStringLiteral("Desktop Entry/Exec")));
    QVERIFY(!command.isEmpty());
    // Started without a file or link, the launcher drops the field code.
    command.removeAll(QStringLiteral("%U"));
    // The launcher finds the program on the search path, as a desktop would after installing.
    const QString program
            = QStandardPaths::findExecutable(command.first(), {installed(QStringLiteral("bin"))});
    // The search was limited to the installed bin folder, so a Kestrune elsewhere on the system
    // cannot satisfy this; a program not found gives an empty path.
    QCOMPARE(program, installed(QStringLiteral("bin/kestrune")));

    // It comes up and takes requests on its instance socket, in folders of its own so that no
    // running Kestrune takes the start; one that cannot start says why it ended.
    KestruneInstance kestrune(program);
    QString error;
    // What follows the program name is passed on as arguments; for "kestrune %U" with the field
    // code removed, that is none.
    QVERIFY2(kestrune.start(command.mid(1), &error), qPrintable(error));
}

void TestDesktopInstall::xdgOpenHandsLinkToRunningInstance()
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgOpen.isEmpty() || xdgMime.isEmpty())
        QSKIP("xdg-open and xdg-mime are not installed (package xdg-utils)");

    // Started before the link is opened, so that there is a running instance to receive it.
    KestruneInstance instance(installed(QStringLiteral("bin/kestrune")));
    QString error;
    QVERIFY2(instance.start({}, &error), qPrintable(error));

    // The installed entry is the only handler the desktop knows of.
    const QString applications = QDir(instance.dataHome()).filePath(QStringLiteral("applications"));
    // The entry goes into the instance's own data folder, which leaves the desktop settings of the
    // user running the test untouched.
    QVERIFY(QDir().mkpath(applications));
    QVERIFY(QFile::copy(desktopEntryPath(),
                        QDir(applications).filePath(appId + QStringLiteral(".desktop"))));
    // Built on the instance's environment so that the Kestrune started by xdg-open uses the same
    // folders and can find the running one.
    QProcessEnvironment environment = instance.environment();
    // The entry's Exec names the program without a path, so the installed bin folder comes first
    // to be found ahead of any other Kestrune.
    environment.insert(QStringLiteral("PATH"),
                       installed(QStringLiteral("bin")) + QLatin1Char(':')
                               + environment.value(QStringLiteral("PATH")));
    // Hides the desktop entries installed system-wide, which could otherwise offer other handlers.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/nonexistent"));
    // With these set, xdg-open may pick the opener of a particular desktop or a browser instead of
    // going by the desktop entry.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "BROWSER", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    // xdg-open looks for desktop entries only where it believes a display exists; the program
    // itself runs offscreen and hands the link over without one.
    if (!environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));

    const QString entryName = appId + QStringLiteral(".desktop");
    const KestruneInstance::Run setDefault = KestruneInstance::run(
            xdgMime, {"default", entryName, "x-scheme-handler/rdp"}, environment, 20000);
    QVERIFY2(setDefault.finished && setDefault.exitCode == 0, qPrintable(setDefault.standardError));
    const KestruneInstance::Run query = KestruneInstance::run(
            xdgMime, {"query", "default", "x-scheme-handler/rdp"}, environment, 20000);
    // Confirms that the default took effect before the link is tried, so a registration problem is
    // not mistaken for a failed handover. Standard output is read alone, which keeps warnings out
    // of the comparison.
    QCOMPARE(query.standardOutput.trimmed(), entryName);

    const int port = SshServer::freePort();
    const QString link = QStringLiteral("rdp://127.0.0.1:%1").arg(port);
    const KestruneInstance::Run open = KestruneInstance::run(xdgOpen, {link}, environment, 30000);
    QVERIFY2(open.finished && open.exitCode == 0, qPrintable(open.standardError));
    const QStringList tabs = instance.takeOpenedTabs(10000);
    // One link must open exactly one tab, and the check also guards the first() call that follows.
    QCOMPARE(tabs.size(), 1);
    QVERIFY2(tabs.first().endsWith(QStringLiteral("127.0.0.1:%1 (Disconnected)").arg(port)),
             qPrintable(tabs.first()));
}

// The test class is defined in this source file, so its generated moc code has to be included
// below.
QTEST_MAIN(TestDesktopInstall)
#include "tst_desktopinstall.moc"
