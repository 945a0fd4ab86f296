#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>

#include <functional>

class RdpDisplayWidget;
class RdpFullscreenBar;

// A borderless fullscreen window that borrows a display widget from its place in a tab, on the
// screen of the tab's window, and gives it back to the same place when it is left.
class RdpFullscreenWindow : public QWidget
{
    Q_OBJECT

public:
    // disconnect: what the bar's Disconnect does to the display's session. area: the local
    // screens to cover, in screen coordinates; empty for the screen of the tab's window.
    static RdpFullscreenWindow *enter(RdpDisplayWidget *display,
                                      const std::function<void()> &disconnect,
                                      const QRect &area = {});
    // The fullscreen window that holds the display, if any.
    static RdpFullscreenWindow *holding(const RdpDisplayWidget *display);
    static void toggle(RdpDisplayWidget *display, const std::function<void()> &disconnect);

    RdpDisplayWidget *display() const { return m_display; }
    RdpFullscreenBar *bar() const { return m_bar; }
    void leave();

Q_SIGNALS:
    void left();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    RdpFullscreenWindow(RdpDisplayWidget *display, const std::function<void()> &disconnect,
                        const QRect &area);
    void cover(const QRect &area);

    RdpDisplayWidget *m_display = nullptr;
    RdpFullscreenBar *m_bar = nullptr;
    QPointer<QWidget> m_home;
    QPointer<QBoxLayout> m_homeLayout;
    int m_homeIndex = -1;
    int m_homeStretch = 0;
    bool m_grabBefore = false;
    bool m_leaving = false;
};
