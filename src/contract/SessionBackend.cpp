#include "SessionBackend.h"

SessionBackend::SessionBackend(const Profile &profile)
    : m_profile(profile)
{ }

SessionBackend::~SessionBackend() = default;

void SessionBackend::cancelPendingReconnect() { }
