#pragma once

#include "FramePainter.h"
#include "ServerOptions.h"

#include <freerdp/peer.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ClipboardChannel;
class DisplayChannel;
class DriveChannel;
class GraphicsChannel;
class MicrophoneChannel;
class SetupWatchdog;
class SoundChannel;

// One client connection: the FreeRDP peer, its channels, frames and the session's commands.
class PeerSession
{
public:
    enum class Pointer { Color, Hidden, Default };

    PeerSession(int socket, const ServerOptions &options);
    ~PeerSession();
    // The raw peer and channel manager handles would otherwise be held by two objects.
    PeerSession(const PeerSession &) = delete;
    PeerSession &operator=(const PeerSession &) = delete;

    bool start(std::string *error);
    // Runs the protocol for at most timeoutMs; false once the session has ended.
    bool iterate(int timeoutMs);

    bool isActive() const { return m_activated; }
    bool hasEnded() const { return m_ended; }
    bool sendPointer(Pointer pointer, std::string *error);
    bool logoff(std::string *error);
    void drop();
    bool resize(int width, int height, std::string *error);
    void setFps(int fps);
    bool sendFrame(std::string *error);
    DisplayChannel *display() const { return m_display.get(); }
    ClipboardChannel *clipboard() const { return m_clipboard.get(); }
    SoundChannel *sound() const { return m_sound.get(); }
    DriveChannel *drives() const { return m_drives.get(); }
    MicrophoneChannel *microphone() const { return m_microphone.get(); }

private:
    // FreeRDP takes plain C function pointers, so the callbacks are static and have to find their
    // session through the argument they receive.
    static BOOL onChannelCreated(void *session, UINT32 channelId, INT32 status);
    static BOOL onPostConnect(freerdp_peer *peer);
    static BOOL onActivate(freerdp_peer *peer);
    static BOOL onLogon(freerdp_peer *peer, const SEC_WINNT_AUTH_IDENTITY *identity,
                        BOOL automatic);
    static BOOL onSynchronize(rdpInput *input, UINT32 flags);
    static BOOL onKeyboard(rdpInput *input, UINT16 flags, UINT8 code);
    static BOOL onUnicodeKeyboard(rdpInput *input, UINT16 flags, UINT16 code);
    static BOOL onMouse(rdpInput *input, UINT16 flags, UINT16 x, UINT16 y);
    static BOOL onExtendedMouse(rdpInput *input, UINT16 flags, UINT16 x, UINT16 y);
    static BOOL onRefreshRect(rdpContext *context, BYTE count, const RECTANGLE_16 *areas);
    static BOOL onSuppressOutput(rdpContext *context, BYTE allow, const RECTANGLE_16 *area);

    bool configure(std::string *error);
    void reportDisplay();
    void openChannels();
    void scheduleNextFrame();
    bool sendGraphicsFrame(bool whole, std::string *error);
    void lingerUntilClientCloses();

    const ServerOptions &m_options;
    freerdp_peer *m_peer = nullptr;
    HANDLE m_channelManager = nullptr;
    std::unique_ptr<SetupWatchdog> m_watchdog;
    std::unique_ptr<DisplayChannel> m_display;
    std::unique_ptr<ClipboardChannel> m_clipboard;
    std::unique_ptr<GraphicsChannel> m_graphics;
    std::unique_ptr<SoundChannel> m_sound;
    std::unique_ptr<DriveChannel> m_drives;
    std::unique_ptr<MicrophoneChannel> m_microphone;
    bool m_channelsChecked = false;
    bool m_activated = false;
    bool m_suppressed = false;
    bool m_ended = false;
    bool m_refreshWanted = false;
    bool m_autoLogon = false;
    bool m_cookiePending = false;
    bool m_cookieOffered = false;
    bool m_forcedSizeApplied = false;
    // Empty when no size change is waiting.
    std::optional<std::pair<int, int>> m_pendingSize;
    int m_fps = 0;
    uint32_t m_sequence = 0;
    FramePainter m_painter;
    // A steady clock keeps frame pacing independent of changes to the system time.
    std::chrono::steady_clock::time_point m_nextFrame;
};
