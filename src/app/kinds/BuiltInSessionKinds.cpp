/*
 * Registers both session kinds once per process, through a function-local static whose initialiser
 * runs a lambda.
 */
#include "BuiltInSessionKinds.h"

#include "RdpSessionKind.h"
#include "SessionKinds.h"
#include "SshSessionKind.h"

void registerBuiltInSessionKinds()
{
    // C++ runs this initialiser exactly once, even with concurrent callers.
    static const bool registered = [] {
        SessionKinds::add(Protocol::Ssh, std::make_unique<SshSessionKind>());
        SessionKinds::add(Protocol::Rdp, std::make_unique<RdpSessionKind>());
        return true;
    }();
    Q_UNUSED(registered);
}
