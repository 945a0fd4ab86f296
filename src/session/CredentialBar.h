#pragma once

#include "SecretString.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The in-tab password prompt, with a user field beside it for a profile that names no user. At
// most one question is open; its answer, or none when it is cancelled or replaced, goes to the
// callback that asked it.
class CredentialBar : public QWidget
{
    Q_OBJECT

public:
    using Callback = std::function<void(std::optional<SecretString>)>;
    // Why a typed user name cannot be used; empty when it can.
    using UserCheck = std::function<QString(const QString &user)>;

    explicit CredentialBar(QWidget *parent = nullptr);

    void showPrompt(const QString &prompt, Callback callback);
    // Asks for the user name as well. The bar stays open while userCheck refuses the name, and
    // says why; the user field keeps what was typed last, for the next question.
    void showPromptWithUser(const QString &prompt, Callback callback, UserCheck userCheck);
    // The user name of the last confirmed question that asked for one, trimmed.
    QString answeredUser() const { return m_answeredUser; }
    // Ends the open question, if any, as if its Cancel had been pressed.
    void cancelPrompt() { answer(false); }
    bool isPromptPending() const { return bool(m_pending); }

    QLabel *promptLabel() const { return m_promptLabel; }
    QLineEdit *userField() const { return m_userField; }
    QLabel *problemLabel() const { return m_problemLabel; }
    QLineEdit *passwordField() const { return m_passwordField; }
    QPushButton *connectButton() const { return m_connectButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

private:
    void answer(bool confirmed);
    void open(const QString &prompt, Callback callback);

    Callback m_pending;
    UserCheck m_userCheck;
    QString m_answeredUser;
    QLabel *m_promptLabel = nullptr;
    QLineEdit *m_userField = nullptr;
    QLabel *m_problemLabel = nullptr;
    QLineEdit *m_passwordField = nullptr;
    QPushButton *m_connectButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
