/*
 * Plays the server side of the RDP clipboard channel on top of FreeRDP's cliprdr context and logs
 * what the client does as event lines. Offering data only announces a format; the bytes wait in
 * m_offered until the client asks for them. In the other direction, a client list containing
 * Unicode text is acknowledged and its text requested at once. Outstanding requests queue in
 * m_requested so that each answer can be labelled with its format. open() must succeed before
 * anything is sent.
 */
#include "ClipboardChannel.h"

#include "ClipboardText.h"
#include "EventLog.h"

#include <algorithm>

namespace {

constexpr uint32_t unicodeText = 13; // CF_UNICODETEXT
// Limits the bytes of a client answer that go into one event line. Being even, it does not cut a
// UTF-16 unit in half.
constexpr size_t maxPrintedBytes = 4096;

// The library calls plain functions, so the object is found through the context's custom pointer.
// A null result makes the callbacks do nothing and report success.
ClipboardChannel *channelOf(CliprdrServerContext *context)
{
    return context ? static_cast<ClipboardChannel *>(context->custom) : nullptr;
}

} // namespace

// The context stores this object's address, so the object must stay in place while the context
// exists. A failed creation only leaves m_context null, which open() later reports as an error.
ClipboardChannel::ClipboardChannel(HANDLE channelManager, rdpContext *context)
    : m_context(cliprdr_server_context_new(channelManager))
{
    if (!m_context)
        return;
    m_context->custom = this;
    m_context->rdpcontext = context;
    m_context->useLongFormatNames = TRUE;
    // With the automatic sequence off, open() sends the capabilities and the monitor ready message
    // itself.
    m_context->autoInitializationSequence = FALSE;
    m_context->ClientCapabilities = onClientCapabilities;
    m_context->ClientFormatList = onClientFormatList;
    m_context->ClientFormatListResponse = onClientFormatListResponse;
    m_context->ClientFormatDataRequest = onClientFormatDataRequest;
    m_context->ClientFormatDataResponse = onClientFormatDataResponse;
}

ClipboardChannel::~ClipboardChannel()
{
    if (!m_context)
        return;
    if (m_open)
        m_context->Close(m_context);
    cliprdr_server_context_free(m_context);
}

// The error pointer must not be null, here and in the other methods that take one.
bool ClipboardChannel::open(std::string *error)
{
    if (!m_context) {
        *error = "cannot create the clipboard channel";
        return false;
    }
    if (m_context->Open(m_context) != CHANNEL_RC_OK) {
        *error = "cannot open the clipboard channel";
        return false;
    }
    // Set before the opening messages go out, so that the destructor closes the channel even if
    // one of them fails.
    m_open = true;

    CLIPRDR_GENERAL_CAPABILITY_SET general = {};
    general.capabilitySetType = CB_CAPSTYPE_GENERAL;
    general.capabilitySetLength = CB_CAPSTYPE_GENERAL_LEN;
    general.version = CB_CAPS_VERSION_2;
    general.generalFlags = CB_USE_LONG_FORMAT_NAMES;
    CLIPRDR_CAPABILITIES capabilities = {};
    capabilities.common.msgType = CB_CLIP_CAPS;
    capabilities.cCapabilitiesSets = 1;
    // Each capability set starts with the same type and length fields, which is what allows the
    // cast. The set is a local variable and has to live until ServerCapabilities() returns.
    capabilities.capabilitySets = reinterpret_cast<CLIPRDR_CAPABILITY_SET *>(&general);
    CLIPRDR_MONITOR_READY ready = {};
    ready.common.msgType = CB_MONITOR_READY;
    // The order matters: the protocol expects the capabilities before monitor ready, and the short
    // circuit skips the second message if the first fails.
    if (m_context->ServerCapabilities(m_context, &capabilities) != CHANNEL_RC_OK
        || m_context->MonitorReady(m_context, &ready) != CHANNEL_RC_OK) {
        *error = "cannot start the clipboard channel";
        return false;
    }
    return true;
}

// Null until the channel is open, so a caller must leave it out of its wait list until then.
HANDLE ClipboardChannel::eventHandle() const
{
    return m_open ? m_context->GetEventHandle(m_context) : nullptr;
}

// Handles pending channel input, from which the client callbacks below are run. A channel that is
// not open counts as success; false means the library reported an error.
bool ClipboardChannel::check()
{
    return !m_open || m_context->CheckEventHandle(m_context) == CHANNEL_RC_OK;
}

