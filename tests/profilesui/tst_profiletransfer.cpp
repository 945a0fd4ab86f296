/*
 * Exercises profile export and import from the chosen file to the stored rows and the wording of
 * the result. Some tests drive a ProfilesWindow through run(), which queues dialog answers and
 * hands back the final message box as an Outcome; others call ProfileExporter or ProfileImporter
 * directly on a ProfileRepository, where no dialog takes part. The tests share one profile
 * database and one QSettings store, so init() clears both before each test function and each data
 * row. Refusal tests first store a "keep" profile and afterwards check that it is still the sole
 * content.
 */
#include "ImportPreviewDialog.h"
#include "ModalAnswerer.h"
#include "ProfileExporter.h"
#include "ProfileImporter.h"
#include "ProfilesTestSupport.h"
#include "ProfilesWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace ProfilesTestSupport;

class TestProfileTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void exportEmptyStore();
    void exportFailure();
    void roundTripIntoFreshStore();
    void refusedFiles_data();
    void refusedFiles();
    void refusalShownByTheTab();
    void failureLines();
    void refusedProfiles_data();
    void refusedProfiles();
    void overlongTextsAndManyFailures();
    void deepFolderPathShows();
    void filesAskedWhereTheLastOneWas();

private:
    // What the closing message box showed. The NoIcon default differs from the Information and
    // Warning icons the tests expect, so a box that never appeared can't pass for a real result.
    struct Outcome
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    // Runs one import or export through the tab, answering its file dialog with path and
    // confirming an import's preview as it stands.
    static Outcome run(ProfilesWindow &window, void (ProfilesWindow::*action)(),
                       const QString &path)
    {
        Outcome outcome;
        ModalAnswerer answerer;
        answerer.answerFileDialog(path);
        // Spelled out as std::function because the lambda captures itself by reference to queue
        // itself again, which an auto variable would not allow. An export meets the message box at
        // once; an import may show the preview first and then comes back here for the box.
        std::function<void(QWidget *)> answerResult = [&](QWidget *widget) {
            if (auto *preview = qobject_cast<ImportPreviewDialog *>(widget)) {
                // The next answer is queued before accept() lets the import carry on, so the
                // result box finds an answer waiting.
                answerer.answer(answerResult);
                preview->accept();
                return;
            }
            auto *box = qobject_cast<QMessageBox *>(widget);
            // On failure these macros return from the lambda alone. The test is marked failed, but
            // run() goes on and returns the Outcome as it stands.
            QVERIFY(box);
            // The text holds names and paths taken from files; as plain text, markup in them is
            // shown literally instead of being rendered.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->standardButtons(), QMessageBox::Ok);
            outcome = {box->windowTitle(), box->text(), box->icon()};
            box->accept();
        };
        // Must come before the action is called: the dialogs it opens are modal, and with no
        // answer queued they would hold up the call.
        answerer.answer(answerResult);
        (window.*action)();
        // QVERIFY can't be used here, since it expands to a bare return and this function returns
        // a value. The caller's comparison with an empty Outcome then fails the test.
        if (!answerer.waitUntilAnswered())
            qWarning("a dialog was not answered");
        return outcome;
    }
    static QString dataFile(const char *name)
    {
        // PROFILESUI_DATA_DIR has to be a string literal, because it is joined to "/" at compile
        // time.
        return QStringLiteral(PROFILESUI_DATA_DIR "/") + QLatin1String(name);
    }
    // Stores one profile in one folder as a marker. It gives imports something to collide with or
    // damage, and verifyKeeperUntouched() looks for exactly these values.
    static QHash<QString, Profile> seedKeeper()
    {
        return seed({makeProfile(QStringLiteral("keep"), QStringLiteral("keep.host"),
                                 QStringLiteral("SSH"), QStringLiteral("Kept"))},
                    {QStringLiteral("Kept")});
    }
    // A failed comparison leaves this helper but not its caller, so tests call it as their last
    // step.
    static void verifyKeeperUntouched()
    {
        const QList<Profile> profiles = storedProfiles();
        // Also guards the first() calls below, which need a list that isn't empty.
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles.first().name, QStringLiteral("keep"));
        QCOMPARE(profiles.first().host, QStringLiteral("keep.host"));
        QCOMPARE(storedFolders(), QStringList {QStringLiteral("Kept")});
    }
};

