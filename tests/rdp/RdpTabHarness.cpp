/*
 * Builds a visible session tab around the real RDP backend and gives tests handles for driving it
 * and waiting on it. The constructor hands the tab a factory that creates the backend together
 * with its probe; from then on, actions go through the tab's own child widgets and results are
 * read from the probe, the event log or the last reported viewport. Child widgets are looked up on
 * each call, so after closeTab these lookups give null, an empty list or false.
 */
#include "RdpTabHarness.h"

#include "BuiltInSessionKinds.h"
#include "CredentialBar.h"
#include "RdpDisplayWidget.h"
#include "RdpSessionBackend.h"
#include "SessionEventLog.h"
#include "SessionTab.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

Profile RdpTabHarness::rdpProfile(quint16 port, const QString &securityMode, const QString &user)
{
    Profile profile;
    profile.name = QStringLiteral("Test desktop");
    profile.protocol = QStringLiteral("RDP");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = port;
    profile.username = user;
    profile.authMode = QStringLiteral("Password");
    profile.rdpSecurityMode = securityMode;
    return profile;
}

RdpTabHarness::RdpTabHarness(const Profile &profile, const SessionPreferences &preferences,
                             const RdpDeviceOptions &devices)
{
    registerBuiltInSessionKinds();
    const auto factory = [this](const Profile &p) -> std::unique_ptr<SessionBackend> {
        auto backend = std::make_unique<RdpSessionBackend>(p);
        // The probe connects before the backend is handed over, so it misses nothing emitted
        // afterwards. Another run of the factory replaces it, and references from probe() would
        // then dangle.
        m_probe = std::make_unique<RdpBackendProbe>(backend.get());
        return backend;
    };
    // The choices reach the backend as a stored profile carries them.
    Profile withDevices = profile;
    devices.writeTo(withDevices.settings);
    m_tab = std::make_unique<SessionTab>(withDevices, preferences, factory);
    if (RdpDisplayWidget *shown = display()) {
        QObject::connect(shown, &RdpDisplayWidget::viewportSizeChanged, m_tab.get(),
                         [this](int width, int height) {
                             m_reportedViewport = {width, height};
                         });
    }
    m_tab->resize(1100, 800);
    m_tab->show();
}

RdpTabHarness::~RdpTabHarness()
{
    // Members are destroyed in reverse order, which would take the probe before the tab; closing
    // here lets the tab go first.
    closeTab();
}

RdpDisplayWidget *RdpTabHarness::display() const
{
    return m_tab ? m_tab->findChild<RdpDisplayWidget *>() : nullptr;
}

bool RdpTabHarness::enterPassword(const QString &password, int timeoutMs)
{
    auto *bar = m_tab ? m_tab->findChild<CredentialBar *>() : nullptr;
    if (!bar || !RdpBackendProbe::waitFor([bar] { return bar->isPromptPending(); }, timeoutMs))
        return false;
    bar->passwordField()->setText(password);
    bar->connectButton()->click();
    return true;
}

bool RdpTabHarness::connectWithPassword(const QString &password, int timeoutMs)
{
    // timeoutMs covers only the wait for Connected; the prompt has its own default limit, so both
    // together can take 35 seconds.
    return enterPassword(password) && m_probe->waitForState(SessionState::Connected, timeoutMs);
}

QStringList RdpTabHarness::eventLog() const
{
    auto *log = m_tab ? m_tab->findChild<SessionEventLog *>() : nullptr;
    return log ? log->entryTexts() : QStringList();
}

bool RdpTabHarness::waitForLogLine(const QString &line, int timeoutMs) const
{
    return RdpBackendProbe::waitFor(
            [this, line] {
                for (const QString &entry : eventLog()) {
                    if (entry.endsWith(line))
                        return true;
                }
                return false;
            },
            timeoutMs);
}

bool RdpTabHarness::waitForOwnViewportReport(int timeoutMs) const
{
    const RdpDisplayWidget *shown = display();
    return shown
            && RdpBackendProbe::waitFor(
                    [this, shown] {
                        // The report is expected in device pixels: a width of 1100 at ratio 1.25
                        // must arrive as 1375.
                        const qreal ratio = std::clamp(shown->devicePixelRatioF(), 1.0, 4.0);
                        return m_reportedViewport
                                == QSize(qRound(shown->width() * ratio),
                                         qRound(shown->height() * ratio));
                    },
                    timeoutMs);
}

qint64 RdpTabHarness::closeTab()
{
    QElapsedTimer timer;
    timer.start();
    m_tab.reset();
    return timer.elapsed();
}
