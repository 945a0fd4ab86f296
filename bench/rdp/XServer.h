#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

// An Xvfb of the benchmark's own on the first free display number from a start value; stopped
// by its process id.
class XServer
{
public:
    ~XServer();
    bool start(QSize screen, int firstNumber);
    void stop();
    QString display() const { return m_display; }
    QProcessEnvironment environment() const;

private:
    QProcess m_process;
    QString m_display;
};

void stopProcess(QProcess &process);
