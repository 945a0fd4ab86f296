/*
 * Runs a private Xvfb and drives it through Xlib and an XTest function looked up at run time.
 * start() has to succeed before focus(), grab() or type() is called, since these use the
 * connection and the function pointer unchecked. stop() releases whatever start() got hold of, and
 * serves its failure paths as well as the destructor.
 */
#include "TypingScreen.h"

#include <QDeadlineTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

TypingScreen::~TypingScreen()
{
    stop();
}

bool TypingScreen::start(QString *error)
{
    // The server picks a free display itself and tells its number on standard output.
    m_server.setProgram(QStringLiteral("Xvfb"));
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start();
    if (!m_server.waitForStarted(5000)) {
        *error = QStringLiteral("Xvfb did not start: %1").arg(m_server.errorString());
        return false;
    }
    const QDeadlineTimer deadline(10000);
    QByteArray number;
    // The number may arrive in pieces, and only the newline shows that it is whole: "1" followed
    // by "2\n" is display 12, not 1. A server that exits ends the wait early.
    while (!number.endsWith('\n') && !deadline.hasExpired()
           && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(100);
        number += m_server.readAllStandardOutput();
    }
    if (!number.endsWith('\n')) {
        *error = QStringLiteral("Xvfb told no display number");
        stop();
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    m_connection = XOpenDisplay(m_display.toLatin1().constData());
    if (!m_connection) {
        *error = QStringLiteral("cannot connect to %1").arg(m_display);
        stop();
        return false;
    }
    // The run-time library only: XTest's headers are not a build dependency.
    m_xtest = dlopen("libXtst.so.6", RTLD_NOW);
    if (m_xtest)
        m_fakeKey = reinterpret_cast<decltype(m_fakeKey)>(dlsym(m_xtest, "XTestFakeKeyEvent"));
    // Catches both a library that did not load and one without the symbol.
    if (!m_fakeKey) {
        *error = QStringLiteral("libXtst.so.6 is missing (apt-get install libxtst6)");
        stop();
        return false;
    }
    return true;
}

void TypingScreen::stop()
{
    // The connection is closed while the server still runs, because Xlib ends the process when a
    // connection breaks. XTest hooks into that closing, so its library is unloaded afterwards.
    if (m_connection) {
        XCloseDisplay(m_connection);
        m_connection = nullptr;
    }
    if (m_xtest) {
        dlclose(m_xtest);
        m_xtest = nullptr;
        m_fakeKey = nullptr;
    }
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

void TypingScreen::focus(unsigned long window) const
{
    XSetInputFocus(m_connection, window, RevertToPointerRoot, CurrentTime);
    // Waits until the server has handled the request, so that keys typed next find the focus set.
    XSync(m_connection, False);
}

// A window that went away makes requests on it fail; that is an answer here, not an error.
static int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

QByteArray TypingScreen::grab(unsigned long window, const QRect &rect) const
{
    // Xlib's default handler would end the process. The handler is process-wide, so the previous
    // one returns right after the call, whose reply has by then brought any error.
    const auto previous = XSetErrorHandler(ignoreErrors);
    XImage *image = XGetImage(m_connection, window, rect.x(), rect.y(), unsigned(rect.width()),
                              unsigned(rect.height()), AllPlanes, ZPixmap);
    XSetErrorHandler(previous);
    if (!image)
        return {};
    QByteArray pixels(image->data, qsizetype(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return pixels;
}

bool TypingScreen::type(char c) const
{
    // Latin-1 keysyms equal their character codes; without the unsigned cast a character above 127
    // could turn negative.
    const KeySym symbol = c == '\b' ? KeySym(XK_BackSpace) : KeySym(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(m_connection, symbol);
    if (!code)
        return false;
    m_fakeKey(m_connection, code, True, CurrentTime);
    m_fakeKey(m_connection, code, False, CurrentTime);
    // Sends both events without waiting for an answer, which would add to a caller's timing.
    XFlush(m_connection);
    return true;
}
