/*
 * Frames one session under a small header and notices when the session leaves. m_tab is the state
 * the methods share: release() clears it before handing the session back, while event() clears it
 * when the child goes in another way and then reports the loss. The session's own signals refresh
 * the header, whose title comes from the page. Clicks and drops are passed on as signals for the
 * owner to act on.
 */
#include "SessionPane.h"

#include "BroadcastMark.h"
#include "PaneDropTarget.h"
#include "SessionSplitPage.h"
#include "SessionStateColour.h"
#include "SessionTab.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

SessionPane::SessionPane(SessionTab *tab, SessionSplitPage *page, QWidget *parent)
    : QFrame(parent)
    , m_page(page)
    , m_tab(tab)
{
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto *header = new QWidget(this);
    m_header = header;
    header->setAutoFillBackground(true);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 2, 2, 2);
    headerLayout->setSpacing(4);
    m_mark = new QLabel(header);
    m_mark->setObjectName(QStringLiteral("broadcastMark"));
    m_mark->setPixmap(broadcastMark().pixmap(16, 16));
    m_mark->setToolTip(tr("Receives broadcast input."));
    m_mark->hide();
    headerLayout->addWidget(m_mark);
    m_title = new QLabel(header);
    // Keeps a title that contains markup from being rendered as rich text.
    m_title->setTextFormat(Qt::PlainText);
    headerLayout->addWidget(m_title, 1);
    const auto addButton = [header, headerLayout](const QString &text, const QString &tip) {
        auto *button = new QToolButton(header);
        button->setText(text);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        // The keyboard stays with the session: a space typed there must not press this.
        button->setFocusPolicy(Qt::NoFocus);
        headerLayout->addWidget(button);
        return button;
    };
    QToolButton *back = addButton(tr("Back to Tabs"), tr("Give this session its own tab again"));
    QToolButton *close = addButton(tr("Close"), tr("End this session and close its pane"));
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(header);
    // The layout makes the pane the session's parent, which is what lets event() see it leave.
    layout->addWidget(tab, 1);
    // A widget that was hidden explicitly, as a tab page in the background is, stays hidden under
    // its new parent until it is shown.
    tab->show();
    connect(back, &QToolButton::clicked, this, &SessionPane::backToTabsRequested);
    connect(close, &QToolButton::clicked, this, &SessionPane::closeRequested);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint &at) {
        Q_EMIT contextMenuRequested(header->mapToGlobal(at));
    });
    // The target asks for the session when it needs it, so after a loss it gets null and no stale
    // pointer.
    auto *drops = new PaneDropTarget(this, [this]() -> const SessionTab * { return m_tab; });
    connect(drops, &PaneDropTarget::sessionDropped, this, &SessionPane::sessionDropped);
    connect(tab, &SessionTab::tabStateChanged, this, &SessionPane::updateHeader);
    connect(tab, &SessionTab::tabTitleChanged, this, &SessionPane::updateHeader);
    updateHeader();
}

void SessionPane::setMarked(bool marked)
{
    m_mark->setVisible(marked);
}

bool SessionPane::isMarked() const
{
    // Asks for the explicit hidden flag and not for isVisible(), which would be false for a marked
    // pane whose page is in the background.
    return !m_mark->isHidden();
}

void SessionPane::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    // Starts from the pane's own palette, not the header's. Repeated changes therefore do not add
    // up, and a pane no longer current gets the plain colour back.
    QPalette palette = this->palette();
    if (current) {
        // A tint of the selection colour: plain enough to leave the state colour readable.
        const QColor base = palette.color(QPalette::Window);
        const QColor accent = palette.color(QPalette::Highlight);
        // Four parts window colour to one part highlight: a channel of 1.0 over a highlight of 0.0
        // gives 0.8.
        palette.setColor(QPalette::Window,
                         QColor::fromRgbF(base.redF() * 0.8f + accent.redF() * 0.2f,
                                          base.greenF() * 0.8f + accent.greenF() * 0.2f,
                                          base.blueF() * 0.8f + accent.blueF() * 0.2f));
    }
    m_header->setPalette(palette);
    QFont font = m_title->font();
    font.setBold(current);
    m_title->setFont(font);
}

SessionTab *SessionPane::release()
{
    SessionTab *tab = m_tab;
    // Cleared before the session is unparented: that sends ChildRemoved, which event() would
    // otherwise report as a lost session.
    m_tab = nullptr;
    if (!tab)
        return nullptr;
    disconnect(tab, nullptr, this, nullptr);
    layout()->removeWidget(tab);
    // Without a parent the session belongs to the caller, who must place or delete it.
    tab->setParent(nullptr);
    return tab;
}

bool SessionPane::event(QEvent *event)
{
    // Compares addresses without casting the child to its type: a child being deleted is by then a
    // bare QObject.
    if (event->type() == QEvent::ChildRemoved && m_tab
        && static_cast<QChildEvent *>(event)->child() == m_tab) {
        // Cleared before the signal, so that slots already find the pane empty.
        m_tab = nullptr;
        Q_EMIT sessionLost();
    }
    return QFrame::event(event);
}

void SessionPane::updateHeader()
{
    if (!m_tab)
        return;
    m_title->setText(m_page->paneTitle(m_tab));
    QPalette palette = m_title->palette();
    // The state colour is worked out from the pane's palette, since the label's own already
    // carries the colour of an earlier state.
    palette.setColor(QPalette::WindowText, sessionStateColour(m_tab->state(), this->palette()));
    m_title->setPalette(palette);
}
