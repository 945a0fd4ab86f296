#pragma once

#include <QString>

// One request from a slot to the protocol thread. Fields a type does not use stay zero or empty.
struct RdpInputEvent
{
    enum Type : int {
        Key = 0,
        MouseMove = 1,
        MouseButton = 2,
        MouseWheel = 3,
        Resize = 4,
        ClipboardText = 5
    };

    int type = Key;
    int key = 0;
    unsigned int nativeScanCode = 0;
    // The event came from a key of the local keyboard, whether or not its position has a scan
    // code; synthetic events have none.
    bool physicalKey = false;
    QString text;
    bool pressed = false;
    int modifiers = 0;
    int x = 0;
    int y = 0;
    int button = 0;
    int deltaX = 0;
    int deltaY = 0;
    int width = 0;
    int height = 0;
};
