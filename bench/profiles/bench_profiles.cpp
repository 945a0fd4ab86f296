// Import, start-up and search figures of the Profiles tab at 10,000 and 100,000 profiles, in
// stores and settings of their own under a temporary directory. Typing into the search field is
// measured through an X server of the benchmark's own, as the user sees it.
#include "ProfileImporter.h"
#include "ProfileJson.h"
#include "ProfileRepository.h"
#include "ProfilesWindow.h"

#include "GuiStallProbe.h"
#include "ModalAnswerer.h"
#ifdef BENCH_PROFILES_WINDOW
#include "XScreen.h"
#endif

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Regions, environments and teams give about 200 folders three levels deep; tags come from a
// pool of 30, one to three per profile; most profiles are SSH.
QByteArray exportFile(int profileCount)
{
    QRandomGenerator random(20261220);
    const QStringList regions {"eu-west", "eu-central", "us-east", "us-west", "ap-south"};
    const QStringList environments {"prod", "staging", "dev", "qa"};
    const QStringList teams {"web",  "db",    "cache", "search", "billing",
                             "auth", "batch", "edge",  "mail",   "metrics"};
    QStringList tagPool;
    for (const char *tag :
         {"linux",    "windows", "db",    "web",        "prod",       "staging", "dev",  "edge",
          "critical", "legacy",  "k8s",   "vm",         "bare-metal", "backup",  "dmz",  "pci",
          "gpu",      "arm",     "x86",   "monitoring", "ldap",       "nfs",     "ceph", "redis",
          "postgres", "mysql",   "nginx", "haproxy",    "kafka",      "spark"})
        tagPool << QString::fromLatin1(tag);

    QJsonArray folders;
    QJsonArray profiles;
    for (int i = 0; i < profileCount; ++i) {
        const QString region = regions.at(random.bounded(regions.size()));
        const QString environment = environments.at(random.bounded(environments.size()));
        const QString team = teams.at(random.bounded(teams.size()));
        const int roll = random.bounded(100);
        const Protocol protocol = roll < 70 ? Protocol::Ssh
                : roll < 95                 ? Protocol::Rdp
                                            : Protocol::Vnc;
        QStringList tags;
        for (int t = random.bounded(1, 4); t > 0; --t)
            tags << tagPool.at(random.bounded(tagPool.size()));

        Profile profile;
        profile.name = QStringLiteral("%1-%2-%3-%4").arg(team, environment, region).arg(i);
        profile.host = QStringLiteral("%1%2.%3.%4.example.net")
                               .arg(team)
                               .arg(i)
                               .arg(environment, region);
        profile.protocol = protocolText(protocol);
        profile.port = protocol == Protocol::Rdp ? 3389 : protocol == Protocol::Vnc ? 5900 : 22;
        profile.username = protocol == Protocol::Vnc ? QString() : QStringLiteral("deploy");
        profile.domain = protocol == Protocol::Rdp ? QStringLiteral("CORP") : QString();
        profile.folderPath = random.bounded(10) == 0
                ? QString()
                : QStringLiteral("%1/%2/%3").arg(region, environment, team);
        profile.tags = tags.join(QStringLiteral(", "));
        profiles.append(profileToJson(profile));
    }
    for (const QString &region : regions)
        folders.append(region);
    return QJsonDocument(QJsonObject {{"kestruneProfileExport", 1},
                                      {"folders", folders},
                                      {"profiles", profiles}})
            .toJson();
}

// Sees the tree's paints, so that a measurement can end when the next one is done.
class PaintWatcher : public QObject
{
public:
    // Takes the viewport because a scroll area such as the tree receives its paint events there,
    // not on the outer widget. The viewport is not owned.
    explicit PaintWatcher(QWidget *viewport) { viewport->installEventFilter(this); }

    // Call this before the action to be measured. A paint seen earlier would otherwise end the
    // next waitForPaint() at once.
    void arm() { m_painted = false; }
    // Processes events until a paint of the tree has finished; false after five seconds.
    bool waitForPaint()
    {
        QElapsedTimer timeout;
        timeout.start();
        while (!m_painted && timeout.elapsed() < 5000)
            QApplication::processEvents();
        return m_painted;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Seen before the paint is handled; waitForPaint() returns after it was.
        if (event->type() == QEvent::Paint)
            m_painted = true;
        // Lets the event go on to the viewport; returning true would swallow the paint.
        return false;
    }

private:
    // Starts out false, so the first paint of a new window can be awaited without arm().
    bool m_painted = false;
};

// Milliseconds. measureKeystrokes() sets both to -1 when a paint did not come, which main() checks
// through worst.
struct Figures
{
    double median = 0;
    double worst = 0;
};

