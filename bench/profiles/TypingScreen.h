#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QString>

struct _XDisplay;

// An Xvfb of the benchmark's own on a display the server picks itself, and a connection to it
// that types through XTest and reads a window's pixels back, as the user's eyes would.
class TypingScreen
{
public:
    TypingScreen() = default;
    ~TypingScreen();
    TypingScreen(const TypingScreen &) = delete;
    TypingScreen &operator=(const TypingScreen &) = delete;

    // False, with the reason in error, when the server or the connection did not come up.
    bool start(QString *error);
    void stop();
    QString display() const { return m_display; }

    void focus(unsigned long window) const;
    // The pixels of a rectangle of the window, empty when it cannot be read.
    QByteArray grab(unsigned long window, const QRect &rect) const;
    // Presses and releases the key of a Latin-1 character, or Backspace for '\b'.
    bool type(char c) const;

private:
    QProcess m_server;
    QString m_display;
    _XDisplay *m_connection = nullptr;
    void *m_xtest = nullptr;
    int (*m_fakeKey)(_XDisplay *, unsigned int, int, unsigned long) = nullptr;
};
