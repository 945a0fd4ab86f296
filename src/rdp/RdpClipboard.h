#pragma once

#include <QString>

#include <freerdp/client/cliprdr.h>

#include <mutex>

class RdpSessionHost;

// The clipboard channel of one backend, and the channel's custom pointer: plain text only
// (CF_UNICODETEXT), both ways. The context and the local text live under their own lock because
// FreeRDP's channel threads call in.
class RdpClipboard
{
public:
    // Larger remote offers are dropped: a hostile server must not exhaust memory.
    static constexpr quint32 kMaxTextBytes = 16u * 1024 * 1024;

    explicit RdpClipboard(RdpSessionHost *host);

    void attach(CliprdrClientContext *context);
    // Returns whether a channel had been opened.
    [[nodiscard]] bool detach(const void *context);

    // Protocol thread: a queued local clipboard text.
    void offerLocalText(const QString &text);

    // The text in a CF_UNICODETEXT payload, up to its first zero unit.
    static QString textFromPayload(const BYTE *data, quint32 length);

private:
    static RdpClipboard *selfOf(CliprdrClientContext *context);
    static UINT onMonitorReady(CliprdrClientContext *context, const CLIPRDR_MONITOR_READY *);
    static UINT onServerFormatList(CliprdrClientContext *context, const CLIPRDR_FORMAT_LIST *list);
    static UINT onServerFormatListResponse(CliprdrClientContext *,
                                           const CLIPRDR_FORMAT_LIST_RESPONSE *);
    static UINT onServerFormatDataRequest(CliprdrClientContext *context,
                                          const CLIPRDR_FORMAT_DATA_REQUEST *request);
    static UINT onServerFormatDataResponse(CliprdrClientContext *context,
                                           const CLIPRDR_FORMAT_DATA_RESPONSE *response);

    CliprdrClientContext *currentContext();

    RdpSessionHost *m_host;

    std::mutex m_mutex;
    CliprdrClientContext *m_context = nullptr;
    QString m_localText;
};
