/*
 * Decides once, in the constructor, whether, how and where a session is logged, and opens the file
 * only when start() is first called. From then on terminal output flows directly from the terminal
 * to the file object, while event lines come through logEvent().
 */
#include "SessionLogger.h"

#include "HomePath.h"
#include "KodoTerm.h"
#include "Profile.h"
#include "ProfileSettingKeys.h"
#include "SessionPreferences.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

SessionLogger::SessionLogger(const Profile &profile, const SessionPreferences &preferences,
                             QObject *parent)
    : QObject(parent)
    , m_profileName(profile.name)
{
    // The profile wins over the preferences: "plain" and "raw" switch logging on, "off" keeps it
    // off, and any other value, also none, leaves the choice to logSessions.
    const QString choice = profile.settings.value(ProfileSettingKeys::sessionLog);
    if (choice == "plain"_L1 || choice == "raw"_L1) {
        m_enabled = true;
        m_format = choice == "raw"_L1 ? SessionLogFile::Format::Raw : SessionLogFile::Format::Plain;
    } else if (choice != "off"_L1 && preferences.logSessions) {
        m_enabled = true;
        m_format = preferences.rawSessionLogs ? SessionLogFile::Format::Raw
                                              : SessionLogFile::Format::Plain;
    }
    const QString folder = preferences.sessionLogFolder.trimmed();
    m_folder = folder.isEmpty() ? defaultFolder() : HomePath::expand(folder);
}

SessionLogger::~SessionLogger() = default;

QString SessionLogger::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .filePath(QStringLiteral("logs"));
}

void SessionLogger::start(KodoTerm *terminal)
{
    if (!m_enabled || m_started)
        return;
    // Set before the file is opened, so a failed open is not tried again at the next connect.
    m_started = true;
    m_file = std::make_unique<SessionLogFile>(m_format);
    // Connected before open(), which reports its own failures through this signal.
    connect(m_file.get(), &SessionLogFile::writeFailed, this, &SessionLogger::loggingFailed);
    if (!m_file->open(m_folder, m_profileName))
        return;
    if (terminal)
        connect(terminal, &KodoTerm::outputReceived, m_file.get(), &SessionLogFile::writeOutput);
    Q_EMIT loggingStarted(m_file->filePath());
}

void SessionLogger::logEvent(const QString &line)
{
    // Raw logs are for replay in a terminal: only the program's own bytes go there.
    if (m_file && m_format == SessionLogFile::Format::Plain)
        m_file->writeLine(line);
}