void TestProfileTransfer::initTestCase()
{
    // Qt Test calls this once, ahead of the first init(), so the identity is in place before a
    // QSettings is built without arguments.
    setIdentity();
}

void TestProfileTransfer::init()
{
    // Settings are cleared as well as profiles because the window remembers the last used folder,
    // which would otherwise leak from one test into the next.
    QSettings().clear();
    removeDatabase();
}

void TestProfileTransfer::cleanup()
{
    // Runs after failed tests too, so a failure leaves no database behind for whatever runs next.
    removeDatabase();
}

void TestProfileTransfer::exportEmptyStore()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.json"));
    ProfilesWindow window;
    const Outcome outcome = run(window, &ProfilesWindow::exportProfiles, path);
    QCOMPARE(outcome.title, QStringLiteral("Export Profiles"));
    QCOMPARE(outcome.icon, QMessageBox::Information);
    QCOMPARE(outcome.text, QStringLiteral("Exported 0 profile(s) to %1.").arg(path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // Compact JSON would have no line breaks at all; more than one shows that the export is
    // written indented.
    QVERIFY(data.count('\n') > 1);
    const QJsonObject root = QJsonDocument::fromJson(data).object();
    // toInt() gives 0 for a missing key or a value that isn't a number, so this one comparison
    // covers presence, type and value.
    QCOMPARE(root.value(QLatin1String("kestruneProfileExport")).toInt(), 1);
    QVERIFY(root.value(QLatin1String("folders")).toArray().isEmpty());
    // Needed besides the emptiness check: toArray() turns a missing key into an empty array as
    // well, and the importer refuses a file without a profile list.
    QVERIFY(root.value(QLatin1String("profiles")).isArray());
    QVERIFY(root.value(QLatin1String("profiles")).toArray().isEmpty());

    // Cancelling writes nothing and shows nothing.
    ModalAnswerer answerer;
    // An empty path plays the part of a cancelled file dialog.
    answerer.answerFileDialog(QString());
    window.exportProfiles();
    QVERIFY(answerer.waitUntilAnswered());
    // Lets the event loop run for a moment, so that a message box opened late would still be
    // recorded in texts().
    QTest::qWait(20);
    QVERIFY(answerer.texts().isEmpty());
}

void TestProfileTransfer::exportFailure()
{
    seedKeeper();
    QTemporaryDir dir;
    // The "missing" directory is never created, so opening the file for writing fails although the
    // temporary directory itself exists.
    const QString path = dir.filePath(QStringLiteral("missing/out.json"));
    ProfileRepository repository(QStringLiteral("test_export"));
    const ProfileExportResult result = ProfileExporter(repository).exportFile(path);
    QVERIFY(!result.ok);
    // Just the prefix is compared, because the reason after it comes from the system. The size
    // check below then makes sure that some reason follows.
    QVERIFY2(result.message.startsWith(QStringLiteral("Failed to write %1: ").arg(path)),
             qPrintable(result.message));
    QVERIFY(result.message.size() > QStringLiteral("Failed to write %1: ").arg(path).size());
    QVERIFY(!QFile::exists(path));
}

void TestProfileTransfer::roundTripIntoFreshStore()
{
    // The three profiles cover different fields: RDP carries a domain, a port other than the usual
    // 3389 and display settings, SSH carries key and host key options, and VNC leaves folder, tags
    // and user name empty. A field dropped on the way shows up as a difference in at least one of
    // them.
    Profile rdp = makeProfile(QStringLiteral("Gateway"), QStringLiteral("gw.example"),
                              QStringLiteral("RDP"), QStringLiteral("Prod/Win"),
                              QStringLiteral("win, prod"), QStringLiteral("alice"));
    rdp.domain = QStringLiteral("CORP");
    rdp.port = 3390;
    rdp.rdpSecurityMode = QStringLiteral("TLS");
    rdp.rdpPerformanceProfile = QStringLiteral("Best Performance");
    Profile ssh = makeProfile(QStringLiteral("bastion"), QStringLiteral("b.example"),
                              QStringLiteral("SSH"), QStringLiteral("prod"), QStringLiteral("ops"));
    ssh.authMode = QStringLiteral("Private Key");
    ssh.privateKeyPath = QStringLiteral("/keys/id_ed25519");
    ssh.knownHostsPolicy = QStringLiteral("Accept New");
    const Profile vnc = makeProfile(QStringLiteral("kiosk"), QStringLiteral("k.example"),
                                    QStringLiteral("VNC"), QString(), QString(), QString());
    // "Empty" holds no profile, so it survives only if the export writes the folder list itself
    // instead of deriving folders from the profiles.
    seed({rdp, ssh, vnc}, {QStringLiteral("Empty"), QStringLiteral("Prod/Win")});
    // The reference is read back from the store rather than taken from the local objects, so
    // whatever saving does to a value is present on both sides of the comparison.
    const QList<Profile> before = storedProfiles();
    const QStringList foldersBefore = storedFolders();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kestrune-profiles.json"));
    {
        // The inner scope destroys the exporting window before removeDatabase() deletes the
        // database under it.
        ProfilesWindow window;
        const Outcome outcome = run(window, &ProfilesWindow::exportProfiles, path);
        QCOMPARE(outcome.text, QStringLiteral("Exported 3 profile(s) to %1.").arg(path));
    }
    removeDatabase();

    ProfilesWindow window;
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("profileTree"));
    // Proves that the new window starts from an empty store, so the lines compared below can only
    // come from the import.
    QCOMPARE(tree->topLevelItemCount(), 0);
    Outcome outcome = run(window, &ProfilesWindow::importProfiles, path);
    QCOMPARE(outcome.title, QStringLiteral("Import Profiles"));
    QCOMPARE(outcome.icon, QMessageBox::Information);
    QCOMPARE(outcome.text, QStringLiteral("Imported 3 of 3 profile(s) from %1.").arg(path));
    // The order matters: "bastion" before "Gateway" shows sorting that ignores case, as a plain
    // comparison would put the capital G first.
    QCOMPARE(treeLines(tree), (QStringList {"bastion", "Gateway", "kiosk"}));

    const QList<Profile> after = storedProfiles();
    QCOMPARE(after.size(), before.size());
    // Pairing by index works because both lists come from storedProfiles() and so share its order.
    // The id is not among the compared fields.
    for (int i = 0; i < after.size(); ++i) {
        const Profile &a = before.at(i);
        const Profile &b = after.at(i);
        QCOMPARE(b.name, a.name);
        QCOMPARE(b.host, a.host);
        QCOMPARE(b.port, a.port);
        QCOMPARE(b.username, a.username);
        QCOMPARE(b.domain, a.domain);
        QCOMPARE(b.folderPath, a.folderPath);
        QCOMPARE(b.protocol, a.protocol);
        QCOMPARE(b.authMode, a.authMode);
        QCOMPARE(b.privateKeyPath, a.privateKeyPath);
        QCOMPARE(b.knownHostsPolicy, a.knownHostsPolicy);
        QCOMPARE(b.rdpSecurityMode, a.rdpSecurityMode);
        QCOMPARE(b.rdpPerformanceProfile, a.rdpPerformanceProfile);
        QCOMPARE(b.tags, a.tags);
    }
    QCOMPARE(storedFolders(), foldersBefore);

    // A second import changes nothing: every existing name is skipped, not refused.
    outcome = run(window, &ProfilesWindow::importProfiles, path);
    QCOMPARE(outcome.icon, QMessageBox::Information);
    const QStringList lines = outcome.text.split(QLatin1Char('\n'));
    // Six lines: the summary, a blank line, the "Skipped:" heading and one line for each of the
    // three names.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0), QStringLiteral("Imported 0 of 3 profile(s) from %1.").arg(path));
    QCOMPARE(lines.at(1), QString());
    QCOMPARE(lines.at(2), QStringLiteral("Skipped:"));
    const QStringList names {"bastion", "Gateway", "kiosk"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(lines.at(3 + i), names.at(i) + QStringLiteral(": name exists"));
    }
    QCOMPARE(storedProfiles().size(), 3);
}

