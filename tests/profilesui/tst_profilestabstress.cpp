// The Profiles tab beside another process on the same file: locks held elsewhere, a read-only
// file, profiles changed or deleted while their editor is open, and a long import.
#include "GuiStallProbe.h"
#include "ImportPreviewDialog.h"
#include "ImportSource.h"
#include "ModalAnswerer.h"
#include "ProfileJson.h"
#include "ProfilesTestSupport.h"
#include "ProfilesWindow.h"
#include "StoreChild.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <csignal>

using namespace ProfilesTestSupport;

// The competing program is a real second process: StoreChild takes and drops locks on the same
// database file, one command at a time, each acknowledged with "ok". The tests then compare three
// views of the store: the tree, the notice label with the button states, and the rows read back
// from the file.
class TestProfilesTabStress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void lockedFileKeepsListing();
    void lockedAtStartRecovers();
    void lockedStoreRetriedWithoutStall_data();
    void lockedStoreRetriedWithoutStall();
    void readOnlyFileSaidAtStart();
    void readOnlyMountOpensReadOnly_data();
    void readOnlyMountOpensReadOnly();
    void editOverChangeElsewhere_data();
    void editOverChangeElsewhere();
    void longImportShowsProgressAndCancels();
    void importUnderHeldLock_data();
    void importUnderHeldLock();
    void killedImportSaidAtNextStart();

