#pragma once

#include "BuiltInSessionKinds.h"
#include "RecordingBackend.h"
#include "SessionEventLog.h"
#include "SessionTab.h"

#include <QStringList>

#include <memory>

// Tabs get their kinds as in the program, before the first test makes one.
inline const bool sessionKindsRegistered = (registerBuiltInSessionKinds(), true);

inline Profile testProfile(const QString &protocol)
{
    Profile profile;
    profile.name = QStringLiteral("lab");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = 3389;
    profile.username = QStringLiteral("alice");
    profile.protocol = protocol;
    profile.authMode = QStringLiteral("None");
    return profile;
}

// The event log's messages without their time stamps.
inline QStringList eventMessages(const SessionTab &tab)
{
    QStringList messages;
    // Cuts after the first "] " only, so "[10:00] a] b" yields "a] b".
    for (const QString &text : tab.findChild<SessionEventLog *>()->entryTexts())
        messages << text.mid(text.indexOf(QLatin1String("] ")) + 2);
    return messages;
}

// Builds tabs whose backend is a RecordingBackend and remembers the last one made.
struct RecordingFactory
{
    // Not owned, and null until the factory is first called. It dangles once the backend's owner
    // destroys it.
    RecordingBackend *backend = nullptr;

    SessionTab::BackendFactory factory()
    {
        // The lambda captures this, so the RecordingFactory must outlive every use of the function
        // it returns.
        return [this](const Profile &profile) {
            auto made = std::make_unique<RecordingBackend>(profile);
            backend = made.get();
            return std::unique_ptr<SessionBackend>(std::move(made));
        };
    }
};
