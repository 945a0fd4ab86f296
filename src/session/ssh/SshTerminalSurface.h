/*
 * Declares the surface that puts one terminal widget in a tab and lends the same widget to the
 * backend through terminal(), so ssh's output and the user's keys meet in one place.
 */
#pragma once

#include "SessionSurface.h"

#include <QFont>

class KodoTerm;

// The embedded terminal that `ssh` runs in. Once ssh has ended, Enter in it connects again.
class SshTerminalSurface : public SessionSurface
{
    Q_OBJECT

public:
    SshTerminalSurface(SessionTab *tab, const QFont &font);

    KodoTerm *terminal() const override { return m_terminal; }

    void addWidgets(QVBoxLayout *layout, SessionBanner *banner) override;
    void connectBackend(SessionBackend *backend, Qt::ConnectionType type) override;
    void followState(SessionState state) override;
    QString endedHint() const override;

    bool showsText() const override;
    void applyTheme(const QString &name) override;
    void clear() override;
    std::optional<int> steppedFontSize(int step) const override;
    std::optional<int> defaultFontSize() const override;
    bool applyFontSize(int size) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Created in the constructor with the tab as parent, which owns it; this class does not delete
    // it.
    KodoTerm *m_terminal = nullptr;
};
