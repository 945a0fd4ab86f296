/*
 * Fills a form with the certificate's values as selectable text and adds a check box bound to a
 * stored preference. The values are copied into labels during construction, so the dialog does not
 * need the certificate afterwards. The labels double as lookup keys for reading a value back.
 */
#include "RdpCertificateDialog.h"

#include "RdpPreferences.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

RdpCertificateDialog::RdpCertificateDialog(const RdpServerCertificate &certificate, QWidget *parent)
    : QDialog(parent)
    , m_askBeforeTrusting(new QCheckBox(
              QStringLiteral("Ask before trusting the first certificate of a server"), this))
{
    setWindowTitle(QStringLiteral("Server Certificate"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const auto addField = [this, form](const QString &label, const QString &value) {
        // A server names itself; its words are shown as they are, never as markup.
        auto *field = new QLabel(value.isEmpty() ? QStringLiteral("(not given)") : value, this);
        // The row's label, colon included, becomes the object name that fieldText() searches for,
        // so "Issuer:" finds the issuer and "Issuer" does not.
        field->setObjectName(label);
        field->setTextFormat(Qt::PlainText);
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
        field->setWordWrap(true);
        form->addRow(label, field);
    };
    addField(QStringLiteral("Server:"),
             QStringLiteral("%1:%2").arg(certificate.host, QString::number(certificate.port)));
    addField(QStringLiteral("Subject:"), certificate.subject);
    addField(QStringLiteral("Issuer:"), certificate.issuer);
    addField(QStringLiteral("Valid from:"), certificate.validFrom);
    addField(QStringLiteral("Valid until:"), certificate.validUntil);
    addField(QStringLiteral("SHA-256:"), certificate.fingerprint);
    layout->addLayout(form);

    // Set before the signal is connected, so showing the stored choice does not write it back.
    m_askBeforeTrusting->setChecked(RdpPreferences::askBeforeTrustingNewCertificates());
    // Each toggle goes to the preferences at once; closing the dialog does not undo it.
    connect(m_askBeforeTrusting, &QCheckBox::toggled, this,
            &RdpPreferences::setAskBeforeTrustingNewCertificates);
    layout->addWidget(m_askBeforeTrusting);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

// Returns the text as displayed: "(not given)" for an empty value, and an empty string when no row
// has that label.
QString RdpCertificateDialog::fieldText(const QString &label) const
{
    const auto *field = findChild<QLabel *>(label);
    return field ? field->text() : QString();
}
