#pragma once

#include <QString>

// The RDP choices a user makes once for every session, typed, over the per-user settings store.
// Every key and stored text lives in RdpPreferences.cpp, as earlier versions wrote them.
class RdpPreferences
{
public:
    enum class ScalingMode { Fit = 0, Actual = 1, Dynamic = 2 };
    // When the keyboard goes to the remote side as a whole.
    enum class KeyboardGrab { Never = 0, Fullscreen = 1, Always = 2 };

    [[nodiscard]] static ScalingMode scalingMode();
    static void setScalingMode(ScalingMode mode);
    [[nodiscard]] static KeyboardGrab keyboardGrab();
    static void setKeyboardGrab(KeyboardGrab grab);
    // Empty: the local keyboard's layout. Otherwise an XKB name or a hex layout id.
    [[nodiscard]] static QString keyboardLayout();
    static void setKeyboardLayout(const QString &layout);

    // How long a server that has stopped answering keeps its session before it fails.
    [[nodiscard]] static int unresponsiveLimitSeconds();
    static void setUnresponsiveLimitSeconds(int seconds);
    static constexpr int kDefaultUnresponsiveLimitSeconds = 30;
    // The slim bar of controls above a remote desktop in its tab.
    [[nodiscard]] static bool showToolBar();
    static void setShowToolBar(bool shown);
    // Whether a server's first certificate waits for the user's consent instead of being trusted.
    [[nodiscard]] static bool askBeforeTrustingNewCertificates();
    static void setAskBeforeTrustingNewCertificates(bool ask);

    [[nodiscard]] static QString scalingModeName(ScalingMode mode);

    RdpPreferences() = delete;
};
