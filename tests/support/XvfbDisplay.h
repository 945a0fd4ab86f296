#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

// An X server of the test's own on a display number the server picks itself, so tests run beside
// each other and beside a user's session. -noreset keeps a layout set by setxkbmap after
// setxkbmap hangs up.
class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;
    ~XvfbDisplay();

    [[nodiscard]] bool start(QSize screen = QSize(1024, 768));
    void stop();
    // ":N", empty until started.
    QString name() const { return m_name; }
    [[nodiscard]] bool setLayout(const QString &layout);

private:
    QProcess m_process;
    QString m_name;
};
