#include "PtyProcess.h"

PtyProcess::PtyProcess(QObject *parent)
    : QObject(parent)
{ }
PtyProcess::~PtyProcess() = default;
void PtyProcess::setProgram(const QString &program)
{
    m_program = program;
}
void PtyProcess::setArguments(const QStringList &arguments)
{
    m_arguments = arguments;
}
void PtyProcess::setProcessEnvironment(const QProcessEnvironment &environment)
{
    m_environment = environment;
}
void PtyProcess::setWorkingDirectory(const QString &directory)
{
    m_workingDirectory = directory;
}
bool PtyProcess::start(int, int)
{
    return false;
}
qint64 PtyProcess::write(const QByteArray &)
{
    return -1;
}
void PtyProcess::resize(int, int) { }
void PtyProcess::kill() { }
