#pragma once

#include "XvfbDisplay.h"

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

struct _XDisplay;

// An Xvfb of the benchmark's own on a display it picks itself, and a client connection to it that
// types through XTest and reads pixels back, as a user's eyes would.
class XScreen
{
public:
    XScreen() = default;
    ~XScreen();
    XScreen(const XScreen &) = delete;
    XScreen &operator=(const XScreen &) = delete;

    // False, with the reason in error, when the server or the connection did not come up.
    bool start(QString *error, QSize size = QSize(1920, 1200));
    void stop();
    QString display() const { return m_server.name(); }

    // The largest top-level window on screen, once one shows up within the time given.
    std::optional<unsigned long> waitForWindow(int timeoutMs) const;
    QRect geometry(unsigned long window) const;
    void focus(unsigned long window) const;
    // The pixels of a rectangle of the window, empty when the window has gone.
    QByteArray grab(unsigned long window, const QRect &rect) const;
    // Presses and releases the key of a Latin-1 character, or Backspace for '\b'.
    bool typeCharacter(char c) const;

private:
    XvfbDisplay m_server;
    _XDisplay *m_connection = nullptr;
    void *m_xtest = nullptr;
    int (*m_fakeKey)(_XDisplay *, unsigned int, int, unsigned long) = nullptr;
};
