#pragma once

#include <vterm.h>

// The one place that knows which libvterm this is built with. Release 0.2 changed both its
// interface and its parser: string callbacks get fragments, the state's resize callback owns
// the per-line arrays, and the parser reads ESC X, ESC ^ and ESC _ as strings, gives a DCS
// command bytes of its own, ends a string at any escape other than ESC \ and no longer starts
// a sequence on [, ] or P after intermediates. Checked against 0.1.4 and 0.3.3; the
// differential fuzz target in fuzz/outputfilter tells for any other release.
#if VTERM_VERSION_MAJOR > 0 || VTERM_VERSION_MINOR >= 2
#define KODOTERM_VTERM_0_2 1
#else
#define KODOTERM_VTERM_0_2 0
#endif

namespace VTermVersion {

inline constexpr bool atLeast02 = KODOTERM_VTERM_0_2 != 0;

} // namespace VTermVersion
