#include "RdpLog.h"

#include <winpr/wlog.h>

#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcRdp, "kestrune.rdp", QtWarningMsg)

namespace RdpLog {

namespace {

// FreeRDP's console advice about certificates. It is printed before the client's callback is
// asked and, for a host with no stored certificate, in the words of a changed one; the callbacks
// decide and log what really happens.
bool isCertificateAdvice(const wLogMessage *message)
{
    const char *function = message->FunctionName;
    return function
            && (std::strcmp(function, "tls_print_certificate_error") == 0
                || std::strcmp(function, "tls_print_new_certificate_warn") == 0
                || std::strcmp(function, "tls_print_certificate_name_mismatch_error") == 0);
}

// Called by WLog on whichever FreeRDP thread logged; Qt's logging is thread-safe.
BOOL onFreeRdpMessage(const wLogMessage *message)
{
    if (!message || !message->TextString || isCertificateAdvice(message))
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