// Announces Unicode text as the single format and carries no data. The client fetches the content
// later with a data request.
bool ClipboardChannel::sendTextFormatList(std::string *error)
{
    CLIPRDR_FORMAT format = {};
    format.formatId = unicodeText;
    CLIPRDR_FORMAT_LIST list = {};
    list.common.msgType = CB_FORMAT_LIST;
    list.numFormats = 1;
    list.formats = &format;
    if (m_context->ServerFormatList(m_context, &list) != CHANNEL_RC_OK) {
        *error = "cannot send the format list";
        return false;
    }
    return true;
}

bool ClipboardChannel::offerText(const std::string &utf8, std::string *error)
{
    // Stored before the list is sent, so a request that follows finds the new text. It stays until
    // the next offer, which lets the client paste repeatedly.
    m_offered = ClipboardText::utf16FromUtf8(utf8);
    return sendTextFormatList(error);
}

// Prepares text that strains the client's parser, then announces it like normal text. The chosen
// bytes go out unchanged when the client asks for them.
bool ClipboardChannel::offerHostile(Hostile mode, size_t mebibytes, std::string *error)
{
    switch (mode) {
    case Hostile::Huge:
        m_offered.assign(mebibytes * 1024 * 1024, 0);
        // Fills the buffer with UTF-16 'A' units and leaves the last unit zero as the terminator.
        // For 1 MiB (1048576 bytes) the last 'A' lands at index 1048572, and bytes 1048574 and
        // 1048575 stay 0. With a size of 0 the loop does not run, and the client's request is
        // answered with a failure.
        for (size_t i = 0; i + 2 < m_offered.size(); i += 2)
            m_offered[i] = 'A';
        break;
    case Hostile::Unterminated:
        // Three complete UTF-16 units with no zero unit after them.
        m_offered = {'a', 0, 'b', 0, 'c', 0};
        break;
    case Hostile::OddLength:
        // Seven bytes: three complete units and half of a fourth.
        m_offered = {'a', 0, 'b', 0, 'c', 0, 'd'};
        break;
    }
    return sendTextFormatList(error);
}

// Announces the same m_offered content over and over and stops at the first failed send. A count
// of zero or less sends nothing and succeeds.
bool ClipboardChannel::floodFormatLists(int count, std::string *error)
{
    for (int i = 0; i < count; ++i) {
        if (!sendTextFormatList(error))
            return false;
    }
    return true;
}

UINT ClipboardChannel::sendRequest(uint32_t formatId)
{
    CLIPRDR_FORMAT_DATA_REQUEST request = {};
    request.common.msgType = CB_FORMAT_DATA_REQUEST;
    // The library sizes the PDU from dataLen.
    request.common.dataLen = 4;
    request.requestedFormatId = formatId;
    const UINT result = m_context->ServerFormatDataRequest(m_context, &request);
    // A data response does not name its format, so the ids are queued in sending order. After
    // requests for 13 and then 1, the first answer is logged as 13 and the second as 1. A failed
    // send is not queued because no answer will remove it.
    if (result == CHANNEL_RC_OK)
        m_requested.push_back(formatId);
    return result;
}

bool ClipboardChannel::requestData(uint32_t formatId, std::string *error)
{
    if (sendRequest(formatId) != CHANNEL_RC_OK) {
        *error = "cannot send the data request";
        return false;
    }
    return true;
}

// Called when the client's capabilities arrive, the first thing a working client sends.
UINT ClipboardChannel::onClientCapabilities(CliprdrServerContext *context,
                                            const CLIPRDR_CAPABILITIES *)
{
    // Logged here and not in open(), so the event shows that the client has really replied.
    if (channelOf(context))
        EventLog::line("CLIP_OPENED");
    return CHANNEL_RC_OK;
}

