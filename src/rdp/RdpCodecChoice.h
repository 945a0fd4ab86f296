#pragma once

#include <QString>

#include <freerdp/settings.h>

// Which codecs a connection offers the server for its graphics pipeline. Automatic offers them
// all and lets the server pick; the others narrow the offer, for a server that refuses the first
// one offered (a server without AVC444 may then drop H.264 altogether), or for a link where one
// codec is known to serve best. None asks for plain bitmap updates.
enum class RdpCodecChoice { Automatic, Avc444, Avc420, ProgressiveOnly, None };

namespace RdpCodecChoices {

// The names a profile stores: "automatic", "avc444", "avc420", "progressive" and "none". An
// unknown or empty name is Automatic, so a profile of a later version still connects.
RdpCodecChoice fromName(const QString &name);
QString name(RdpCodecChoice choice);
[[nodiscard]] bool apply(rdpSettings *settings, RdpCodecChoice choice);

} // namespace RdpCodecChoices
