// The text output view's parser: any bytes a server sends, in pieces of any size, with the view
// resized and cleared in between, must neither crash nor leave a sanitizer report.
#include "TerminalView.h"

#include <QApplication>

#include <sanitizer/lsan_interface.h>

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

// The font libraries under the toolkit (fontconfig's patterns, FreeType's faces, HarfBuzz's
// shaping plans) keep their allocations until the process ends; the system libraries have no
// frame pointers, so their allocations show no deeper frame to tell them by.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\n";
}

// The toolkit keeps its font cache and FreeType data per thread and never frees the main
// thread's (QFontCache::instance, QFreetypeFace::getFace). Made here, with the leak checker
// told to ignore them, they still hold every font engine that an input adds later, while a
// leak of the view's own, through the toolkit or not, is still reported.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    application();
    __lsan_disable();
    {
        TerminalView view;
        view.resize(640, 400);
        view.appendOutput(QStringLiteral("warm-up\n"));
        QCoreApplication::processEvents();
    }
    __lsan_enable();
    return 0;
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
