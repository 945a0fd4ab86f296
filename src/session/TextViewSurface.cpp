#include "TextViewSurface.h"

#include "PlainMessageBox.h"
#include "SessionBackend.h"
#include "SessionBanner.h"
#include "SessionTab.h"
#include "TerminalStyle.h"
#include "TerminalView.h"

#include <QVBoxLayout>

namespace {

constexpr int smallestFontSize = 6;

} // namespace

TextViewSurface::TextViewSurface(SessionTab *tab, const QFont &font, const QString &placeholder)
    : SessionSurface(tab)
    , m_view(new TerminalView(tab))
{
    m_view->setFont(font);
    m_view->setMinimumHeight(260);
    m_view->setReadOnly(true);
    m_view->setPlaceholderText(placeholder);
    connect(m_view, &TerminalView::inputGenerated, this, &SessionSurface::inputGenerated);
}

void TextViewSurface::addWidgets(QVBoxLayout *layout, SessionBanner *banner)
{
    layout->addWidget(banner);
    layout->addWidget(m_view, 1);
}

void TextViewSurface::connectBackend(SessionBackend *backend, Qt::ConnectionType type)
{
    connect(m_view, &TerminalView::terminalSizeChanged, backend,
            &SessionBackend::updateTerminalSize, type);
    connect(this, &TextViewSurface::hostKeyAnswered, backend, &SessionBackend::confirmHostKey,
            type);
    connect(
            backend, &SessionBackend::outputReceived, this,
            [this](const QString &text) {
                if (!text.isEmpty())
                    m_view->appendOutput(text);
            },
            type);
    connect(backend, &SessionBackend::hostKeyConfirmationRequested, this,
            &TextViewSurface::askAboutHostKey, type);
}

void TextViewSurface::followState(SessionState state)
{
    m_view->setEnabled(state == SessionState::Connected);
    m_view->setFocus();
}

bool TextViewSurface::showsText() const
{
    return true;
}

void TextViewSurface::applyTheme(const QString &name)
{
    m_view->applyTheme(name);
}

void TextViewSurface::clear()
{
    m_view->clear();
    if (tab()->state() == SessionState::Connected)
        Q_EMIT inputGenerated(QString(QChar(12)));
    m_view->setFocus();
}

std::optional<int> TextViewSurface::steppedFontSize(int step) const
{
    const int size = m_view->font().pointSize() + step;
    return size >= smallestFontSize ? std::optional<int>(size) : std::nullopt;
}

std::optional<int> TextViewSurface::defaultFontSize() const
{
    return TerminalStyle::terminalFont(0).pointSize();
}

bool TextViewSurface::applyFontSize(int size)
{
    m_view->setFontPointSize(size);
    return true;
}

void TextViewSurface::askAboutHostKey(const QString &prompt)
{
    const QString text = prompt.isEmpty()
            ? QStringLiteral("Unknown SSH host key. Do you trust this host?")
            : QStringLiteral("%1\n\nTrust and continue?").arg(prompt);
    const QMessageBox::StandardButton answer = PlainMessageBox::show(
            tab(), QMessageBox::Question, QStringLiteral("SSH Host Key Confirmation"), text,
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    Q_EMIT hostKeyAnswered(answer == QMessageBox::Yes);
}
