#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRdp)

namespace RdpLog {

// Sends FreeRDP's own log into kestrune.rdp instead of stderr, unless the user chose another
// destination with WLOG_APPENDER. Once per process.
void routeFreeRdpLog();

} // namespace RdpLog
