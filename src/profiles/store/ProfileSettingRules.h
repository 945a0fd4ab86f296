#pragma once

#include <QLatin1StringView>
#include <QString>

#include <span>

// What a known setting may hold and where it applies.
struct ProfileSettingRule
{
    QLatin1StringView name;
    // How messages name the setting.
    QLatin1StringView label;
    // The one protocol the setting means something for; empty for every protocol.
    QLatin1StringView protocol;
    // Why the text may not be stored; empty when it may. The text is never the default's, which
    // is not stored.
    QString (*check)(const QString &text);
};

std::span<const ProfileSettingRule> profileSettingRules();
// Null for a name this program does not know.
const ProfileSettingRule *findProfileSettingRule(const QString &name);
