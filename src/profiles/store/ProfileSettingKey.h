#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

// A named setting of a profile with the type its stored text is read as. Values equal to the
// default are not stored, so a profile that never changed a setting has no row for it.
template<typename T>
struct ProfileSettingKey
{
    QLatin1StringView name;
    T defaultValue {};
};

// The stored text of each setting type. Lists are one entry a line; their entries never hold a
// line break (the settings' checks refuse it).
namespace ProfileSettingCodec {

QString encode(bool value);
QString encode(int value);
QString encode(const QString &value);
QString encode(const QStringList &value);

bool decode(const QString &text, bool fallback);
int decode(const QString &text, int fallback);
QString decode(const QString &text, const QString &fallback);
QStringList decode(const QString &text, const QStringList &fallback);

} // namespace ProfileSettingCodec
