#pragma once

#include <QString>

#include <optional>

// An import that never got to its end, for instance because Kestrune was killed during it. It
// is noted in the settings before the first write and cleared after the last, so that the next
// start can say what it left behind.
struct UnfinishedImport
{
    QString source;
    qsizetype total = 0;
    // The store it wrote to, as the Profiles tab names it.
    QString store;
    // The largest profile id before the import. Ids are never used twice, so the profiles with
    // a larger one were stored since.
    qint64 lastIdBefore = 0;

    // Notes the import as begun, on disk before it returns.
    void begin() const;
    static void end();
    // The unfinished import into store, cleared from the settings; none when there is none.
    static std::optional<UnfinishedImport> take(const QString &store);
};
