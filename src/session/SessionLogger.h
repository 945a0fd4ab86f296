#pragma once

#include "SessionLogFile.h"

#include <QObject>
#include <QString>

#include <memory>

class KodoTerm;
struct Profile;
struct SessionPreferences;

// Whether and how one tab's session is logged, from its profile or the program's default, and
// the log itself: what its terminal shows and the lines of its event log. Sessions without a
// terminal log their events only.
class SessionLogger : public QObject
{
    Q_OBJECT

public:
    SessionLogger(const Profile &profile, const SessionPreferences &preferences,
                  QObject *parent = nullptr);
    ~SessionLogger() override;

    bool isEnabled() const { return m_enabled; }
    // Opens the log on the first call; later connects of the tab go on in the same file.
    void start(KodoTerm *terminal);
    void logEvent(const QString &line);
    bool isLogging() const { return m_file && m_file->isWriting(); }
    QString filePath() const { return m_file ? m_file->filePath() : QString(); }
    QString folder() const { return m_folder; }

    static QString defaultFolder();

Q_SIGNALS:
    void loggingStarted(QString filePath);
    // Said once; the session goes on without a log.
    void loggingFailed(QString reason);

private:
    bool m_enabled = false;
    SessionLogFile::Format m_format = SessionLogFile::Format::Plain;
    QString m_folder;
    QString m_profileName;
    std::unique_ptr<SessionLogFile> m_file;
    bool m_started = false;
};