private:
    static QTreeWidget *tree(ProfilesWindow &window)
    {
        return window.findChild<QTreeWidget *>(QStringLiteral("profileTree"));
    }
    static QLabel *notice(ProfilesWindow &window)
    {
        return window.findChild<QLabel *>(QStringLiteral("storeStatusLabel"));
    }
    static QPushButton *button(ProfilesWindow &window, const QString &text)
    {
        // Compares the whole text, so a mnemonic marker in a button's text would count as a
        // difference.
        for (QPushButton *candidate : window.findChildren<QPushButton *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        qFatal("no button %s", qPrintable(text));
    }
    // An export of count numbered SSH profiles.
    static QString writeExport(const QTemporaryDir &dir, int count)
    {
        // Writes {"profiles": [...]}; a count of 2 gives p0 at h0.example and p1 at h1.example.
        // Failures go to qFatal(), because QVERIFY returns without a value and cannot be used in a
        // function that returns a string.
        QJsonArray profiles;
        for (int i = 0; i < count; ++i)
            profiles.append(profileToJson(makeProfile(QStringLiteral("p%1").arg(i),
                                                      QStringLiteral("h%1.example").arg(i),
                                                      QStringLiteral("SSH"))));
        const QString path = dir.filePath(QStringLiteral("export.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QJsonDocument(QJsonObject {{"profiles", profiles}}).toJson()) <= 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Counted on a connection of its own, cheaply enough to watch a running import.
    static qsizetype countStored()
    {
        // Stays -1 when the file cannot be opened or queried, for example under a lock, so a
        // caller that polls for a minimum just tries again.
        qsizetype count = -1;
        {
            // The handle and the query live in this inner block because Qt wants both gone before
            // removeDatabase() drops the connection name.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("test_count"));
            db.setDatabaseName(databasePath());
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("SELECT count(*) FROM profiles")) && query.next())
                    count = query.value(0).toLongLong();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("test_count"));
        return count;
    }
    // Only one name contains "alp", so that search text narrows three rows to one.
    static void seedThree()
    {
        seed({makeProfile(QStringLiteral("alpha"), QStringLiteral("a.example"),
                          QStringLiteral("SSH")),
              makeProfile(QStringLiteral("beta"), QStringLiteral("b.example"),
                          QStringLiteral("SSH")),
              makeProfile(QStringLiteral("gamma"), QStringLiteral("g.example"),
                          QStringLiteral("RDP"))});
    }
};

void TestProfilesTabStress::initTestCase()
{
    setIdentity();
}

void TestProfilesTabStress::init()
{
    QSettings().clear();
    removeDatabase();
}

void TestProfilesTabStress::cleanup()
{
    removeDatabase();
}

// Types into the search field while the file is locked: the old listing stays, a notice appears,
// and once the lock goes the window catches up without being asked.
void TestProfilesTabStress::lockedFileKeepsListing()
{
    seedThree();
    // A program that keeps a rollback journal reads while the tab opens, then writes.
    StoreChild child;
    QVERIFY(child.start({QStringLiteral("hold"), databasePath()}));
    // The child has to report "ready" before the first command; otherwise that line would be read
    // as the command's reply.
    QCOMPARE(child.readLine(), QStringLiteral("ready"));
    // Under a write-ahead log readers carry on beside a writer. The file has to stay with a
    // rollback journal for the later exclusive lock to stop the tab from reading.
    QCOMPARE(child.command(QStringLiteral("rollback-read")), QStringLiteral("ok"));
    ProfilesWindow window;
    window.show();
    QCOMPARE(tree(window)->topLevelItemCount(), 3);
    QCOMPARE(child.command(QStringLiteral("exclusive")), QStringLiteral("ok"));

    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchEdit"));
    search->setText(QStringLiteral("alp"));
    // The lock is told in the notice label only; a modal box would interrupt the typing.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(notice(window)->isVisible());
    QVERIFY2(notice(window)->text().contains(QLatin1String("is locked by another program. "
                                                           "Showing the last listing")),
             qPrintable(notice(window)->text()));
    // Still three rows although "alp" matches one, which shows that this is the listing from
    // before the lock.
    QCOMPARE(tree(window)->topLevelItemCount(), 3);
    // More typing does not wait for the lock again and again.
    search->setText(QStringLiteral("alph"));
    QCOMPARE(tree(window)->topLevelItemCount(), 3);

    QCOMPARE(child.command(QStringLiteral("release")), QStringLiteral("ok"));
    // Nothing is typed or clicked after the release, so the notice can only go through the
    // window's own retry.
    QTRY_VERIFY_WITH_TIMEOUT(!notice(window)->isVisible(), 10000);
    // The retry applies the text typed during the lock, leaving one row.
    QCOMPARE(treeLines(tree(window)), QStringList {QStringLiteral("alpha")});
    QVERIFY(child.quit());
}

// Here the lock is there before the window, so the store cannot be opened at all, and the window
// has to come up unusable and open it later.
void TestProfilesTabStress::lockedAtStartRecovers()
{
    seedThree();
    StoreChild child;
    QVERIFY(child.start({QStringLiteral("hold"), databasePath()}));
    QCOMPARE(child.readLine(), QStringLiteral("ready"));
    QCOMPARE(child.command(QStringLiteral("exclusive-mode")), QStringLiteral("ok"));

    // A box would block the start; had one opened, this answer would be used up.
    ModalAnswerer answerer;
    answerer.answerMessageBox();
    ProfilesWindow window;
    window.show();
    // Lets the event loop run, so that a box opened shortly after the constructor would be met as
    // well.
    QTest::qWait(100);
    QCOMPARE(answerer.pendingAnswers(), 1);
    QVERIFY(!window.isStoreUsable());
    QVERIFY(notice(window)->isVisible());
    QVERIFY2(notice(window)->text().contains(QLatin1String("opens it by itself")),
             qPrintable(notice(window)->text()));
    QVERIFY(!button(window, QStringLiteral("New"))->isEnabled());

    // The end of the child's process drops its locks, which is all the window needs to open the
    // store.
    QVERIFY(child.quit());
    QTRY_VERIFY_WITH_TIMEOUT(window.isStoreUsable(), 10000);
    QCOMPARE(tree(window)->topLevelItemCount(), 3);
    QVERIFY(!notice(window)->isVisible());
    QVERIFY(tree(window)->isEnabled());
    QVERIFY(button(window, QStringLiteral("New"))->isEnabled());
    // The answer is still unused, so the recovery did not open a box either.
    QCOMPARE(answerer.pendingAnswers(), 1);
}

void TestProfilesTabStress::lockedStoreRetriedWithoutStall_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::newRow("locked at start") << true;
    QTest::newRow("locked while listed") << false;
}

