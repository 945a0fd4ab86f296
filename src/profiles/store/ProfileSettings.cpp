/*
 * Converts typed setting values to stored text and back, and judges which texts may be saved.
 * Decoding takes the default along, as the answer for a bool or number that does not parse. Loaded
 * text enters the map through setText() unchecked, so problem() has to be asked before saving,
 * after forProtocol() where settings of other protocols should not count.
 */
#include "ProfileSettings.h"

#include "ProfileFileLimits.h"
#include "ProfileSettingRules.h"
#include "Protocol.h"

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

constexpr qsizetype maxNameLength = 64;

// Names are plain identifiers, so that they read the same in every database and file.
bool isWellFormedName(const QString &name)
{
    // The empty test is needed because all_of() accepts an empty name.
    return !name.isEmpty() && name.size() <= maxNameLength
            && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
                   return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
                           || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
               });
}

// Line breaks separate list entries; no other control character belongs in a setting.
bool hasControlCharacter(const QString &text)
{
    // A tab or a carriage return is refused; the line feed that encode() puts between list entries
    // passes.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c != u'\n'
                && (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                    || c.category() == QChar::Other_Surrogate || c == QChar(0xfdd0));
    });
}

} // namespace

namespace ProfileSettingCodec {

QString encode(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

QString encode(int value)
{
    return QString::number(value);
}

QString encode(const QString &value)
{
    return value;
}

QString encode(const QStringList &value)
{
    // An entry that itself holds a line break comes back from decode() as two.
    return value.join(QLatin1Char('\n'));
}

bool decode(const QString &text, bool fallback)
{
    if (text == "true"_L1)
        return true;
    if (text == "false"_L1)
        return false;
    return fallback;
}

int decode(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // Text such as "12x", or a number too large for int, gives the fallback and not a partial
    // value.
    return ok ? value : fallback;
}

QString decode(const QString &text, const QString &)
{
    return text;
}

QStringList decode(const QString &text, const QStringList &)
{
    // Empty text becomes an empty list, not a list of one empty entry.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace ProfileSettingCodec

void ProfileSettings::setText(const QString &name, const QString &text)
{
    // Unlike setValue(), this also keeps text that equals the default; an earlier entry of the
    // same name is replaced.
    m_values.insert(name, text);
}

QString ProfileSettings::problem() const
{
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const ProfileSettingRule *rule = findProfileSettingRule(it.key());
        const QString label = rule ? QString(rule->label) : it.key();
        if (!rule && !isWellFormedName(it.key()))
            return QStringLiteral("The setting name \"%1\" is not valid.").arg(it.key().left(80));
        if (it->size() > ProfileFileLimits::maxTextLength)
            return QStringLiteral("%1 is longer than %2 characters.")
                    .arg(label)
                    .arg(ProfileFileLimits::maxTextLength);
        if (hasControlCharacter(*it))
            return QStringLiteral("%1 contains a control character.").arg(label);
        if (!rule)
            continue;
        // The rule runs last, so it sees only text within the length limit and free of control
        // characters.
        if (const QString reason = rule->check(*it); !reason.isEmpty())
            return QStringLiteral("%1: %2.").arg(label, reason);
    }
    return {};
}

ProfileSettings ProfileSettings::forProtocol(const QString &protocol) const
{
    ProfileSettings kept;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const ProfileSettingRule *rule = findProfileSettingRule(it.key());
        // Unknown names stay, so that saving does not lose what a newer program wrote.
        if (!rule || rule->protocol.isEmpty()
            || protocolFromText(protocol) == protocolFromText(QString(rule->protocol)))
            kept.m_values.insert(it.key(), *it);
    }
    return kept;
}
