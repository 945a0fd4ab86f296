#pragma once

#include "RdpServerCertificate.h"

#include <QDialog>

class QCheckBox;

// Shows what a server's certificate says of itself, and the choice whether a first certificate
// waits for consent. Built by the caller, run modally.
class RdpCertificateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RdpCertificateDialog(const RdpServerCertificate &certificate,
                                  QWidget *parent = nullptr);

    QString fieldText(const QString &label) const;
    QCheckBox *askBeforeTrustingBox() const { return m_askBeforeTrusting; }

private:
    QCheckBox *m_askBeforeTrusting = nullptr;
};