// Rows use markers such as @FIFO@ because the temporary directory doesn't exist yet when this
// runs. refusedFiles() creates the matching fixture and puts the real path in place of @DIR@ and
// @FILE@.
void TestProfileTransfer::refusedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");

    const QString invalid = QStringLiteral("%1 is not a valid Kestrune profile export: %2");
    QTest::newRow("top level is an array")
            << dataFile("top_level_array.json")
            << invalid.arg("@FILE@", "the top level is not an object");
    // The reasons "unterminated array", "illegal value" and "too deeply nested document" are the
    // JSON parser's own error strings from Qt, so these rows depend on Qt's wording.
    QTest::newRow("truncated") << dataFile("truncated.json")
                               << invalid.arg("@FILE@", "unterminated array");
    QTest::newRow("not JSON") << dataFile("not_json.json")
                              << invalid.arg("@FILE@", "illegal value");
    QTest::newRow("empty file") << dataFile("empty.json") << invalid.arg("@FILE@", "illegal value");
    QTest::newRow("profiles is an object")
            << dataFile("profiles_object.json") << "@FILE@ does not contain a profile list.";
    QTest::newRow("profiles missing")
            << dataFile("profiles_missing.json") << "@FILE@ does not contain a profile list.";
    // The reason is the system's error text, so this row expects English messages.
    QTest::newRow("missing file") << "@DIR@/absent.json"
                                  << "Failed to read @FILE@: No such file or directory";
    QTest::newRow("directory") << "@DIR@"
                               << "Failed to read @FILE@: not a regular file";
    // Reading a FIFO would block until someone writes to it.
    QTest::newRow("fifo") << "@FIFO@"
                          << "Failed to read @FILE@: not a regular file";
    // The limit is written out in words here while the fixture is sized from maxFileBytes;
    // changing the constant means changing this text too. The same goes for the two 300000 limits
    // below.
    QTest::newRow("huge file") << "@HUGE@"
                               << "Failed to read @FILE@: the file is larger than 192 MiB";
    QTest::newRow("deep nesting") << "@DEEP@"
                                  << invalid.arg("@FILE@", "too deeply nested document");
    QTest::newRow("too many profiles")
            << "@MANY@" << invalid.arg("@FILE@", "more than 300000 profiles");
    QTest::newRow("too many folders")
            << "@FOLDERS@" << invalid.arg("@FILE@", "more than 300000 folders");
}

