/*
 * Runs the server side of one RDP connection on a FreeRDP peer and writes what the client does to
 * the event log, one text line per event. start() must succeed before iterate() is called;
 * iterate() is then called again and again until it returns false. A round waits for input, lets
 * the library process it, services the channels and sends at most one frame. The library's
 * callbacks run inside that processing and find their session through ContextExtra; they leave
 * later work behind as flags, such as a wanted refresh or a pending size. m_activated gates the
 * sending of frames: onActivate() sets it, and resize() clears it until the client has activated
 * again.
 */
#include "PeerSession.h"

#include "AutoReconnectCookie.h"
#include "ClipboardChannel.h"
#include "DisplayChannel.h"
#include "DriveChannel.h"
#include "EventLog.h"
#include "GraphicsChannel.h"
#include "MicrophoneChannel.h"
#include "SetupWatchdog.h"
#include "SoundChannel.h"

#include <freerdp/channels/wtsvc.h>
#include <freerdp/codec/color.h>
#include <freerdp/crypto/certificate.h>
#include <freerdp/crypto/privatekey.h>
#include <freerdp/freerdp.h>
#include <freerdp/pointer.h>
#include <freerdp/settings.h>
#include <freerdp/update.h>
#include <winpr/wtsapi.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Selected-protocol values of the connection negotiation.
constexpr UINT32 protocolTls = 0x1;
constexpr UINT32 protocolNla = 0x2;
// onPostConnect() reports this bit and 0x2 alike as "nla".
constexpr UINT32 protocolNlaEx = 0x8;

// The callbacks are static and receive only library objects, so the session comes from the pointer
// that start() stores in ContextExtra. The result is null without a peer or before that pointer is
// set, and callers must test for it.
PeerSession *sessionOf(freerdp_peer *peer)
{
    return peer ? static_cast<PeerSession *>(peer->ContextExtra) : nullptr;
}

PeerSession *sessionOf(rdpContext *context)
{
    return context ? sessionOf(context->peer) : nullptr;
}

// Input events carry no peer; the way back is input, context, peer, session, with a null test at
// each step.
PeerSession *sessionOf(rdpInput *input)
{
    return input ? sessionOf(input->context) : nullptr;
}

// The leading space lets the result be appended directly to a log line.
std::string position(UINT16 x, UINT16 y)
{
    return " x=" + std::to_string(x) + " y=" + std::to_string(y);
}

} // namespace

// Creating the peer can fail here without a report; start() tests m_peer and returns the error.
PeerSession::PeerSession(int socket, const ServerOptions &options)
    : m_options(options)
    , m_peer(freerdp_peer_new(socket))
    , m_fps(options.fps)
{ }

PeerSession::~PeerSession()
{
    // The order matters: the watchdog was given the peer's socket, and the channels were built on
    // the channel manager and the peer's context. They must be gone before the manager is closed
    // and the peer is freed.
    m_watchdog.reset();
    m_graphics.reset();
    m_sound.reset();
    m_drives.reset();
    m_microphone.reset();
    m_display.reset();
    m_clipboard.reset();
    if (m_channelManager)
        WTSCloseServer(m_channelManager);
    if (m_peer) {
        // m_ended is already set after logoff() and drop(), which disconnect by themselves, and
        // after iterate() has found the connection finished.
        if (!m_ended)
            m_peer->Disconnect(m_peer);
        // The context is reached through the peer, so it has to be freed while the peer still
        // exists.
        freerdp_peer_context_free(m_peer);
        freerdp_peer_free(m_peer);
    }
}

// Prepares the peer but exchanges nothing with the client yet; that happens in iterate(). On
// failure the destructor releases whatever was created so far, which is why the early returns
// clean up nothing.
bool PeerSession::start(std::string *error)
{
    if (!m_peer) {
        *error = "cannot create the peer";
        return false;
    }
    // Started before the negotiation so that its time limit covers the whole setup; onActivate()
    // disarms it.
    m_watchdog = std::make_unique<SetupWatchdog>(
            m_peer->sockfd, std::chrono::milliseconds(m_options.setupTimeoutMs));
    // Has to be set before the library can run a callback, as sessionOf() would otherwise return
    // null and onPostConnect() would refuse the client.
    m_peer->ContextExtra = this;
    // Creates the settings, input and update objects, so configure() and the callback assignments
    // below can only come after it.
    if (!freerdp_peer_context_new(m_peer)) {
        *error = "cannot create the peer context";
        return false;
    }
    // The certificate, key and security choices must be in the settings before Initialize() runs.
    if (!configure(error))
        return false;
    m_peer->PostConnect = onPostConnect;
    m_peer->Activate = onActivate;
    m_peer->Logon = onLogon;
    rdpInput *input = m_peer->context->input;
    input->SynchronizeEvent = onSynchronize;
    input->KeyboardEvent = onKeyboard;
    input->UnicodeKeyboardEvent = onUnicodeKeyboard;
    input->MouseEvent = onMouse;
    input->ExtendedMouseEvent = onExtendedMouse;
    rdpUpdate *update = m_peer->context->update;
    update->RefreshRect = onRefreshRect;
    update->SuppressOutput = onSuppressOutput;
    if (!m_peer->Initialize(m_peer)) {
        *error = "cannot initialise the peer";
        return false;
    }
    // The FreeRDP implementation of this call expects the peer's context in place of a server
    // name, hence the cast.
    m_channelManager = WTSOpenServerA(reinterpret_cast<LPSTR>(m_peer->context));
    if (!m_channelManager) {
        *error = "cannot create the channel manager";
        return false;
    }
    // The manager keeps the plain pointer to this session, so the session must outlive the
    // manager; the destructor closes the manager first.
    WTSVirtualChannelManagerSetDVCCreationCallback(m_channelManager, onChannelCreated, this);
    return true;
}

