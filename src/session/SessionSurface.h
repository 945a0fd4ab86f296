#pragma once

#include "SessionState.h"

#include <QObject>
#include <QString>

#include <optional>

class KodoTerm;
class QVBoxLayout;
class SessionBackend;
class SessionBanner;
class SessionTab;

// What shows one tab's session and takes its input, made by the tab's SessionKind. It puts its
// widgets into the tab and connects them to the backend; the tab tells it how the session goes.
// Text surfaces also take a theme and a font size; the defaults suit a surface without text.
class SessionSurface : public QObject
{
    Q_OBJECT

public:
    explicit SessionSurface(SessionTab *tab);

    SessionTab *tab() const { return m_tab; }

    // The widgets in the tab's layout, with the banner above them or laid over them.
    virtual void addWidgets(QVBoxLayout *layout, SessionBanner *banner) = 0;
    // Both ways between backend and surface. Every connection from the backend has this surface
    // as its receiver, so that the tab can cut them all at once.
    virtual void connectBackend(SessionBackend *backend, Qt::ConnectionType type) = 0;
    // What takes input and the focus as the session's state changes.
    virtual void followState(SessionState state) = 0;
    // A connected server stopped answering, or answers again.
    virtual void followResponsiveness(bool responding);
    // Shown under the banner once the session has ended.
    virtual QString endedHint() const;

    virtual bool showsText() const;
    virtual void applyTheme(const QString &name);
    virtual void clear();
    // The size a step of whole points leads to, none below the smallest or without text.
    virtual std::optional<int> steppedFontSize(int step) const;
    virtual std::optional<int> defaultFontSize() const;
    // False when the surface has no font to size.
    virtual bool applyFontSize(int size);
    // Ends a step of the surface's own before the connect (a tunnel on its way); false when there
    // was none.
    virtual bool cancelConnectStep();
    // The terminal the user types into, for broadcast input and session logs; none without one.
    virtual KodoTerm *terminal() const;

Q_SIGNALS:
    // Text typed for the backend, in a surface that does not talk to it by itself.
    void inputGenerated(QString input);
    void reconnectRequested();
    // The surface changed its own font size (its menu, Ctrl+wheel).
    void fontSizeChanged(int pointSize);

private:
    SessionTab *m_tab = nullptr;
};
