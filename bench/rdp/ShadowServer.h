#pragma once

#include "XServer.h"

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

// FreeRDP's shadow server on an Xvfb of its own and a free loopback port, with the benchmark's
// clock on that screen when asked for; everything stopped by process id.
class ShadowServer
{
public:
    static constexpr QSize kScreen {1920, 1080};

    ~ShadowServer() { stop(); }

    // options: the server's own, such as "-gfx" for bitmap updates only.
    bool start(const QString &home, const QStringList &options = {});
    bool startClock();
    void stopClock();
    void stop();
    quint16 port() const { return m_port; }
    qint64 processId() const { return m_server.processId(); }

private:
    XServer m_screen;
    QProcess m_server;
    QProcess m_clock;
    quint16 m_port = 0;
};

// The program that draws the clock on the server's screen and reads it off a client's.
QString clockProgram();
