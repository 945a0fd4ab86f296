/*
 * Exchanges plain Unicode text between the local clipboard and the server over FreeRDP's clipboard
 * channel. Local text is kept and announced, and its bytes are sent only when the server asks for
 * them; a remote announcement that includes text is answered with an immediate request, and the
 * reply goes to the session host. The mutex guards the current channel context and the local text,
 * which are copied out under it so that channel calls run unlocked.
 */
#include "RdpClipboard.h"

#include "RdpSessionHost.h"

#include <winpr/user.h>

#include <cstring>

RdpClipboard::RdpClipboard(RdpSessionHost *host)
    : m_host(host)
{ }

// The context must not be null. The back pointer and callbacks are filled in before the context is
// published under the mutex, so offerLocalText never picks up a half-prepared one.
void RdpClipboard::attach(CliprdrClientContext *context)
{
    context->custom = this;
    context->MonitorReady = onMonitorReady;
    context->ServerFormatList = onServerFormatList;
    context->ServerFormatListResponse = onServerFormatListResponse;
    context->ServerFormatDataRequest = onServerFormatDataRequest;
    context->ServerFormatDataResponse = onServerFormatDataResponse;
    {
        std::lock_guard lock(m_mutex);
        m_context = context;
    }
    m_host->logLine(QStringLiteral("RDP clipboard channel connected."));
}

// A null argument detaches whatever is attached, while any other must match the current context,
// so a late event for an older channel leaves a newer one alone. The answer tells whether a
// channel was really dropped, and a repeated call returns false and logs nothing.
bool RdpClipboard::detach(const void *context)
{
    bool hadChannel = false;
    {
        std::lock_guard lock(m_mutex);
        if (context && context != m_context)
            return false;
        hadChannel = m_context != nullptr;
        m_context = nullptr;
    }
    if (hadChannel)
        m_host->logLine(QStringLiteral("RDP clipboard channel disconnected."));
    return hadChannel;
}

CliprdrClientContext *RdpClipboard::currentContext()
{
    std::lock_guard lock(m_mutex);
    return m_context;
}

// The text is stored even with no channel attached, so a later data request can still be answered
// from it. Only the format is announced here, not the text.
void RdpClipboard::offerLocalText(const QString &text)
{
    CliprdrClientContext *context = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_localText = text;
        context = m_context;
    }
    if (!context || !context->ClientFormatList)
        return;
    CLIPRDR_FORMAT format = {CF_UNICODETEXT, nullptr};
    CLIPRDR_FORMAT_LIST list = {};
    list.common.msgType = CB_FORMAT_LIST;
    list.numFormats = 1;
    list.formats = &format;
    // Called after the mutex is released, since the request handler takes the same mutex to read
    // the text.
    context->ClientFormatList(context, &list);
}

// Reads UTF-16 up to the first null unit or the end of the payload. For the bytes 48 00 69 00 00
// 00, length 6 gives 3 units, the count stops at 2 and the result is "Hi". An odd last byte is
// dropped by the division, and a missing terminator is fine.
QString RdpClipboard::textFromPayload(const BYTE *data, quint32 length)
{
    const quint32 units = length / 2;
    quint32 count = 0;
    while (count < units) {
        // Built from single bytes, low byte first, so the payload needs no alignment.
        const char16_t unit = char16_t(data[2 * count] | (data[2 * count + 1] << 8));
        if (unit == 0)
            break;
        ++count;
    }
    QString text(qsizetype(count), Qt::Uninitialized);
    std::memcpy(text.data(), data, size_t(count) * 2);
    return text;
}

RdpClipboard *RdpClipboard::selfOf(CliprdrClientContext *context)
{
    // Yields what attach stored in custom; the handlers treat null as nothing to do.
    return context ? static_cast<RdpClipboard *>(context->custom) : nullptr;
}

// Called by the clipboard channel once the server is ready to exchange formats.
UINT RdpClipboard::onMonitorReady(CliprdrClientContext *context, const CLIPRDR_MONITOR_READY *)
{
    RdpClipboard *self = selfOf(context);
    if (!self)
        return CHANNEL_RC_OK;
    // Null once detach has run, so a callback arriving after that sends nothing. The other
    // handlers that answer the server check the same way.
    CliprdrClientContext *current = self->currentContext();
    if (!current)
        return CHANNEL_RC_OK;
    if (current->ClientCapabilities) {
        CLIPRDR_GENERAL_CAPABILITY_SET general = {};
        general.capabilitySetType = CB_CAPSTYPE_GENERAL;
        general.capabilitySetLength = CB_CAPSTYPE_GENERAL_LEN;
        general.version = CB_CAPS_VERSION_2;
        general.generalFlags = CB_USE_LONG_FORMAT_NAMES;
        CLIPRDR_CAPABILITIES capabilities = {};
        capabilities.cCapabilitiesSets = 1;
        capabilities.capabilitySets = reinterpret_cast<CLIPRDR_CAPABILITY_SET *>(&general);
        current->ClientCapabilities(current, &capabilities);
    }
    self->m_host->logLine(QStringLiteral("RDP clipboard channel ready."));
    return CHANNEL_RC_OK;
}