void TestProfileTransfer::refusedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, message);

    QTemporaryDir dir;
    // Ends the whole run with qFatal because a lambda that returns a path can't hold QVERIFY. The
    // QFile closes when the lambda returns, so the data is on disk before the importer opens it.
    const auto write = [&dir](const QString &name, const QByteArray &data) {
        const QString path = dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
            qFatal("cannot write fixture");
        return path;
    };
    if (file == QLatin1String("@FIFO@")) {
        file = dir.filePath(QStringLiteral("fifo.json"));
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (file == QLatin1String("@HUGE@")) {
        file = dir.filePath(QStringLiteral("huge.json"));
        QFile huge(file);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // Growing the file with resize() avoids writing 192 MiB of data. One byte over the limit
        // tests the boundary itself.
        QVERIFY(huge.resize(ProfileImporter::maxFileBytes + 1));
    } else if (file == QLatin1String("@DEEP@")) {
        // The brackets match, so the document is well formed and its depth of 100000 arrays is the
        // sole ground for refusing it.
        file = write(QStringLiteral("deep.json"),
                     "{\"profiles\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
    } else if (file == QLatin1String("@MANY@")) {
        // One good profile plus maxProfiles zeros makes 300001 entries, one too many, in about 600
        // KB, far below the size limit. The good entry comes first so that an import stopping
        // halfway would leave a trace in the store.
        QByteArray many = "{\"profiles\": [{\"name\": \"x\", \"host\": \"h\", \"username\": \"u\"}";
        many += QByteArray(",0").repeated(ProfileImporter::maxProfiles) + "]}";
        file = write(QStringLiteral("many.json"), many);
    } else if (file == QLatin1String("@FOLDERS@")) {
        // One "f" plus maxFolders more makes 300001. They are all the same name, so the limit
        // counts list entries and not distinct folders.
        file = write(QStringLiteral("folders.json"),
                     "{\"profiles\": [], \"folders\": [\"f\""
                             + QByteArray(",\"f\"").repeated(ProfileImporter::maxFolders) + "]}");
    }
    // @DIR@ goes first: the finished path is then what replaces @FILE@ in the expected message.
    file.replace(QLatin1String("@DIR@"), dir.path());
    message.replace(QLatin1String("@FILE@"), file);

    seedKeeper();
    {
        // The repository goes out of scope before verifyKeeperUntouched() reads the store again.
        ProfileRepository repository(QStringLiteral("test_import"));
        const ProfileImportResult result = ProfileImporter(repository).importFile(file);
        QVERIFY(result.warning);
        QVERIFY(!result.applied);
        QCOMPARE(result.message, message);
    }
    verifyKeeperUntouched();
}

// Checks that a refusal reaches the user as a warning box carrying the importer's message
// unchanged; refusedFiles() looks at the importer's result alone.
void TestProfileTransfer::refusalShownByTheTab()
{
    seedKeeper();
    ProfilesWindow window;
    const QString path = dataFile("profiles_object.json");
    const Outcome outcome = run(window, &ProfilesWindow::importProfiles, path);
    QCOMPARE(outcome.title, QStringLiteral("Import Profiles"));
    QCOMPARE(outcome.icon, QMessageBox::Warning);
    QCOMPARE(outcome.text, QStringLiteral("%1 does not contain a profile list.").arg(path));
    verifyKeeperUntouched();
}

void TestProfileTransfer::failureLines()
{
    seedKeeper();
    ProfilesWindow window;
    const QString path = dataFile("mixed_entries.json");
    const Outcome outcome = run(window, &ProfilesWindow::importProfiles, path);
    // Entries the preview marked to skip are reported as skipped; nothing failed in the store.
    QCOMPARE(outcome.icon, QMessageBox::Information);
    const QStringList lines = outcome.text.split(QLatin1Char('\n'));
    // Comparing the whole list also shows that there is no "Failed:" section. A name of three
    // spaces is printed as it is and breaks the name rule, while "(unnamed profile)" stands in
    // where there is no name to print.
    QCOMPARE(lines,
             (QStringList {
                     QStringLiteral("Imported 3 of 10 profile(s) from %1.").arg(path),
                     QString(),
                     QStringLiteral("Skipped:"),
                     QStringLiteral("port-too-big: Port must be between 1 and 65535."),
                     QStringLiteral("(unnamed profile): missing name or host"),
                     QStringLiteral("   : Profile name is required."),
                     QStringLiteral("(unnamed profile): missing name or host"),
                     QStringLiteral("keep: name exists"),
             }));
    // Keyed by name so that the checks don't depend on list order. value() returns a default
    // Profile for an unknown name, so a lost entry gives a failed comparison and not a crash.
    QHash<QString, Profile> byName;
    for (const Profile &profile : storedProfiles())
        byName.insert(profile.name, profile);
    // The kept profile plus the three imported ones.
    QCOMPARE(byName.size(), 4);
    QCOMPARE(byName.value(QStringLiteral("keep")).host, QStringLiteral("keep.host"));
    QCOMPARE(byName.value(QStringLiteral("port-as-text")).port, 22);
    QCOMPARE(byName.value(QStringLiteral("tags-as-array")).tags, QString());
    const Profile rdp = byName.value(QStringLiteral("lower-rdp"));
    QCOMPARE(rdp.protocol, QStringLiteral("RDP"));
    QCOMPARE(rdp.port, 22);
    QCOMPARE(rdp.rdpSecurityMode, QStringLiteral("TLS"));
    QCOMPARE(rdp.rdpPerformanceProfile, QStringLiteral("Best Quality"));
    // The import adds its folders next to the existing one, and the parent "Imported" is listed in
    // its own right beside "Imported/Sub".
    QCOMPARE(storedFolders(), (QStringList {"Imported", "Imported/Sub", "Kept"}));
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("profileTree"));
    QCOMPARE(tree->topLevelItemCount(), 4);
}