Figures measureSearch(ProfilesWindow &window, QLineEdit *search)
{
    // Typing a query and deleting it again; each keystroke is one refresh.
    const QString query = QStringLiteral("web-prod-eu");
    QStringList keystrokes;
    for (int i = 1; i <= query.size(); ++i)
        keystrokes << query.left(i);
    for (int i = query.size() - 1; i >= 0; --i)
        keystrokes << query.left(i);

    std::vector<double> times;
    QElapsedTimer timer;
    for (int round = 0; round < 3; ++round) {
        for (const QString &text : std::as_const(keystrokes)) {
            timer.start();
            search->setText(text);
            // Include the layout and paint that the rebuilt tree triggers.
            QApplication::processEvents();
            window.repaint();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.back()};
}

#ifdef BENCH_PROFILES_WINDOW
struct TypedFigures
{
    Figures echo;
    Figures paint;
    // Typed at a fast typist's pace, without waiting for the list: a key may come while the
    // list is still being rebuilt for the one before.
    Figures pacedEcho;
};

struct ChildLines
{
    QProcess &process;
    // Reads what the window said so far, waiting up to waitMs for more.
    QStringList read(int waitMs)
    {
        if (!process.canReadLine())
            process.waitForReadyRead(waitMs);
        QStringList lines;
        while (process.canReadLine())
            lines << QString::fromLatin1(process.readLine()).trimmed();
        return lines;
    }
};

QRect parseRect(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() != 5)
        return {};
    return QRect(parts.at(1).toInt(), parts.at(2).toInt(), parts.at(3).toInt(),
                 parts.at(4).toInt());
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

Figures figuresOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.back()};
}

// Types a query into the search field and erases it again, through an X server of its own,
// into a Profiles window in a process of its own on the given store. The echo is the time from
// the key to the first change of the field's pixels; the paint is the time until the list is
// shown for the key: the window said it painted the list again, and the last change of the
// list's top rows the key caused, whichever is later.
std::optional<TypedFigures> typeThroughX(const QString &dataHome, const QString &configHome,
                                         int rounds)
{
    XScreen screen;
    QString error;
    if (!screen.start(&error, QSize(1280, 1024))) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return std::nullopt;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), screen.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QStringLiteral(BENCH_PROFILES_WINDOW), {});
    const auto stopChild = qScopeGuard([&child] {
        child.terminate();
        if (!child.waitForFinished(5000)) {
            child.kill();
            child.waitForFinished(5000);
        }
    });
    ChildLines lines {child};
    unsigned long window = 0;
    QRect search;
    QRect list;
    bool ready = false;
    QElapsedTimer startup;
    startup.start();
    while (!ready && startup.elapsed() < 60000 && child.state() != QProcess::NotRunning) {
        for (const QString &line : lines.read(100)) {
            if (line.startsWith(QLatin1String("window ")))
                window = line.mid(7).toULong();
            else if (line.startsWith(QLatin1String("search ")))
                search = parseRect(line);
            else if (line.startsWith(QLatin1String("list ")))
                list = parseRect(line);
            else if (line.startsWith(QLatin1String("rows ")))
                ready = true;
        }
    }
    if (!ready || !window || search.isEmpty() || list.isEmpty()) {
        std::fprintf(stderr, "the Profiles window did not come up on %s\n",
                     qPrintable(screen.display()));
        return std::nullopt;
    }
    screen.focus(window);
    // The rows the eye reads first; a smaller grab reads back faster.
    const QRect topRows(list.topLeft(), QSize(list.width(), std::min(list.height(), 240)));
    // Long enough after the window's word that a change still to come would have shown.
    constexpr double settledMs = 60;

    const QString query = QStringLiteral("web-prod-eu");
    QByteArray keys = query.toLatin1() + QByteArray(query.size(), '\b');
    std::vector<double> echoes;
    std::vector<double> paints;
    for (int round = 0; round < rounds; ++round) {
        for (const char key : std::as_const(keys)) {
            static_cast<void>(lines.read(0));
            const QByteArray fieldBefore = screen.grab(window, search);
            QByteArray rowsShown = screen.grab(window, topRows);
            QElapsedTimer timer;
            timer.start();
            if (!screen.typeCharacter(key))
                return std::nullopt;
            double echo = -1;
            while (echo < 0 && timer.elapsed() < 5000) {
                if (screen.grab(window, search) != fieldBefore)
                    echo = elapsedMs(timer);
            }
            if (echo < 0) {
                std::fprintf(stderr, "no echo of a key in the search field\n");
                return std::nullopt;
            }
            double lastChange = echo;
            double listedAt = -1;
            while (timer.elapsed() < 10000) {
                if (lines.read(1).contains(QLatin1String("listed")) && listedAt < 0)
                    listedAt = elapsedMs(timer);
                const QByteArray rows = screen.grab(window, topRows);
                if (rows != rowsShown) {
                    rowsShown = rows;
                    lastChange = elapsedMs(timer);
                }
                if (listedAt >= 0 && elapsedMs(timer) - std::max(lastChange, listedAt) > settledMs)
                    break;
            }
            if (listedAt < 0) {
                std::fprintf(stderr, "the list was not painted after a key\n");
                return std::nullopt;
            }
            echoes.push_back(echo);
            // A list that looks the same is still one the user waited for.
            paints.push_back(std::max(lastChange, listedAt));
        }
    }

    // One key every 80 ms, each echo timed from its own key.
    constexpr qint64 paceMs = 80;
    std::vector<double> pacedEchoes;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer pace;
        pace.start();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            while (pace.elapsed() < i * paceMs)
                static_cast<void>(lines.read(1));
            const QByteArray fieldBefore = screen.grab(window, search);
            QElapsedTimer timer;
            timer.start();
            if (!screen.typeCharacter(keys.at(i)))
                return std::nullopt;
            double echo = -1;
            while (echo < 0 && timer.elapsed() < 5000) {
                if (screen.grab(window, search) != fieldBefore)
                    echo = elapsedMs(timer);
            }
            if (echo < 0) {
                std::fprintf(stderr, "no echo of a key in the search field\n");
                return std::nullopt;
            }
            pacedEchoes.push_back(echo);
        }
        // The list catches up before the next round.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000)
            static_cast<void>(lines.read(10));
    }
    return TypedFigures {figuresOf(echoes), figuresOf(paints), figuresOf(pacedEchoes)};
}
#endif

