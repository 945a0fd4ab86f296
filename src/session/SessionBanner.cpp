/*
 * Turns a session state into a title, a message and a choice of buttons, and passes clicks on as
 * signals. showState sets the base picture, and showWaitingForAnswer, setCountdown and the offers
 * adjust it, so a call that shows a button showState would hide has to come after it. Once
 * coverSurface has been called, an event filter keeps the banner's geometry on the surface and
 * paintEvent dims what lies beneath.
 */
#include "SessionBanner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int dimAlpha = 150;
constexpr int panelMinWidth = 360;
constexpr int panelMaxWidth = 640;

QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Reasons quote servers and profiles; none of it is markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// m_panel has to stay declared ahead of the labels and buttons: members are initialised in
// declaration order, and each of these takes it as parent.
SessionBanner::SessionBanner(QWidget *parent)
    : QWidget(parent)
    , m_panel(new QWidget(this))
    , m_title(plainLabel(m_panel))
    , m_message(plainLabel(m_panel))
    , m_countdown(plainLabel(m_panel))
    , m_hint(plainLabel(m_panel))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), m_panel))
    , m_reconnect(new QPushButton(QStringLiteral("Reconnect"), m_panel))
    , m_editProfile(new QPushButton(QStringLiteral("Edit Profile"), m_panel))
    , m_showEvents(new QPushButton(QStringLiteral("Show Events"), m_panel))
    , m_trust(new QPushButton(QStringLiteral("Trust the new certificate"), m_panel))
    , m_chooseKey(new QPushButton(QStringLiteral("Choose another key..."), m_panel))
{
    setObjectName(QStringLiteral("sessionBanner"));
    m_panel->setObjectName(QStringLiteral("sessionBannerPanel"));
    m_panel->setAutoFillBackground(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    m_title->setFont(titleFont);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_reconnect);
    buttons->addWidget(m_trust);
    buttons->addWidget(m_chooseKey);
    buttons->addWidget(m_editProfile);
    buttons->addWidget(m_showEvents);
    buttons->addStretch(1);

    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->addWidget(m_title);
    panelLayout->addWidget(m_message);
    panelLayout->addWidget(m_countdown);
    panelLayout->addLayout(buttons);
    panelLayout->addWidget(m_hint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);

    connect(m_cancel, &QPushButton::clicked, this, &SessionBanner::cancelRequested);
    connect(m_reconnect, &QPushButton::clicked, this, &SessionBanner::reconnectRequested);
    connect(m_editProfile, &QPushButton::clicked, this, &SessionBanner::editProfileRequested);
    connect(m_showEvents, &QPushButton::clicked, this, &SessionBanner::showEventsRequested);
    connect(m_trust, &QPushButton::clicked, this, &SessionBanner::trustRequested);
    connect(m_chooseKey, &QPushButton::clicked, this, &SessionBanner::chooseKeyRequested);

    m_countdown->hide();
    m_hint->hide();
    m_trust->hide();
    m_chooseKey->hide();
    hide();
}

void SessionBanner::setProfileStored(bool stored)
{
    m_editProfile->setText(stored ? QStringLiteral("Edit Profile")
                                  : QStringLiteral("Save as Profile..."));
}

void SessionBanner::coverSurface(QWidget *surface)
{
    // The surface may be exchanged for another; the old one then stops sending its events here.
    if (m_surface)
        m_surface->removeEventFilter(this);
    m_surface = surface;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setAlignment(m_panel, Qt::AlignCenter);
    // Wrapped labels would otherwise shrink a short message to a column of single words.
    m_panel->setMinimumWidth(panelMinWidth);
    m_panel->setMaximumWidth(panelMaxWidth);
    surface->installEventFilter(this);
    followSurface();
}

