#pragma once

#include "Profile.h"
#include "RdpBackendProbe.h"
#include "RdpDeviceOptions.h"
#include "SessionPreferences.h"

#include <QPointer>
#include <QSize>
#include <QStringList>

#include <memory>

class RdpDisplayWidget;
class RdpSessionBackend;
class SessionTab;

// A real SessionTab running the real RDP backend on its worker thread, with a probe on the
// backend's signals. The tab starts connecting at once and asks for the password once the
// server wants one.
class RdpTabHarness
{
public:
    static Profile rdpProfile(quint16 port, const QString &securityMode,
                              const QString &user = QStringLiteral("tester"));

    explicit RdpTabHarness(const Profile &profile,
                           const SessionPreferences &preferences = SessionPreferences(),
                           // Written into the profile's settings.
                           const RdpDeviceOptions &devices = {});
    ~RdpTabHarness();

    SessionTab *tab() const { return m_tab.get(); }
    RdpBackendProbe &probe() { return *m_probe; }
    RdpDisplayWidget *display() const;

    // Waits for the credential bar's question and answers it.
    bool enterPassword(const QString &password, int timeoutMs = 15000);
    bool connectWithPassword(const QString &password, int timeoutMs = 20000);
    QStringList eventLog() const;
    bool waitForLogLine(const QString &line, int timeoutMs = 15000) const;
    // The display reports its size some time after each resize, and a late report of its own
    // overrides a size a test made it report. Waits until it has reported the size it has now.
    bool waitForOwnViewportReport(int timeoutMs = 15000) const;
    QSize reportedViewport() const { return m_reportedViewport; }
    // Destroys the tab; returns how long that took in milliseconds.
    qint64 closeTab();

private:
    std::unique_ptr<SessionTab> m_tab;
    std::unique_ptr<RdpBackendProbe> m_probe;
    QSize m_reportedViewport;
};
