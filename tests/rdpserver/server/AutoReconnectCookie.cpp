/*
 * Issues one auto-reconnect cookie per process and judges the proof a returning client sends back.
 * send() puts the shared random bits in the extended log-on info, and received() uses the same
 * bits as the HMAC key for the verifier it expects. Both get them from randomBits(), so a cookie
 * sent on one connection still verifies on a later one until the process ends.
 */
#include "AutoReconnectCookie.h"

#include "EventLog.h"

#include <freerdp/peer.h>
#include <freerdp/session.h>
#include <freerdp/settings.h>
#include <freerdp/update.h>
#include <winpr/crypto.h>

#include <array>
#include <cstring>
#include <random>

namespace AutoReconnectCookie {

namespace {

constexpr UINT32 kLogonId = 0x4b52;
constexpr size_t kRandomSize = 16;
constexpr size_t kClientRandomSize = 32;

const std::array<BYTE, kRandomSize> &randomBits()
{
    // A function-local static is filled once, on the first call, even if several threads arrive
    // together. Drawing new bits on each call would make every returned cookie fail.
    static const std::array<BYTE, kRandomSize> bits = [] {
        std::array<BYTE, kRandomSize> made {};
        std::random_device device;
        for (BYTE &byte : made)
            byte = BYTE(device());
        return made;
    }();
    return bits;
}

} // namespace

bool send(freerdp_peer *peer)
{
    rdpUpdate *update = peer->context->update;
    if (!update || !update->SaveSessionInfo)
        return false;
    logon_info_ex info {};
    info.haveCookie = TRUE;
    info.LogonId = kLogonId;
    std::memcpy(info.ArcRandomBits, randomBits().data(), kRandomSize);
    if (!update->SaveSessionInfo(peer->context, INFO_TYPE_LOGON_EXTENDED_INF, &info))
        return false;
    EventLog::line("ARC_SENT logon_id=" + EventLog::hex(kLogonId, 8));
    return true;
}

std::string received(const rdpSettings *settings)
{
    const auto *cookie = static_cast<const ARC_CS_PRIVATE_PACKET *>(
            freerdp_settings_get_pointer(settings, FreeRDP_ClientAutoReconnectCookie));
    if (!cookie || cookie->cbLen == 0)
        return {};
    // The verifier is keyed with the cookie's random bits over the client random, which is all
    // zeros under TLS and NLA.
    std::array<BYTE, kClientRandomSize> clientRandom {};
    const UINT32 randomLength = freerdp_settings_get_uint32(settings, FreeRDP_ClientRandomLength);
    const auto *given = static_cast<const BYTE *>(
            freerdp_settings_get_pointer(settings, FreeRDP_ClientRandom));
    // A shorter random keeps its zero tail and a longer one is cut, so the HMAC below covers 32
    // bytes either way.
    if (given && randomLength > 0)
        std::memcpy(clientRandom.data(), given, std::min<size_t>(randomLength, kClientRandomSize));
    BYTE expected[WINPR_MD5_DIGEST_LENGTH] = {};
    const bool computed
            = winpr_HMAC(WINPR_MD_MD5, randomBits().data(), kRandomSize, clientRandom.data(),
                         clientRandom.size(), expected, sizeof(expected));
    // A digest that could not be computed also counts as "bad".
    const bool matches
            = computed && std::memcmp(expected, cookie->securityVerifier, sizeof(expected)) == 0;
    return "ARC_RECEIVED logon_id=" + EventLog::hex(cookie->logonId, 8)
            + " verifier=" + (matches ? "ok" : "bad");
}

} // namespace AutoReconnectCookie
