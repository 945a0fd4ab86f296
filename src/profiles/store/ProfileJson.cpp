/*
 * Converts a profile to a JSON object and back by walking the shared field table, so both
 * directions use the same keys. Reading is lenient: a missing or wrongly typed value leaves that
 * field at its default, and nothing is reported.
 */
#include "ProfileJson.h"

#include "ProfileFields.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// The settings travel under a key of their own, which an older program reading the file ignores.
const QLatin1StringView settingsKey("settings");

// Accepts whole numbers within int, not just valid ports: 22.0 gives 22, while 22.5, 1e12 or the
// text "22" give the fallback.
int portOr(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // This must precede the cast, since converting an out-of-range double to int is undefined.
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
        // A field without a text member stands for the port.
        if (field.text)
            object.insert(field.jsonKey, profile.*field.text);
        else
            object.insert(field.jsonKey, profile.port);
    }
    if (!profile.settings.isEmpty()) {
        QJsonObject settings;
        const QMap<QString, QString> &entries = profile.settings.entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            settings.insert(it.key(), *it);
        object.insert(settingsKey, settings);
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
    // A missing or non-object value becomes an empty object, so the loop adds nothing.
    const QJsonObject settings = object.value(settingsKey).toObject();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        if (it->isString())
            profile.settings.setText(it.key(), it->toString());
    }
    return profile;
}
