#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// Numbers the open tabs that show the same name, so that no two labels read alike: "web-01",
// "web-01 (2)". A new tab takes the lowest number not in use; closing a tab frees its number.
class TabDisplayNames
{
public:
    // Returns the tab's display name.
    QString add(const QObject *tab, const QString &name);
    void remove(const QObject *tab);
    QString displayName(const QObject *tab) const;
    // The tab's own title, which begins with its name, with the display name in its place.
    QString label(const QObject *tab, const QString &title) const;

private:
    struct Entry
    {
        QString name;
        int number = 1;
    };

    QHash<const QObject *, Entry> m_entries;
};
