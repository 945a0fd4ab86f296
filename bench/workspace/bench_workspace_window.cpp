// Kestrune's main window with SSH sessions on an X server, for bench_workspace to drive:
//   bench_workspace_window PORT KEY_FILE
// It reads one command a line on standard input and answers on standard output:
//   open N [raw]      opens N sessions (with raw logs), then "connected WINDOW" once all are
//   type I TEXT       types TEXT and Return into session I's terminal, then "typed"
//   log I             "log PATH" of session I's log
//   screen I          "screen" and the lines of session I's screen, then "end"
//   terminal I        "terminal WINDOW X Y WIDTH HEIGHT": where session I's terminal is shown
//   focus I           the keyboard to session I's terminal, then "focused"
//   spread            every session to a window of its own, the windows side by side on the
//                     screen in a grid, then "spread"
//   move | back       session 0 to a new window and back, then "moved MS" or "back MS", MS the
//                     time the call took
//   broadcast         input broadcast to all terminals, then "broadcasting N"
//   watch C           "watching", then "echo I NS" as soon as C is on session I's screen at its
//                     cursor, NS on the monotonic clock, and "echoed" once every terminal has it
//   erased            "erased" once every terminal has its cursor back and the cell empty
//   quit
#include "InputBroadcast.h"
#include "KodoTerm.h"
#include "Profile.h"
#include "ProfileSettingKeys.h"
#include "SessionSurface.h"
#include "SessionTab.h"
#include "SessionWindow.h"
#include "SessionWorkspace.h"
#include "TerminalSurface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class Driver : public QObject
{
public:
    Driver(int port, const QString &key)
        : m_port(port)
        , m_key(key)
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_input, &QSocketNotifier::activated, this, &Driver::readInput);
        m_window.resize(1200, 800);
        m_window.show();
    }