// An empty failure marks a row whose entry must be accepted, and only then does storedName count.
// The raw string literals pass the backslash escapes through to the JSON parser untouched.
void TestProfileTransfer::refusedProfiles_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("storedName");

    const QString surrogate = QStringLiteral(
            "\"%1\" contains an unpaired surrogate escape or the noncharacter U+FDD0");
    const QString replaced = QString(QChar::ReplacementCharacter);
    QTest::newRow("lone high surrogate")
            << QByteArray(R"({"name": "sur\ud800x", "host": "h", "username": "u"})")
            << QStringLiteral("sur%1x: %2").arg(replaced, surrogate.arg("name")) << QString();
    QTest::newRow("high surrogate at the end")
            << QByteArray(R"({"name": "end\uD800", "host": "h", "username": "u"})")
            << QStringLiteral("end%1: %2").arg(replaced, surrogate.arg("name")) << QString();
    QTest::newRow("lone low surrogate")
            << QByteArray(R"({"name": "low", "host": "h\udc00", "username": "u"})")
            << QStringLiteral("low: %1").arg(surrogate.arg("host")) << QString();
    // A high surrogate followed by another high one is no pair, so a check that merely looks for a
    // neighbouring surrogate would miss this.
    QTest::newRow("two high surrogates")
            << QByteArray(
                       R"({"name": "two", "host": "h", "tags": "\ud800\ud800", "username": "u"})")
            << QStringLiteral("two: %1").arg(surrogate.arg("tags")) << QString();
    QTest::newRow("NUL in name")
            << QByteArray(R"({"name": "nul\u0000cut", "host": "h", "username": "u"})")
            << QStringLiteral("nul%1cut: \"name\" contains a NUL character").arg(replaced)
            << QString();
    // With a name present the message says just "missing host"; entries without a name get
    // "missing name or host", as in failureLines().
    QTest::newRow("named without host") << QByteArray(R"({"name": "no-host", "username": "u"})")
                                        << QStringLiteral("no-host: missing host") << QString();
    QTest::newRow("user part in host")
            << QByteArray(R"({"name": "at", "host": "x@-oProxyCommand=id", "username": "u"})")
            << QStringLiteral("at: Host must not contain \"@\"; enter the user name in the "
                              "Username field.")
            << QString();
    // A proper pair must pass: 0xD83D and 0xDE00 combine to 0x10000 + 0xF400 + 0x200 = U+1F600.
    QTest::newRow("surrogate pair")
            << QByteArray(R"({"name": "pair\ud83d\ude00", "host": "h", "username": "u"})")
            << QString() << QStringLiteral("pair\U0001F600");
    QTest::newRow("escaped backslash before u")
            << QByteArray(R"({"name": "path\\ud800", "host": "h", "username": "u"})") << QString()
            << QStringLiteral("path\\ud800");
}

