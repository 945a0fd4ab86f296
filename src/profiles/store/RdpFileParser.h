#pragma once

#include "Profile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct RdpFileImport
{
    Profile profile;
    // Keys the file holds that have no place in a profile, each once, in file order; then the
    // device and display keys whose values could not be used.
    QStringList unknownKeys;
    // Why the file gives no profile; empty when profile holds one.
    QString error;
};

// Reads a remote desktop connection file into an RDP profile. The files come from other people,
// so size, encoding and every value that reaches a connection are checked first.
class RdpFileParser
{
public:
    static constexpr qint64 maxFileBytes = 1024 * 1024;
    static constexpr int maxValueLength = 4096;

    static RdpFileImport parseFile(const QString &path);
    static RdpFileImport parse(const QByteArray &bytes, const QString &sourceName);
    // Sets the user as these files write it: "DOMAIN\user" also sets the domain.
    static void applyUser(Profile *profile, const QString &user);
};
