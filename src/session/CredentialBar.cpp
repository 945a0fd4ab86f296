#include "CredentialBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CredentialBar::CredentialBar(QWidget *parent)
    : QWidget(parent)
    , m_promptLabel(new QLabel(this))
    , m_passwordField(new QLineEdit(this))
    , m_connectButton(new QPushButton(QStringLiteral("Connect"), this))
    , m_cancelButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    setAutoFillBackground(true);
    m_passwordField->setEchoMode(QLineEdit::Password);
    // The prompt names a user and a host from a profile someone else may have written.
    m_promptLabel->setTextFormat(Qt::PlainText);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_promptLabel);
    layout->addWidget(m_passwordField, 1);
    layout->addWidget(m_connectButton);
    layout->addWidget(m_cancelButton);

    connect(m_passwordField, &QLineEdit::returnPressed, m_connectButton, &QPushButton::click);
    connect(m_connectButton, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { answer(false); });
    hide();
}

void CredentialBar::showPrompt(const QString &prompt, Callback callback)
{
    if (m_pending) {
        Callback replaced = std::exchange(m_pending, nullptr);
        replaced(std::nullopt);
    }
    m_pending = std::move(callback);
    m_promptLabel->setText(prompt);
    m_passwordField->setText(QString());
    show();
    m_passwordField->setFocus();
}

void CredentialBar::answer(bool confirmed)
{
    if (!m_pending)
        return;
    std::optional<SecretString> password;
    // The text read shares its buffer with the field, so wiping it wipes the field's copy too.
    // setText, unlike clear(), also drops the field's undo history.
    QString typed = m_passwordField->text();
    if (confirmed)
        password = SecretString(typed);
    SecretString::wipe(typed, 2);
    m_passwordField->setText(QString());
    Callback callback = std::exchange(m_pending, nullptr);
    hide();
    callback(std::move(password));
}
