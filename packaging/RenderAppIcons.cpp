// Build-time tool: writes the drawn application icon as hicolor theme PNGs, so the installed
// icon is exactly the one the running program draws.
#include "AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Painting needs a GUI application, but a build host may have no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 4) {
        err << "usage: " << args.value(0) << " OUTPUT_DIR ICON_NAME SIZE...\n";
        return 2;
    }
    const QString outputDir = args.at(1);
    const QString iconName = args.at(2);
    for (const QString &sizeText : args.mid(3)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        if (!ok || size < 1) {
            err << "invalid icon size: " << sizeText << '\n';
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outputDir).arg(size);
        if (!QDir().mkpath(dir)) {
            err << "cannot create directory " << dir << '\n';
            return 1;
        }
        const QString path = QStringLiteral("%1/%2.png").arg(dir, iconName);
        if (!makeAppIconPixmap(size).save(path, "PNG")) {
            err << "cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
