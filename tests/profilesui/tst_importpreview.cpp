/*
 * Checks how an import is decided, shown and written. Candidates, made by hand or read by
 * ImportSource from an export file, an ssh configuration or .rdp files, go into an ImportPreview,
 * and its apply() writes the chosen ones through a ProfileRepository. The preview learns the names
 * in use from the set handed to its constructor, so a test that seeds the database has to pass the
 * same names again. ImportPreviewDialog works on the preview the test owns, which is why choices
 * made in the table can be read back from the preview. The tests share one database that init()
 * removes before each of them.
 */
#include "ImportPreview.h"
#include "ImportPreviewDialog.h"
#include "ImportResultBox.h"
#include "ImportSource.h"
#include "ModalAnswerer.h"
#include "ProfileRepository.h"
#include "ProfileSettingKeys.h"
#include "ProfilesTestSupport.h"
#include "SshConfigParser.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace ProfilesTestSupport;

// Test data columns are stored by metatype, so addColumn<ImportSource>() and QFETCH(ImportSource,
// ...) need this declaration, and it has to stand before their first use.
Q_DECLARE_METATYPE(ImportSource)

// The preview decides per entry against a real store and writes only on apply; the dialog only
// changes the choices.
class TestImportPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void actions_data();
    void actions();
    void copyNames_data();
    void copyNames();
    void applyStoresOnlyWhatWasChosen();
    void cancelKeepsWhatWasStored();
    void rdpFilesSource();
    void dialogChoices();
    void showsConnectionOfEachRow();
    void markupFromFilesShowsAsText_data();
    void markupFromFilesShowsAsText();
    void resultBox_data();
    void resultBox();
    void reportOfEverySource_data();
    void reportOfEverySource();
    void rdpFileWithoutUser_data();
    void rdpFileWithoutUser();
    void dialogAsksForMissingUsers();

private:
    // Makes one entry as a source would hand it over. An empty problem leaves the decision to the
    // preview, while any other text becomes the reason the row is skipped. makeProfile() fills in
    // the rest, such as user deploy and port 22, which showsConnectionOfEachRow() expects to see.
    static ImportCandidate candidate(const QString &name, const QString &host = "h",
                                     const QString &problem = QString())
    {
        ImportCandidate result;
        result.profile = makeProfile(name, host, "SSH");
        result.problem = problem;
        return result;
    }
};

void TestImportPreview::initTestCase()
{
    setIdentity();
}

// Qt Test calls this before each test function and again before each data row. Every row therefore
// starts without stored profiles, and the sizes of storedProfiles() compared below are absolute
// numbers.
void TestImportPreview::init()
{
    removeDatabase();
}

// The rows are judged against a single name in use, "web". The checked column is the initial state
// of the row: of the outcomes here only Create starts checked.
void TestImportPreview::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("checked");

    QTest::newRow("new name") << "fresh"
                              << "h"
                              << ""
                              << "Create" << true;
    QTest::newRow("stored name") << "web"
                                 << "h"
                                 << ""
                                 << "Name exists" << false;
    // Blanks around a name do not make it a new one: " web " clashes with "web". The comparison is
    // otherwise exact, as the next row shows.
    QTest::newRow("stored name with blanks") << " web "
                                             << "h"
                                             << ""
                                             << "Name exists" << false;
    QTest::newRow("other letter case is another name") << "WEB"
                                                       << "h"
                                                       << ""
                                                       << "Create" << true;
    // The host is empty as well, yet the text shown is the source's reason. A problem given by the
    // source takes precedence over what the preview would find itself.
    QTest::newRow("source's own reason") << "wild*"
                                         << ""
                                         << "the pattern names no single host"
                                         << "Skip: the pattern names no single host" << false;
    // The source reports no problem here, so the refusal has to come from the profile checks the
    // preview runs. Its text is shown unchanged behind "Skip: ".
    QTest::newRow("refused by the store's checks")
            << "at"
            << "x@-oProxyCommand=id"
            << ""
            << "Skip: Host must not contain \"@\"; enter the user name in the Username field."
            << false;
}

