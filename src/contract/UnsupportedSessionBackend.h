#pragma once

#include "SessionBackend.h"

// Stands in for protocols without an implementation: every connect fails with a clear message.
class UnsupportedSessionBackend : public SessionBackend
{
    Q_OBJECT

public:
    explicit UnsupportedSessionBackend(const Profile &profile);

public Q_SLOTS:
    void connectSession(SessionConnectOptions options) override;
    void disconnectSession() override;
    void reconnectSession(SessionConnectOptions options) override;
    void sendInput(QString input) override;
    void confirmHostKey(bool trustHost) override;
    void updateTerminalSize(int columns, int rows) override;
};