// Called from the channel manager when the client answers a dynamic channel's creation.
BOOL PeerSession::onChannelCreated(void *session, UINT32 channelId, INT32 status)
{
    // The id alone does not tell here whose channel was answered, so the display and microphone
    // channels are both told. A negative status means that the client refused: 0 is passed on as
    // true, -1 as false.
    auto *self = static_cast<PeerSession *>(session);
    if (self && self->m_display)
        self->m_display->channelCreated(channelId, status >= 0);
    if (self && self->m_microphone)
        self->m_microphone->channelCreated(channelId, status >= 0);
    return TRUE;
}

// Fills the settings from the options. The first failure stops it, with the reason in error.
bool PeerSession::configure(std::string *error)
{
    rdpSettings *settings = m_peer->context->settings;
    rdpCertificate *certificate
            = freerdp_certificate_new_from_file(m_options.certificateFile.c_str());
    if (!certificate) {
        *error = "cannot read the certificate " + m_options.certificateFile;
        return false;
    }
    // On success the settings own the certificate and free it with the context; only on failure
    // does it still belong to this method. The key below follows the same rule.
    if (!freerdp_settings_set_pointer_len(settings, FreeRDP_RdpServerCertificate, certificate, 1)) {
        freerdp_certificate_free(certificate);
        *error = "cannot use the certificate";
        return false;
    }
    rdpPrivateKey *key = freerdp_key_new_from_file(m_options.keyFile.c_str());
    if (!key) {
        *error = "cannot read the key " + m_options.keyFile;
        return false;
    }
    if (!freerdp_settings_set_pointer_len(settings, FreeRDP_RdpServerRsaKey, key, 1)) {
        freerdp_key_free(key);
        *error = "cannot use the key";
        return false;
    }
    // The chain stops at the first setting that is refused. An empty samFile counts as success and
    // leaves that setting untouched. The encryption level and methods matter for RDP's own
    // security layer, not for TLS.
    const bool ok = freerdp_settings_set_bool(settings, FreeRDP_RdpSecurity, m_options.rdpSecurity)
            && freerdp_settings_set_bool(settings, FreeRDP_TlsSecurity, m_options.tlsSecurity)
            && freerdp_settings_set_bool(settings, FreeRDP_NlaSecurity, m_options.nlaSecurity)
            && (m_options.samFile.empty()
                || freerdp_settings_set_string(settings, FreeRDP_NtlmSamFile,
                                               m_options.samFile.c_str()))
            && freerdp_settings_set_uint32(settings, FreeRDP_EncryptionLevel,
                                           ENCRYPTION_LEVEL_CLIENT_COMPATIBLE)
            && freerdp_settings_set_uint32(settings, FreeRDP_EncryptionMethods,
                                           ENCRYPTION_METHOD_40BIT | ENCRYPTION_METHOD_56BIT
                                                   | ENCRYPTION_METHOD_128BIT
                                                   | ENCRYPTION_METHOD_FIPS)
            && freerdp_settings_set_uint32(settings, FreeRDP_ColorDepth, 32)
            && freerdp_settings_set_bool(settings, FreeRDP_SurfaceCommandsEnabled, TRUE)
            && freerdp_settings_set_bool(settings, FreeRDP_FrameMarkerCommandEnabled, TRUE)
            && freerdp_settings_set_bool(settings, FreeRDP_SurfaceFrameMarkerEnabled, TRUE)
            && freerdp_settings_set_bool(settings, FreeRDP_RefreshRect, TRUE)
            && freerdp_settings_set_bool(settings, FreeRDP_SuppressOutput, TRUE)
            && freerdp_settings_set_bool(settings, FreeRDP_HasExtendedMouseEvent, TRUE)
            && freerdp_settings_set_bool(settings, FreeRDP_HasHorizontalWheel, TRUE)
            && freerdp_settings_set_bool(settings, FreeRDP_UnicodeInput, TRUE)
            && freerdp_settings_set_bool(settings, FreeRDP_SupportGraphicsPipeline,
                                         m_options.graphics);
    if (!ok)
        *error = "cannot apply the server settings";
    return ok;
}

