#pragma once

#include "SessionSurface.h"

#include <QFont>

class TerminalView;

// A plain text view for sessions without a terminal of their own: it shows what the backend sends
// and passes typed text on.
class TextViewSurface : public SessionSurface
{
    Q_OBJECT

public:
    TextViewSurface(SessionTab *tab, const QFont &font, const QString &placeholder);

    void addWidgets(QVBoxLayout *layout, SessionBanner *banner) override;
    void connectBackend(SessionBackend *backend, Qt::ConnectionType type) override;
    void followState(SessionState state) override;

    bool showsText() const override;
    void applyTheme(const QString &name) override;
    void clear() override;
    std::optional<int> steppedFontSize(int step) const override;
    std::optional<int> defaultFontSize() const override;
    bool applyFontSize(int size) override;

Q_SIGNALS:
    void hostKeyAnswered(bool trustHost);

private:
    void askAboutHostKey(const QString &prompt);

    TerminalView *m_view = nullptr;
};
