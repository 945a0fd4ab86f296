// The text output view's parser: any bytes a server sends, in pieces of any size, with the view
// resized and cleared in between, must neither crash nor leave a sanitizer report.
#include "TerminalView.h"

#include <QApplication>

#include <cstdint>
#include <memory>

namespace {

QApplication &application()
{
    static int argc = 1;
    static char name[] = "textview";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

} // namespace

// Fontconfig keeps its caches until the process ends.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    TerminalView view;
    view.resize(640, 400);
    if (size == 0)
        return 0;
    // The first byte picks the piece size, so that sequences split over writes are covered.
    const size_t piece = size_t(data[0] % 32) + 1;
    for (size_t at = 1; at < size; at += piece) {
        const size_t length = std::min(piece, size - at);
        const QByteArray bytes(reinterpret_cast<const char *>(data + at), qsizetype(length));
        view.appendOutput(QString::fromUtf8(bytes));
        // Control bytes of their own steer the view between pieces.
        switch (data[at] & 0xc7) {
        case 0xc1:
            view.resize(80 + data[at] % 400, 40 + data[at] % 300);
            break;
        case 0xc2:
            view.clear();
            break;
        case 0xc3:
            view.applyTheme(TerminalView::availableThemes().value(data[at] % 4));
            break;
        default:
            break;
        }
    }
    QCoreApplication::processEvents();
    return 0;
}
