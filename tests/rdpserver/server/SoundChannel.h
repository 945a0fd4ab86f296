#pragma once

#include <freerdp/server/rdpsnd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The server end of the sound channel (static "rdpsnd"), driven from the session loop. A tone
// is sent in real time, a little ahead of the clock, as a server playing it would.
class SoundChannel
{
public:
    SoundChannel(HANDLE channelManager, rdpContext *context);
    ~SoundChannel();
    SoundChannel(const SoundChannel &) = delete;
    SoundChannel &operator=(const SoundChannel &) = delete;

    bool open(std::string *error);
    HANDLE eventHandle() const;
    bool check();
    bool isActive() const { return m_active; }

    bool playTone(int frequency, int milliseconds, std::string *error);
    // Sends what the clock has come to; prints SOUND_DONE when a tone has been sent whole.
    void pump();

private:
    static void onActivated(RdpsndServerContext *context);

    RdpsndServerContext *m_context = nullptr;
    AUDIO_FORMAT m_format = {};
    bool m_open = false;
    bool m_active = false;
    int m_frequency = 0;
    int64_t m_framesTotal = 0;
    int64_t m_framesSent = 0;
    std::chrono::steady_clock::time_point m_started;
};
