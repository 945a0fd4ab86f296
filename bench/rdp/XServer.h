#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

// An Xvfb of the benchmark's own on a display number the X server picks itself among the free
// ones; stopped by its process id.
class XServer
{
public:
    ~XServer();
    bool start(QSize screen);
    void stop();
    QString display() const { return m_display; }
    QProcessEnvironment environment() const;

private:
    QProcess m_process;
    QString m_display;
};

void stopProcess(QProcess &process);
