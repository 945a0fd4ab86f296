#pragma once

#include "CommandLineRequest.h"
#include "InstanceChannel.h"

#include <QObject>

class SessionWindow;

// Carries out a request in the window: sessions for stored profiles by name and for links and
// files, the New Profile dialog, Quick Connect. Nothing opens unless the whole request is sound.
class SessionRequestHandler : public QObject
{
    Q_OBJECT

public:
    explicit SessionRequestHandler(SessionWindow *window);

    InstanceReply handle(const CommandLineRequest &request);
    // A request from another start of the program, read with the same rules as arguments.
    InstanceReply handleArguments(const QStringList &arguments);

Q_SIGNALS:
    void sessionOpened(const QString &tabTitle);

private:
    void openSession(const Profile &profile);
    void askQuickConnect(const QString &initialText);

    SessionWindow *m_window;
};
