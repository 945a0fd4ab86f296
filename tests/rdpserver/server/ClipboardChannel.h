/*
 * Declares the server side of clipboard redirection as an object that the session loop opens,
 * waits on and polls. The private static handlers match FreeRDP's clipboard server callbacks,
 * which are plain function pointers that receive the library's context instead of an object.
 * Operations that can fail return false and take a string for the reason.
 */
#pragma once

#include <freerdp/server/cliprdr.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The server end of the clipboard channel, driven from the session loop (no thread of its own).
class ClipboardChannel
{
public:
    enum class Hostile { Huge, Unterminated, OddLength };

    ClipboardChannel(HANDLE channelManager, rdpContext *context);
    ~ClipboardChannel();
    // Not copyable, since the object holds a raw pointer to a library context.
    ClipboardChannel(const ClipboardChannel &) = delete;
    ClipboardChannel &operator=(const ClipboardChannel &) = delete;

    bool open(std::string *error);
    bool isOpen() const { return m_open; }
    // PeerSession::iterate asks for this on each pass and leaves it out of its wait when it is
    // null.
    HANDLE eventHandle() const;
    // A false result makes PeerSession::iterate log a failure and destroy this object; the session
    // itself goes on.
    bool check();

    bool offerText(const std::string &utf8, std::string *error);
    bool offerHostile(Hostile mode, size_t mebibytes, std::string *error);
    bool floodFormatLists(int count, std::string *error);
    bool requestData(uint32_t formatId, std::string *error);

private:
    static UINT onClientCapabilities(CliprdrServerContext *context,
                                     const CLIPRDR_CAPABILITIES *capabilities);
    static UINT onClientFormatList(CliprdrServerContext *context,
                                   const CLIPRDR_FORMAT_LIST *formatList);
    static UINT onClientFormatListResponse(CliprdrServerContext *context,
                                           const CLIPRDR_FORMAT_LIST_RESPONSE *response);
    static UINT onClientFormatDataRequest(CliprdrServerContext *context,
                                          const CLIPRDR_FORMAT_DATA_REQUEST *request);
    static UINT onClientFormatDataResponse(CliprdrServerContext *context,
                                           const CLIPRDR_FORMAT_DATA_RESPONSE *response);

    bool sendTextFormatList(std::string *error);
    UINT sendRequest(uint32_t formatId);

    CliprdrServerContext *m_context = nullptr;
    bool m_open = false;
    std::vector<uint8_t> m_offered;
    // Format ids in a queue: a data response in the clipboard protocol does not name the format it
    // answers.
    std::deque<uint32_t> m_requested;
};
