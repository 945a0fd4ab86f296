/*
 * Runs an X server for a benchmark and acts as a client on it: it finds a program's window, gives
 * it the focus, sends it keys and copies its pixels. start() must have succeeded before the window
 * and key calls, as they use the connection unchecked. If it fails partway, it calls stop() to
 * release what was already opened.
 */
#include "XScreen.h"

#include <QDeadlineTimer>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

XScreen::~XScreen()
{
    stop();
}

bool XScreen::start(QString *error, QSize size)
{
    if (!m_server.start(size)) {
        *error = QStringLiteral("Xvfb did not start");
        return false;
    }
    m_connection = XOpenDisplay(display().toLatin1().constData());
    if (!m_connection) {
        *error = QStringLiteral("cannot connect to %1").arg(display());
        stop();
        return false;
    }
    // The run-time library only: XTest's headers are not a build dependency.
    m_xtest = dlopen("libXtst.so.6", RTLD_NOW);
    if (m_xtest)
        m_fakeKey = reinterpret_cast<decltype(m_fakeKey)>(dlsym(m_xtest, "XTestFakeKeyEvent"));
    // Covers both a library that did not load and one without the function.
    if (!m_fakeKey) {
        *error = QStringLiteral("libXtst.so.6 is missing (apt-get install libxtst6)");
        stop();
        return false;
    }
    return true;
}

void XScreen::stop()
{
    // The order matters. Xlib ends the program when a server goes away under an open connection,
    // so the server stops last, and libXtst stays loaded until the connection is closed because
    // extension libraries hook into that closing.
    if (m_connection) {
        XCloseDisplay(m_connection);
        m_connection = nullptr;
    }
    if (m_xtest) {
        dlclose(m_xtest);
        m_xtest = nullptr;
        m_fakeKey = nullptr;
    }
    m_server.stop();
}

std::optional<unsigned long> XScreen::waitForWindow(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // Looks at least once, even with a timeout of 0, and then about every 5 ms.
    do {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        std::optional<unsigned long> best;
        long bestArea = 0;
        if (XQueryTree(m_connection, DefaultRootWindow(m_connection), &root, &parent, &children,
                       &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(m_connection, children[i], &attributes)
                    || attributes.map_state != IsViewable)
                    continue;
                const long area = long(attributes.width) * attributes.height;
                // Passes over small helper windows: both sides must exceed 100 pixels. Of 800x600
                // and 300x200 the first wins with 480000 against 60000; of equal areas the first
                // one listed stays.
                if (area > bestArea && attributes.width > 100 && attributes.height > 100) {
                    bestArea = area;
                    best = children[i];
                }
            }
            XFree(children);
        }
        if (best)
            return best;
        QThread::msleep(5);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

QRect XScreen::geometry(unsigned long window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_connection, window, &attributes))
        return {};
    // The origin is 0,0 and not the place on screen, as grab() takes its rectangle in the window's
    // own coordinates.
    return QRect(0, 0, attributes.width, attributes.height);
}

void XScreen::focus(unsigned long window) const
{
    XSetInputFocus(m_connection, window, RevertToPointerRoot, CurrentTime);
    XSync(m_connection, False);
}

// A window that went away makes requests on it fail; that is an answer here, not an error.
static int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

QByteArray XScreen::grab(unsigned long window, const QRect &rect) const
{
    // Xlib's default handler would end the program. XGetImage waits for its reply, so an error
    // arrives while this handler is still in place.
    const auto previous = XSetErrorHandler(ignoreErrors);
    XImage *image = XGetImage(m_connection, window, rect.x(), rect.y(), unsigned(rect.width()),
                              unsigned(rect.height()), AllPlanes, ZPixmap);
    XSetErrorHandler(previous);
    if (!image)
        return {};
    // A deep copy, since XDestroyImage frees the data. Rows keep their padding, so a row can be
    // longer than width times pixel size.
    QByteArray pixels(image->data, qsizetype(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return pixels;
}

bool XScreen::typeCharacter(char c) const
{
    // Latin-1 key symbols equal the character codes. The cast keeps 0xE9 from turning negative
    // where char is signed.
    const KeySym symbol = c == '\b' ? KeySym(XK_BackSpace) : KeySym(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(m_connection, symbol);
    // No key on the server's keyboard map carries this symbol, so nothing is sent.
    if (!code)
        return false;
    m_fakeKey(m_connection, code, True, CurrentTime);
    m_fakeKey(m_connection, code, False, CurrentTime);
    XFlush(m_connection);
    return true;
}
