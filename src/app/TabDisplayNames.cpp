/*
 * Keeps a name and a number for each added tab and builds the shown text from them on request; the
 * tab pointer is only a hash key and is never dereferenced.
 */
#include "TabDisplayNames.h"

#include <QSet>

QString TabDisplayNames::add(const QObject *tab, const QString &name)
{
    QSet<int> taken;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.name == name)
            taken.insert(entry.number);
    }
    // With 1 and 3 taken, the loop stops at 2.
    int number = 1;
    while (taken.contains(number))
        ++number;
    m_entries.insert(tab, {name, number});
    return displayName(tab);
}

void TabDisplayNames::remove(const QObject *tab)
{
    m_entries.remove(tab);
}

QString TabDisplayNames::displayName(const QObject *tab) const
{
    const auto entry = m_entries.constFind(tab);
    if (entry == m_entries.cend())
        return QString();
    if (entry->number == 1)
        return entry->name;
    return QStringLiteral("%1 (%2)").arg(entry->name).arg(entry->number);
}

QString TabDisplayNames::label(const QObject *tab, const QString &title) const
{
    const auto entry = m_entries.constFind(tab);
    // For tab number 2, the title "web-01: top" becomes "web-01 (2): top".
    if (entry == m_entries.cend() || entry->number == 1 || !title.startsWith(entry->name))
        return title;
    return displayName(tab) + title.mid(entry->name.size());
}
