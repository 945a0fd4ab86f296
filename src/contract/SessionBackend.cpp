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

void SessionBackend::providePassword(SecretString) { }

void SessionBackend::updateDisplayScale(double) { }

void SessionBackend::setClipboardText(QString) { }

void SessionBackend::sendKeyEvent(int, uint, QString, bool, int) { }

void SessionBackend::sendMouseMoveEvent(int, int) { }

void SessionBackend::sendMouseButtonEvent(int, int, int, bool) { }

void SessionBackend::sendMouseWheelEvent(int, int, int, int) { }
