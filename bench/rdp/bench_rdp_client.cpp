#include "RdpPreferences.h"
#include "RdpTabHarness.h"
#include "SessionTab.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

// Kestrune's RDP tab in a real window on the X display it is started on, as a user has it, so
// the benchmark reads its picture off that screen the way it reads xfreerdp3's. Usage:
// bench_rdp_client PORT. Says "connected" once the remote screen shows and later how frames
// come, then runs until it is stopped.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    const quint16 port = argc > 1 ? quint16(atoi(argv[1])) : 0;
    // At 100 %, as xfreerdp3 shows it: neither side scales.
    RdpPreferences::setScalingMode(RdpPreferences::ScalingMode::Actual);
    RdpTabHarness harness(RdpTabHarness::rdpProfile(port, QStringLiteral("TLS")));
    harness.tab()->setGeometry(QGuiApplication::primaryScreen()->geometry());
    if (!harness.connectWithPassword(QStringLiteral("unused"), 30000)
        || !harness.probe().waitForFrameOfSize(QSize(1920, 1080), 30000)) {
        std::fprintf(stderr, "no remote screen: %s\n", qPrintable(harness.probe().describe()));
        return 1;
    }
    std::printf("connected\n");
    std::fflush(stdout);
    // The log says which way frames come once the pipeline has settled.
    QTimer::singleShot(5000, [&harness] {
        for (const QString &line : harness.eventLog()) {
            if (line.contains(QLatin1String("RDP graphics")))
                std::printf("%s\n", qPrintable(line));
        }
        std::fflush(stdout);
    });
    return app.exec();
}
