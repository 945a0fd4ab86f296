/*
 * Brings profiles into the keeper's current store and writes them out to a file. Each kind of
 * import turns its input into an ImportSource and ends in importFromSource, which compares the
 * candidates with the stored names, asks the user and only then writes. Slow reading and checking
 * is handed to other threads while the calling method waits, so the results can live in local
 * variables. Export has no preview and goes straight from the file dialog to the exporter.
 */
#include "ProfileTransferActions.h"

#include "BackgroundImport.h"
#include "FileChooser.h"
#include "ImportPreview.h"
#include "ImportPreviewDialog.h"
#include "ImportResultBox.h"
#include "ImportSource.h"
#include "PlainMessageBox.h"
#include "ProfileExporter.h"
#include "ProfileListPanel.h"
#include "ProfileRepository.h"
#include "ProfileStoreKeeper.h"
#include "ProfilesTabSettings.h"
#include "UnfinishedImport.h"
#include "WorkProgress.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>

ProfileTransferActions::ProfileTransferActions(ProfileStoreKeeper &keeper, ProfileListPanel &list,
                                               QWidget *window)
    : QObject(window)
    , m_keeper(keeper)
    , m_list(list)
    , m_window(window)
{ }

QString ProfileTransferActions::transferFolder()
{
    // Imports and exports start where the last one was, else in the documents folder: never in
    // the working folder the program happened to be started in.
    const QString last = ProfilesTabSettings::lastTransferFolder();
    // A remembered folder that was deleted or unmounted since fails isDir(), and the choice falls
    // to the documents folder, then to the home folder.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void ProfileTransferActions::rememberTransferFolder(const QString &chosenPath)
{
    // Only the folder part is kept: /data/out/a.json stores /data/out. It is stored before the
    // import or export runs, so a failure later still leaves it remembered.
    ProfilesTabSettings::setLastTransferFolder(QFileInfo(chosenPath).absolutePath());
}

void ProfileTransferActions::importProfiles()
{
    const QString path
            = FileChooser::openFile(m_window, QStringLiteral("Import Profiles"), transferFolder(),
                                    QStringLiteral("JSON Files (*.json)"));
    if (path.isEmpty())
        return;
    rememberTransferFolder(path);
    importExportFile(path);
}

void ProfileTransferActions::importExportFile(const QString &path)
{
    // Parsing a large export takes long enough to be felt as a frozen window.
    ImportSource source;
    // The lambda fills a local by reference, which holds only because this call does not come back
    // before the lambda has run.
    BackgroundImport::runOffGuiThread([&] { source = ImportSource::fromExportFile(path); });
    importFromSource(source, QStringLiteral("Import Profiles"));
}

void ProfileTransferActions::setSshConfigParser(const SshConfigParser &parser)
{
    m_sshConfigParser = parser;
}

void ProfileTransferActions::importSshConfiguration()
{
    const QString title = QStringLiteral("Import from SSH Configuration");
    // ssh -G runs once per host; with many hosts that takes seconds the window must not freeze.
    SshConfigImport import;
    // The thread works on its own copy of the parser, so setSshConfigParser may replace the member
    // meanwhile. Its result goes into the local import, which must not be read before wait()
    // below.
    QThread *reader
            = QThread::create([&import, parser = m_sshConfigParser] { import = parser.parse(); });
    // The null cancel text leaves out the Cancel button, as the reading cannot be stopped; the
    // range 0 to 0 makes the bar a busy indicator.
    QProgressDialog progress(QStringLiteral("Reading the SSH configuration..."), QString(), 0, 0,
                             m_window);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    // Nothing to see for a short configuration; a busy indicator for a long one.
    progress.setMinimumDuration(WorkProgress::showAfterMs);
    // No progress value is ever set on this dialog, so a timer brings it up once the delay is
    // over.
    QTimer showLater;
    showLater.setSingleShot(true);
    connect(&showLater, &QTimer::timeout, &progress, &QProgressDialog::show);
    showLater.start(WorkProgress::showAfterMs);
    QEventLoop loop;
    // Connected before start(), so the end of a very short run is not missed. The signal comes
    // from the reader thread and is queued to this one, so quit() arrives inside exec() even if
    // the reader is done before the loop starts.
    connect(reader, &QThread::finished, &loop, &QEventLoop::quit);
    reader->start();
    // User input waits until the loop ends, so no click can start a second import while this one
    // still uses its locals.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is emitted shortly before the thread has really ended, and deleting a QThread that
    // still runs aborts the program.
    reader->wait();
    delete reader;
    // The dialog object lives until this method returns, and the preview below runs an event loop:
    // a timer left running could show the closed dialog again.
    showLater.stop();
    progress.close();

    const QString configPath = m_sshConfigParser.configPath();
    importFromSource(ImportSource::fromSshConfig(import, configPath), title);
}

void ProfileTransferActions::importRdpFiles()
{
    const QStringList paths = FileChooser::openFiles(
            m_window, QStringLiteral("Import from RDP Files"), transferFolder(),
            QStringLiteral("Remote Desktop Files (*.rdp);;All Files (*)"));
    if (paths.isEmpty())
        return;
    rememberTransferFolder(paths.constFirst());
    importFromSource(ImportSource::fromRdpFiles(paths), QStringLiteral("Import from RDP Files"));
}

void ProfileTransferActions::importFromSource(const ImportSource &source, const QString &title)
{
    // An error ends the import before the store is read; a notice does not, and is shown with the
    // preview or the question instead.
    if (!source.error.isEmpty()) {
        PlainMessageBox::warning(m_window, title, source.error);
        return;
    }
    ProfileStore &store = m_keeper.store();
    QSet<QString> existing;
    qint64 lastId = 0;
    // One pass gathers the names that count as taken and the highest id before the import: ids 3,
    // 7 and 5 give 7, an empty store 0.
    for (const Profile &profile : store.listProfiles(QString(), ProfileSortOrder::Name)) {
        existing.insert(profile.name);
        lastId = std::max(lastId, profile.id);
    }
    // Without this check a failed listing would look like an empty store, and names already taken
    // would pass as new.
    if (!store.lastError().isEmpty()) {
        PlainMessageBox::warning(
                m_window, title,
                QStringLiteral("Failed to load profiles: %1").arg(store.lastError()));
        return;
    }
    // Checking each of 100,000 candidates takes long enough to be felt as a frozen window.
    std::optional<ImportPreview> checked;
    // The optional lets the preview be built on the other thread; it has a value once this call is
    // back.
    BackgroundImport::runOffGuiThread(
            [&] { checked.emplace(source.candidates, existing, source.total, source.name); });
    ImportPreview &preview = *checked;
    preview.setFolders(source.folders);

    if (preview.rowCount() <= ImportPreviewDialog::maxRows) {
        ImportPreviewDialog dialog(preview, title, m_window);
        dialog.setNotice(source.notice);
        if (dialog.exec() != QDialog::Accepted)
            return;
    } else {
        // A table of that many rows would take longer to build than the import; the same
        // decisions are summed up instead.
        const QString question
                = QStringLiteral("%1 holds %2 entries: %3 new, %4 whose name exists (skipped), "
                                 "%5 that cannot be imported. Import the new ones?")
                          .arg(source.name)
                          .arg(preview.rowCount())
                          .arg(preview.countOf(ImportAction::Create))
                          .arg(preview.countOf(ImportAction::NameExists))
                          .arg(preview.countOf(ImportAction::Skip))
                + (source.notice.isEmpty() ? QString() : QStringLiteral("\n\n") + source.notice);
        // No is the default button, so pressing Enter at once imports nothing.
        if (PlainMessageBox::show(m_window, QMessageBox::Question, title, question,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
    }
    // The local file gets a connection of its own for the import's thread.
    BackgroundImport::StoreOpener openStore;
    // For a team store the opener stays empty, and run() gets only the keeper's store.
    if (m_keeper.localStore())
        openStore = [] {
            return std::make_unique<ProfileRepository>(QStringLiteral("kestrune_import"));
        };
    // Begun before the first write and ended once run() is back, so the record outlives the
    // process only when that is cut short in between. lastId dates from before the writing, which
    // keeps the new rows out of it.
    UnfinishedImport {source.name, source.total, m_keeper.identity(), lastId}.begin();
    // The store is asked of the keeper again, not taken from the reference made before the user
    // was asked.
    const ImportOutcome outcome = preview.outcomeOf(
            BackgroundImport::run(preview.writer(), m_keeper.store(), openStore, m_window, title));
    UnfinishedImport::end();
    m_list.refreshAfterManyChanges();
    ImportResultBox::show(m_window, title, outcome.summary, outcome.failures, outcome.leftOut);
}

void ProfileTransferActions::exportProfiles()
{
    const QString path = FileChooser::saveFile(
            m_window, QStringLiteral("Export Profiles"),
            QDir(transferFolder()).filePath(QStringLiteral("kestrune-profiles.json")),
            QStringLiteral("JSON Files (*.json)"));
    if (path.isEmpty())
        return;
    rememberTransferFolder(path);

    // Unlike the imports, exportFile() is called directly on this thread, and the callback is what
    // keeps the progress display going. finish() comes before the message so that the two do not
    // overlap.
    ProfileExporter exporter(m_keeper.store());
    WorkProgress progress(m_window, QStringLiteral("Export Profiles"),
                          QStringLiteral("Exporting profiles..."));
    exporter.setProgress(progress.callback());
    const ProfileExportResult result = exporter.exportFile(path);
    progress.finish();
    PlainMessageBox::show(m_window, result.ok ? QMessageBox::Information : QMessageBox::Warning,
                          QStringLiteral("Export Profiles"), result.message);
}