void TestImportPreview::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(QString, problem);

    // Nothing is seeded for this test. "Name exists" follows from the set {"web"} alone, and the 1
    // is the number of entries the source is said to hold.
    ImportPreview preview({candidate(name, host, problem)}, {"web"}, 1, "src");
    QTEST(preview.actionText(0), "action");
    QTEST(preview.row(0).checked, "checked");
}

// The copies column has one entry per imported row, in the same order. An empty string means that
// the row can be stored under its own name and needs no copy name.
void TestImportPreview::copyNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("imported");
    QTest::addColumn<QStringList>("copies");

    QTest::newRow("first copy") << QStringList {"web"} << QStringList {"web"}
                                << QStringList {"web (2)"};
    // Numbering starts at 2 and takes the first free number: "web" and "web (2)" are in use, so
    // the copy becomes "web (3)".
    QTest::newRow("numbers in use are passed over")
            << QStringList {"web", "web (2)"} << QStringList {"web"} << QStringList {"web (3)"};
    // Clashes inside the import count too. The first "db" is new and keeps its name, the second
    // gets "db (2)", and the third gets "db (3)" because the second has already claimed 2.
    QTest::newRow("the same name twice in one file")
            << QStringList {} << QStringList {"db", "db", "db"}
            << QStringList {"", "db (2)", "db (3)"};
    // Row 1 brings its own "web (2)" and is new, so it keeps that name. Row 0 comes earlier but
    // still has to move on to "web (3)", which means the names of new entries must be known before
    // copies are numbered.
    QTest::newRow("a new entry takes a number before the copies")
            << QStringList {"web"} << QStringList {"web", "web (2)"} << QStringList {"web (3)", ""};
}

void TestImportPreview::copyNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, imported);
    QFETCH(QStringList, copies);

    QList<ImportCandidate> candidates;
    for (const QString &name : imported)
        candidates << candidate(name);
    ImportPreview preview(candidates, QSet<QString>(existing.cbegin(), existing.cend()),
                          int(imported.size()), "src");
    // The copy name is worked out up front for each clashing row. No row has been switched to a
    // copy here, and the names are there all the same.
    QStringList copyNames;
    for (int i = 0; i < preview.rowCount(); ++i)
        copyNames << preview.row(i).copyName;
    QCOMPARE(copyNames, copies);
}

// Takes five rows through each way of being kept or left out: row 0 clashes and stays skipped, row
// 1 clashes and becomes a copy, row 2 is new, row 3 is new but unchecked, and row 4 has a problem
// from its source.
void TestImportPreview::applyStoresOnlyWhatWasChosen()
{
    const QHash<QString, Profile> seeded
            = seed({makeProfile("web", "old.web", "SSH", "Kept")}, {"Kept"});
    QList<ImportCandidate> candidates {candidate("web", "new.web"), candidate("web", "other.web"),
                                       candidate("db"), candidate("cache"),
                                       candidate("bad", "", "missing host")};
    ProfileRepository repository(QStringLiteral("test_preview"));
    // The total of 7 is taken as given although only five candidates are passed. It is the count
    // the summary reports, so a source can include entries for which it made no candidate.
    ImportPreview preview(candidates, {"web"}, 7, "import.json");
    preview.setFolders({"Imported"});
    preview.setImportAsCopy(1, true);
    preview.setChecked(3, false);
    // Rows 1 and 2 are the two wanted ones. The clashing row 0, the unchecked row 3 and the faulty
    // row 4 do not count.
    QCOMPARE(preview.wantedCount(), 2);
    // Nothing is written before apply.
    QCOMPARE(storedProfiles().size(), 1);
    QVERIFY(storedFolders() == QStringList {"Kept"});

    const ImportOutcome outcome = preview.apply(repository);
    QCOMPARE(outcome.created, 2);
    QCOMPARE(outcome.summary, QStringLiteral("Imported 2 of 7 profile(s) from import.json."));
    QVERIFY(outcome.failures.isEmpty());
    // The rows left out are listed in row order, each with its own reason: a clash nobody
    // resolved, an entry the user unchecked, and a problem from the source.
    QCOMPARE(outcome.leftOut,
             (QStringList {"web: name exists", "cache: not chosen", "bad: missing host"}));

    QHash<QString, Profile> stored;
    for (const Profile &profile : storedProfiles())
        stored.insert(profile.name, profile);
    QCOMPARE(stored.keys().size(), 3);
    QCOMPARE(stored.value("web").host, QStringLiteral("old.web"));
    // The id is compared as well as the host. Deleting the stored "web" and writing it anew would
    // change the id even if the fields looked the same.
    QCOMPARE(stored.value("web").id, seeded.value("web").id);
    // The copy is "web (3)" and not "web (2)": row 0 had already reserved "web (2)" as its own
    // copy name, and the reservation holds although that row was never imported.
    QCOMPARE(stored.value("web (3)").host, QStringLiteral("other.web"));
    QVERIFY(stored.contains("db"));
    // The folders of the import are added to the stored ones. "Kept" has to survive beside
    // "Imported".
    QCOMPARE(storedFolders(), (QStringList {"Imported", "Kept"}));
}

