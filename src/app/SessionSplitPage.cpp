#include "SessionSplitPage.h"

#include "KodoTerm.h"
#include "SessionStateColour.h"
#include "SessionSurface.h"
#include "SessionTab.h"
#include "VisibleText.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One session in the split, under a header that reads as its tab label would.
class SessionPane : public QFrame
{
public:
    SessionPane(SessionTab *tab, SessionSplitPage *page)
        : QFrame(page)
        , m_page(page)
        , m_tab(tab)
    {
        setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
        auto *header = new QWidget(this);
        auto *headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(6, 2, 2, 2);
        m_title = new QLabel(header);
        m_title->setTextFormat(Qt::PlainText);
        headerLayout->addWidget(m_title, 1);
        auto *back = new QToolButton(header);
        back->setText(SessionSplitPage::tr("Back to Tabs"));
        back->setToolTip(SessionSplitPage::tr("Give this session its own tab again"));
        back->setAutoRaise(true);
        // The keyboard stays with the session: a space typed there must not press this.
        back->setFocusPolicy(Qt::NoFocus);
        headerLayout->addWidget(back);
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        layout->addWidget(header);
        layout->addWidget(tab, 1);
        tab->show();
        QObject::connect(back, &QToolButton::clicked, page,
                         [page, tab] { Q_EMIT page->backToTabsRequested(tab); });
        QObject::connect(header, &QWidget::customContextMenuRequested, page,
                         [page, tab, header](const QPoint &position) {
                             Q_EMIT page->contextMenuRequested(tab, header->mapToGlobal(position));
                         });
        QObject::connect(tab, &SessionTab::tabStateChanged, this, [this] { updateHeader(); });
        QObject::connect(tab, &SessionTab::tabTitleChanged, this, [this] { updateHeader(); });
        updateHeader();
    }

    SessionTab *tab() const { return m_tab; }

    void updateHeader()
    {
        m_title->setText(m_page->paneTitle(m_tab));
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, sessionStateColour(m_tab->state(), this->palette()));
        m_title->setPalette(palette);
    }

    SessionTab *release()
    {
        disconnect(m_tab, nullptr, this, nullptr);
        layout()->removeWidget(m_tab);
        m_tab->setParent(nullptr);
        return m_tab;
    }

private:
    SessionSplitPage *m_page;
    SessionTab *m_tab;
    QLabel *m_title = nullptr;
};

SessionPane *paneOf(const QWidget *widget)
{
    for (QWidget *w = const_cast<QWidget *>(widget); w; w = w->parentWidget())
        if (auto *pane = dynamic_cast<SessionPane *>(w))
            return pane;
    return nullptr;
}

} // namespace

SessionSplitPage::SessionSplitPage(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
    , m_splitter(new QSplitter(orientation, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { noteFocus(now); });
}

SessionSplitPage::~SessionSplitPage() = default;

void SessionSplitPage::addSession(SessionTab *tab)
{
    auto *pane = new SessionPane(tab, this);
    m_splitter->addWidget(pane);
    // Equal shares: a new pane should not start as a sliver.
    const int count = m_splitter->count();
    m_splitter->setSizes(QList<int>(count, 1000));
    connect(tab, &SessionTab::tabTitleChanged, this, &SessionSplitPage::titleChanged);
    if (!m_current)
        m_current = tab;
    Q_EMIT titleChanged();
}

SessionTab *SessionSplitPage::takeSession(SessionTab *tab)
{
    for (int i = 0; i < m_splitter->count(); ++i) {
        auto *pane = static_cast<SessionPane *>(m_splitter->widget(i));
        if (pane->tab() != tab)
            continue;
        disconnect(tab, nullptr, this, nullptr);
        pane->release();
        delete pane;
        if (m_current == tab)
            m_current = sessions().value(0);
        Q_EMIT titleChanged();
        return tab;
    }
    return nullptr;
}

QList<SessionTab *> SessionSplitPage::sessions() const
{
    QList<SessionTab *> result;
    for (int i = 0; i < m_splitter->count(); ++i)
        result << static_cast<SessionPane *>(m_splitter->widget(i))->tab();
    return result;
}

bool SessionSplitPage::contains(const SessionTab *tab) const
{
    return sessions().contains(const_cast<SessionTab *>(tab));
}

SessionTab *SessionSplitPage::currentSession() const
{
    return m_current;
}

void SessionSplitPage::focusNextPane()
{
    const QList<SessionTab *> all = sessions();
    if (all.isEmpty())
        return;
    focusSession(all.at((all.indexOf(m_current) + 1) % all.size()));
}

void SessionSplitPage::setTitleSource(std::function<QString(const SessionTab *)> source)
{
    m_titleSource = std::move(source);
}

QString SessionSplitPage::paneTitle(const SessionTab *tab) const
{
    return m_titleSource ? m_titleSource(tab) : visibleText(tab->tabTitle());
}

void SessionSplitPage::focusSession(SessionTab *tab)
{
    m_current = tab;
    if (KodoTerm *terminal = tab->surface()->terminal())
        terminal->setFocus(Qt::OtherFocusReason);
    else
        tab->setFocus(Qt::OtherFocusReason);
}

QString SessionSplitPage::title() const
{
    QStringList names;
    for (const SessionTab *tab : sessions())
        names << visibleText(tab->profile().name);
    return names.join(QStringLiteral(" | "));
}

void SessionSplitPage::noteFocus(QWidget *now)
{
    if (!now || !isAncestorOf(now))
        return;
    if (SessionPane *pane = paneOf(now))
        m_current = pane->tab();
}