// Called once the client's core data and security exchange are done, before capabilities.
BOOL PeerSession::onPostConnect(freerdp_peer *peer)
{
    // Returning FALSE from here ends the connection, so a missing session or a refused setting
    // stops the client before activation.
    PeerSession *self = sessionOf(peer);
    if (!self)
        return FALSE;
    rdpSettings *settings = peer->context->settings;
    const UINT32 protocol = freerdp_settings_get_uint32(settings, FreeRDP_SelectedProtocol);
    // The NLA bits are tested first, then TLS; with no known bit set, plain RDP security remains.
    // So 0x2 and 0x8 give "nla", 0x1 gives "tls" and 0 gives "rdp".
    const char *name = (protocol & (protocolNla | protocolNlaEx)) ? "nla"
            : (protocol & protocolTls)                            ? "tls"
                                                                  : "rdp";
    EventLog::line(std::string("SECURITY protocol=") + name);
    // Either string may be null when the client sent none, and a null pointer must not be appended
    // to a std::string.
    const char *user = freerdp_settings_get_string(settings, FreeRDP_Username);
    const char *domain = freerdp_settings_get_string(settings, FreeRDP_Domain);
    // m_autoLogon was stored by onLogon(), which the library calls earlier.
    EventLog::line(std::string("LOGON user=") + (user ? user : "") + " domain="
                   + (domain ? domain : "") + " automatic=" + (self->m_autoLogon ? "1" : "0"));
    // Nothing is logged when the text is empty.
    if (const std::string cookie = AutoReconnectCookie::received(settings); !cookie.empty())
        EventLog::line(cookie);
    EventLog::line(
            "KEYBOARD layout="
            + EventLog::hex(freerdp_settings_get_uint32(settings, FreeRDP_KeyboardLayout), 8)
            + " type=" + std::to_string(freerdp_settings_get_uint32(settings, FreeRDP_KeyboardType))
            + " subtype="
            + std::to_string(freerdp_settings_get_uint32(settings, FreeRDP_KeyboardSubType))
            + " function_keys="
            + std::to_string(freerdp_settings_get_uint32(settings, FreeRDP_KeyboardFunctionKey)));
    // Must come before the clamping below, which overwrites the client's wishes in the same
    // settings.
    self->reportDisplay();
    // Keeps the desktop between 64 and 8192 in each direction: a width of 0 becomes 64, 10000
    // becomes 8192 and 1920 stays. The lower bound also guarantees sendFrame() a height of at
    // least one row.
    const UINT32 width = std::clamp<UINT32>(
            freerdp_settings_get_uint32(settings, FreeRDP_DesktopWidth), 64, 8192);
    const UINT32 height = std::clamp<UINT32>(
            freerdp_settings_get_uint32(settings, FreeRDP_DesktopHeight), 64, 8192);
    // Written back because onActivate() reads these settings to size the painter.
    if (!freerdp_settings_set_uint32(settings, FreeRDP_DesktopWidth, width)
        || !freerdp_settings_set_uint32(settings, FreeRDP_DesktopHeight, height))
        return FALSE;
    // Replaces the depth the client asked for, since frames are sent with 32 bits per pixel.
    return freerdp_settings_set_uint32(settings, FreeRDP_ColorDepth, 32);
}

// What the client's core data asked for, before the server settles on its own desktop.
void PeerSession::reportDisplay()
{
    const rdpSettings *settings = m_peer->context->settings;
    const UINT32 count = freerdp_settings_get_uint32(settings, FreeRDP_MonitorCount);
    EventLog::line(
            "CLIENT width="
            + std::to_string(freerdp_settings_get_uint32(settings, FreeRDP_DesktopWidth))
            + " height="
            + std::to_string(freerdp_settings_get_uint32(settings, FreeRDP_DesktopHeight))
            + " depth=" + std::to_string(freerdp_settings_get_uint32(settings, FreeRDP_ColorDepth))
            + " desktop_scale="
            + std::to_string(freerdp_settings_get_uint32(settings, FreeRDP_DesktopScaleFactor))
            + " device_scale="
            + std::to_string(freerdp_settings_get_uint32(settings, FreeRDP_DeviceScaleFactor))
            + " monitors=" + std::to_string(count));
    // Without monitor data the count is 0 and the CLIENT line stands alone.
    for (UINT32 i = 0; i < count; ++i) {
        const auto *monitor = static_cast<const rdpMonitor *>(
                freerdp_settings_get_pointer_array(settings, FreeRDP_MonitorDefArray, i));
        // A missing entry is skipped but keeps its index, so the numbers in the log can have gaps.
        if (!monitor)
            continue;
        EventLog::line("MONITOR index=" + std::to_string(i) + " left=" + std::to_string(monitor->x)
                       + " top=" + std::to_string(monitor->y)
                       + " width=" + std::to_string(monitor->width)
                       + " height=" + std::to_string(monitor->height)
                       + " primary=" + (monitor->is_primary ? "1" : "0"));
    }
}

