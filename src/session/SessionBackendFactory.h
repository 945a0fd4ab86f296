#pragma once

#include "SessionBackend.h"

#include <memory>

// Picks the backend for a profile's protocol. The result has no parent, so that it can be moved
// to a worker thread.
std::unique_ptr<SessionBackend> createSessionBackend(const Profile &profile);
