#pragma once

#include "ProfileSettingKey.h"

#include <QMap>
#include <QString>

// The settings of one profile beyond its fixed fields, kept as (name, text) pairs in a table of
// their own. Typed access goes through ProfileSettingKey; names this program does not know (a
// newer one wrote them) are carried along unchanged.
class ProfileSettings
{
public:
    template<typename T>
    [[nodiscard]] T value(const ProfileSettingKey<T> &key) const
    {
        const auto found = m_values.constFind(QString(key.name));
        return found == m_values.cend() ? key.defaultValue
                                        : ProfileSettingCodec::decode(*found, key.defaultValue);
    }

    template<typename T>
    void setValue(const ProfileSettingKey<T> &key, const T &value)
    {
        if (value == key.defaultValue)
            m_values.remove(QString(key.name));
        else
            m_values.insert(QString(key.name), ProfileSettingCodec::encode(value));
    }

    template<typename T>
    void reset(const ProfileSettingKey<T> &key)
    {
        m_values.remove(QString(key.name));
    }

    // The stored form, as the store's table and the export file hold it.
    [[nodiscard]] const QMap<QString, QString> &entries() const { return m_values; }
    void setText(const QString &name, const QString &text);
    [[nodiscard]] bool isEmpty() const { return m_values.isEmpty(); }

    // Why these settings may not be saved; empty when they may. Each known setting is checked
    // by its own rule, unknown ones only for their shape.
    [[nodiscard]] QString problem() const;
    // Without the known settings that mean nothing for the protocol, as the store writes them.
    [[nodiscard]] ProfileSettings forProtocol(const QString &protocol) const;

    friend bool operator==(const ProfileSettings &, const ProfileSettings &) = default;

private:
    QMap<QString, QString> m_values;
};