// False also when fewer bytes were accepted than given, so no measurement starts on a cut-off
// file.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Imports into a new, empty store under its own data directory; seconds, or -1.
double timedImport(const QString &dataHome, const QString &path)
{
    // Has to precede the repository, which finds its directory through this variable. The timer
    // starts after the store is open, so the figure covers the import alone.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    ProfileRepository repository(QStringLiteral("bench_import"));
    QElapsedTimer timer;
    timer.start();
    const ProfileImportResult result = ProfileImporter(repository).importFile(path);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (result.warning) {
        std::fprintf(stderr, "%s\n", qPrintable(result.message));
        return -1;
    }
    return seconds;
}

struct ImportStalls
{
    // The whole import as the user waits for it: reading, the question, writing, listing.
    double wholeMs = -1;
    // From the start to the question: reading the file and checking what it holds.
    double untilQuestionMs = -1;
    // From the confirmed question to the result: the writes and the new listing.
    double writesMs = -1;
};

// Imports the file through the Profiles tab of a shown window into the current, empty store,
// with a probe for how long the window leaves a ping unanswered meanwhile.
ImportStalls guiImportStalls(const QString &path)
{
    ImportStalls stalls;
    ProfilesWindow window;
    window.resize(1080, 760);
    window.show();
    QApplication::processEvents();
    std::optional<GuiStallProbe> whole;
    std::optional<GuiStallProbe> writes;
    ModalAnswerer answerer;
    // Too many for a preview table: the counts are asked about instead.
    answerer.answer([&](QWidget *widget) {
        stalls.untilQuestionMs = double(whole->longestStallMs());
        writes.emplace();
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            box->button(QMessageBox::Yes)->click();
    });
    // The progress dialog may show before the result.
    std::function<void(QWidget *)> result = [&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box) {
            answerer.answer(result);
            return;
        }
        if (writes)
            stalls.writesMs = double(writes->longestStallMs());
        box->accept();
    };
    answerer.answer(result);
    whole.emplace();
    window.importExportFile(path);
    stalls.wholeMs = double(whole->longestStallMs());
    return stalls;
}

// The search field and the tree of a shown window, with the tree holding count profiles.
struct ShownWindow
{
    // Borrowed from the window and valid as long as it lives. All three are null when the window
    // was not in the expected state, so callers need to test just one.
    QLineEdit *search = nullptr;
    QComboBox *viewMode = nullptr;
    QTreeWidget *tree = nullptr;
};

