#pragma once

#include "SessionState.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// What a tab's session is doing, shown over its surface with the way out of it: Cancel while
// connecting, Reconnect and the reason when it has failed or ended. Over a remote desktop it
// covers the last frame and dims it; over a terminal it sits above the text, which stays
// readable for ssh's own questions.
class SessionBanner : public QWidget
{
    Q_OBJECT

public:
    explicit SessionBanner(QWidget *parent = nullptr);

    // Lays the banner over surface, following its geometry, instead of in a layout.
    void coverSurface(QWidget *surface);
    // reason: the full text of a failure; shown only in the Failed state.
    void showState(SessionState state, const QString &message, const QString &reason);
    // The session waits for the user to answer a question asked elsewhere in the tab; the banner
    // says so and offers no button of its own, so that the question is the one thing to act on.
    void showWaitingForAnswer(const QString &message);
    // Shown under the buttons, for a way out that has no button of its own.
    void setHint(const QString &hint);
    // A seconds-long wait before the session reconnects by itself; negative hides it.
    void setCountdown(int seconds, int attempt, int attempts);
    // Over a connected session whose server has stopped answering; showState ends it.
    void showNotResponding(const QString &message);
    // A refused certificate that the user may choose to trust instead.
    void offerTrust(bool offered);
    // The profile's key file is missing here; the user may pick another for this session.
    void offerKeyChoice(bool offered);
    // A session without a stored profile offers to save it instead of editing it.
    void setProfileStored(bool stored);

    QString titleText() const;
    QString messageText() const;
    QString hintText() const;
    QString countdownText() const;
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *reconnectButton() const { return m_reconnect; }
    QPushButton *editProfileButton() const { return m_editProfile; }
    QPushButton *showEventsButton() const { return m_showEvents; }
    QPushButton *trustButton() const { return m_trust; }
    QPushButton *chooseKeyButton() const { return m_chooseKey; }

Q_SIGNALS:
    void cancelRequested();
    void reconnectRequested();
    void editProfileRequested();
    void showEventsRequested();
    void trustRequested();
    void chooseKeyRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followSurface();
    void updateMessage();

    QPointer<QWidget> m_surface;
    SessionState m_state = SessionState::Disconnected;
    bool m_waitingForAnswer = false;
    QWidget *m_panel = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_countdown = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_reconnect = nullptr;
    QPushButton *m_editProfile = nullptr;
    QPushButton *m_showEvents = nullptr;
    QPushButton *m_trust = nullptr;
    QPushButton *m_chooseKey = nullptr;
};
