// The terminal kit in a top-level window of its own, as the benchmark launches every terminal:
//   bench_terminal_window COLUMNS ROWS PROGRAM [ARGUMENTS...]
// Ends when the program ends.

#include "KodoTerm.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QScrollBar>

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: bench_terminal_window COLUMNS ROWS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const int columns = arguments.at(1).toInt();
    const int rows = arguments.at(2).toInt();

    KodoTerm term;
    KodoTermConfig config = term.configuration();
    // As a session tab sets it up.
    config.maxScrollback = 12000;
    config.textAntialiasing = true;
    term.setConfiguration(config);
    QFont font = config.font;
    font.setKerning(false);
    const QFontMetricsF metrics(font);
    const int barWidth = QScrollBar(Qt::Vertical).sizeHint().width();
    term.resize(int(std::ceil(columns * metrics.horizontalAdvance(QLatin1Char('M')))) + barWidth,
                rows * int(std::ceil(metrics.height())));
    term.setWindowTitle(QStringLiteral("bench_terminal_window"));
    term.setProgram(arguments.at(3));
    term.setArguments(arguments.mid(4));
    QObject::connect(&term, &KodoTerm::finished, &app, [&app] { app.quit(); });
    term.show();
    if (!term.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(term.errorString()));
        return 1;
    }
    return app.exec();
}
