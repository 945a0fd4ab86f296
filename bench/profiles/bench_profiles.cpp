// Search-refresh and import figures of the Profiles tab at 10,000 profiles, in a store and
// settings of its own under a temporary directory.
#include "ProfileImporter.h"
#include "ProfileJson.h"
#include "ProfileRepository.h"
#include "ProfilesWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int profileCount = 10000;

// Regions, environments and teams give about 200 folders three levels deep; tags come from a
// pool of 30, one to three per profile; most profiles are SSH.
QByteArray exportFile()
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
        const QString protocol = roll < 70 ? "SSH" : roll < 95 ? "RDP" : "VNC";
        QStringList tags;
        for (int t = random.bounded(1, 4); t > 0; --t)
            tags << tagPool.at(random.bounded(tagPool.size()));

        Profile profile;
        profile.name = QStringLiteral("%1-%2-%3-%4").arg(team, environment, region).arg(i);
        profile.host = QStringLiteral("%1%2.%3.%4.example.net")
                               .arg(team)
                               .arg(i)
                               .arg(environment, region);
        profile.protocol = protocol;
        profile.port = protocol == "RDP" ? 3389 : protocol == "VNC" ? 5900 : 22;
        profile.username = protocol == "VNC" ? QString() : QStringLiteral("deploy");
        profile.domain = protocol == "RDP" ? QStringLiteral("CORP") : QString();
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

    const QString path = home.filePath(QStringLiteral("profiles.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(exportFile()) < 0)
            return 1;
    }

    double importSeconds = 0;
    {
        ProfileRepository repository(QStringLiteral("bench_import"));
        QElapsedTimer timer;
        timer.start();
        const ProfileImportResult result = ProfileImporter(repository).importFile(path);
        importSeconds = double(timer.nsecsElapsed()) / 1e9;
        if (result.warning) {
            std::fprintf(stderr, "%s\n", qPrintable(result.message));
            return 1;
        }
    }

    ProfilesWindow window;
    window.resize(1080, 760);
    window.show();
    QApplication::processEvents();
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchEdit"));
    auto *viewMode = window.findChild<QComboBox *>(QStringLiteral("viewModeCombo"));
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("profileTree"));
    if (!search || !viewMode || !tree || tree->topLevelItemCount() != profileCount)
        return 1;

    const Figures list = measureSearch(window, search);
    viewMode->setCurrentText(QStringLiteral("Folders"));
    QApplication::processEvents();
    const Figures folders = measureSearch(window, search);

    std::printf("search_refresh_10k_list_ms: %.1f ms\n", list.median);
    std::printf("search_refresh_10k_list_worst_ms: %.1f ms\n", list.worst);
    std::printf("search_refresh_10k_folders_ms: %.1f ms\n", folders.median);
    std::printf("search_refresh_10k_folders_worst_ms: %.1f ms\n", folders.worst);
    std::printf("import_10k_s: %.2f s\n", importSeconds);
    return 0;
}
