#pragma once

#include "SessionBackend.h"

#include <memory>

// The backend a session tab puts on its worker thread for the profile, made by the profile's
// session kind; a kind whose backend must live beside its surface gets a stand-in instead. The
// result has no parent, so that it can be moved to a worker thread.
std::unique_ptr<SessionBackend> createSessionBackend(const Profile &profile);
