/*
 * Both directions walk the same profileFields() list, so a field's JSON key and its member stay
 * paired; on reading, a key that is missing or of the wrong type leaves the default in place.
 */
#include "ProfileJson.h"

#include "ProfileFields.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

int portOr(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The range test has to precede the cast, which is undefined for values an int cannot hold.
    // Thus 22.5 and 3e9 give the fallback, while 70000 passes.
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
    for (const ProfileField &field : profileFields()) {
        if (field.text)
            object.insert(field.jsonKey, profile.*field.text);
        else
            object.insert(field.jsonKey, profile.port);
    }
    return object;
}

Profile profileFromJson(const QJsonObject &object)
{
    Profile profile;
    for (const ProfileField &field : profileFields()) {
        const QJsonValue value = object.value(field.jsonKey);
        if (!field.text)
            profile.port = portOr(value, profile.port);
        else if (value.isString())
            profile.*field.text = value.toString();
    }
    return profile;
}
