#include "SoundChannel.h"

#include "EventLog.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t sampleRate = 44100;
constexpr uint16_t channels = 2;
constexpr uint16_t bitsPerSample = 16;
// Sent ahead of the clock so that the client's queue never runs dry.
constexpr int leadMilliseconds = 100;
constexpr int64_t framesPerWave = sampleRate / 50;
constexpr double amplitude = 0.5 * 32767;

SoundChannel *channelOf(RdpsndServerContext *context)
{
    return context ? static_cast<SoundChannel *>(context->data) : nullptr;
}

} // namespace

SoundChannel::SoundChannel(HANDLE channelManager, rdpContext *context)
    : m_context(rdpsnd_server_context_new(channelManager))
{
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = channels;
    m_format.nSamplesPerSec = sampleRate;
    m_format.wBitsPerSample = bitsPerSample;
    m_format.nBlockAlign = channels * bitsPerSample / 8;
    m_format.nAvgBytesPerSec = sampleRate * m_format.nBlockAlign;
    if (!m_context)
        return;
    m_context->data = this;
    m_context->rdpcontext = context;
    m_context->use_dynamic_virtual_channel = FALSE;
    m_context->server_formats = &m_format;
    m_context->num_server_formats = 1;
    m_context->src_format = &m_format;
    m_context->latency = leadMilliseconds;
    m_context->Activated = onActivated;
}

SoundChannel::~SoundChannel()
{
    if (!m_context)
        return;
    if (m_open)
        m_context->Stop(m_context);
    // They point at our own member, which the library must not free.
    m_context->server_formats = nullptr;
    m_context->num_server_formats = 0;
    m_context->src_format = nullptr;
    rdpsnd_server_context_free(m_context);
}

bool SoundChannel::open(std::string *error)
{
    if (!m_context) {
        *error = "cannot create the sound channel";
        return false;
    }
    if (m_context->Initialize(m_context, FALSE) != CHANNEL_RC_OK) {
        *error = "cannot open the sound channel";
        return false;
    }
    m_open = true;
    return true;
}

HANDLE SoundChannel::eventHandle() const
{
    return m_open ? rdpsnd_server_get_event_handle(m_context) : nullptr;
}

bool SoundChannel::check()
{
    if (!m_open)
        return true;
    const UINT status = rdpsnd_server_handle_messages(m_context);
    return status == CHANNEL_RC_OK || status == ERROR_NO_DATA;
}

// Called from rdpsnd_server_handle_messages once the client has sent its formats.
void SoundChannel::onActivated(RdpsndServerContext *context)
{
    SoundChannel *self = channelOf(context);
    if (!self)
        return;
    int chosen = -1;
    for (UINT16 i = 0; i < context->num_client_formats; ++i) {
        const AUDIO_FORMAT &f = context->client_formats[i];
        if (f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == channels
            && f.nSamplesPerSec == sampleRate && f.wBitsPerSample == bitsPerSample) {
            chosen = i;
            break;
        }
    }
    EventLog::line("SOUND_OPENED formats=" + std::to_string(context->num_client_formats)
                   + " pcm=" + (chosen >= 0 ? "1" : "0"));
    if (chosen < 0 || context->SelectFormat(context, UINT16(chosen)) != CHANNEL_RC_OK)
        return;
    self->m_active = true;
}

bool SoundChannel::playTone(int frequency, int milliseconds, std::string *error)
{
    if (!m_active) {
        *error = "sound channel not active";
        return false;
    }
    m_frequency = frequency;
    m_framesTotal = int64_t(sampleRate) * milliseconds / 1000;
    m_framesSent = 0;
    m_started = std::chrono::steady_clock::now();
    EventLog::line("SOUND_TONE frequency=" + std::to_string(frequency)
                   + " ms=" + std::to_string(milliseconds));
    pump();
    return true;
}

void SoundChannel::pump()
{
    if (!m_active || m_framesSent >= m_framesTotal)
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - m_started);
    const int64_t due = std::min<int64_t>(
            m_framesTotal, (elapsed.count() + leadMilliseconds) * int64_t(sampleRate) / 1000);
    std::vector<int16_t> wave;
    while (m_framesSent < due) {
        const int64_t count = std::min(framesPerWave, m_framesTotal - m_framesSent);
        wave.resize(size_t(count) * channels);
        for (int64_t i = 0; i < count; ++i) {
            const double t = double(m_framesSent + i) / sampleRate;
            const auto sample
                    = int16_t(std::lround(amplitude * std::sin(2 * M_PI * m_frequency * t)));
            wave[size_t(i) * channels] = sample;
            wave[size_t(i) * channels + 1] = sample;
        }
        const auto timestamp = UINT16(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
        if (m_context->SendSamples(m_context, wave.data(), size_t(count), timestamp)
            != CHANNEL_RC_OK) {
            EventLog::error("cannot send sound samples");
            m_framesTotal = m_framesSent;
            return;
        }
        m_framesSent += count;
    }
    if (m_framesSent >= m_framesTotal)
        EventLog::line("SOUND_DONE frames=" + std::to_string(m_framesSent));
}
