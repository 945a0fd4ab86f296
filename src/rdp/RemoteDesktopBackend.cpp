#include "RemoteDesktopBackend.h"

RemoteDesktopBackend::RemoteDesktopBackend(const Profile &profile)
    : SessionBackend(profile)
{ }

RemoteDesktopBackend::~RemoteDesktopBackend() = default;

void RemoteDesktopBackend::updateDisplayScale(double) { }

void RemoteDesktopBackend::setClipboardText(QString) { }

void RemoteDesktopBackend::sendKeyEvent(int, uint, QString, bool, int) { }

void RemoteDesktopBackend::sendMouseMoveEvent(int, int) { }

void RemoteDesktopBackend::sendMouseButtonEvent(int, int, int, bool) { }

void RemoteDesktopBackend::sendMouseWheelEvent(int, int, int, int) { }