// Called for each client format list: the client's clipboard changed.
UINT ClipboardChannel::onClientFormatList(CliprdrServerContext *context,
                                          const CLIPRDR_FORMAT_LIST *formatList)
{
    ClipboardChannel *self = channelOf(context);
    if (!self)
        return CHANNEL_RC_OK;
    std::string ids;
    bool hasText = false;
    // Formats 13 and 1 are logged as "count=2 ids=13,1". An empty list gives "count=0 ids=".
    for (UINT32 i = 0; i < formatList->numFormats; ++i) {
        if (i)
            ids += ',';
        ids += std::to_string(formatList->formats[i].formatId);
        hasText = hasText || formatList->formats[i].formatId == unicodeText;
    }
    EventLog::line("CLIP_FORMATS count=" + std::to_string(formatList->numFormats) + " ids=" + ids);
    CLIPRDR_FORMAT_LIST_RESPONSE response = {};
    response.common.msgType = CB_FORMAT_LIST_RESPONSE;
    response.common.msgFlags = CB_RESPONSE_OK;
    UINT result = context->ServerFormatListResponse(context, &response);
    // The list is acknowledged first, and the text is requested only if that worked. A test
    // therefore gets a CLIP_DATA event for copied text without sending a request of its own.
    if (result == CHANNEL_RC_OK && hasText)
        result = self->sendRequest(unicodeText);
    return result;
}

// Called with the client's answer to a server format list.
UINT ClipboardChannel::onClientFormatListResponse(CliprdrServerContext *context,
                                                  const CLIPRDR_FORMAT_LIST_RESPONSE *response)
{
    if (channelOf(context))
        EventLog::line(std::string("CLIP_FORMATS_ACK ")
                       + (response->common.msgFlags & CB_RESPONSE_OK ? "ok" : "fail"));
    return CHANNEL_RC_OK;
}

// Called when the client pastes: it wants the data of a format the server offered.
UINT ClipboardChannel::onClientFormatDataRequest(CliprdrServerContext *context,
                                                 const CLIPRDR_FORMAT_DATA_REQUEST *request)
{
    ClipboardChannel *self = channelOf(context);
    if (!self)
        return CHANNEL_RC_OK;
    const uint32_t format = request->requestedFormatId;
    EventLog::line("CLIP_REQUEST format=" + std::to_string(format));
    CLIPRDR_FORMAT_DATA_RESPONSE response = {};
    response.common.msgType = CB_FORMAT_DATA_RESPONSE;
    // Any other format, or an empty offer, gets a failure response, so the client is not left
    // waiting.
    const bool answer = format == unicodeText && !self->m_offered.empty();
    if (answer) {
        response.common.msgFlags = CB_RESPONSE_OK;
        response.common.dataLen = UINT32(self->m_offered.size());
        // The response borrows this memory, so m_offered must not change until
        // ServerFormatDataResponse() has returned.
        response.requestedFormatData = self->m_offered.data();
    } else {
        response.common.msgFlags = CB_RESPONSE_FAIL;
    }
    const UINT result = context->ServerFormatDataResponse(context, &response);
    // The event tells which answer was chosen. Whether sending it worked is seen only in the
    // returned result.
    if (answer)
        EventLog::line("CLIP_ANSWER format=" + std::to_string(format)
                       + " ok length=" + std::to_string(self->m_offered.size()));
    else
        EventLog::line("CLIP_ANSWER format=" + std::to_string(format) + " fail");
    return result;
}

// Called with the client's answer to a server data request.
UINT ClipboardChannel::onClientFormatDataResponse(CliprdrServerContext *context,
                                                  const CLIPRDR_FORMAT_DATA_RESPONSE *response)
{
    ClipboardChannel *self = channelOf(context);
    if (!self)
        return CHANNEL_RC_OK;
    uint32_t format = 0;
    // Removed before the failure check, because a refused request uses up its place in the queue
    // too. Otherwise the next answer would get the wrong format id. An answer with nothing
    // outstanding is logged as format 0.
    if (!self->m_requested.empty()) {
        format = self->m_requested.front();
        self->m_requested.pop_front();
    }
    const std::string prefix = "CLIP_DATA format=" + std::to_string(format);
    if (!(response->common.msgFlags & CB_RESPONSE_OK)) {
        EventLog::line(prefix + " fail");
        return CHANNEL_RC_OK;
    }
    // Without a data pointer the length counts as 0, whatever dataLen says, so nothing is read
    // through null.
    const size_t length = response->requestedFormatData ? response->common.dataLen : 0;
    const uint8_t *data = response->requestedFormatData;
    // An answer of 5000 bytes is logged with length=5000, its first 4096 bytes as hex and text,
    // and truncated=1. The reported length is always the full one.
    const size_t printed = std::min(length, maxPrintedBytes);
    std::string line = prefix + " length=" + std::to_string(length)
            + " hex=" + ClipboardText::hex(data, printed);
    if (printed < length)
        line += " truncated=1";
    line += " text=" + ClipboardText::escapedUtf16(data, printed);
    EventLog::line(line);
    return CHANNEL_RC_OK;
}