// Measures whether the window's repeated tries of a locked store hold up the event loop, both for
// a store never opened and for one already listed.
void TestProfilesTabStress::lockedStoreRetriedWithoutStall()
{
    QFETCH(bool, atStart);
    seedThree();
    StoreChild child;
    QVERIFY(child.start({QStringLiteral("hold"), databasePath()}));
    QCOMPARE(child.readLine(), QStringLiteral("ready"));
    // Locked later, the file keeps a rollback journal, as in a program that reads first.
    QCOMPARE(child.command(atStart ? QStringLiteral("exclusive-mode")
                                   : QStringLiteral("rollback-read")),
             QStringLiteral("ok"));
    std::optional<ProfilesWindow> window;
    window.emplace();
    window->show();
    // A window that has its listing meets the lock only when it reads again, so a search is typed
    // to cause that.
    if (!atStart) {
        QCOMPARE(child.command(QStringLiteral("exclusive")), QStringLiteral("ok"));
        window->findChild<QLineEdit *>(QStringLiteral("searchEdit"))
                ->setText(QStringLiteral("alp"));
    }
    QVERIFY(notice(*window)->isVisible());

    // Long enough for a few tries of the locked store.
    GuiStallProbe probe;
    // Waits for a number of answered pings, not for a fixed time, so the longest stall below rests
    // on enough samples. The probe starts after the notice is up, which leaves the first meeting
    // with the lock out of the measurement.
    QTRY_VERIFY_WITH_TIMEOUT(probe.answeredPings() >= 35, 20000);
    QVERIFY2(probe.longestStallMs() <= 100, qPrintable(QString::number(probe.longestStallMs())));
    // The store was still locked at the end, so the tries measured did meet the lock.
    QVERIFY(notice(*window)->isVisible());

    QVERIFY(child.quit());
    QTRY_VERIFY_WITH_TIMEOUT(!notice(*window)->isVisible(), 10000);
    QVERIFY(window->isStoreUsable());
    // Three rows without a search text; one when "alp" was typed, since the reopened listing keeps
    // the filter.
    QCOMPARE(tree(*window)->topLevelItemCount(), atStart ? 3 : 1);
}

// Uses the immutable flag because it stops root as well, whom ordinary permission bits would not.
void TestProfilesTabStress::readOnlyFileSaidAtStart()
{
    seedThree();
    // A missing program, a file system without the flag and a lack of rights all give a nonzero
    // result, and the test is skipped.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), databasePath()}) != 0)
        QSKIP("chattr +i is not available here");
    // Clears the flag on every way out of the test, a failed check included, before cleanup() has
    // to delete the file. Being declared ahead of the window, it runs after the window is
    // destroyed.
    const auto undo = qScopeGuard([] {
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), databasePath()});
    });

    ProfilesWindow window;
    window.show();
    QCOMPARE(tree(window)->topLevelItemCount(), 3);
    QVERIFY(notice(window)->isVisible());
    QVERIFY2(notice(window)->text().endsWith(QLatin1String(
                     "is read-only: profiles can be listed and connected, not created, "
                     "changed or deleted.")),
             qPrintable(notice(window)->text()));
    QVERIFY(!window.isStoreWritable());
    for (const QString &text :
         {QStringLiteral("New"), QStringLiteral("Edit"), QStringLiteral("Delete")})
        QVERIFY(!button(window, text)->isEnabled());
}

void TestProfilesTabStress::readOnlyMountOpensReadOnly_data()
{
    // The modes differ on read-only media: a reader of a write-ahead log normally needs a shared
    // memory file beside the database, which cannot be created there, while a rollback journal
    // needs no such file for reading.
    QTest::addColumn<QString>("journalMode");
    QTest::newRow("write-ahead log") << QStringLiteral("wal");
    QTest::newRow("rollback journal") << QStringLiteral("delete");
}

void TestProfilesTabStress::readOnlyMountOpensReadOnly()
{
    QFETCH(QString, journalMode);
    seedThree();
    const auto journalModeNow = [] {
        QString mode;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("test_mode"));
            db.setDatabaseName(databasePath());
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next())
                    mode = query.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("test_mode"));
        return mode;
    };
    // The seeded store is expected to use a write-ahead log already, so only the other row
    // converts it. The check after this block confirms the starting mode for both.
    if (journalMode != QLatin1String("wal")) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("test_mode"));
            db.setDatabaseName(databasePath());
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("test_mode"));
    }
    QCOMPARE(journalModeNow(), journalMode);

    // The data folder as read-only media: a read-only bind mount over itself, gone again
    // before the file is looked at afterwards.
    {
        const QString folder = QFileInfo(databasePath()).absolutePath();
        // Binding the folder onto itself makes a separate mount, which can be turned read-only
        // without touching the file system around it.
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder})
            != 0)
            QSKIP("bind mounts need root");
        // Falls back to a lazy unmount when the folder is still busy. The window is declared later
        // in this block and so closes its files before the guard runs.
        const auto unmount = qScopeGuard([folder] {
            if (QProcess::execute(QStringLiteral("umount"), {folder}) != 0)
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
        });
        QCOMPARE(QProcess::execute(
                         QStringLiteral("mount"),
                         {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), folder}),
                 0);
        // Makes sure that the folder refuses new files, even to root; otherwise the checks below
        // would run against a writable store.
        QVERIFY(!QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly));

        ProfilesWindow window;
        window.show();
        QVERIFY(window.isStoreUsable());
        QCOMPARE(treeLines(tree(window)),
                 (QStringList {QStringLiteral("alpha"), QStringLiteral("beta"),
                               QStringLiteral("gamma")}));
        QVERIFY(notice(window)->isVisible());
        QVERIFY2(notice(window)->text().endsWith(QLatin1String(
                         "is read-only: profiles can be listed and connected, not created, "
                         "changed or deleted.")),
                 qPrintable(notice(window)->text()));
        QVERIFY(!window.isStoreWritable());
        QVERIFY(!button(window, QStringLiteral("New"))->isEnabled());
    }
    // Read after the unmount, when the folder is writable again: opening the store read-only must
    // not have changed its journal mode.
    QCOMPARE(journalModeNow(), journalMode);
}