// Called when the client has confirmed the capabilities, at first connect and after a resize.
BOOL PeerSession::onActivate(freerdp_peer *peer)
{
    // This is the one place where m_activated becomes true; frames, pointers and resizes are
    // refused or held back until then.
    PeerSession *self = sessionOf(peer);
    if (!self)
        return FALSE;
    rdpSettings *settings = peer->context->settings;
    const int width = int(freerdp_settings_get_uint32(settings, FreeRDP_DesktopWidth));
    const int height = int(freerdp_settings_get_uint32(settings, FreeRDP_DesktopHeight));
    // The painter follows the settings only here, so during a resize it keeps the old size until
    // the client has activated again.
    self->m_painter.resize(width, height);
    self->m_activated = true;
    // Runs at each activation, also after a resize, when the setup time no longer matters.
    self->m_watchdog->disarm();
    // Clients keep the size they asked for at the first activation; a forced size therefore
    // takes a reactivation, as any server-side resize does.
    if (!self->m_forcedSizeApplied && self->m_options.width > 0) {
        // Marked as done even if the size already fits, so that later sizes are left alone. With
        // 1280x720 forced and a client at 1024x768, the first activation leaves a pending size for
        // iterate(), and the second finds the flag set and keeps what it has.
        self->m_forcedSizeApplied = true;
        if (self->m_options.width != width || self->m_options.height != height)
            self->m_pendingSize = {self->m_options.width, self->m_options.height};
    }
    // An activation starts with output allowed and a full repaint, because the client's new
    // desktop has no content from earlier frames.
    self->m_suppressed = false;
    self->m_refreshWanted = true;
    // Once per connection, after the first activation, as servers do after a log-on.
    if (self->m_options.autoReconnectCookie && !std::exchange(self->m_cookieOffered, true))
        self->m_cookiePending = true;
    EventLog::line("ACTIVATED width=" + std::to_string(width) + " height=" + std::to_string(height)
                   + " bpp="
                   + std::to_string(freerdp_settings_get_uint32(settings, FreeRDP_ColorDepth)));
    return TRUE;
}

// Called when the library has a logon, before post-connect; the names are printed there.
BOOL PeerSession::onLogon(freerdp_peer *peer, const SEC_WINNT_AUTH_IDENTITY *, BOOL automatic)
{
    PeerSession *self = sessionOf(peer);
    if (!self)
        return FALSE;
    // The identity is not used here; onPostConnect() reads the names from the settings.
    self->m_autoLogon = automatic;
    return TRUE;
}

// This and the other input callbacks only log. They return TRUE even without a session, so that an
// input event does not end the connection.
BOOL PeerSession::onSynchronize(rdpInput *input, UINT32 flags)
{
    if (sessionOf(input))
        EventLog::line("SYNC flags=" + EventLog::hex(flags, 8));
    return TRUE;
}

BOOL PeerSession::onKeyboard(rdpInput *input, UINT16 flags, UINT8 code)
{
    // KBD_FLAGS_RELEASE marks a key going up; an event without it is logged as a press, which
    // includes auto-repeat.
    if (sessionOf(input))
        EventLog::line("KEY code=" + EventLog::hex(code, 2) + " flags=" + EventLog::hex(flags, 4)
                       + (flags & KBD_FLAGS_RELEASE ? " release" : " press"));
    return TRUE;
}

BOOL PeerSession::onUnicodeKeyboard(rdpInput *input, UINT16 flags, UINT16 code)
{
    if (sessionOf(input))
        EventLog::line("UNICODE code=" + EventLog::hex(code, 4)
                       + " flags=" + EventLog::hex(flags, 4)
                       + (flags & KBD_FLAGS_RELEASE ? " release" : " press"));
    return TRUE;
}

BOOL PeerSession::onMouse(rdpInput *input, UINT16 flags, UINT16 x, UINT16 y)
{
    if (!sessionOf(input))
        return TRUE;
    if (flags & (PTR_FLAGS_WHEEL | PTR_FLAGS_HWHEEL)) {
        // The rotation is a nine-bit two's complement number whose top bit is
        // PTR_FLAGS_WHEEL_NEGATIVE, so 0x200 is subtracted when that bit is set. One notch forward
        // is 0x078, or 120; one notch back is 0x188, or 392, and 392 - 512 gives -120.
        int rotation = flags & WheelRotationMask;
        if (flags & PTR_FLAGS_WHEEL_NEGATIVE)
            rotation -= 0x200;
        // If both wheel flags are set, the vertical axis is the one reported.
        EventLog::line("WHEEL flags=" + EventLog::hex(flags, 4)
                       + " axis=" + (flags & PTR_FLAGS_WHEEL ? "vertical" : "horizontal")
                       + " rotation=" + std::to_string(rotation) + position(x, y));
    } else {
        EventLog::line("MOUSE flags=" + EventLog::hex(flags, 4) + position(x, y));
    }
    return TRUE;
}

BOOL PeerSession::onExtendedMouse(rdpInput *input, UINT16 flags, UINT16 x, UINT16 y)
{
    if (sessionOf(input))
        EventLog::line("XMOUSE flags=" + EventLog::hex(flags, 4) + position(x, y));
    return TRUE;
}

// Called when the client asks for areas to be painted again.
BOOL PeerSession::onRefreshRect(rdpContext *context, BYTE count, const RECTANGLE_16 *areas)
{
    PeerSession *self = sessionOf(context);
    if (!self)
        return TRUE;
    // A null list logs nothing but still leads to a repaint.
    for (BYTE i = 0; areas && i < count; ++i)
        EventLog::line("REFRESH left=" + std::to_string(areas[i].left) + " top="
                       + std::to_string(areas[i].top) + " right=" + std::to_string(areas[i].right)
                       + " bottom=" + std::to_string(areas[i].bottom));
    // The areas serve the log only; the next frame covers the whole desktop.
    self->m_refreshWanted = true;
    return TRUE;
}

