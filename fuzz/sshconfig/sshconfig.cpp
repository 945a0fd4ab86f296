#include "SshConfigLine.h"
#include "SshConfigScanner.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const SshConfigLine parsed = SshConfigLine::parse(line);
        if (!parsed.error.isEmpty() && !parsed.arguments.isEmpty())
            __builtin_trap();
    }

    // Include lines would read the machine's files; the fuzzer looks at the text alone.
    SshConfigScanner scanner(QStringLiteral("/nonexistent"));
    scanner.setFollowIncludes(false);
    scanner.scanText(text, QStringLiteral("fuzz"));
    // Every name handed on must be one ssh can only take as a destination.
    for (const QString &host : scanner.hosts()) {
        if (host.isEmpty() || !SshConfigScanner::hostProblem(host).isEmpty()
            || host.contains(QLatin1Char('*')))
            __builtin_trap();
    }
    return 0;
}
