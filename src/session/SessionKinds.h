#pragma once

#include "Profile.h"

#include <memory>

class SessionKind;

// The session kinds the application registered, by protocol. GUI thread only.
namespace SessionKinds {

// Before the first tab: tabs keep their kind for their whole life. Replaces the kind registered
// for the protocol before, if any.
void add(Protocol protocol, std::unique_ptr<SessionKind> kind);
// The profile's kind; a profile of a protocol without one gets a tab that says so.
const SessionKind &forProfile(const Profile &profile);

} // namespace SessionKinds