// Called when the client is minimised or shown again.
BOOL PeerSession::onSuppressOutput(rdpContext *context, BYTE allow, const RECTANGLE_16 *)
{
    PeerSession *self = sessionOf(context);
    if (!self)
        return TRUE;
    EventLog::line(std::string("SUPPRESS allow=") + (allow ? "1" : "0"));
    // While this is set, iterate() sends no frames and waits for its full timeout.
    self->m_suppressed = !allow;
    // No frames went out while output was off, so the first one afterwards has to be complete, not
    // just the moving band.
    if (allow)
        self->m_refreshWanted = true;
    return TRUE;
}

// Called in each round of iterate(), because the channels become usable at different times. Each
// block has its own condition that keeps it from opening a channel that already exists.
void PeerSession::openChannels()
{
    // The clipboard is a static channel: usable once the client joined it and is active.
    if (!m_channelsChecked && m_activated) {
        // Set before anything is opened: a static channel that fails to open is dropped and not
        // tried again.
        m_channelsChecked = true;
        std::string joined;
        for (const char *name : {"cliprdr", "drdynvc", "rdpdr", "rdpsnd"}) {
            // Builds a comma-separated list without a leading comma, such as "cliprdr,rdpsnd"; it
            // stays empty if the client joined none of the four.
            if (WTSVirtualChannelManagerIsChannelJoined(m_channelManager, name))
                joined += (joined.empty() ? "" : ",") + std::string(name);
        }
        EventLog::line("CHANNELS static=" + joined);
        if (m_options.clipboard
            && WTSVirtualChannelManagerIsChannelJoined(m_channelManager, "cliprdr")) {
            m_clipboard = std::make_unique<ClipboardChannel>(m_channelManager, m_peer->context);
            std::string error;
            if (!m_clipboard->open(&error)) {
                EventLog::error(error);
                m_clipboard.reset();
            }
        }
        if (WTSVirtualChannelManagerIsChannelJoined(m_channelManager, "rdpdr")) {
            m_drives = std::make_unique<DriveChannel>(m_channelManager, m_peer->context);
            std::string error;
            if (!m_drives->open(&error)) {
                EventLog::error(error);
                m_drives.reset();
            }
        }
        if (WTSVirtualChannelManagerIsChannelJoined(m_channelManager, "rdpsnd")) {
            m_sound = std::make_unique<SoundChannel>(m_channelManager, m_peer->context);
            std::string error;
            if (!m_sound->open(&error)) {
                EventLog::error(error);
                m_sound.reset();
            }
        }
    }
    // Dynamic channels need the client's drdynvc to be ready first.
    if (m_options.display && !m_display
        && WTSVirtualChannelManagerGetDrdynvcState(m_channelManager) == DRDYNVC_STATE_READY) {
        // The object is kept even when open() fails. A non-null m_display then stops the next
        // rounds from trying again, and the microphone below works the same way.
        m_display = std::make_unique<DisplayChannel>(m_channelManager, m_peer->context, m_options);
        std::string error;
        if (!m_display->open(&error))
            EventLog::error(error);
    }
    if (!m_microphone && m_activated
        && WTSVirtualChannelManagerGetDrdynvcState(m_channelManager) == DRDYNVC_STATE_READY) {
        m_microphone = std::make_unique<MicrophoneChannel>(m_channelManager, m_peer->context);
        std::string error;
        if (!m_microphone->open(&error))
            EventLog::error(error);
    }
    // Only for a client whose core data announced the pipeline.
    if (m_options.graphics && !m_graphics && m_activated
        && freerdp_settings_get_bool(m_peer->context->settings, FreeRDP_SupportGraphicsPipeline)
        && WTSVirtualChannelManagerGetDrdynvcState(m_channelManager) == DRDYNVC_STATE_READY) {
        m_graphics = std::make_unique<GraphicsChannel>(m_channelManager, m_peer->context);
        std::string error;
        if (!m_graphics->open(&error)) {
            EventLog::error(error);
            m_graphics.reset();
        }
    }
}

