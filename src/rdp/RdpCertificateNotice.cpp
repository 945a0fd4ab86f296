/*
 * A bar that reports a certificate trusted on first connection, or asks whether to trust a new
 * one. Backend signals fill it and show it, and the user's choice goes back through answered().
 * The m_asking flag is true only while a question is open, and it guards against answering twice
 * or after the attempt has ended. The last certificate is kept so that its details can be opened
 * from either kind of notice.
 */
#include "RdpCertificateNotice.h"

#include "RdpCertificateDialog.h"
#include "RdpSessionBackend.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

RdpCertificateNotice::RdpCertificateNotice(QWidget *parent)
    : QFrame(parent)
    , m_text(new QLabel(this))
    , m_view(new QPushButton(QStringLiteral("View Certificate"), this))
    , m_trust(new QPushButton(QStringLiteral("Trust and Connect"), this))
    , m_refuse(new QPushButton(QStringLiteral("Don't Connect"), this))
    , m_dismiss(new QPushButton(QStringLiteral("Dismiss"), this))
{
    setObjectName(QStringLiteral("rdpCertificateNotice"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_text, 1);
    for (QPushButton *button : {m_view, m_trust, m_refuse, m_dismiss}) {
        // The remote desktop keeps the keyboard.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    connect(m_view, &QPushButton::clicked, this, &RdpCertificateNotice::viewCertificate);
    connect(m_trust, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_refuse, &QPushButton::clicked, this, [this] { answer(false); });
    connect(m_dismiss, &QPushButton::clicked, this, &QWidget::hide);
    // An explicit hide keeps the bar from appearing together with its parent; show() brings it up
    // when there is something to say.
    hide();
}

// Call once per backend: a second call would double the connections, and one answer would then
// reach the backend twice.
void RdpCertificateNotice::attach(RdpSessionBackend *backend)
{
    // Registering the type lets the certificate travel through a queued connection, should the
    // signals cross threads.
    qRegisterMetaType<RdpServerCertificate>("RdpServerCertificate");
    connect(backend, &RdpSessionBackend::certificateTrusted, this,
            &RdpCertificateNotice::showTrusted);
    connect(backend, &RdpSessionBackend::certificateQuestion, this,
            &RdpCertificateNotice::showQuestion);
    connect(this, &RdpCertificateNotice::answered, backend,
            &RdpSessionBackend::answerCertificateQuestion);
    // An attempt that ends while it asks takes its question along.
    connect(backend, &SessionBackend::stateChanged, this, [this](SessionState state) {
        // Only an open question is withdrawn. A notice of a certificate already trusted stays
        // through state changes until it is dismissed or replaced.
        if (m_asking && state != SessionState::Connecting) {
            m_asking = false;
            hide();
        }
    });
}

QString RdpCertificateNotice::text() const
{
    return m_text->text();
}

void RdpCertificateNotice::showTrusted(const RdpServerCertificate &certificate)
{
    show(certificate,
         QStringLiteral("First connection to %1:%2: its certificate was trusted and stored. "
                        "SHA-256 %3")
                 .arg(certificate.host, QString::number(certificate.port), certificate.fingerprint),
         false);
}

void RdpCertificateNotice::showQuestion(const RdpServerCertificate &certificate)
{
    show(certificate,
         QStringLiteral("%1:%2 presents a certificate not seen before. SHA-256 %3. Trust it and "
                        "connect?")
                 .arg(certificate.host, QString::number(certificate.port), certificate.fingerprint),
         true);
}

void RdpCertificateNotice::viewCertificate()
{
    // Nothing to view until a first notice has stored a certificate.
    if (!m_certificate)
        return;
    RdpCertificateDialog dialog(*m_certificate, window());
    dialog.exec();
}

// Both kinds of notice end here, and a new one replaces whatever the bar showed. A question offers
// the trust and refuse buttons, a plain notice only Dismiss, so a question cannot be waved away
// unanswered.
void RdpCertificateNotice::show(const RdpServerCertificate &certificate, const QString &text,
                                bool asking)
{
    m_certificate = certificate;
    m_asking = asking;
    m_text->setText(text);
    m_trust->setVisible(asking);
    m_refuse->setVisible(asking);
    m_dismiss->setVisible(!asking);
    // This class's own show() hides the one inherited from QWidget, so the bar is made visible
    // this way.
    setVisible(true);
}

void RdpCertificateNotice::answer(bool trust)
{
    // Clears the flag and tests its old value in one step. After a first click, or once the
    // attempt has ended, the old value is false and no answer is sent.
    if (!std::exchange(m_asking, false))
        return;
    hide();
    Q_EMIT answered(trust);
}