// The progress callback can stop an import between batches, and the batches written by then stay
// stored. With 250 rows the callback is asked at 0, 100 and 200, so the last 50 rows are the ones
// that never get written.
void TestImportPreview::cancelKeepsWhatWasStored()
{
    QList<ImportCandidate> candidates;
    for (int i = 0; i < 250; ++i)
        candidates << candidate(QStringLiteral("p%1").arg(i));
    ProfileRepository repository(QStringLiteral("test_preview"));
    ImportPreview preview(candidates, {}, 250, "big.json");
    QList<qsizetype> reported;
    // Returning false stops the import. At 200 the test done < 200 fails, so the third batch is
    // not begun. A wrong total would already stop it at the first call and leave created at 0.
    const ImportOutcome outcome = preview.apply(repository, [&](qsizetype done, qsizetype total) {
        reported << done;
        return total == 250 && done < 200;
    });
    QCOMPARE(reported, (QList<qsizetype> {0, 100, 200}));
    QVERIFY(outcome.cancelled);
    QCOMPARE(outcome.created, 200);
    QCOMPARE(outcome.summary,
             QStringLiteral("Import cancelled: 200 of 250 profile(s) from big.json "
                            "were imported before it stopped; they are kept."));
    QCOMPARE(storedProfiles().size(), 200);
}

void TestImportPreview::rdpFilesSource()
{
    // PROFILES_DATA_DIR has to be defined by the build as a quoted literal, since it is joined to
    // the next literal at compile time.
    const QString dir = QStringLiteral(PROFILES_DATA_DIR "/rdpfiles/");
    const ImportSource source = ImportSource::fromRdpFiles(
            {dir + "office.rdp", dir + "windows-utf16.rdp", dir + "refused/host-option.rdp"});
    QCOMPARE(source.total, 3);
    // A file that cannot be used still yields a candidate. That keeps it visible as a skipped row
    // with a reason, where dropping it would leave the user wondering about the third file.
    QCOMPARE(source.candidates.size(), 3);
    ImportPreview preview(source.candidates, {}, source.total, source.name);
    QCOMPARE(preview.actionText(0), QStringLiteral("Create"));
    QCOMPARE(preview.row(0).candidate.profile.protocol, QStringLiteral("RDP"));
    QCOMPARE(preview.actionText(1), QStringLiteral("Create"));
    QVERIFY2(preview.actionText(2).startsWith(QStringLiteral("Skip: ")),
             qPrintable(preview.actionText(2)));
}