// Runs one round and returns false once the connection is over, after which further calls do
// nothing. A failed channel or resize is logged and leaves the session running. timeoutMs must not
// be negative, as it is the upper bound of a clamp that starts at 0.
bool PeerSession::iterate(int timeoutMs)
{
    if (m_ended)
        return false;
    HANDLE handles[MAXIMUM_WAIT_OBJECTS] = {};
    // Eight places are held back for the handles added below, of which there are at most four: the
    // channel manager, clipboard, graphics and sound.
    DWORD count = m_peer->GetEventHandles(m_peer, handles, MAXIMUM_WAIT_OBJECTS - 8);
    if (count == 0) {
        m_ended = true;
        return false;
    }
    handles[count++] = WTSVirtualChannelManagerGetEventHandle(m_channelManager);
    // A channel may have no handle to wait for, and a null handle must not enter the list.
    if (m_clipboard && m_clipboard->eventHandle())
        handles[count++] = m_clipboard->eventHandle();
    if (m_graphics && m_graphics->eventHandle())
        handles[count++] = m_graphics->eventHandle();
    if (m_sound && m_sound->eventHandle())
        handles[count++] = m_sound->eventHandle();

    int wait = timeoutMs;
    // Shortens the wait so that the next frame is not missed. With a timeout of 100 ms and a frame
    // due in 12 ms it waits 12 ms; an overdue frame gives 0. While frames are off, the full
    // timeout applies.
    if (m_activated && !m_suppressed && m_fps > 0) {
        const auto untilFrame = std::chrono::duration_cast<std::chrono::milliseconds>(
                m_nextFrame - std::chrono::steady_clock::now());
        wait = int(std::clamp<long long>(untilFrame.count(), 0, timeoutMs));
    }
    // A timeout is no failure; the round continues, as a frame may be due.
    if (WaitForMultipleObjects(count, handles, FALSE, DWORD(wait)) == WAIT_FAILED) {
        m_ended = true;
        return false;
    }
    // The callbacks run inside these calls, so m_activated and the flags can differ from what they
    // were before the wait.
    if (!m_peer->CheckFileDescriptor(m_peer)
        // drdynvc opened before activation never gets the client's answer.
        || !WTSVirtualChannelManagerCheckFileDescriptorEx(m_channelManager, m_activated)) {
        m_ended = true;
        return false;
    }
    // A failed channel is closed alone; the connection goes on without it.
    if (m_clipboard && !m_clipboard->check()) {
        EventLog::error("clipboard channel failed");
        m_clipboard.reset();
    }
    if (m_graphics && !m_graphics->check()) {
        EventLog::error("graphics pipeline channel failed");
        m_graphics.reset();
    }
    if (m_sound && !m_sound->check()) {
        EventLog::error("sound channel failed");
        m_sound.reset();
    }
    if (m_sound)
        m_sound->pump();
    // Comes after the library has processed input, so an activation or a ready drdynvc from this
    // round is noticed at once.
    openChannels();
    if (m_activated && m_pendingSize) {
        // The pending size is cleared before the attempt, so a failing resize is logged once and
        // not repeated in each round.
        const auto [width, height] = *std::exchange(m_pendingSize, std::nullopt);
        std::string error;
        if (!resize(width, height, &error))
            EventLog::error(error);
        // The round stops here, as a resize that has started holds frames back until the client
        // activates again.
        return true;
    }
    if (m_display) {
        m_display->poll();
        // Taking the size removes the request from the rounds that follow only as far as the
        // channel does so; resize() itself ignores a size that is already in use.
        if (const auto size = m_display->takeRequestedSize()) {
            std::string error;
            if (!resize(size->width, size->height, &error))
                EventLog::error(error);
        }
    }
    // The order of the tests matters: the flag is cleared only while the session is active. If a
    // resize in this round has just cleared m_activated, the cookie stays pending until the next
    // activation.
    if (m_activated && std::exchange(m_cookiePending, false) && !AutoReconnectCookie::send(m_peer))
        EventLog::error("cannot send the auto-reconnect cookie");
    // m_refreshWanted is left as it is, so a wanted repaint is made up for later.
    if (!m_activated || m_suppressed)
        return true;
    const auto now = std::chrono::steady_clock::now();
    // With a rate of 0 or less, frames go out only when a refresh is wanted.
    if (m_refreshWanted || (m_fps > 0 && now >= m_nextFrame)) {
        // A send fails when the client has gone; DISCONNECTED says so.
        std::string error;
        if (!sendFrame(&error)) {
            m_ended = true;
            return false;
        }
    }
    return true;
}

void PeerSession::scheduleNextFrame()
{
    // Also guards the division below against a rate of 0.
    if (m_fps <= 0)
        return;
    const auto interval = std::chrono::microseconds(1000000 / m_fps);
    const auto now = std::chrono::steady_clock::now();
    // Counting from the planned time rather than from now keeps the rate steady. At 50 frames per
    // second the interval is 20 ms, so a frame due at 100 ms but sent at 104 ms is followed by one
    // due at 120 ms. Repaints on request pass through here too and push the next regular frame
    // back by one interval.
    m_nextFrame += interval;
    // A client that cannot keep up gets fewer frames rather than a backlog.
    if (m_nextFrame < now)
        m_nextFrame = now + interval;
}

