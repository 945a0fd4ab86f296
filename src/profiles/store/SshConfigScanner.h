#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// An entry of a configuration that gives no profile, and why.
struct SkippedEntry
{
    QString name;
    QString reason;
};

// Finds the host names an ssh client configuration defines, following its Include lines, without
// running ssh. Every name found is safe to hand to ssh as one argument.
class SshConfigScanner
{
public:
    static constexpr qint64 maxFileBytes = 1024 * 1024;
    static constexpr int maxIncludeDepth = 16;
    static constexpr int maxFiles = 64;
    static constexpr int maxHosts = 1000;
    static constexpr int maxSkipped = 1000;

    // Relative and "~" Include paths are taken from homePath, as ssh takes them from the home.
    explicit SshConfigScanner(const QString &homePath);

    // For a fuzzer or a caller that has no files to look at.
    void setFollowIncludes(bool follow);

    // Reads the file and what it includes; false with error() set when the file itself cannot be
    // read. Failures of included files are listed as skipped.
    bool scanFile(const QString &path);
    void scanText(const QString &text, const QString &fileName);

    // Concrete host names in the order met, each once.
    QStringList hosts() const { return m_hosts; }
    QList<SkippedEntry> skipped() const { return m_skipped; }
    QString error() const { return m_error; }
    // Whether a Match line tests "exec": ssh runs that command each time it reads the file.
    bool hasMatchExec() const { return m_matchExec; }

    // Empty when the name may become a profile's host, otherwise the reason in words.
    static QString hostProblem(const QString &name);

private:
    void skip(const QString &name, const QString &reason);
    void scanFileAt(const QString &path, int depth);
    void scanTextAt(const QString &text, const QString &fileName, int depth);
    void addHostPattern(const QString &pattern);
    void include(const QString &pattern, int depth);
    QStringList expandInclude(const QString &pattern) const;
    // Reads a whole file within the size limit; empty error on success.
    static QString readFile(const QString &path, QString *text);

    QString m_homePath;
    bool m_followIncludes = true;
    int m_filesRead = 0;
    QStringList m_hosts;
    QSet<QString> m_seenHosts;
    QList<SkippedEntry> m_skipped;
    QString m_error;
    bool m_matchExec = false;
};