// Called by the clipboard channel when the server announces what it has copied.
UINT RdpClipboard::onServerFormatList(CliprdrClientContext *context,
                                      const CLIPRDR_FORMAT_LIST *list)
{
    bool hasText = false;
    // A missing list or format array counts as no text, and the list is still acknowledged below.
    for (UINT32 i = 0; list && list->formats && i < list->numFormats; ++i)
        hasText = hasText || list->formats[i].formatId == CF_UNICODETEXT;
    RdpClipboard *self = selfOf(context);
    if (!self)
        return CHANNEL_RC_OK;
    CliprdrClientContext *current = self->currentContext();
    if (!current)
        return CHANNEL_RC_OK;
    // The announcement is acknowledged whether or not it holds text, and before any data is
    // requested.
    if (current->ClientFormatListResponse) {
        CLIPRDR_FORMAT_LIST_RESPONSE response = {};
        response.common.msgType = CB_FORMAT_LIST_RESPONSE;
        response.common.msgFlags = CB_RESPONSE_OK;
        current->ClientFormatListResponse(current, &response);
    }
    // The text arrives later, in onServerFormatDataResponse. Announcements without Unicode text
    // are not followed up.
    if (hasText && current->ClientFormatDataRequest) {
        CLIPRDR_FORMAT_DATA_REQUEST request = {};
        request.common.msgType = CB_FORMAT_DATA_REQUEST;
        request.requestedFormatId = CF_UNICODETEXT;
        current->ClientFormatDataRequest(current, &request);
    }
    return CHANNEL_RC_OK;
}

// Called by the clipboard channel when the server acknowledges our format list.
UINT RdpClipboard::onServerFormatListResponse(CliprdrClientContext *,
                                              const CLIPRDR_FORMAT_LIST_RESPONSE *)
{
    return CHANNEL_RC_OK;
}

// Called by the clipboard channel when the server pastes and wants our data.
UINT RdpClipboard::onServerFormatDataRequest(CliprdrClientContext *context,
                                             const CLIPRDR_FORMAT_DATA_REQUEST *request)
{
    RdpClipboard *self = selfOf(context);
    if (!self || !request)
        return CHANNEL_RC_OK;
    CliprdrClientContext *current = nullptr;
    QString text;
    {
        // Context and text are read under one lock, so they belong to the same moment, and the
        // reply uses its own copy even if offerLocalText replaces the text meanwhile.
        std::lock_guard lock(self->m_mutex);
        current = self->m_context;
        text = self->m_localText;
    }
    if (!current || !current->ClientFormatDataResponse)
        return CHANNEL_RC_OK;
    QByteArray data;
    if (request->requestedFormatId == CF_UNICODETEXT) {
        // Two bytes per unit plus a null unit: "Hi" takes (2 + 1) * 2 = 6 bytes. Empty text still
        // yields 2 bytes, so it is sent as a success.
        data.resize((text.size() + 1) * 2);
        std::memcpy(data.data(), text.utf16(), size_t(text.size()) * 2);
        data[data.size() - 2] = 0;
        data[data.size() - 1] = 0;
    }
    CLIPRDR_FORMAT_DATA_RESPONSE response = {};
    response.common.msgType = CB_FORMAT_DATA_RESPONSE;
    // Data stays empty only when another format was requested, and that is answered with a failure
    // rather than silence, so the server is not left waiting.
    response.common.msgFlags = data.isEmpty() ? CB_RESPONSE_FAIL : CB_RESPONSE_OK;
    response.common.dataLen = UINT32(data.size());
    response.requestedFormatData
            = data.isEmpty() ? nullptr : reinterpret_cast<const BYTE *>(data.constData());
    current->ClientFormatDataResponse(current, &response);
    return CHANNEL_RC_OK;
}

// Called by the clipboard channel with the server's answer to our data request.
UINT RdpClipboard::onServerFormatDataResponse(CliprdrClientContext *context,
                                              const CLIPRDR_FORMAT_DATA_RESPONSE *response)
{
    RdpClipboard *self = selfOf(context);
    if (!self || !response || !(response->common.msgFlags & CB_RESPONSE_OK)
        || !response->requestedFormatData || response->common.dataLen == 0)
        return CHANNEL_RC_OK;
    // Checked before the text is copied, so an oversized reply costs no allocation. A payload of
    // exactly the limit still passes.
    if (response->common.dataLen > kMaxTextBytes) {
        self->m_host->logLine(
                QStringLiteral("RDP warning: remote clipboard text of %1 bytes exceeds the %2 MiB "
                               "limit; ignored.")
                        .arg(response->common.dataLen)
                        .arg(kMaxTextBytes / (1024 * 1024)));
        return CHANNEL_RC_OK;
    }
    self->m_host->deliverRemoteClipboardText(
            textFromPayload(response->requestedFormatData, response->common.dataLen));
    return CHANNEL_RC_OK;
}
