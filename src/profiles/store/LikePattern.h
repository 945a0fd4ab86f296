#pragma once

#include <QString>
#include <QStringView>

// SQLite's "lower(text) LIKE lower('%' || search || '%')" without the database: '%' stands for any
// run of characters, '_' for exactly one, and only ASCII letters fold case. Lets a store filter a
// listing it holds exactly as its query would.
class LikePattern
{
public:
    explicit LikePattern(const QString &search);

    bool matches(QStringView text) const;

private:
    bool matchesWildcards(QStringView text) const;

    QString m_search;
    bool m_hasWildcards = false;
};
