#pragma once

#include "Profile.h"

#include <QList>
#include <QString>
#include <QStringList>

// What one start of the program asks for, read from its arguments. A running instance reads a
// request handed over by a later start with the same rules: nothing from outside is trusted more
// than an argument.
class CommandLineRequest
{
public:
    // The exit code of every request refused for what it says.
    static constexpr int usageErrorExitCode = 2;

    // arguments[0] is the program; relative file paths count from workingDirectory.
    static CommandLineRequest parse(const QStringList &arguments, const QString &workingDirectory);

    // Help, version and mistakes end the program at once, with output() and exitCode().
    bool endsAtOnce() const { return m_endsAtOnce; }
    int exitCode() const { return m_exitCode; }
    QString output() const { return m_output; }

    QStringList storedProfileNames() const { return m_storedProfileNames; }
    QList<Profile> unstoredProfiles() const { return m_unstoredProfiles; }
    bool wantsNewProfile() const { return m_newProfile; }
    bool wantsQuickConnect() const { return m_quickConnect; }
    bool asksForAnything() const;

    // The same request for another instance, which may run in another directory.
    QStringList forwardedArguments() const { return m_forwardedArguments; }

private:
    void fail(const QString &message);

    bool m_endsAtOnce = false;
    int m_exitCode = 0;
    QString m_output;
    QStringList m_storedProfileNames;
    QList<Profile> m_unstoredProfiles;
    bool m_newProfile = false;
    bool m_quickConnect = false;
    QStringList m_forwardedArguments;
};
