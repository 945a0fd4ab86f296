#include "SessionEventLog.h"

SessionEventLog::SessionEventLog(bool expanded, QWidget *parent)
    : QWidget(parent)
    , m_expanded(expanded)
{ }

int SessionEventLog::classifyEventSeverity(const QString &)
{
    return Information;
}

QStringList SessionEventLog::entryTexts() const
{
    return {};
}

void SessionEventLog::addEvent(const QString &) { }
void SessionEventLog::setExpanded(bool) { }
void SessionEventLog::copyEvents() { }
void SessionEventLog::exportEvents() { }
void SessionEventLog::clearEvents() { }
bool SessionEventLog::passes(const Entry &) const
{
    return true;
}
QStringList SessionEventLog::passingTexts() const
{
    return {};
}
void SessionEventLog::applyExpanded() { }
void SessionEventLog::onFilterTextChanged(const QString &) { }
void SessionEventLog::onSeverityTextChanged(const QString &) { }
void SessionEventLog::rewriteView() { }
void SessionEventLog::updateView() { }