void SessionBanner::showState(SessionState state, const QString &message, const QString &reason)
{
    m_state = state;
    m_waitingForAnswer = false;
    const bool failed = state == SessionState::Failed;
    switch (state) {
    case SessionState::Connecting:
        m_title->setText(QStringLiteral("Connecting"));
        break;
    case SessionState::Failed:
        m_title->setText(QStringLiteral("Connection failed"));
        break;
    // Connected shares this title without ever showing it, as the banner is hidden in that state.
    case SessionState::Disconnected:
    case SessionState::Connected:
        m_title->setText(QStringLiteral("Disconnected"));
        break;
    }
    m_message->setText(failed && !reason.isEmpty() ? reason : message);
    m_cancel->setText(QStringLiteral("Cancel"));
    m_message->setVisible(!m_message->text().isEmpty());
    m_cancel->setVisible(state == SessionState::Connecting);
    m_reconnect->setVisible(state == SessionState::Failed || state == SessionState::Disconnected);
    m_editProfile->setVisible(failed);
    m_showEvents->setVisible(failed);
    // A failure leaves both offers as they are, so they may be made before or after this call; the
    // other states withdraw them.
    if (!failed) {
        m_trust->hide();
        m_chooseKey->hide();
    }
    if (state != SessionState::Connecting)
        m_countdown->hide();
    setVisible(state != SessionState::Connected);
    // isVisible is also false while an ancestor is hidden. A covering banner then gets its place
    // from the surface's next Show event.
    if (isVisible()) {
        raise();
        followSurface();
    }
}

void SessionBanner::showNotResponding(const QString &message)
{
    m_title->setText(QStringLiteral("Not responding"));
    m_message->setText(message);
    m_message->show();
    // The session is still there to leave; nothing is being waited for that could be cancelled.
    m_cancel->setText(QStringLiteral("Disconnect"));
    // The button still emits cancelRequested under its new label, and the next showState names it
    // Cancel again.
    m_cancel->show();
    m_reconnect->show();
    m_editProfile->hide();
    m_showEvents->hide();
    m_trust->hide();
    m_chooseKey->hide();
    m_countdown->hide();
    show();
    raise();
    followSurface();
}

void SessionBanner::showWaitingForAnswer(const QString &message)
{
    showState(SessionState::Connecting, message, QString());
    // Set after showState, which clears it. It keeps setCountdown from bringing Cancel back when
    // the countdown is hidden.
    m_waitingForAnswer = true;
    m_cancel->hide();
}

void SessionBanner::setHint(const QString &hint)
{
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
}

// Zero seconds still counts as running; a negative value ends the countdown and returns Cancel to
// what the state allows. With 8, 3 and 10 the label reads "Reconnecting in 8 s (attempt 3 of 10)".
// A running count shows Cancel even in the Disconnected state, for which showState hides it.
void SessionBanner::setCountdown(int seconds, int attempt, int attempts)
{
    if (seconds < 0) {
        m_countdown->hide();
        m_cancel->setVisible(m_state == SessionState::Connecting && !m_waitingForAnswer);
        return;
    }
    m_countdown->setText(QStringLiteral("Reconnecting in %1 s (attempt %2 of %3)")
                                 .arg(seconds)
                                 .arg(attempt)
                                 .arg(attempts));
    m_countdown->show();
    m_cancel->show();
    m_reconnect->show();
}

void SessionBanner::offerTrust(bool offered)
{
    m_trust->setVisible(offered);
}

void SessionBanner::offerKeyChoice(bool offered)
{
    m_chooseKey->setVisible(offered);
}

QString SessionBanner::titleText() const
{
    return m_title->text();
}

QString SessionBanner::messageText() const
{
    return m_message->text();
}

QString SessionBanner::countdownText() const
{
    // isHidden looks at the label's own flag alone, so the text is still reported while the tab is
    // off screen.
    return m_countdown->isHidden() ? QString() : m_countdown->text();
}

QString SessionBanner::hintText() const
{
    return m_hint->isHidden() ? QString() : m_hint->text();
}

bool SessionBanner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_surface
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move
            || event->type() == QEvent::Show))
        followSurface();
    // The event is only observed; the base class returns false, so the surface still handles it.
    return QWidget::eventFilter(watched, event);
}

// The frame under a covering banner is the session's last picture, not a live one.
void SessionBanner::paintEvent(QPaintEvent *)
{
    // A banner in an ordinary layout covers nothing and is not dimmed. Over a surface, an alpha of
    // 150 out of 255 leaves about 41% of the light: a white pixel of 255 drops to about 105.
    if (!m_surface)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, dimAlpha));
}

void SessionBanner::followSurface()
{
    // A surface on loan to a fullscreen window has left the tab; the banner stays behind.
    if (!m_surface || !parentWidget() || !parentWidget()->isAncestorOf(m_surface))
        return;
    // The surface may be nested deeper in the tab, so its origin is mapped into the coordinates of
    // the banner's parent, which setGeometry expects. mapTo needs that parent to be an ancestor,
    // as checked above.
    setGeometry(QRect(m_surface->mapTo(parentWidget(), QPoint(0, 0)), m_surface->size()));
}
