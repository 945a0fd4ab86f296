// Command lines of NUL-separated arguments, read as a start of the program reads them, and each
// argument on its own as an ssh:// or rdp:// link. A link that is taken must name a host that
// cannot pass for an option and a port in range, and a request handed to another instance must
// read there as it did here.
#include "SessionLink.h"
#include "CommandLineRequest.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    std::abort();
}

void checkProfile(const Profile &profile, const QString &source)
{
    if (profile.host.trimmed().isEmpty())
        fail("a taken link without a host", source);
    if (profile.host.trimmed().startsWith(QLatin1Char('-'))
        || profile.username.trimmed().startsWith(QLatin1Char('-')))
        fail("a taken link reads as an option", source);
    if (profile.port < 1 || profile.port > 65535)
        fail("a taken link with its port out of range", source);
    // The canonical text exactly: a link names its protocol as a store writes it.
    if (profile.protocol != protocolText(Protocol::Ssh)
        && profile.protocol != protocolText(Protocol::Rdp))
        fail("a taken link of another protocol", source);
}

QString describe(const CommandLineRequest &request)
{
    QStringList parts;
    parts << request.storedProfileNames().join(QLatin1Char('\x1f'));
    for (const Profile &profile : request.unstoredProfiles())
        parts << profile.protocol + QLatin1Char(' ') + profile.username + QLatin1Char('@')
                        + profile.host + QLatin1Char(':') + QString::number(profile.port);
    parts << QString::number(request.wantsNewProfile())
          << QString::number(request.wantsQuickConnect());
    return parts.join(QLatin1Char('\n'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // .rdp files named on the command line are looked for here only, where there are none.
    static QTemporaryDir empty;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList arguments {QStringLiteral("kestrune")};
    for (const QByteArray &argument : input.split('\0'))
        arguments << QString::fromUtf8(argument);

    for (const QString &argument : std::as_const(arguments)) {
        const SessionLink link = SessionLink::parse(argument);
        if (link.isValid())
            checkProfile(link.profile, argument);
    }

    const CommandLineRequest request = CommandLineRequest::parse(arguments, empty.path());
    if (request.endsAtOnce()) {
        if (request.exitCode() == 0 && request.asksForAnything())
            fail("a request that ends at once asks for sessions", arguments.join(QLatin1Char(' ')));
        return 0;
    }
    for (const Profile &profile : request.unstoredProfiles())
        checkProfile(profile, arguments.join(QLatin1Char(' ')));

    // What another instance reads from the handed-over arguments, in another directory.
    const CommandLineRequest forwarded
            = CommandLineRequest::parse(request.forwardedArguments(), QDir::rootPath());
    if (forwarded.endsAtOnce() || describe(forwarded) != describe(request))
        fail("a handed-over request reads differently",
             describe(request) + QStringLiteral("\n--\n") + describe(forwarded));
    return 0;
}
