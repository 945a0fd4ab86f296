/*
 * Turns a Profile into the values of a table row and a row back into a Profile. profileFields()
 * decides the columns; the SQL fragments, the binding and the reading walk it in the same order,
 * which is what pairs a value with its column. The id stands outside that table: it is read as the
 * first column and not written. Both directions settle the protocol first, since it decides which
 * auth modes and other fields apply. The profile's settings are carried into the write form but
 * neither bound nor read here.
 */
#include "ProfileRowForm.h"

#include "ProfileFields.h"
#include "ProfilesLog.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// A null QString binds as SQL NULL, which every NOT NULL text column would refuse.
QVariant textValue(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// SQLite keeps any integer a row was given; one outside the port range must not wrap into a valid
// port on its way to an int. Such a row reads with port 0, which no connection accepts.
int readPort(const QVariant &value, qint64 id)
{
    bool ok = false;
    const qlonglong port = value.toLongLong(&ok);
    // The range is tested on the 64-bit value: 4294967318, which is 2^32 + 22, would turn into
    // port 22 if it were cut to an int first. Text that is no number leaves ok false and ends as 0
    // too.
    if (ok && port >= 1 && port <= 65535)
        return int(port);
    qCWarning(lcProfiles) << "Profile" << id << "has an invalid port:" << value.toString();
    return 0;
}

} // namespace

QString profileColumnList()
{
    QStringList columns {QStringLiteral("id")};
    for (const ProfileField &field : profileFields())
        columns.append(field.column);
    return columns.join(QStringLiteral(", "));
}

QString profileInsertColumns()
{
    QStringList columns;
    QStringList placeholders;
    for (const ProfileField &field : profileFields()) {
        columns.append(field.column);
        placeholders.append(QStringLiteral("?"));
    }
    return QStringLiteral("(%1) VALUES (%2)")
            .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
}

QString profileUpdateAssignments()
{
    // Placeholders are positional, so a value for a later one, such as an id in a WHERE clause,
    // must be bound after the profile's fields.
    QStringList assignments;
    for (const ProfileField &field : profileFields())
        assignments.append(field.column + QStringLiteral(" = ?"));
    return assignments.join(QStringLiteral(", "));
}

Profile profileWriteForm(const Profile &profile)
{
    // Starting from a default Profile means a field skipped below keeps its default, and the id is
    // not carried over. A domain left in an SSH profile is dropped this way.
    Profile form;
    form.protocol = normalizeProtocol(profile.protocol);
    form.authMode = normalizeAuthMode(form.protocol, profile.authMode);
    const bool ssh = protocolFromText(form.protocol) == Protocol::Ssh;
    const bool rdp = protocolFromText(form.protocol) == Protocol::Rdp;
    form.name = profile.name.trimmed();
    form.host = normalizeHost(profile.host);
    form.port = profile.port;
    form.username = profile.username.trimmed();
    if (rdp) {
        form.domain = profile.domain.trimmed();
        form.rdpSecurityMode = normalizeRdpSecurityMode(profile.rdpSecurityMode);
        form.rdpPerformanceProfile = normalizeRdpPerformanceProfile(profile.rdpPerformanceProfile);
    }
    form.folderPath = normalizeFolderPath(profile.folderPath);
    if (ssh && form.authMode == QLatin1String("Private Key"))
        form.privateKeyPath = profile.privateKeyPath.trimmed();
    if (ssh)
        form.knownHostsPolicy = normalizeKnownHostsPolicy(profile.knownHostsPolicy);
    form.tags = normalizeTags(profile.tags);
    form.settings = profile.settings.forProtocol(form.protocol);
    return form;
}

void bindProfileWriteForm(QSqlQuery &query, const Profile &profile)
{
    const Profile form = profileWriteForm(profile);
    for (const ProfileField &field : profileFields()) {
        // A field without a text member is taken to be the port; a second numeric field would need
        // its own branch here and in readProfileRow().
        if (field.text)
            query.addBindValue(textValue(form.*field.text));
        else
            query.addBindValue(form.port);
    }
}

Profile readProfileRow(const QSqlQuery &query)
{
    Profile profile;
    profile.id = query.value(0).toLongLong();
    // Column 0 was the id. A query that selects something else before or between the fields would
    // shift the values after it.
    int column = 1;
    for (const ProfileField &field : profileFields()) {
        const QVariant value = query.value(column++);
        if (field.text)
            profile.*field.text = value.toString();
        else
            profile.port = readPort(value, profile.id);
    }
    // The order matters: the auth mode is normalised for the protocol, and the key path depends on
    // the resulting auth mode.
    profile.folderPath = normalizeFolderPath(profile.folderPath);
    profile.protocol = normalizeProtocol(profile.protocol);
    profile.authMode = normalizeAuthMode(profile.protocol, profile.authMode);
    const bool ssh = protocolFromText(profile.protocol) == Protocol::Ssh;
    const bool rdp = protocolFromText(profile.protocol) == Protocol::Rdp;
    profile.privateKeyPath = profile.authMode == QLatin1String("Private Key")
            ? profile.privateKeyPath.trimmed()
            : QString();
    profile.knownHostsPolicy
            = ssh ? normalizeKnownHostsPolicy(profile.knownHostsPolicy) : QStringLiteral("Ask");
    profile.rdpSecurityMode
            = rdp ? normalizeRdpSecurityMode(profile.rdpSecurityMode) : QStringLiteral("Negotiate");
    profile.rdpPerformanceProfile = rdp
            ? normalizeRdpPerformanceProfile(profile.rdpPerformanceProfile)
            : QStringLiteral("Balanced");
    profile.tags = normalizeTags(profile.tags);
    return profile;
}
