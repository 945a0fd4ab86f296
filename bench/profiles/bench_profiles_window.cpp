// The Profiles tab alone in a window of its own, for bench_profiles to type into through an X
// server. It tells on standard output where the search field and the list are, and each time
// the list has been painted after a rebuild.
#include "ProfileListPanel.h"
#include "ProfilesWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Says "listed" once the first paint of the list after a rebuild is done.
class ListPaintReporter : public QObject
{
public:
    ListPaintReporter(ProfileListPanel *list, QWidget *viewport)
    {
        viewport->installEventFilter(this);
        connect(list, &ProfileListPanel::refreshed, this, [this] { m_armed = true; });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_armed) {
            m_armed = false;
            // Queued behind the paint and the flush of the window that follow this event.
            QTimer::singleShot(0, this, [] {
                std::printf("listed\n");
                std::fflush(stdout);
            });
        }
        return false;
    }

private:
    bool m_armed = false;
};

void printRect(const char *name, QWidget *widget, QWidget *window)
{
    const QPoint origin = widget->mapTo(window, QPoint(0, 0));
    std::printf("%s %d %d %d %d\n", name, origin.x(), origin.y(), widget->width(),
                widget->height());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    // A blinking cursor would change the field's pixels without a key.
    QApplication::setCursorFlashTime(0);

    ProfilesWindow window;
    window.resize(1080, 760);
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchEdit"));
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("profileTree"));
    auto *list = window.findChild<ProfileListPanel *>();
    if (!search || !tree || !list)
        return 1;
    ListPaintReporter reporter(list, tree->viewport());
    window.show();
    window.activateWindow();
    search->setFocus();
    QTimer::singleShot(500, &window, [&] {
        std::printf("window %llu\n", static_cast<unsigned long long>(window.winId()));
        printRect("search", search, &window);
        printRect("list", tree->viewport(), &window);
        std::printf("rows %d\n", tree->topLevelItemCount());
        std::fflush(stdout);
    });
    return QApplication::exec();
}
