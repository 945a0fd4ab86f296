#pragma once

#include "RdpInputEvent.h"

#include <freerdp/input.h>

// Turns queued key, mouse and wheel requests into FreeRDP input calls; scan codes are set-1
// make codes with 0x100 marking an extended key.
namespace RdpInputTranslator {

quint32 nativeScanCodeToRdp(quint32 native);
quint32 qtKeyToScancode(int key, bool keypad, quint32 native);
// The scan code a key event is sent as, 0 when it has none and goes as Unicode text. A key of
// the local keyboard (physicalKey, with native its set-1 code) goes as its position, which the
// server reads with the layout it was given; other events go as the key value's place on a US
// keyboard.
quint32 keyScanCode(int key, int modifiers, quint32 native, bool physicalKey = false);
// Each entry is one pointer-flags value to send, in order.
QList<quint16> wheelFlags(int deltaX, int deltaY);

void apply(rdpInput *input, const RdpInputEvent &event);

} // namespace RdpInputTranslator