void TestProfileTransfer::refusedProfiles()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, failure);
    QFETCH(QString, storedName);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("entry.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("{\"profiles\": [" + entry + "]}") > 0);
    // Closing flushes the buffer; the importer opens the same path on its own and would otherwise
    // see an incomplete file.
    file.close();

    ProfileRepository repository(QStringLiteral("test_import"));
    const ProfileImportResult result = ProfileImporter(repository).importFile(path);
    const QList<Profile> stored = repository.listProfiles(QString(), ProfileSortOrder::Name);
    if (failure.isEmpty()) {
        QCOMPARE(result.message, QStringLiteral("Imported 1 of 1 profile(s) from %1.").arg(path));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name, storedName);
        return;
    }
    // Called without the tab's preview, the importer lists refused entries under "Failed:". Both
    // values go into one arg() call, so a percent sign in the path can't be taken for a
    // placeholder.
    QCOMPARE(result.message,
             QStringLiteral("Imported 0 of 1 profile(s) from %1.\n\nFailed:\n%2")
                     .arg(path, failure));
    QVERIFY(stored.isEmpty());
}

// Builds 43 entries: two with overlong texts, 40 without a host and one good one placed last,
// which shows that earlier failures don't stop the import.
void TestProfileTransfer::overlongTextsAndManyFailures()
{
    QJsonArray profiles;
    const QString longName = QString(5000, QLatin1Char('n'));
    QJsonObject overlong {{"name", longName}, {"host", "h"}, {"username", "u"}};
    profiles.append(overlong);
    // One character over the limit, in a field other than the name, so the short name can be shown
    // in full.
    QJsonObject longTags {{"name", "tagged"},
                          {"host", "h"},
                          {"username", "u"},
                          {"tags", QString(ProfileImporter::maxTextLength + 1, QLatin1Char('t'))}};
    profiles.append(longTags);
    for (int i = 0; i < 40; ++i)
        profiles.append(QJsonObject {{"name", QStringLiteral("p%1").arg(i)}});
    profiles.append(QJsonObject {{"name", "fine"}, {"host", "h"}, {"username", "u"}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
            QJsonDocument(QJsonObject {{"profiles", profiles},
                                       {"folders", QJsonArray {QString(5000, QLatin1Char('f'))}}})
                    .toJson());
    file.close();

    ProfileRepository repository(QStringLiteral("test_import"));
    const ProfileImportResult result = ProfileImporter(repository).importFile(path);
    const QStringList lines = result.message.split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("Imported 1 of 43 profile(s) from %1.").arg(path));
    // A long name is cut to 77 characters plus three dots, 80 in all.
    QCOMPARE(lines.at(3),
             QString(77, QLatin1Char('n'))
                     + QStringLiteral("...: a text is longer than 4096 characters"));
    QCOMPARE(lines.at(4), QStringLiteral("tagged: a text is longer than 4096 characters"));
    // Three heading lines, the failures shown and the closing line. Of 42 failures 12 are only
    // counted, so 30 are listed.
    QCOMPARE(lines.size(), 3 + ProfileImporter::maxShownFailures + 1);
    QCOMPARE(lines.last(), QStringLiteral("... and 12 more"));
    QCOMPARE(repository.listProfiles(QString(), ProfileSortOrder::Name).size(), 1);
    // The 5000-character folder is left out without a line of its own; the count of 12 above
    // covers profiles alone.
    QVERIFY(repository.listFolders().isEmpty());
}

