/*
 * Accepts an extra ssh option only if its name is in a fixed table and its value fits the rule
 * beside it. parse() splits the line, finds the rule and lets checkedValue() bring the value into
 * one canonical form; valueHint() words the refusal from the same rule. The option returned
 * carries the table's spelling of the name, which is(), text() and later comparisons rely on.
 */
#include "SshExtraOption.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// A new kind needs a branch in both checkedValue() and valueHint().
enum class ValueKind { Seconds, Count, YesNo, AddressFamily, AlgorithmList };

// minimum and maximum are inclusive and are read only for Seconds and Count; the other kinds leave
// them 0.
struct OptionRule
{
    const char *name;
    ValueKind kind;
    int minimum;
    int maximum;
};

// A name is accepted by being listed here, and names() keeps this order.
constexpr OptionRule rules[] = {
        {"ServerAliveInterval", ValueKind::Seconds, 0, 3600},
        {"ServerAliveCountMax", ValueKind::Count, 1, 100},
        {"ConnectTimeout", ValueKind::Seconds, 1, 600},
        {"ConnectionAttempts", ValueKind::Count, 1, 10},
        {"TCPKeepAlive", ValueKind::YesNo, 0, 0},
        {"ExitOnForwardFailure", ValueKind::YesNo, 0, 0},
        {"AddressFamily", ValueKind::AddressFamily, 0, 0},
        {"Ciphers", ValueKind::AlgorithmList, 0, 0},
        {"MACs", ValueKind::AlgorithmList, 0, 0},
        {"KexAlgorithms", ValueKind::AlgorithmList, 0, 0},
        {"HostKeyAlgorithms", ValueKind::AlgorithmList, 0, 0},
};

// Six digits at most keep toInt() from overflowing in checkedValue(). Only ASCII digits pass, so
// signs, spaces and the digits of other scripts are refused.
bool isDigits(const QString &text)
{
    return !text.isEmpty() && text.size() <= 6
            && std::all_of(text.cbegin(), text.cend(),
                           [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Algorithm names are ASCII letters, digits and "-.@", joined by ","; a leading "+", "-" or "^"
// edits ssh's default list.
bool isAlgorithmList(const QString &text)
{
    // Only one leading sign is taken off: "-aes128-cbc" is checked as "aes128-cbc", while "--x"
    // leaves "-x", which the loop refuses.
    const QString list = text.startsWith(u'+') || text.startsWith(u'-') || text.startsWith(u'^')
            ? text.mid(1)
            : text;
    if (list.isEmpty() || list.size() > 1024)
        return false;
    // split() keeps empty pieces, so a doubled or trailing comma gives an empty name and the whole
    // list is refused.
    for (const QString &name : list.split(QLatin1Char(','))) {
        if (name.isEmpty() || name.startsWith(u'-')
            || !std::all_of(name.cbegin(), name.cend(), [](QChar c) {
                   return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
                           || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'@';
               }))
            return false;
    }
    return true;
}

// The value in its canonical form; empty when it is not one the option takes.
QString checkedValue(const OptionRule &rule, const QString &value)
{
    // An empty string can stand for failure because no accepted value is empty: the number 0 comes
    // back as "0".
    switch (rule.kind) {
    case ValueKind::Seconds:
    case ValueKind::Count: {
        if (!isDigits(value))
            return {};
        const int number = value.toInt();
        // Printing the number again drops leading zeros: "0060" for ConnectTimeout becomes "60",
        // while "0601" is above 600 and is refused.
        return number >= rule.minimum && number <= rule.maximum ? QString::number(number)
                                                                : QString();
    }
    case ValueKind::YesNo:
        if (value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("yes");
        if (value.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("no");
        return {};
    case ValueKind::AddressFamily:
        for (const char *family : {"any", "inet", "inet6"}) {
            if (value.compare(QLatin1String(family), Qt::CaseInsensitive) == 0)
                return QLatin1String(family);
        }
        return {};
    case ValueKind::AlgorithmList:
        // The list is returned as written, with its leading sign and its letter case.
        return isAlgorithmList(value) ? value : QString();
    }
    return {};
}

// The words must follow what checkedValue() accepts, since they are shown when it refuses a value.
QString valueHint(const OptionRule &rule)
{
    switch (rule.kind) {
    case ValueKind::Seconds:
        return QStringLiteral("a number of seconds from %1 to %2")
                .arg(rule.minimum)
                .arg(rule.maximum);
    case ValueKind::Count:
        return QStringLiteral("a number from %1 to %2").arg(rule.minimum).arg(rule.maximum);
    case ValueKind::YesNo:
        return QStringLiteral("yes or no");
    case ValueKind::AddressFamily:
        return QStringLiteral("any, inet or inet6");
    case ValueKind::AlgorithmList:
        return QStringLiteral("a comma-separated list of algorithm names");
    }
    return {};
}

} // namespace

QString SshExtraOption::text() const
{
    return name + QLatin1Char('=') + value;
}

bool SshExtraOption::is(const char *optionName) const
{
    // The case has to match exactly, which holds for names that parse() took from the table.
    return name == QLatin1String(optionName);
}

// error must point to a string, because it is written on success too, where it is cleared.
SshExtraOption SshExtraOption::parse(const QString &line, QString *error)
{
    const QString text = line.trimmed();
    // "=" is looked for before a space, so "ConnectTimeout = 30" splits at the sign and trimming
    // removes the spaces. "ConnectTimeout 30" has no sign and splits at the space.
    qsizetype split = text.indexOf(QLatin1Char('='));
    if (split < 0)
        split = text.indexOf(QLatin1Char(' '));
    const QString name = (split < 0 ? text : text.left(split)).trimmed();
    // A name alone gets an empty value, which checkedValue() refuses, so the user is told what the
    // option takes.
    const QString value = split < 0 ? QString() : text.mid(split + 1).trimmed();
    const auto rule
            = std::find_if(std::begin(rules), std::end(rules), [&name](const OptionRule &r) {
                  return name.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0;
              });
    if (rule == std::end(rules)) {
        *error = QStringLiteral("\"%1\" is not one of the options offered (%2)")
                         .arg(name.left(80), names().join(QStringLiteral(", ")));
        return {};
    }
    const QString checked = checkedValue(*rule, value);
    if (checked.isEmpty()) {
        *error = QStringLiteral("%1 takes %2").arg(QLatin1String(rule->name), valueHint(*rule));
        return {};
    }
    error->clear();
    return {QLatin1String(rule->name), checked};
}

QStringList SshExtraOption::names()
{
    QStringList result;
    for (const OptionRule &rule : rules)
        result << QLatin1String(rule.name);
    return result;
}
