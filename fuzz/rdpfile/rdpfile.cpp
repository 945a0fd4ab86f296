#include "RdpFileParser.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const RdpFileImport result = RdpFileParser::parse(bytes, QStringLiteral("fuzz.rdp"));
    // A refused file never hands out a host; an accepted one always does.
    if (result.error.isEmpty() == result.profile.host.isEmpty())
        __builtin_trap();
    return 0;
}