// Walks the three kinds of row through the dialog: row 0 clashes with a stored name, row 1 is new,
// row 2 cannot be imported. The dialog is neither shown nor executed, as its widgets react to
// changes without that.
void TestImportPreview::dialogChoices()
{
    seed({makeProfile("web", "old.web", "SSH")});
    ImportPreview preview(
            {candidate("web", "new.web"), candidate("db"), candidate("bad", "", "missing host")},
            {"web"}, 3, "src");
    ImportPreviewDialog dialog(preview, QStringLiteral("Import Profiles"));
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("previewTable"));
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 3);
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->horizontalHeaderItem(column)->text();
    // The tests address cells by these positions: 0 carries the check box, 3 the action, 4 the
    // notes and 5 the connection. Moving a column means changing the numbers in the other dialog
    // tests as well.
    QCOMPARE(headers, (QStringList {"Name", "Protocol", "Host", "Action", "Notes", "Connection"}));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("h"));
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("Create"));
    QCOMPARE(table->item(1, 0)->checkState(), Qt::Checked);
    QCOMPARE(table->item(2, 3)->text(), QStringLiteral("Skip: missing host"));
    QVERIFY(!(table->item(2, 0)->flags() & Qt::ItemIsUserCheckable));

    // Only a row whose name is taken leaves the user a choice, so its Action cell holds a combo
    // box. The other two rows show plain text there.
    auto *choice = qobject_cast<QComboBox *>(table->cellWidget(0, 3));
    QVERIFY(choice);
    QCOMPARE(choice->currentText(), QStringLiteral("Skip"));
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Unchecked);
    auto *summary = dialog.findChild<QLabel *>(QStringLiteral("previewSummary"));
    // The clashing row is in neither number. "db" is the one to be created, "bad" is the one that
    // cannot be imported, and "web" could be imported but is set to Skip.
    QCOMPARE(summary->text(),
             QStringLiteral("1 of 3 entries will be created; 1 cannot be imported."));

    // The combo box, the check box and the preview hold the same choice. Changing one has to bring
    // the other two along, so each direction is tried in turn.
    choice->setCurrentText(QStringLiteral("Import as copy"));
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("Stored as \"web (2)\""));
    QCOMPARE(preview.nameToStore(0), QStringLiteral("web (2)"));
    // Unchecking the copy is the same as choosing Skip.
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(choice->currentText(), QStringLiteral("Skip"));
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(preview.wantedCount(), 0);
    QCOMPARE(summary->text(),
             QStringLiteral("0 of 3 entries will be created; 1 cannot be imported."));
    // Checking a clashing row can only mean a copy, because its own name is taken. The combo box
    // therefore goes back to "Import as copy".
    table->item(0, 0)->setCheckState(Qt::Checked);
    QCOMPARE(choice->currentText(), QStringLiteral("Import as copy"));

    // Cancel stores nothing: the caller applies only an accepted preview.
    QCOMPARE(storedProfiles().size(), 1);
}

namespace {

// Fills the parsed form directly, without any configuration text. The first entry arrives as a
// profile and is refused by the host rule, the second arrives as skipped with a reason of its own,
// so markup reaches the table by both routes.
ImportSource sshConfigSource()
{
    SshConfigImport import;
    Profile heading;
    heading.name = heading.host = QStringLiteral("html<h1>x</h1>");
    heading.username = QStringLiteral("deploy");
    import.profiles << heading;
    import.skipped << SkippedEntry {QStringLiteral("<img src=/tmp/x.png>"), QStringLiteral("odd")};
    return ImportSource::fromSshConfig(import, QStringLiteral("config"));
}

} // namespace

// shownRows is the whole table as text, with "|" between the six cells and a line break between
// rows. A skipped row leaves protocol, host, notes and connection empty, which gives
// "bold-host|||%1||" with the reason in place of %1.
void TestImportPreview::markupFromFilesShowsAsText_data()
{
    QTest::addColumn<ImportSource>("source");
    QTest::addColumn<QString>("shownRows");

    const QString dir = QStringLiteral(PROFILES_DATA_DIR "/rdpfiles/markup/");
    const QString hostRule = QStringLiteral(
            "Skip: Host may contain only letters, digits, \".\", \"-\" and \"_\", or be an IP "
            "address.");
    // The first file is refused for its host. The second can be imported, and its markup sits in
    // the name of a key that is not used, so it has to come out unchanged in the Notes cell.
    QTest::newRow("rdp files") << ImportSource::fromRdpFiles(
            {dir + "bold-host.rdp", dir + "image-key.rdp"})
                               << QStringLiteral(
                                          "bold-host|||%1||\n"
                                          "image-key|RDP|desk.example.test|Create|Ignored "
                                          "keys: <img src=/usr/share/pixmaps/debian-logo.png "
                                          "width=400>|user alice, port 3389")
                                          .arg(hostRule);
    QTest::newRow("ssh configuration")
            << sshConfigSource()
            << QStringLiteral("html<h1>x</h1>|||%1||\n<img src=/tmp/x.png>|||Skip: odd||")
                       .arg(hostRule);
}