ShownWindow findControls(ProfilesWindow &window, int count)
{
    ShownWindow shown {window.findChild<QLineEdit *>(QStringLiteral("searchEdit")),
                       window.findChild<QComboBox *>(QStringLiteral("viewModeCombo")),
                       window.findChild<QTreeWidget *>(QStringLiteral("profileTree"))};
    // Comparing the number of top-level rows fits the list view, where each profile is a row of
    // its own; under folders the count would differ. It also proves that the import reached this
    // window's store.
    if (!shown.search || !shown.viewMode || !shown.tree || shown.tree->topLevelItemCount() != count)
        return {};
    return shown;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationName(QStringLiteral("Kestrune"));

    const QString path10k = home.filePath(QStringLiteral("profiles-10k.json"));
    const QString path100k = home.filePath(QStringLiteral("profiles-100k.json"));
    if (!writeFile(path10k, exportFile(10000)) || !writeFile(path100k, exportFile(100000)))
        return 1;

    const QString data10k = home.filePath(QStringLiteral("data-10k"));
    const QString data100k = home.filePath(QStringLiteral("data-100k"));
    const double import10k = timedImport(data10k, path10k);
    const double import100k = timedImport(data100k, path100k);
    if (import10k < 0 || import100k < 0)
        return 1;

    qputenv("XDG_DATA_HOME", QFile::encodeName(data10k));
    Figures list;
    Figures folders;
    {
        ProfilesWindow window;
        window.resize(1080, 760);
        window.show();
        QApplication::processEvents();
        const ShownWindow shown = findControls(window, 10000);
        if (!shown.tree)
            return 1;
        list = measureSearch(window, shown.search);
        shown.viewMode->setCurrentText(QStringLiteral("Folders"));
        QApplication::processEvents();
        folders = measureSearch(window, shown.search);
        shown.viewMode->setCurrentText(QStringLiteral("List"));
        shown.search->clear();
    }

    qputenv("XDG_DATA_HOME", QFile::encodeName(data100k));
    double startup100k = 0;
    {
        QElapsedTimer timer;
        timer.start();
        ProfilesWindow window;
        window.resize(1080, 760);
        const ShownWindow shown = findControls(window, 100000);
        if (!shown.tree)
            return 1;
        PaintWatcher watcher(shown.tree->viewport());
        window.show();
        if (!watcher.waitForPaint())
            return 1;
        startup100k = double(timer.nsecsElapsed()) / 1e6;
    }

#ifdef BENCH_PROFILES_WINDOW
    const std::optional<TypedFigures> typed10k
            = typeThroughX(data10k, home.filePath(QStringLiteral("config-x-10k")), 3);
    const std::optional<TypedFigures> typed100k
            = typeThroughX(data100k, home.filePath(QStringLiteral("config-x-100k")), 3);
    if (!typed10k || !typed100k)
        return 1;
#endif

    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data-gui"))));
    const ImportStalls guiImport = guiImportStalls(path100k);
    if (guiImport.writesMs < 0)
        return 1;

    std::printf("search_refresh_10k_list_ms: %.1f ms\n", list.median);
    std::printf("search_refresh_10k_list_worst_ms: %.1f ms\n", list.worst);
    std::printf("search_refresh_10k_folders_ms: %.1f ms\n", folders.median);
    std::printf("search_refresh_10k_folders_worst_ms: %.1f ms\n", folders.worst);
#ifdef BENCH_PROFILES_WINDOW
    std::printf("search_echo_10k_ms: %.1f ms\n", typed10k->echo.median);
    std::printf("search_echo_10k_worst_ms: %.1f ms\n", typed10k->echo.worst);
    std::printf("search_echo_100k_ms: %.1f ms\n", typed100k->echo.median);
    std::printf("search_echo_100k_worst_ms: %.1f ms\n", typed100k->echo.worst);
    std::printf("search_echo_100k_typed_fast_ms: %.1f ms\n", typed100k->pacedEcho.median);
    std::printf("search_echo_100k_typed_fast_worst_ms: %.1f ms\n", typed100k->pacedEcho.worst);
    std::printf("keystroke_to_paint_10k_ms: %.1f ms\n", typed10k->paint.median);
    std::printf("keystroke_to_paint_10k_worst_ms: %.1f ms\n", typed10k->paint.worst);
    std::printf("keystroke_to_paint_100k_ms: %.1f ms\n", typed100k->paint.median);
    std::printf("keystroke_to_paint_100k_worst_ms: %.1f ms\n", typed100k->paint.worst);
#endif
    std::printf("startup_100k_ms: %.1f ms\n", startup100k);
    std::printf("import_10k_s: %.2f s\n", import10k);
    std::printf("import_100k_s: %.2f s\n", import100k);
    std::printf("import_100k_longest_stall_ms: %.0f ms\n", guiImport.wholeMs);
    std::printf("import_100k_until_question_longest_stall_ms: %.0f ms\n",
                guiImport.untilQuestionMs);
    std::printf("gui_import_100k_writes_longest_stall_ms: %.0f ms\n", guiImport.writesMs);
    return 0;
}