void TestProfilesTabStress::editOverChangeElsewhere_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("changed") << false;
    QTest::newRow("deleted") << true;
}

// Saves an editor whose profile was changed or deleted by someone else after it opened. The stale
// save must not go through silently in either case.
void TestProfilesTabStress::editOverChangeElsewhere()
{
    QFETCH(bool, deleted);
    seedThree();
    ProfilesWindow window;
    tree(window)->setCurrentItem(findItem(tree(window), QStringLiteral("beta")));

    // Another Kestrune process saves while this editor is open.
    ModalAnswerer answerer;
    // Runs while the editor is open. A second repository with its own connection name plays the
    // other process, and only then is OK clicked on values loaded earlier.
    answerer.answer([deleted](QWidget *dialog) {
        ProfileRepository other(QStringLiteral("test_other"));
        Profile theirs = other.listProfiles(QStringLiteral("beta"), ProfileSortOrder::Name).at(0);
        theirs.host = QStringLiteral("theirs.example");
        QVERIFY(deleted ? other.deleteProfile(theirs.id) : other.updateProfile(theirs));
        dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))
                ->setText(QStringLiteral("mine.example"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // In the changed row Yes accepts the reload; in the deleted row the same answer closes the box
    // saying that the profile is gone.
    answerer.answerMessageBox(QMessageBox::Yes);
    QString reloadedHost;
    if (!deleted) {
        // Only the changed row opens the editor a second time. The host it shows is noted before
        // being overwritten, to prove that it was reloaded.
        answerer.answer([&reloadedHost](QWidget *dialog) {
            auto *host = dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"));
            reloadedHost = host->text();
            host->setText(QStringLiteral("mine.example"));
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
    }
    window.editSelectedProfile();
    QVERIFY(answerer.waitUntilAnswered());

    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Edit Profile")});
    if (deleted) {
        QCOMPARE(answerer.texts(),
                 QStringList {QStringLiteral("Profile 'beta' no longer exists: it was deleted "
                                             "elsewhere, for example in another Kestrune "
                                             "window.")});
        QVERIFY(!findItem(tree(window), QStringLiteral("beta")));
        // Two of the three remain, so saving did not bring the deleted profile back.
        QCOMPARE(storedProfiles().size(), 2);
        return;
    }
    QCOMPARE(answerer.texts(),
             QStringList {QStringLiteral("Profile 'beta' was changed by another program since "
                                         "it was opened.\n\nReload it from the profile "
                                         "database? Your changes are not saved.")});
    // The reloaded editor shows the other program's host, not the text typed first. The second
    // save starts from that current state and is accepted, so "mine.example" is what ends up
    // stored.
    QCOMPARE(reloadedHost, QStringLiteral("theirs.example"));
    ProfileRepository check(QStringLiteral("test_check"));
    QCOMPARE(check.listProfiles(QStringLiteral("beta"), ProfileSortOrder::Name).at(0).host,
             QStringLiteral("mine.example"));
}

// Cancels an import from its progress dialog and checks that the number reported, the rows stored
// and the rows listed agree.
void TestProfilesTabStress::longImportShowsProgressAndCancels()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Enough that the writes outlast the progress dialog's delay.
    constexpr int count = 200000;
    QJsonArray profiles;
    for (int i = 0; i < count; ++i)
        profiles.append(profileToJson(makeProfile(QStringLiteral("p%1").arg(i),
                                                  QStringLiteral("h%1.example").arg(i),
                                                  QStringLiteral("SSH"))));
    const QString path = dir.filePath(QStringLiteral("many.json"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QJsonDocument(QJsonObject {{"profiles", profiles}}).toJson()) > 0);
    }

    ProfilesWindow window;
    window.show();
    ModalAnswerer answerer;
    // Answers are used in the order queued: file dialog, question about the counts, progress
    // dialog, result box.
    answerer.answerFileDialog(path);
    // Too many for a preview table: the counts are asked about instead.
    answerer.answerMessageBox(QMessageBox::Yes);
    QString progressTitle;
    answerer.answer([&progressTitle](QWidget *widget) {
        auto *progress = qobject_cast<QProgressDialog *>(widget);
        QVERIFY(progress);
        // Copied now, as the dialog may be gone by the time the title is compared.
        progressTitle = progress->windowTitle();
        progress->cancel();
    });
    answerer.answerMessageBox();
    window.importProfiles();
    QVERIFY(answerer.waitUntilAnswered(30000));

    QCOMPARE(progressTitle, QStringLiteral("Import Profiles"));
    // Entry 0 is the question about the counts, entry 1 the result. value() gives an empty string
    // when there is no second box, so the next check fails with a message instead of reading out
    // of range.
    const QString result = answerer.texts().value(1);
    const QString start = QStringLiteral("Import cancelled: ");
    QVERIFY2(result.startsWith(start), qPrintable(result));
    // Takes the first word after the prefix: "Import cancelled: 2000 ..." gives 2000.
    const int kept = result.mid(start.size()).section(QLatin1Char(' '), 0, 0).toInt();
    QVERIFY2(kept < count, qPrintable(result));
    // The store was empty before this import, so the stored rows must equal the number kept;
    // cancelling does not take back what was written.
    QCOMPARE(storedProfiles().size(), kept);
    QCOMPARE(tree(window)->topLevelItemCount(), kept);
}

void TestProfilesTabStress::importUnderHeldLock_data()
{
    QTest::addColumn<bool>("retry");
    QTest::newRow("retry once the lock is gone") << true;
    QTest::newRow("cancel while locked") << false;
}

// Starts an import while another process holds the write lock, then either frees the lock and
// retries or gives up. Exactly one question about the lock is expected in both rows.
void TestProfilesTabStress::importUnderHeldLock()
{
    QFETCH(bool, retry);
    seedThree();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    constexpr int count = 1000;
    const QString path = writeExport(dir, count);
    StoreChild child;
    QVERIFY(child.start({QStringLiteral("hold"), databasePath()}));
    QCOMPARE(child.readLine(), QStringLiteral("ready"));

    ProfilesWindow window;
    window.show();
    // Locked only after the window is up, so that opening and listing succeed and the import alone
    // meets the lock.
    QCOMPARE(child.command(QStringLiteral("write")), QStringLiteral("ok"));
    // Created when the preview is accepted, so reading the file and building the preview are not
    // measured.
    std::optional<GuiStallProbe> probe;
    ModalAnswerer answerer;
    QStringList lockTexts;
    QString result;
    // The progress dialog may come before or after the question; it is left alone.
    std::function<void(QWidget *)> answer = [&](QWidget *widget) {
        // Each queued answer serves one dialog, and the number and order of dialogs vary. The
        // handler therefore queues itself again before it acts on a dialog, so the next one is
        // covered even if it opens at once. It can refer to itself because it is a named
        // std::function captured by reference.
        if (auto *preview = qobject_cast<ImportPreviewDialog *>(widget)) {
            answerer.answer(answer);
            probe.emplace();
            preview->accept();
            return;
        }
        if (qobject_cast<QProgressDialog *>(widget)) {
            answerer.answer(answer);
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        // The Retry button tells the question about the lock from the result box.
        if (box->button(QMessageBox::Retry)) {
            lockTexts << box->text();
            answerer.answer(answer);
            if (!retry) {
                box->button(QMessageBox::Cancel)->click();
                return;
            }
            // The lock has to be gone before Retry is clicked; otherwise the import would meet it
            // again and ask a second time.
            QCOMPARE(child.command(QStringLiteral("release")), QStringLiteral("ok"));
            box->button(QMessageBox::Retry)->click();
            return;
        }
        // The result box is the last dialog. The handler does not queue itself here, which lets
        // waitUntilAnswered() finish.
        result = box->text();
        box->accept();
    };
    answerer.answer(answer);
    window.importFromSource(ImportSource::fromExportFile(path), QStringLiteral("Import Profiles"));
    QVERIFY(answerer.waitUntilAnswered(30000));

    // An empty probe would mean that the preview never appeared, and the stall check below would
    // have nothing to read.
    QVERIFY(probe);
    QVERIFY2(probe->longestStallMs() <= 100, qPrintable(QString::number(probe->longestStallMs())));
    QCOMPARE(lockTexts.size(), 1);
    QVERIFY2(lockTexts.first().startsWith(
                     QLatin1String("The profile database is locked by another program, so the "
                                   "import is waiting. 0 profile(s) are stored so far")),
             qPrintable(lockTexts.first()));
    // Not one line per row that met the lock.
    QVERIFY2(!result.contains(QLatin1String("locked")) || !retry, qPrintable(result));
    QVERIFY2(!result.contains(QLatin1String("Failed")), qPrintable(result));
    if (retry) {
        // Both places marked %1 are filled by the first arg(), giving "Imported 1000 of 1000".
        QCOMPARE(result,
                 QStringLiteral("Imported %1 of %1 profile(s) from %2.").arg(count).arg(path));
        // The imported names p0 to p999 do not clash with the three seeded ones, so the total is
        // 1003.
        QCOMPARE(storedProfiles().size(), count + 3);
    } else {
        QCOMPARE(result,
                 QStringLiteral("Import stopped: the profile database stayed locked by "
                                "another program. 0 of %1 profile(s) from %2 were "
                                "imported before; they are kept.")
                         .arg(count)
                         .arg(path));
        QCOMPARE(child.command(QStringLiteral("release")), QStringLiteral("ok"));
        // Only the seeded profiles: giving up under the lock left no part of the import behind.
        QCOMPARE(storedProfiles().size(), 3);
    }
    QVERIFY(child.quit());
}

// Kills a child process in the middle of its import, then checks that the next window reports how
// far it got, and does so once.
void TestProfilesTabStress::killedImportSaidAtNextStart()
{
    seedThree();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    constexpr int count = 150000;
    const QString path = writeExport(dir, count);
    QProcess child;
    // The child's output goes straight to the test's own, where it can be read when the test
    // fails.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(PROFILESWINDOW_CHILD), {QStringLiteral("import"), path});
    QVERIFY(child.waitForStarted());
    // Ends the child when a check fails before the kill below. Once the child has stopped, the
    // state test makes this do nothing.
    const auto stop = qScopeGuard([&child] {
        if (child.state() != QProcess::NotRunning) {
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished();
        }
    });
    // Another connection sees committed rows only, so reaching 2003 means that at least 2000
    // imported profiles are stored beside the three seeded ones. The large file leaves plenty
    // still to write when the kill comes.
    QTRY_VERIFY_WITH_TIMEOUT(countStored() >= 3 + 2000, 60000);
    ::kill(pid_t(child.processId()), SIGKILL);
    // SIGKILL cannot be handled, so the child does no closing work. Waiting for its end also means
    // that its locks are gone before the store is read.
    QVERIFY(child.waitForFinished());
    // Counted afresh, since the child may have stored more between the last poll and the kill. The
    // seeded three are taken off to match the number in the message.
    const qsizetype stored = storedProfiles().size() - 3;
    // Had the import finished, there would be nothing interrupted to report.
    QVERIFY(stored < count);

    ModalAnswerer answerer;
    answerer.answerMessageBox();
    {
        // The window is destroyed at the end of this block, so the settings checked below include
        // whatever it writes while closing.
        ProfilesWindow window;
        window.show();
        QVERIFY(answerer.waitUntilAnswered());
    }
    QCOMPARE(answerer.texts(),
             QStringList {QStringLiteral("The import of %1 did not finish: Kestrune ended before "
                                         "it was done. %2 of its %3 profile(s) were stored and "
                                         "are kept. Importing the file again skips the names "
                                         "that exist.")
                                  .arg(path)
                                  .arg(stored)
                                  .arg(count)});
    // Said once.
    QVERIFY(!QSettings().childGroups().contains(QStringLiteral("profiles")));
}

// The class is declared in this source file, so the moc output has to be included after it.
QTEST_MAIN(TestProfilesTabStress)
#include "tst_profilestabstress.moc"
