#pragma once

#include "SessionSurface.h"

class RdpDisplayWidget;
class RdpToolBar;

// The remote desktop of a tab, its tool bar above it and the banner laid over it. Carries the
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

Q_SIGNALS:
    void localClipboardTextChanged(QString text);

private:
    void onRemoteClipboardTextChanged(const QString &text);
    void onSystemClipboardChanged();

    RdpDisplayWidget *m_display = nullptr;
    RdpToolBar *m_toolBar = nullptr;
    QString m_lastClipboardText;
};
