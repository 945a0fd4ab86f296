#include "RdpLog.h"

#include <winpr/wlog.h>

#include <mutex>

Q_LOGGING_CATEGORY(lcRdp, "kestrune.rdp", QtWarningMsg)

namespace RdpLog {

namespace {

// Called by WLog on whichever FreeRDP thread logged; Qt's logging is thread-safe.
BOOL onFreeRdpMessage(const wLogMessage *message)
{
    if (!message || !message->TextString)
        return TRUE;
    const char *prefix = message->PrefixString ? message->PrefixString : "";
    switch (message->Level) {
    case WLOG_TRACE:
    case WLOG_DEBUG:
        qCDebug(lcRdp, "%s%s", prefix, message->TextString);
        break;
    case WLOG_INFO:
        qCInfo(lcRdp, "%s%s", prefix, message->TextString);
        break;
    case WLOG_WARN:
        qCWarning(lcRdp, "%s%s", prefix, message->TextString);
        break;
    default:
        qCCritical(lcRdp, "%s%s", prefix, message->TextString);
        break;
    }
    return TRUE;
}

} // namespace

void routeFreeRdpLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (qEnvironmentVariableIsSet("WLOG_APPENDER"))
            return;
        wLog *root = WLog_GetRoot();
        if (!root || !WLog_SetLogAppenderType(root, WLOG_APPENDER_CALLBACK))
            return;
        wLogCallbacks callbacks = {};
        callbacks.message = onFreeRdpMessage;
        std::ignore = WLog_ConfigureAppender(WLog_GetLogAppender(root), "callbacks", &callbacks);
    });
}

} // namespace RdpLog