void TestImportPreview::markupFromFilesShowsAsText()
{
    QFETCH(ImportSource, source);
    QFETCH(QString, shownRows);

    // No names are in use, so no row gets a combo box and the text of each cell can be read from
    // its item.
    ImportPreview preview(source.candidates, {}, source.total, source.name);
    ImportPreviewDialog dialog(preview, QStringLiteral("Import"));
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("previewTable"));
    QVERIFY(table);
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            cells << item->text();
            // Qt displays a tooltip as rich text when the string looks like markup. The tooltip is
            // therefore compared by what it shows, which must be the same characters as in the
            // cell.
            QCOMPARE(shownText(item->toolTip()), item->text());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    QCOMPARE(rows.join(QLatin1Char('\n')), shownRows);
    // A QLabel guesses the format of its text unless told otherwise, so a name from a file could
    // turn into formatting or an image. Each label in the dialog has to be set to plain text,
    // including those added later.
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
}

// The two sizes lie far apart on purpose of the check: 3 lines must stay in the message text and
// 2000 must move into the list. Where between them the box switches is not fixed here.
void TestImportPreview::resultBox_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("few lines in the text") << 3 << false;
    QTest::newRow("many lines in a scrolling list") << 2000 << true;
}

void TestImportPreview::resultBox()
{
    QFETCH(int, failures);
    QFETCH(bool, scrolls);

    QStringList lines;
    for (int i = 0; i < failures; ++i)
        lines << QStringLiteral("p%1: Port must be between 1 and 65535.").arg(i);
    ModalAnswerer answerer;
    QString text;
    QStringList listed;
    QRect frame;
    bool okVisible = false;
    // show() blocks until the box is closed, so the answer has to be queued first. What the checks
    // need is copied into locals while the box is still open. A QVERIFY in here leaves only the
    // lambda, but the locals then stay empty and the comparisons below fail.
    answerer.answer([&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        // Gives the box time to be laid out on screen before its geometry is read.
        QTest::qWait(20);
        text = box->text();
        frame = box->frameGeometry();
        if (auto *list = box->findChild<QPlainTextEdit *>(QStringLiteral("failureList")))
            listed = list->toPlainText().split(QLatin1Char('\n'));
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        // Being visible is not enough: a box taller than the screen would still call its button
        // visible. The button's rectangle has to lie wholly within the usable area of the screen.
        okVisible = ok->isVisible()
                && box->screen()->availableGeometry().contains(
                        QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
        box->accept();
    });
    ImportResultBox::show(nullptr, QStringLiteral("Import Profiles"),
                          QStringLiteral("Imported 0 of %1 profile(s) from f.").arg(failures),
                          lines, {QStringLiteral("web: name exists")});
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(okVisible);
    QVERIFY(frame.height() <= QGuiApplication::primaryScreen()->availableGeometry().height());
    if (!scrolls) {
        QCOMPARE(text,
                 QStringLiteral("Imported 0 of 3 profile(s) from f.\n\nFailed:\n%1\n\n"
                                "Skipped:\nweb: name exists")
                         .arg(lines.join(QLatin1Char('\n'))));
        QVERIFY(listed.isEmpty());
        return;
    }
    QCOMPARE(text,
             QStringLiteral("Imported 0 of 2000 profile(s) from f.\n\n2000 failed, 1 skipped:"));
    // The list is laid out like the short text: the heading, 2000 failures, a blank line, the
    // second heading and one skipped entry make 2004 lines. That puts the first failure at index
    // 1.
    QCOMPARE(listed.size(), 2000 + 4);
    QCOMPARE(listed.at(1), lines.first());
    QCOMPARE(listed.last(), QStringLiteral("web: name exists"));
}

// Port, user, key and jump hosts are what an ssh_config import resolved; they are seen before
// anything is stored.
void TestImportPreview::showsConnectionOfEachRow()
{
    // Sets every part the Connection column can show, while the plain row keeps the defaults. The
    // cell lists user, port, key and jump host in this order and leaves out the parts that are not
    // set.
    ImportCandidate keyed = candidate("inner", "inner.example");
    keyed.profile.port = 2222;
    keyed.profile.username = QStringLiteral("ops");
    keyed.profile.authMode = QStringLiteral("Private Key");
    keyed.profile.privateKeyPath = QStringLiteral("~/.ssh/id_ed25519");
    keyed.profile.settings.setValue(ProfileSettingKeys::sshJumpHosts,
                                    QStringLiteral("jump@hop.example:2200"));
    ImportCandidate plain = candidate("plain", "plain.example");
    ImportPreview preview({keyed, plain, candidate("bad", "", "missing host")}, {}, 3, "src");
    ImportPreviewDialog dialog(preview, QStringLiteral("Import Profiles"));
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("previewTable"));
    QVERIFY(table);
    QCOMPARE(table->item(0, 5)->text(),
             QStringLiteral(
                     "user ops, port 2222, key ~/.ssh/id_ed25519, via jump@hop.example:2200"));
    QCOMPARE(table->item(1, 5)->text(), QStringLiteral("user deploy, port 22"));
    // A row that cannot be imported shows no connection, although its profile has a user and a
    // port.
    QCOMPARE(table->item(2, 5)->text(), QString());
}

