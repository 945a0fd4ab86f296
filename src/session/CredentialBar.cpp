/*
 * Asks one question at a time and hands the answer to a stored callback. Both prompt methods go
 * through open, which settles a question still pending and resets the bar; the buttons, Return in
 * the password field and cancelPrompt all end in answer. A set m_pending marks a question as open,
 * and m_userCheck tells answer whether a user name belongs to it, so the prompt methods have to
 * leave both matching the new question.
 */
#include "CredentialBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CredentialBar::CredentialBar(QWidget *parent)
    : QWidget(parent)
    , m_promptLabel(new QLabel(this))
    , m_userField(new QLineEdit(this))
    , m_problemLabel(new QLabel(this))
    , m_passwordField(new QLineEdit(this))
    , m_connectButton(new QPushButton(QStringLiteral("Connect"), this))
    , m_cancelButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    setAutoFillBackground(true);
    m_passwordField->setEchoMode(QLineEdit::Password);
    // The prompt names a user and a host from a profile someone else may have written.
    m_promptLabel->setTextFormat(Qt::PlainText);
    m_userField->setObjectName(QStringLiteral("credentialUser"));
    m_userField->setPlaceholderText(QStringLiteral("User name"));
    m_userField->hide();
    m_passwordField->setPlaceholderText(QStringLiteral("Password"));
    m_problemLabel->setObjectName(QStringLiteral("credentialProblem"));
    m_problemLabel->setTextFormat(Qt::PlainText);
    m_problemLabel->hide();

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_promptLabel);
    layout->addWidget(m_userField, 1);
    layout->addWidget(m_passwordField, 1);
    layout->addWidget(m_problemLabel);
    layout->addWidget(m_connectButton);
    layout->addWidget(m_cancelButton);

    connect(m_userField, &QLineEdit::returnPressed, m_passwordField,
            qOverload<>(&QWidget::setFocus));
    connect(m_passwordField, &QLineEdit::returnPressed, m_connectButton, &QPushButton::click);
    connect(m_connectButton, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { answer(false); });
    hide();
}

void CredentialBar::showPrompt(const QString &prompt, Callback callback)
{
    open(prompt, std::move(callback));
    // A check left from a replaced question would make answer test the hidden user field.
    m_userCheck = nullptr;
    m_userField->hide();
    m_passwordField->setFocus();
}

void CredentialBar::showPromptWithUser(const QString &prompt, Callback callback,
                                       UserCheck userCheck)
{
    open(prompt, std::move(callback));
    m_userCheck = std::move(userCheck);
    m_userField->show();
    m_userField->setFocus();
    // The name kept from the last question is selected, so that typing replaces it.
    m_userField->selectAll();
}

void CredentialBar::open(const QString &prompt, Callback callback)
{
    // The replaced question gets its empty answer before its callback is overwritten; otherwise
    // its asker would hear nothing.
    if (m_pending) {
        Callback replaced = std::exchange(m_pending, nullptr);
        replaced(std::nullopt);
    }
    m_pending = std::move(callback);
    m_promptLabel->setText(prompt);
    m_problemLabel->hide();
    m_passwordField->setText(QString());
    show();
}

void CredentialBar::answer(bool confirmed)
{
    if (!m_pending)
        return;
    // Cancelling skips the check and leaves the last confirmed name in place. A refused name
    // returns with the question still open and the typed password untouched.
    if (confirmed && m_userCheck) {
        const QString problem = m_userCheck(m_userField->text().trimmed());
        if (!problem.isEmpty()) {
            m_problemLabel->setText(problem);
            m_problemLabel->show();
            m_userField->setFocus();
            return;
        }
        m_answeredUser = m_userField->text().trimmed();
    }
    std::optional<SecretString> password;
    // The text read shares its buffer with the field, so wiping it wipes the field's copy too.
    // setText, unlike clear(), also drops the field's undo history.
    QString typed = m_passwordField->text();
    if (confirmed)
        password = SecretString(typed);
    SecretString::wipe(typed, 2);
    m_passwordField->setText(QString());
    // The bar is reset and hidden before the callback runs, so that the callback can open the next
    // question at once; hiding afterwards would close that new prompt.
    Callback callback = std::exchange(m_pending, nullptr);
    m_userCheck = nullptr;
    hide();
    callback(std::move(password));
}