void TestProfileTransfer::deepFolderPathShows()
{
    // Within the text limit, a path can still nest two thousand folders.
    const QString folder = QStringLiteral("d/").repeated(2000);
    const QJsonArray profiles {QJsonObject {
            {"name", "deep"}, {"host", "h"}, {"username", "u"}, {"folderPath", folder}}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject {{"profiles", profiles}, {"folders", QJsonArray {folder}}})
                       .toJson());
    file.close();

    ProfilesWindow window;
    // Shown for real, so that the view has to lay out and paint the deep tree as well as build it.
    window.show();
    const Outcome outcome = run(window, &ProfilesWindow::importProfiles, path);
    QCOMPARE(outcome.text, QStringLiteral("Imported 1 of 1 profile(s) from %1.").arg(path));
    // The profile gets folder parents in this view only; failureLines() sees the default view list
    // profiles at the top level.
    window.findChild<QComboBox *>(QStringLiteral("viewModeCombo"))
            ->setCurrentText(QStringLiteral("Folders"));
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("profileTree"));
    QTreeWidgetItem *item = findItem(tree, QStringLiteral("deep"));
    QVERIFY(item);
    int depth = 0;
    for (QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent())
        ++depth;
    // The path is 4000 characters, under the limit of 4096, and ends in a slash, which must not
    // add a level: 2000 segments give 2000 parents.
    QCOMPARE(depth, 2000);
    tree->scrollToItem(item);
    // Gives the view time to handle the scroll and paint at full depth; getting through this
    // without a crash is the check.
    QTest::qWait(20);
}

// The first export starts in the documents folder (or home), never in the working folder; the
// next import starts where the export went.
void TestProfileTransfer::filesAskedWhereTheLastOneWas()
{
    seedKeeper();
    ProfilesWindow window;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("backup.json"));
    // One answerer serves all three dialogs, so fileQuestions() collects them in the order they
    // were asked.
    ModalAnswerer answerer;
    answerer.answerFileDialog(path);
    answerer.answerMessageBox();
    window.exportProfiles();
    QVERIFY(answerer.waitUntilAnswered());
    answerer.answerFileDialog(QString());
    window.importProfiles();
    QVERIFY(answerer.waitUntilAnswered());
    // The import before this was cancelled, so the third start path also shows that cancelling
    // leaves the remembered folder alone.
    answerer.answerFileDialog(QString());
    window.importRdpFiles();
    QVERIFY(answerer.waitUntilAnswered());

    const QList<FileChooser::Question> asked = answerer.fileQuestions();
    QCOMPARE(asked.size(), 3);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may be configured but absent, in which case the home folder is
    // expected.
    const QString first = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    // The export suggests a file name inside the folder, while the two imports below start from
    // the bare folder.
    QCOMPARE(asked.at(0).startPath, QDir(first).filePath(QStringLiteral("kestrune-profiles.json")));
    QCOMPARE(asked.at(1).startPath, dir.path());
    QCOMPARE(asked.at(2).startPath, dir.path());
}

// Widgets need the QApplication this macro creates. The .moc include after it is required because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestProfileTransfer)
#include "tst_profiletransfer.moc"
