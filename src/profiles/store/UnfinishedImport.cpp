#include "UnfinishedImport.h"

#include <QSettings>

namespace {

const QString group = QStringLiteral("profiles/unfinishedImport");

} // namespace

void UnfinishedImport::begin() const
{
    QSettings settings;
    settings.beginGroup(group);
    settings.setValue(QStringLiteral("source"), source);
    settings.setValue(QStringLiteral("total"), qint64(total));
    settings.setValue(QStringLiteral("store"), store);
    settings.setValue(QStringLiteral("lastIdBefore"), lastIdBefore);
    settings.endGroup();
    settings.sync();
}

void UnfinishedImport::end()
{
    QSettings settings;
    settings.remove(group);
    settings.sync();
}

std::optional<UnfinishedImport> UnfinishedImport::take(const QString &store)
{
    QSettings settings;
    settings.beginGroup(group);
    if (settings.value(QStringLiteral("store")).toString() != store
        || !settings.contains(QStringLiteral("source")))
        return std::nullopt;
    UnfinishedImport import;
    import.source = settings.value(QStringLiteral("source")).toString();
    import.total = settings.value(QStringLiteral("total")).toLongLong();
    import.store = store;
    import.lastIdBefore = settings.value(QStringLiteral("lastIdBefore")).toLongLong();
    settings.endGroup();
    end();
    return import;
}