void TestImportPreview::reportOfEverySource_data()
{
    QTest::addColumn<ImportSource>("source");
    QTest::addColumn<QString>("report");

    // The directory is deleted when this function returns, before the first row runs. That works
    // because fromExportFile() reads the file right here and the row carries the result;
    // afterwards the path serves only as text in the report.
    QTemporaryDir dir;
    const QString exportPath = dir.filePath(QStringLiteral("export.json"));
    QFile file(exportPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Four entries, one for each outcome: new, name taken, no host, and a bare 7 that is no
    // profile at all. The 7 counts in the total of 4 but gets no line in the report, having no
    // name to list.
    file.write(R"({"folders": ["Imported"], "profiles": [
        {"name": "fresh", "host": "h", "username": "u"},
        {"name": "taken", "host": "h", "username": "u"},
        {"name": "nohost", "username": "u"},
        7]})");
    file.close();
    QTest::newRow("export file")
            << ImportSource::fromExportFile(exportPath)
            << QStringLiteral(
                       "Imported 1 of 4 profile(s) from %1.\n\nSkipped:\ntaken: name exists\n"
                       "nohost: missing host")
                       .arg(exportPath);

    // Skipped entries belong to the total, so two profiles and one skipped pattern make 3.
    SshConfigImport config;
    config.profiles << makeProfile("fresh", "fresh", "SSH") << makeProfile("taken", "taken", "SSH");
    config.skipped << SkippedEntry {"*.wild", "the pattern names no single host"};
    QTest::newRow("ssh configuration")
            << ImportSource::fromSshConfig(config, "config")
            << QStringLiteral("Imported 1 of 3 profile(s) from config.\n\nSkipped:\ntaken: name "
                              "exists\n*.wild: the pattern names no single host");

    const QString rdp = QStringLiteral(PROFILES_DATA_DIR "/rdpfiles/");
    // Several files have no common name, so the report speaks of "3 RDP files". The reason for the
    // refused file carries its full path, which is why the data directory is filled in.
    QTest::newRow("rdp files")
            << ImportSource::fromRdpFiles({rdp + "office.rdp", rdp + "windows-utf16.rdp",
                                           rdp + "refused/host-option.rdp"})
            << QStringLiteral("Imported 1 of 3 profile(s) from 3 RDP files.\n\nSkipped:\noffice: "
                              "name exists\nhost-option: %1refused/host-option.rdp: the host must "
                              "not begin with \"-\".")
                       .arg(rdp);
}

