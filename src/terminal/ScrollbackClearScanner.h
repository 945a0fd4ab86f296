#pragma once

#include <QtGlobal>

// Finds "erase saved lines" (CSI 3 J, what `clear` sends) in program output, which this
// libvterm swallows without telling. An escape always starts a new sequence, so the exact byte
// pattern can only be that sequence; the match survives being split over writes.
class ScrollbackClearScanner
{
public:
    // Offset just past the first complete sequence in bytes, or -1 when there is none.
    qsizetype scan(const char *bytes, qsizetype length);
    void reset() { m_matched = 0; }

private:
    int m_matched = 0;
};
