#pragma once

#include <QString>

// The RDP choices a user makes once for every session, in the per-user settings store.
namespace RdpPreferences {

enum class ScalingMode { Fit = 0, Actual = 1, Dynamic = 2 };
// When the keyboard goes to the remote side as a whole.
enum class KeyboardGrab { Never = 0, Fullscreen = 1, Always = 2 };

ScalingMode scalingMode();
void setScalingMode(ScalingMode mode);
KeyboardGrab keyboardGrab();
void setKeyboardGrab(KeyboardGrab grab);
// Empty: the local keyboard's layout. Otherwise an XKB name or a hex layout id.
QString keyboardLayout();
void setKeyboardLayout(const QString &layout);

// How long a server that has stopped answering keeps its session before it fails.
int unresponsiveLimitSeconds();
void setUnresponsiveLimitSeconds(int seconds);
constexpr int kDefaultUnresponsiveLimitSeconds = 30;
// The slim bar of controls above a remote desktop in its tab.
bool showToolBar();
void setShowToolBar(bool shown);

// Whether a server's first certificate waits for the user's consent instead of being trusted.
bool askBeforeTrustingNewCertificates();
void setAskBeforeTrustingNewCertificates(bool ask);

QString scalingModeName(ScalingMode mode);

} // namespace RdpPreferences