// Whatever the source, the one writer stores what the preview chose and words the report alike.
void TestImportPreview::reportOfEverySource()
{
    QFETCH(ImportSource, source);
    QFETCH(QString, report);

    // "taken" clashes with an entry of the first two sources and "office" with one of the .rdp
    // files. Each source thus has exactly one clash and one new profile, and the same checks fit
    // all three.
    seed({makeProfile("taken", "t", "SSH"), makeProfile("office", "o", "RDP")});
    QSet<QString> existing {"taken", "office"};
    ProfileRepository repository(QStringLiteral("test_preview"));
    ImportPreview preview(source.candidates, existing, source.total, source.name);
    preview.setFolders(source.folders);
    const ImportOutcome outcome = preview.apply(repository);
    QCOMPARE(outcome.created, 1);
    QVERIFY(outcome.failures.isEmpty());
    // The skipped lines come from the same ImportWriteResult::details() for each source, so a
    // change in its wording or order shows up in all three rows.
    QCOMPARE(outcome.summary + QStringLiteral("\n\n")
                     + ImportWriteResult::details(outcome.failures, outcome.leftOut),
             report);
    QCOMPARE(storedProfiles().size(), 3);
    // Only the export file brings a folder. For the other two sources the list is empty, and the
    // import must not create any.
    QCOMPARE(storedFolders(), source.folders);
}

// refusal is what setUser() returns, with an empty string meaning accepted. user is the name the
// row holds afterwards, and where it is empty the row is expected to stay out of the import.
void TestImportPreview::rdpFileWithoutUser_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("domain");

    QTest::newRow("typed") << " alice "
                           << ""
                           << "alice"
                           << "";
    // The part before the backslash becomes the domain: "CORP\alice" is stored as user alice in
    // domain CORP.
    QTest::newRow("with a domain") << "CORP\\alice"
                                   << ""
                                   << "alice"
                                   << "CORP";
    // Leaving the name empty is no error. It returns no refusal, and the row simply goes on
    // without a user.
    QTest::newRow("left empty") << ""
                                << ""
                                << ""
                                << "";
    QTest::newRow("as an option") << "-oProxyCommand=id"
                                  << "Username must not begin with \"-\"."
                                  << ""
                                  << "";
    // The escape \x1b ends at the "[", which is no hexadecimal digit, so the name holds one escape
    // character followed by ordinary text.
    QTest::newRow("control character") << "al\x1b[2Jice"
                                       << "Username and domain must not contain control characters."
                                       << ""
                                       << "";
}

// A file without a user is no longer only skipped: the preview takes the user, checks it as any
// other, and skips the row for the old reason while it has none.
void TestImportPreview::rdpFileWithoutUser()
{
    QFETCH(QString, typed);
    QFETCH(QString, user);

    const QString dir = QStringLiteral(PROFILES_DATA_DIR "/rdpfiles/");
    const ImportSource source = ImportSource::fromRdpFiles({dir + "no-user.rdp"});
    ImportPreview preview(source.candidates, {}, source.total, source.name);
    QVERIFY(preview.needsUser(0));
    QCOMPARE(preview.needsUserCount(), 1);
    QCOMPARE(preview.actionText(0), QStringLiteral("Needs a user"));
    // A row that needs a user counts as Skip until it has one. Applying the preview at this point
    // would leave it out.
    QCOMPARE(preview.countOf(ImportAction::Skip), 1);
    QTEST(preview.setUser(0, typed), "refusal");
    QCOMPARE(preview.needsUser(0), user.isEmpty());
    QCOMPARE(preview.countOf(ImportAction::Create), user.isEmpty() ? 0 : 1);

    ProfileRepository repository(QStringLiteral("test_preview"));
    const ImportOutcome outcome = preview.apply(repository);
    const QList<Profile> stored = storedProfiles();
    if (user.isEmpty()) {
        QCOMPARE(outcome.created, 0);
        QVERIFY(stored.isEmpty());
        // The text shown in the preview was "Needs a user", but the report gives the reason of the
        // profile check.
        QCOMPARE(outcome.leftOut,
                 QStringList {QStringLiteral("no-user: Username is required for RDP profiles.")});
        return;
    }
    QCOMPARE(outcome.created, 1);
    QVERIFY(outcome.leftOut.isEmpty());
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().username, user);
    QTEST(stored.first().domain, "domain");
    QCOMPARE(stored.first().host, QStringLiteral("desk.example.test"));
    QCOMPARE(stored.first().port, 3390);
}

