#pragma once

#include "SecretString.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The in-tab password prompt. At most one question is open; its answer, or none when it is
// cancelled or replaced, goes to the callback that asked it.
class CredentialBar : public QWidget
{
    Q_OBJECT

public:
    using Callback = std::function<void(std::optional<SecretString>)>;

    explicit CredentialBar(QWidget *parent = nullptr);

    void showPrompt(const QString &prompt, Callback callback);
    // Ends the open question, if any, as if its Cancel had been pressed.
    void cancelPrompt() { answer(false); }
    bool isPromptPending() const { return bool(m_pending); }

    QLabel *promptLabel() const { return m_promptLabel; }
    QLineEdit *passwordField() const { return m_passwordField; }
    QPushButton *connectButton() const { return m_connectButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

private:
    void answer(bool confirmed);

    Callback m_pending;
    QLabel *m_promptLabel = nullptr;
    QLineEdit *m_passwordField = nullptr;
    QPushButton *m_connectButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