bool PeerSession::sendFrame(std::string *error)
{
    if (!m_activated) {
        *error = "no active session";
        return false;
    }
    // Only the band changes between frames; refreshes and new sizes need the whole desktop.
    const bool whole = m_refreshWanted || m_options.update == ServerOptions::Update::Full;
    // Cleared only after the line above has read it.
    m_refreshWanted = false;
    // A ready graphics pipeline takes over completely; otherwise the frame goes out as surface
    // commands.
    if (m_graphics && m_graphics->isReady())
        return sendGraphicsFrame(whole, error);
    rdpContext *context = m_peer->context;
    rdpSettings *settings = context->settings;
    rdpUpdate *update = context->update;
    const int width = m_painter.width();
    const int height = m_painter.height();
    const std::vector<uint8_t> &pixels = m_painter.paint(++m_sequence);
    const size_t stride = size_t(width) * 4;

    // Each command must fit into the client's largest reassembled update.
    UINT32 maxRequest = freerdp_settings_get_uint32(settings, FreeRDP_MultifragMaxRequestSize);
    // The floor of 16384 bytes also keeps the subtraction of 1024 below from wrapping around when
    // the client reports a very small value or 0.
    if (maxRequest < 0x4000)
        maxRequest = 0x4000;
    // 1024 bytes are left for headers. A desktop 1024 pixels wide has rows of 4096 bytes, so a
    // limit of 16384 gives 15360 / 4096, or 3 rows. The minimum of 1 keeps the loop below moving
    // forward.
    const int rowsPerCommand = std::clamp(int((maxRequest - 1024) / stride), 1, height);
    // One buffer serves all commands of the frame and is sized for the largest of them.
    std::vector<uint8_t> strip(stride * size_t(rowsPerCommand));

    // Markers need both the negotiated setting and a callback to send them; without either, the
    // frame goes out unmarked.
    const bool markers = freerdp_settings_get_bool(settings, FreeRDP_FrameMarkerCommandEnabled)
            && update->SurfaceFrameMarker;
    SURFACE_FRAME_MARKER marker = {SURFACECMD_FRAMEACTION_BEGIN, m_sequence};
    if (markers && !update->SurfaceFrameMarker(context, &marker)) {
        *error = "cannot send a frame marker";
        return false;
    }
    // The moving band lies at the bottom of the desktop, so a partial frame starts bandHeight rows
    // above the lower edge.
    const int first = whole ? 0 : height - FramePainter::bandHeight;
    for (int top = first; top < height; top += rowsPerCommand) {
        // The last command takes what is left: 100 rows at 30 per command go out as 30, 30, 30 and
        // 10.
        const int rows = std::min(rowsPerCommand, height - top);
        // Uncompressed surface bits are stored bottom-up.
        for (int r = 0; r < rows; ++r)
            std::memcpy(strip.data() + size_t(rows - 1 - r) * stride,
                        pixels.data() + size_t(top + r) * stride, stride);
        SURFACE_BITS_COMMAND command = {};
        command.cmdType = CMDTYPE_STREAM_SURFACE_BITS;
        command.destLeft = 0;
        // Positions are counted from the top of the desktop although the rows within the strip run
        // upwards. Right and bottom are exclusive.
        command.destTop = UINT32(top);
        command.destRight = UINT32(width);
        command.destBottom = UINT32(top + rows);
        command.bmp.bpp = 32;
        command.bmp.codecID = RDP_CODEC_ID_NONE;
        command.bmp.width = UINT16(width);
        command.bmp.height = UINT16(rows);
        // Counts only the rows filled this time; a short last strip leaves old data behind it in
        // the buffer.
        command.bmp.bitmapDataLength = UINT32(stride * size_t(rows));
        command.bmp.bitmapData = strip.data();
        command.skipCompression = TRUE;
        if (!update->SurfaceBits(context, &command)) {
            *error = "cannot send surface bits";
            return false;
        }
    }
    // The same structure is used again so that the end marker carries the frame number of the
    // begin marker.
    marker.frameAction = SURFACECMD_FRAMEACTION_END;
    if (markers && !update->SurfaceFrameMarker(context, &marker)) {
        *error = "cannot send a frame marker";
        return false;
    }
    EventLog::line("FRAME seq=" + std::to_string(m_sequence) + " width=" + std::to_string(width)
                   + " height=" + std::to_string(height));
    scheduleNextFrame();
    return true;
}

// Reached only through sendFrame(), which has checked that the session is active and the pipeline
// ready, and has cleared m_refreshWanted.
bool PeerSession::sendGraphicsFrame(bool whole, std::string *error)
{
    const int width = m_painter.width();
    const int height = m_painter.height();
    const std::vector<uint8_t> &pixels = m_painter.paint(++m_sequence);
    // The channel receives the full picture together with the first row to send: 0 for the whole
    // desktop, otherwise the start of the band.
    const int top = whole ? 0 : height - FramePainter::bandHeight;
    if (!m_graphics->sendFrame(m_sequence, pixels, width, height, top, error))
        return false;
    EventLog::line("GFX_FRAME seq=" + std::to_string(m_sequence) + " width=" + std::to_string(width)
                   + " height=" + std::to_string(height) + " codec=planar");
    scheduleNextFrame();
    return true;
}