void TestImportPreview::dialogAsksForMissingUsers()
{
    const QString dir = QStringLiteral(PROFILES_DATA_DIR "/rdpfiles/");
    const ImportSource source = ImportSource::fromRdpFiles(
            {dir + "no-user.rdp", dir + "no-user-domain.rdp", dir + "office.rdp"});
    // Rows 0 and 1 lack a user, and the file of row 1 names a domain. Row 2 is complete and serves
    // as the contrast.
    ImportPreview preview(source.candidates, {}, source.total, source.name);
    ImportPreviewDialog dialog(preview, QStringLiteral("Import from RDP Files"));
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("previewTable"));
    auto *note = dialog.findChild<QLabel *>(QStringLiteral("previewUserNote"));
    auto *userButton = dialog.findChild<QPushButton *>(QStringLiteral("userButton"));
    QVERIFY(table && note && userButton);
    // isVisible() is false for any child of a window that is not shown, so the checks on the note
    // need the dialog on screen.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Needs a user"));
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("Needs a user"));
    QCOMPARE(table->item(2, 3)->text(), QStringLiteral("Create"));
    // The row stays checked although it has no user yet, so naming one is all that is needed to
    // import it.
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);
    QVERIFY(note->isVisible());
    QVERIFY2(note->text().startsWith(QStringLiteral("2 entries have no user name.")),
             qPrintable(note->text()));
    // The two rows without a user are in neither number: they are not going to be created yet, but
    // they can still be imported.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("previewSummary"))->text(),
             QStringLiteral("1 of 3 entries will be created; 0 cannot be imported."));
    table->selectRow(2);
    QVERIFY(!userButton->isEnabled());

    // Both rows at once; a refused name is said and asked again, the typed text kept.
    table->selectRow(0);
    // selectRow() would replace the selection, so the second row is added through the selection
    // model.
    table->selectionModel()->select(table->model()->index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(userButton->isEnabled());
    ModalAnswerer answerer;
    QString offered;
    // The answers are used in the order they are queued: the refused name, the message that
    // explains it, then the second prompt. All three have to be waiting before the click, which
    // runs through them in one go.
    answerer.answerInputDialog(QStringLiteral("-admin"));
    answerer.answerMessageBox();
    answerer.answer([&offered](QWidget *widget) {
        auto *input = qobject_cast<QInputDialog *>(widget);
        offered = input->textValue();
        input->setTextValue(QStringLiteral("bob"));
        input->accept();
    });
    userButton->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.texts(), QStringList {QStringLiteral("Username must not begin with \"-\".")});
    QCOMPARE(offered, QStringLiteral("-admin"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Create"));
    // One answer serves both selected rows. Port 3389 is the default for RDP.
    QCOMPARE(table->item(1, 5)->text(), QStringLiteral("user bob, port 3389"));
    QVERIFY(!note->isVisible());
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("previewSummary"))->text(),
             QStringLiteral("3 of 3 entries will be created; 0 cannot be imported."));

    // One row back to none: it is skipped with the reason an import without the preview gives.
    table->selectRow(0);
    // An empty answer takes the user away again, so row 0 needs one as before while row 1 keeps
    // bob.
    answerer.answerInputDialog(QString());
    userButton->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Needs a user"));
    QVERIFY(note->isVisible());
    QVERIFY2(note->text().startsWith(QStringLiteral("1 entry has no user name.")),
             qPrintable(note->text()));
    // The picture goes to the directory named by the environment variable, or to the temporary
    // directory if that is not set. No check depends on it.
    dialog.grab().save(qEnvironmentVariable("KESTRUNE_TEST_HOME", QDir::tempPath())
                       + QStringLiteral("/rdp-no-user-preview.png"));

    ProfileRepository repository(QStringLiteral("test_preview"));
    const ImportOutcome outcome = preview.apply(repository);
    QCOMPARE(outcome.created, 2);
    QCOMPARE(outcome.leftOut,
             QStringList {QStringLiteral("no-user: Username is required for RDP profiles.")});
    QStringList accounts;
    for (const Profile &profile : storedProfiles())
        accounts << QStringLiteral("%1=%2\\%3").arg(profile.name, profile.domain, profile.username);
    // bob was typed without a domain, and the domain LAB from the file stayed with the row. Typing
    // a user must not wipe the domain the file supplied.
    QCOMPARE(accounts, (QStringList {"no-user-domain=LAB\\bob", "office=CORP\\alice"}));
}

// Supplies main() with an application object for the widgets. The .moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestImportPreview)
#include "tst_importpreview.moc"
