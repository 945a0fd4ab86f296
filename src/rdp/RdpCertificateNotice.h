#pragma once

#include "RdpServerCertificate.h"

#include <QFrame>

#include <optional>

class QLabel;
class QPushButton;
class RdpSessionBackend;

// A slim bar above a remote desktop about a server's first certificate: that it was trusted
// (shown once, never in the way), or, where the user wants to be asked, the question whether to.
class RdpCertificateNotice : public QFrame
{
    Q_OBJECT

public:
    explicit RdpCertificateNotice(QWidget *parent = nullptr);

    // Takes the backend's reports and hands it the answers, across its thread.
    void attach(RdpSessionBackend *backend);

    bool isAsking() const { return m_asking; }
    QString text() const;
    QPushButton *viewButton() const { return m_view; }
    QPushButton *trustButton() const { return m_trust; }
    QPushButton *refuseButton() const { return m_refuse; }
    QPushButton *dismissButton() const { return m_dismiss; }

public Q_SLOTS:
    void showTrusted(const RdpServerCertificate &certificate);
    void showQuestion(const RdpServerCertificate &certificate);
    void viewCertificate();

Q_SIGNALS:
    void answered(bool trust);

private:
    void show(const RdpServerCertificate &certificate, const QString &text, bool asking);
    void answer(bool trust);

    std::optional<RdpServerCertificate> m_certificate;
    bool m_asking = false;
    QLabel *m_text = nullptr;
    QPushButton *m_view = nullptr;
    QPushButton *m_trust = nullptr;
    QPushButton *m_refuse = nullptr;
    QPushButton *m_dismiss = nullptr;
};
