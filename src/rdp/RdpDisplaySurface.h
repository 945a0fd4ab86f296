#pragma once

#include "SessionSurface.h"

#include "SshRoute.h"

#include <functional>

class KodoTerm;
class RdpCertificateNotice;
class RdpDisplayWidget;
class RdpToolBar;
class SshTunnel;

// The remote desktop of a tab, its tool bar and certificate notice above it and the banner laid
// over it. Carries the
// pictures, pointer and clipboard between the RDP backend and the display; the system clipboard
// goes across only while the session is connected.
class RdpDisplaySurface : public SessionSurface
{
    Q_OBJECT

public:
    explicit RdpDisplaySurface(SessionTab *tab);

    RdpDisplayWidget *display() const { return m_display; }

    void addWidgets(QVBoxLayout *layout, SessionBanner *banner) override;
    void connectBackend(SessionBackend *backend, Qt::ConnectionType type) override;
    void followState(SessionState state) override;
    void followResponsiveness(bool responding) override;
    bool cancelConnectStep() override;

    // The SSH step of a profile behind a jump host: ssh runs in a terminal below the display,
    // where its questions are answered, and ready() gets the tunnel's port. A tunnel that is
    // up already is used again. The tunnel ends with the session and with the tab.
    void openTunnel(const SshRoute &route, const std::function<void(int port)> &ready,
                    const std::function<void(const QString &reason)> &failed);
    KodoTerm *tunnelTerminal() const { return m_tunnelTerminal; }

Q_SIGNALS:
    void localClipboardTextChanged(QString text);

private:
    void applyMonitorChoice();
    void onRemoteClipboardTextChanged(const QString &text);
    void onSystemClipboardChanged();

    RdpDisplayWidget *m_display = nullptr;
    RdpToolBar *m_toolBar = nullptr;
    QVBoxLayout *m_layout = nullptr;
    KodoTerm *m_tunnelTerminal = nullptr;
    SshTunnel *m_tunnel = nullptr;
    bool m_tunnelPending = false;
    RdpCertificateNotice *m_certificateNotice = nullptr;
    QString m_lastClipboardText;
    bool m_monitorChoiceApplied = false;
};