private:
    struct Watch
    {
        QPoint cursor;
        bool done = false;
    };

    KodoTerm *terminal(int index) const
    {
        const QPointer<SessionTab> tab = m_tabs.value(index);
        return tab ? tab->surface()->terminal() : nullptr;
    }

    void readInput()
    {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        m_pending.append(buffer, got);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            run(QString::fromUtf8(line));
        }
    }

    void run(const QString &line)
    {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        const int index = rest.section(QLatin1Char(' '), 0, 0).toInt();
        if (command == QLatin1String("open"))
            open(index, rest.section(QLatin1Char(' '), 1) == QLatin1String("raw"));
        else if (command == QLatin1String("type"))
            type(index, rest.section(QLatin1Char(' '), 1));
        else if (command == QLatin1String("log"))
            say("log "
                + (m_tabs.value(index) ? m_tabs.value(index)->sessionLogPath() : QString())
                          .toUtf8());
        else if (command == QLatin1String("screen"))
            showScreen(index);
        else if (command == QLatin1String("terminal"))
            showWhere(index);
        else if (command == QLatin1String("focus"))
            focus(index);
        else if (command == QLatin1String("spread"))
            spread();
        else if (command == QLatin1String("move"))
            move(true);
        else if (command == QLatin1String("back"))
            move(false);
        else if (command == QLatin1String("broadcast"))
            broadcast();
        else if (command == QLatin1String("watch"))
            watch(rest.isEmpty() ? QChar() : rest.at(0));
        else if (command == QLatin1String("erased"))
            watchErase();
        else if (command == QLatin1String("quit"))
            QCoreApplication::exit(0);
        else
            say("unknown " + line.toUtf8());
    }

    void open(int count, bool raw)
    {
        const passwd *user = getpwuid(getuid());
        for (int i = 0; i < count; ++i) {
            Profile profile;
            profile.name = QStringLiteral("host%1").arg(m_tabs.size() + 1, 2, 10, QLatin1Char('0'));
            profile.host = QStringLiteral("127.0.0.1");
            profile.port = m_port;
            profile.username = QString::fromLocal8Bit(user ? user->pw_name : "root");
            profile.protocol = QStringLiteral("SSH");
            profile.authMode = QStringLiteral("Private Key");
            profile.privateKeyPath = m_key;
            profile.knownHostsPolicy = QStringLiteral("Strict");
            if (raw)
                profile.settings.setValue(ProfileSettingKeys::sessionLog, QStringLiteral("raw"));
            m_window.openSession(profile);
            auto *tab = qobject_cast<SessionTab *>(m_window.tabWidget()->currentWidget());
            m_tabs << tab;
            connect(tab, &SessionTab::tabStateChanged, this, &Driver::tellWhenConnected);
        }
        tellWhenConnected();
    }

    void tellWhenConnected()
    {
        if (m_toldConnected)
            return;
        for (const QPointer<SessionTab> &tab : std::as_const(m_tabs))
            if (!tab || tab->state() != SessionState::Connected)
                return;
        m_toldConnected = true;
        say("connected " + QByteArray::number(qulonglong(m_window.winId())));
    }

    void type(int index, const QString &text)
    {
        if (KodoTerm *term = terminal(index)) {
            term->typeKey(Qt::Key_unknown, Qt::NoModifier, text);
            term->typeKey(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        }
        say("typed");
    }

    void showScreen(int index)
    {
        say("screen");
        if (KodoTerm *term = terminal(index))
            say(term->screenText().toUtf8());
        say("end");
    }

    void showWhere(int index)
    {
        KodoTerm *term = terminal(index);
        if (!term) {
            say("terminal none");
            return;
        }
        QWidget *top = term->window();
        const QPoint origin = term->mapTo(top, QPoint(0, 0));
        say(QStringLiteral("terminal %1 %2 %3 %4 %5")
                    .arg(qulonglong(top->winId()))
                    .arg(origin.x())
                    .arg(origin.y())
                    .arg(term->width())
                    .arg(term->height())
                    .toUtf8());
    }

    void focus(int index)
    {
        if (KodoTerm *term = terminal(index)) {
            term->window()->activateWindow();
            term->setFocus();
        }
        say("focused");
    }

    void spread()
    {
        const QRect screen = m_window.screen()->geometry();
        const int columns = int(std::ceil(std::sqrt(double(m_tabs.size()) * 1.25)));
        const int rows = int(std::ceil(double(m_tabs.size()) / std::max(1, columns)));
        const QSize cell(screen.width() / std::max(1, columns),
                         screen.height() / std::max(1, rows));
        for (int i = 0; i < m_tabs.size(); ++i) {
            SessionTab *tab = m_tabs.value(i);
            if (!tab)
                continue;
            m_window.moveToNewWindow(tab);
            QWidget *window = tab->window();
            window->resize(cell);
            window->move(screen.topLeft()
                         + QPoint(i % columns * cell.width(), i / columns * cell.height()));
        }
        // Once the windows are mapped, laid out and painted.
        QTimer::singleShot(1000, this, [] { say("spread"); });
    }

    void move(bool apart)
    {
        SessionTab *tab = m_tabs.value(0);
        if (!tab) {
            say("no session");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        if (apart)
            m_window.moveToNewWindow(tab);
        else
            m_window.moveToMainWindow(tab);
        const QByteArray ms = QByteArray::number(double(clock.nsecsElapsed()) / 1e6, 'f', 2);
        say((apart ? "moved " : "back ") + ms);
    }

    void broadcast()
    {
        auto *workspace = m_window.findChild<SessionWorkspace *>();
        if (!workspace) {
            say("broadcasting 0");
            return;
        }
        workspace->broadcastToAll();
        say("broadcasting " + QByteArray::number(workspace->broadcast()->terminals().size()));
    }

    void watch(QChar c)
    {
        m_watches.clear();
        m_echoed = 0;
        for (int i = 0; i < m_tabs.size(); ++i)
            m_watches << Watch {terminal(i) ? terminal(i)->surface()->cursorPosition() : QPoint()};
        arm(
                [this, c](int i, KodoTerm *term) {
                    const QPoint at = m_watches.at(i).cursor;
                    return term->cellAt(at.y(), at.x()).text == QString(c);
                },
                "echo", "echoed");
        say("watching");
    }

    void watchErase()
    {
        m_echoed = 0;
        for (Watch &w : m_watches)
            w.done = false;
        arm(
                [this](int i, KodoTerm *term) {
                    const QPoint at = m_watches.at(i).cursor;
                    return term->surface()->cursorPosition() == at
                            && term->cellAt(at.y(), at.x()).text.trimmed().isEmpty();
                },
                QByteArray(), "erased");
    }

    // Checks each terminal whenever its screen changes, and at once.
    void arm(std::function<bool(int, KodoTerm *)> shown, QByteArray each, QByteArray all)
    {
        for (const QMetaObject::Connection &c : std::as_const(m_connections))
            disconnect(c);
        m_connections.clear();
        const auto check = [this, shown, each, all](int i) {
            KodoTerm *term = terminal(i);
            if (!term || m_watches.at(i).done || !shown(i, term))
                return;
            m_watches[i].done = true;
            if (!each.isEmpty())
                say(each + ' ' + QByteArray::number(i) + ' ' + QByteArray::number(monotonicNs()));
            if (++m_echoed == m_watches.size()) {
                for (const QMetaObject::Connection &c : std::as_const(m_connections))
                    disconnect(c);
                m_connections.clear();
                say(all);
            }
        };
        for (int i = 0; i < m_tabs.size(); ++i)
            if (KodoTerm *term = terminal(i))
                m_connections << connect(term->surface(), &TerminalSurface::damaged, this,
                                         [check, i] { check(i); });
        for (int i = 0; i < m_tabs.size(); ++i)
            check(i);
    }

    int m_port;
    QString m_key;
    SessionWindow m_window;
    QSocketNotifier m_input;
    QByteArray m_pending;
    QList<QPointer<SessionTab>> m_tabs;
    bool m_toldConnected = false;
    QList<Watch> m_watches;
    int m_echoed = 0;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    // A blinking cursor would change the terminal's pixels without a key.
    QApplication::setCursorFlashTime(0);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: bench_workspace_window PORT KEY_FILE\n");
        return 2;
    }
    Driver driver(arguments.at(1).toInt(), arguments.at(2));
    return QApplication::exec();
}
