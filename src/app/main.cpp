#include "AppIcon.h"
#include "SessionWindow.h"

#include <QApplication>

#include <memory>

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
    app.reset();
    return exitCode;
}
