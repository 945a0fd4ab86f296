#pragma once

#include <freerdp/config.h>
#include <freerdp/server/audin.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

// The server end of the microphone channel ("AUDIO_INPUT", dynamic). The library negotiates the
// format on a thread of its own; what the client records is written to a file on request.
class MicrophoneChannel
{
public:
    MicrophoneChannel(HANDLE channelManager, rdpContext *context);
    ~MicrophoneChannel();
    MicrophoneChannel(const MicrophoneChannel &) = delete;
    MicrophoneChannel &operator=(const MicrophoneChannel &) = delete;

    bool open(std::string *error);
    // The client's answer to the channel's creation; a client without a microphone refuses.
    void channelCreated(uint32_t channelId, bool accepted);
    // Writes the next milliseconds of sound, raw as it arrives, to path; MIC_DONE follows.
    bool record(const std::string &path, int milliseconds, std::string *error);

private:
    static BOOL onChannelIdAssigned(audin_server_context *context, UINT32 channelId);
    static UINT onOpenReply(audin_server_context *context, const SNDIN_OPEN_REPLY *reply);
    static UINT onData(audin_server_context *context, const SNDIN_DATA *data);

    audin_server_context *m_context = nullptr;
    psAudinServerOpenReply m_libraryOpenReply = nullptr;
    psAudinServerData m_libraryData = nullptr;
    bool m_open = false;
    std::atomic<int64_t> m_channelId {-1};
    // The recording, shared with the channel's thread.
    std::mutex m_mutex;
    std::ofstream m_file;
    size_t m_bytesWanted = 0;
    size_t m_bytesWritten = 0;
};
