#include "AppIcon.h"
#include "DetachedSessionThreads.h"
#include "SessionWindow.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
constexpr int detachedThreadsTimeoutMs = 5000;
}

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(kodoterm_themes);
    auto app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRUNE_VERSION));
    QApplication::setWindowIcon(makeAppIcon());

    auto window = std::make_unique<SessionWindow>();
    window->show();
    const int exitCode = QApplication::exec();
    window.reset();
    // A backend that was still busy when its tab closed may still run on its thread.
    if (!DetachedSessionThreads::waitForAll(detachedThreadsTimeoutMs)) {
        // Tearing the process down beneath it could crash; settings and profiles are written.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    app.reset();
    return exitCode;
}
