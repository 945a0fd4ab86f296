/*
 * Runs an Xvfb process and hands out its display name. start() reads the number the server writes
 * to standard output through -displayfd and builds from it the name that setLayout() passes to
 * setxkbmap, so a layout can be set only after start() has succeeded. stop() clears the name and
 * ends the process.
 */
#include "XvfbDisplay.h"

#include <QDeadlineTimer>

XvfbDisplay::~XvfbDisplay()
{
    stop();
}

bool XvfbDisplay::start(QSize screen)
{
    m_process.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                     QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp")});
    QDeadlineTimer deadline(10000);
    QByteArray output;
    // The number can arrive in pieces, so reading goes on until its newline, the deadline or the
    // end of the process.
    while (!output.contains('\n') && !deadline.hasExpired()
           && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
    }
    bool ok = false;
    const int number = output.trimmed().toInt(&ok);
    if (!ok) {
        stop();
        return false;
    }
    m_name = QStringLiteral(":%1").arg(number);
    return true;
}

void XvfbDisplay::stop()
{
    m_name.clear();
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool XvfbDisplay::setLayout(const QString &layout)
{
    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"),
                    {QStringLiteral("-display"), m_name, QStringLiteral("-layout"), layout});
    return setxkbmap.waitForFinished(10000) && setxkbmap.exitCode() == 0;
}
