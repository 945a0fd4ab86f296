#pragma once

#include "ProfileSettings.h"
#include "Protocol.h"

#include <QMetaType>
#include <QString>

// One connection profile. Enumerated fields hold canonical texts (see the normalizers below).
struct Profile
{
    qint64 id = -1;
    QString name;
    QString host;
    int port = 22;
    QString username;
    QString domain;
    QString folderPath;
    QString protocol = protocolText(Protocol::Ssh);
    QString authMode = QStringLiteral("Password");
    QString privateKeyPath;
    QString knownHostsPolicy = QStringLiteral("Ask");
    QString rdpSecurityMode = QStringLiteral("Negotiate");
    QString rdpPerformanceProfile = QStringLiteral("Balanced");
    QString tags;
    // Where the connection goes through and what it carries, beyond the fields above.
    ProfileSettings settings;
    // The stored state this copy was read at, so that a write over a newer one is refused: the
    // team database counts changes, the SQLite store digests the row. 0 when unknown.
    qint64 revision = 0;
};

Q_DECLARE_METATYPE(Profile)

// Makes "Profile" known by name for queued connections; safe to call any number of times.
void registerProfileMetaType();

QString normalizeProtocol(const QString &text);
QString normalizeAuthMode(const QString &protocol, const QString &authMode);
QString normalizeKnownHostsPolicy(const QString &text);
QString normalizeRdpSecurityMode(const QString &text);
QString normalizeRdpPerformanceProfile(const QString &text);
QString normalizeFolderPath(const QString &path);
QString joinFolderPath(const QString &parentPath, const QString &childPath);
QString normalizeTags(const QString &text);
// An IPv6 address is kept without the brackets that URLs and ssh configurations put around it.
QString normalizeHost(const QString &text);
// host:port, with an IPv6 address in brackets so that its own colons do not read as the port's.
QString hostWithPort(const QString &host, int port);
