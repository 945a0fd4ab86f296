/*
 * Records the client's microphone to a raw PCM file by listening in on the library's audio-input
 * channel. open() offers a single format; the library's own handlers do the negotiation, while the
 * callbacks here print events, copy sound and then pass the call on. record() sets a byte target
 * on the caller's thread and onData() counts towards it on the channel's thread, so the file and
 * both counters are guarded by m_mutex.
 */
#include "MicrophoneChannel.h"

#include "EventLog.h"

#include <winpr/stream.h>

#include <algorithm>

namespace {

constexpr uint32_t sampleRate = 44100;

MicrophoneChannel *channelOf(audin_server_context *context)
{
    return context ? static_cast<MicrophoneChannel *>(context->userdata) : nullptr;
}

// The sizes follow from each other: one channel of 16 bits makes 2 bytes a block, and 44100 blocks
// a second make 88200 bytes. record() turns time into bytes with that last figure.
AUDIO_FORMAT monoPcm()
{
    AUDIO_FORMAT format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = sampleRate * 2;
    return format;
}

} // namespace

MicrophoneChannel::MicrophoneChannel(HANDLE channelManager, rdpContext *context)
    : m_context(audin_server_context_new(channelManager))
{
    if (!m_context)
        return;
    // channelOf() finds the object through this pointer, so it must be set before the channel
    // opens.
    m_context->userdata = this;
    m_context->rdpcontext = context;
    // The library's own handlers negotiate; these only look on and pass the calls on.
    m_libraryOpenReply = m_context->OpenReply;
    m_libraryData = m_context->Data;
    // The library's handlers must be saved before they are replaced; otherwise the saved pointers
    // would lead back here and the calls would never end.
    m_context->OpenReply = onOpenReply;
    m_context->ChannelIdAssigned = onChannelIdAssigned;
    m_context->Data = onData;
}

MicrophoneChannel::~MicrophoneChannel()
{
    if (!m_context)
        return;
    if (m_open)
        m_context->Close(m_context);
    audin_server_context_free(m_context);
}

bool MicrophoneChannel::open(std::string *error)
{
    const AUDIO_FORMAT format = monoPcm();
    if (!m_context || !audin_server_set_formats(m_context, 1, &format)) {
        *error = "cannot create the microphone channel";
        return false;
    }
    if (!m_context->Open(m_context)) {
        *error = "cannot open the microphone channel";
        return false;
    }
    m_open = true;
    return true;
}

// Called on the channel's thread while the channel is being opened.
BOOL MicrophoneChannel::onChannelIdAssigned(audin_server_context *context, UINT32 channelId)
{
    if (MicrophoneChannel *self = channelOf(context))
        self->m_channelId = channelId;
    return TRUE;
}

void MicrophoneChannel::channelCreated(uint32_t channelId, bool accepted)
{
    // Only a refusal is printed here; a successful start shows up as MIC_OPENED from
    // onOpenReply().
    if (!accepted && m_channelId == int64_t(channelId))
        EventLog::line("MIC_REFUSED");
}

bool MicrophoneChannel::record(const std::string &path, int milliseconds, std::string *error)
{
    // No negotiated format means the client has not got that far, so this doubles as the test for
    // readiness.
    const AUDIO_FORMAT *format = audin_server_get_negotiated_format(m_context);
    if (!format) {
        *error = "microphone channel not open";
        return false;
    }
    const std::lock_guard lock(m_mutex);
    // Starting again during a recording closes the earlier file and drops the rest of it, with no
    // MIC_DONE for it.
    m_file = std::ofstream(path, std::ios::binary | std::ios::trunc);
    if (!m_file) {
        *error = "cannot write " + path;
        return false;
    }
    // Multiplied before dividing to keep parts of a second: 88200 * 1500 / 1000 = 132300 bytes.
    // The duration must not be negative, as it is converted to an unsigned type.
    m_bytesWanted = size_t(format->nAvgBytesPerSec) * size_t(milliseconds) / 1000;
    m_bytesWritten = 0;
    return true;
}

// Called on the channel's thread when the client says whether its recording started.
UINT MicrophoneChannel::onOpenReply(audin_server_context *context, const SNDIN_OPEN_REPLY *reply)
{
    MicrophoneChannel *self = channelOf(context);
    if (!self || !reply)
        return CHANNEL_RC_OK;
    const AUDIO_FORMAT *format = audin_server_get_negotiated_format(context);
    // Without a negotiated format the line shows zeros.
    EventLog::line("MIC_OPENED result=" + EventLog::hex(reply->Result, 8)
                   + " rate=" + std::to_string(format ? format->nSamplesPerSec : 0)
                   + " channels=" + std::to_string(format ? format->nChannels : 0)
                   + " bits=" + std::to_string(format ? format->wBitsPerSample : 0));
    return self->m_libraryOpenReply ? self->m_libraryOpenReply(context, reply) : CHANNEL_RC_OK;
}

// Called on the channel's thread for every packet of recorded sound.
UINT MicrophoneChannel::onData(audin_server_context *context, const SNDIN_DATA *data)
{
    MicrophoneChannel *self = channelOf(context);
    if (!self || !data || !data->Data)
        return CHANNEL_RC_OK;
    const std::lock_guard lock(self->m_mutex);
    if (self->m_bytesWritten < self->m_bytesWanted) {
        // The last packet is cut to fit: with 130000 of 132300 bytes written, a packet of 4096
        // adds 2300. Neither stream call moves the read position, so the library's handler still
        // finds the whole packet.
        const size_t length = std::min(Stream_GetRemainingLength(data->Data),
                                       self->m_bytesWanted - self->m_bytesWritten);
        self->m_file.write(reinterpret_cast<const char *>(Stream_ConstPointer(data->Data)),
                           std::streamsize(length));
        self->m_bytesWritten += length;
        if (self->m_bytesWritten >= self->m_bytesWanted) {
            // Closed before the event is printed, so the file is complete for whoever acts on
            // MIC_DONE.
            self->m_file.close();
            EventLog::line("MIC_DONE bytes=" + std::to_string(self->m_bytesWritten));
        }
    }
    // Packets are passed on whether or not a recording is running. The lock is still held here.
    return self->m_libraryData ? self->m_libraryData(context, data) : CHANNEL_RC_OK;
}
