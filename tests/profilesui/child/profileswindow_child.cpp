// The Profiles tab in a process of its own for the tests, importing the export file it is given
// as the user would, so that a test can end it part way.
#include "ImportSource.h"
#include "ModalAnswerer.h"
#include "ProfilesWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3 || arguments.at(1) != QLatin1String("import")) {
        std::fprintf(stderr, "usage: profileswindow_child import FILE\n");
        return 2;
    }
    ProfilesWindow window;
    window.show();
    ModalAnswerer answerer;
    // The question about a file too large for the preview table. The test ends the process
    // before the result.
    answerer.answerMessageBox(QMessageBox::Yes);
    window.importFromSource(ImportSource::fromExportFile(arguments.at(2)),
                            QStringLiteral("Import Profiles"));
    return 0;
}
