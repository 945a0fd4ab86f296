/*
 * Gives backends defaults for what they may leave out: no password questions, nothing to cancel,
 * credentials ignored.
 */
#include "SessionBackend.h"

SessionBackend::SessionBackend(const Profile &profile)
    : m_profile(profile)
{ }

SessionBackend::~SessionBackend() = default;

bool SessionBackend::asksForPassword() const
{
    return false;
}

void SessionBackend::cancelPendingReconnect() { }

void SessionBackend::provideCredentials(QString, SecretString) { }
