#include "ProfileJson.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

QString stringOr(const QJsonObject &object, QLatin1String key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

int portOr(const QJsonObject &object, int fallback)
{
    const QJsonValue value = object.value(QLatin1String("port"));
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return fallback;
    return int(number);
}

} // namespace

QJsonObject profileToJson(const Profile &profile)
{
    QJsonObject object;
    object.insert(QLatin1String("name"), profile.name);
    object.insert(QLatin1String("host"), profile.host);
    object.insert(QLatin1String("port"), profile.port);
    object.insert(QLatin1String("username"), profile.username);
    object.insert(QLatin1String("domain"), profile.domain);
    object.insert(QLatin1String("folderPath"), profile.folderPath);
    object.insert(QLatin1String("protocol"), profile.protocol);
    object.insert(QLatin1String("authMode"), profile.authMode);
    object.insert(QLatin1String("privateKeyPath"), profile.privateKeyPath);
    object.insert(QLatin1String("knownHostsPolicy"), profile.knownHostsPolicy);
    object.insert(QLatin1String("rdpSecurityMode"), profile.rdpSecurityMode);
    object.insert(QLatin1String("rdpPerformanceProfile"), profile.rdpPerformanceProfile);
    object.insert(QLatin1String("tags"), profile.tags);
    return object;
}

Profile profileFromJson(const QJsonObject &object)
{
    const Profile defaults;
    Profile profile;
    profile.name = stringOr(object, QLatin1String("name"), defaults.name);
    profile.host = stringOr(object, QLatin1String("host"), defaults.host);
    profile.port = portOr(object, defaults.port);
    profile.username = stringOr(object, QLatin1String("username"), defaults.username);
    profile.domain = stringOr(object, QLatin1String("domain"), defaults.domain);
    profile.folderPath = stringOr(object, QLatin1String("folderPath"), defaults.folderPath);
    profile.protocol = stringOr(object, QLatin1String("protocol"), defaults.protocol);
    profile.authMode = stringOr(object, QLatin1String("authMode"), defaults.authMode);
    profile.privateKeyPath
            = stringOr(object, QLatin1String("privateKeyPath"), defaults.privateKeyPath);
    profile.knownHostsPolicy
            = stringOr(object, QLatin1String("knownHostsPolicy"), defaults.knownHostsPolicy);
    profile.rdpSecurityMode
            = stringOr(object, QLatin1String("rdpSecurityMode"), defaults.rdpSecurityMode);
    profile.rdpPerformanceProfile = stringOr(object, QLatin1String("rdpPerformanceProfile"),
                                             defaults.rdpPerformanceProfile);
    profile.tags = stringOr(object, QLatin1String("tags"), defaults.tags);
    return profile;
}
