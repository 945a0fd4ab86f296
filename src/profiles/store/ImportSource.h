#pragma once

#include "ImportCandidate.h"

#include <QList>
#include <QString>
#include <QStringList>

struct SshConfigImport;

// The entries one import would bring in, from any of the sources the program reads.
struct ImportSource
{
    // Why the source gives nothing at all; empty when it was read.
    QString error;
    // How the result names the source, e.g. the file path.
    QString name;
    QStringList folders;
    QList<ImportCandidate> candidates;
    // Every entry of the source, also those that gave no candidate.
    int total = 0;
    // What the user should know about the source as a whole; empty when nothing.
    QString notice;

    static ImportSource fromExportFile(const QString &path);
    static ImportSource fromSshConfig(const SshConfigImport &import, const QString &configPath);
    static ImportSource fromRdpFiles(const QStringList &paths);
};
