// Bytes from a peer on the instance socket, read as the running instance reads them: the
// message, then its arguments, then the request they make. A complete message must read back
// the same once encoded again, and no part of it may be taken for a bad one, since the channel
// reads a message as it arrives.
#include "InstanceMessage.h"
#include "CommandLineRequest.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir empty;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonObject payload;
    const InstanceMessage::Decoded decoded = InstanceMessage::decode(input, &payload);
    if (decoded != InstanceMessage::Decoded::Complete)
        return 0;

    for (qsizetype length = 0; length < input.size(); ++length) {
        QJsonObject part;
        if (InstanceMessage::decode(input.left(length), &part)
            != InstanceMessage::Decoded::Incomplete)
            fail("the start of a complete message is not incomplete");
    }
    QJsonObject again;
    if (InstanceMessage::decode(InstanceMessage::encode(payload), &again)
                != InstanceMessage::Decoded::Complete
        || again != payload)
        fail("an encoded message does not read back");

    const std::optional<QStringList> arguments = InstanceMessage::argumentsOf(payload);
    if (!arguments)
        return 0;
    if (arguments->size() > InstanceMessage::maxArguments)
        fail("too many arguments taken");
    // The first argument names the program, as on a command line.
    const CommandLineRequest request = CommandLineRequest::parse(*arguments, empty.path());
    for (const Profile &profile : request.unstoredProfiles()) {
        if (profile.host.trimmed().isEmpty() || profile.host.trimmed().startsWith(QLatin1Char('-'))
            || profile.port < 1 || profile.port > 65535)
            fail("a handed-over link that should have been refused");
    }
    return 0;
}