// Works only in an active session. The colour pointer is sent as a bitmap, the other two as system
// pointer types.
bool PeerSession::sendPointer(Pointer pointer, std::string *error)
{
    if (!m_activated) {
        *error = "no active session";
        return false;
    }
    rdpContext *context = m_peer->context;
    rdpPointerUpdate *updates = context->update->pointer;
    bool sent = false;
    if (pointer == Pointer::Color) {
        constexpr int size = 32;
        // 32-bit XOR data, bottom-up: a red square with a black border; the AND mask is empty.
        std::vector<BYTE> xorMask(size * size * 4);
        // One bit per pixel makes 32 * 32 / 8, or 128 bytes, against 4096 bytes for the colours;
        // both fit the 16-bit length fields below.
        std::vector<BYTE> andMask(size * size / 8, 0);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // Turns the picture upside down for the bottom-up format: row 0 starts at 31 * 32
                // * 4, or byte 3968, and row 31 at byte 0.
                BYTE *p = xorMask.data() + (size_t(size - 1 - y) * size + size_t(x)) * 4;
                const bool border = x == 0 || y == 0 || x == size - 1 || y == size - 1;
                // The bytes are blue, green, red and alpha. Inner pixels get full red, the border
                // stays black, and both are opaque.
                p[0] = 0;
                p[1] = 0;
                p[2] = border ? 0 : 0xff;
                p[3] = 0xff;
            }
        }
        POINTER_NEW_UPDATE update = {};
        update.xorBpp = 32;
        update.colorPtrAttr.cacheIndex = 0;
        // The two hot spot values differ, so swapped axes would show.
        update.colorPtrAttr.hotSpotX = 3;
        update.colorPtrAttr.hotSpotY = 5;
        update.colorPtrAttr.width = size;
        update.colorPtrAttr.height = size;
        update.colorPtrAttr.lengthAndMask = UINT16(andMask.size());
        update.colorPtrAttr.lengthXorMask = UINT16(xorMask.size());
        update.colorPtrAttr.xorMaskData = xorMask.data();
        update.colorPtrAttr.andMaskData = andMask.data();
        sent = updates->PointerNew(context, &update);
    } else {
        POINTER_SYSTEM_UPDATE update = {};
        update.type = pointer == Pointer::Hidden ? SYSPTR_NULL : SYSPTR_DEFAULT;
        sent = updates->PointerSystem(context, &update);
    }
    if (!sent) {
        *error = "cannot send the pointer";
        return false;
    }
    EventLog::line(std::string("POINTER ")
                   + (pointer == Pointer::Color            ? "color"
                              : pointer == Pointer::Hidden ? "hidden"
                                                           : "default"));
    return true;
}

// Ends the session with a reason the client can read. The order is essential: the error info has
// to leave before the session is closed, and the client needs time to read it before Disconnect()
// ends the connection.
bool PeerSession::logoff(std::string *error)
{
    rdpRdp *rdp = m_peer->context->rdp;
    // This only stores the reason; the call below sends it.
    freerdp_set_error_info(rdp, ERRINFO_LOGOFF_BY_USER);
    if (!freerdp_send_error_info(rdp)) {
        *error = "cannot send the error info";
        return false;
    }
    m_peer->Close(m_peer);
    lingerUntilClientCloses();
    m_peer->Disconnect(m_peer);
    // Stops iterate() and keeps the destructor from disconnecting a second time.
    m_ended = true;
    m_activated = false;
    return true;
}

void PeerSession::lingerUntilClientCloses()
{
    // Closing with unread input makes the kernel reset the connection, and the reset can
    // destroy the goodbye before the client has read it. So half-close and wait for the client.
    const int fd = m_peer->sockfd;
    ::shutdown(fd, SHUT_WR);
    // Limits the wait to about two seconds for a client that never closes its side.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char buffer[16384];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p = {fd, POLLIN, 0};
        // The short timeout of 50 ms lets the loop look at the deadline even if the client stays
        // silent.
        if (::poll(&p, 1, 50) < 0)
            return;
        // Reads only when poll() reports something, so the read does not block the loop. Data is
        // thrown away; a result of 0 means that the client has closed, and a negative one that the
        // connection is broken.
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && ::read(fd, buffer, sizeof buffer) <= 0)
            return;
    }
}

// Cuts the connection without a reason or a wait, unlike logoff(), so to the client it looks like
// a lost network.
void PeerSession::drop()
{
    ::shutdown(m_peer->sockfd, SHUT_RDWR);
    m_peer->Disconnect(m_peer);
    m_ended = true;
    m_activated = false;
}

// Starts a resize but does not finish it: true means that the request was sent or was not needed.
// The new size takes effect in onActivate(), when the client has confirmed it.
bool PeerSession::resize(int width, int height, std::string *error)
{
    if (!m_activated) {
        *error = "no active session";
        return false;
    }
    rdpContext *context = m_peer->context;
    rdpSettings *settings = context->settings;
    // An unchanged size leaves the session active, so neither a RESIZING nor a new ACTIVATED line
    // follows.
    if (width == m_painter.width() && height == m_painter.height())
        return true;
    EventLog::line("RESIZING width=" + std::to_string(width) + " height=" + std::to_string(height));
    // The settings have to change first, because the resize makes the library announce the desktop
    // size stored there.
    if (!freerdp_settings_set_uint32(settings, FreeRDP_DesktopWidth, UINT32(width))
        || !freerdp_settings_set_uint32(settings, FreeRDP_DesktopHeight, UINT32(height))) {
        *error = "cannot set the desktop size";
        return false;
    }
    // Frames wait for the reactivation that the resize starts.
    m_activated = false;
    if (!context->update->DesktopResize(context)) {
        *error = "cannot send the desktop resize";
        return false;
    }
    return true;
}

// A rate of 0 or less stops the regular frames and leaves only wanted refreshes.
void PeerSession::setFps(int fps)
{
    m_fps = fps;
    // Makes the next frame due at once, so a new rate does not wait for a time planned under the
    // old one.
    m_nextFrame = std::chrono::steady_clock::now();
}
