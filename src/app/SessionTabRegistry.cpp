#include "SessionTabRegistry.h"

#include "SessionTab.h"

#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>

namespace {

struct Registry
{
    // Tells this process's drags apart from any other's, pid namespaces and reuse included.
    const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    quint64 nextId = 1;
    QHash<quint64, QPointer<SessionTab>> tabs;
    QHash<const SessionTab *, quint64> ids;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

quint64 idOf(SessionTab *tab)
{
    Registry &r = registry();
    if (const auto found = r.ids.constFind(tab); found != r.ids.cend() && r.tabs.value(*found))
        return *found;
    // Ids are never reused, so a stale one never names a newer tab at the same address.
    const quint64 id = r.nextId++;
    r.tabs.insert(id, tab);
    r.ids.insert(tab, id);
    QObject::connect(tab, &QObject::destroyed, [id, tab] {
        registry().tabs.remove(id);
        registry().ids.remove(tab);
    });
    return id;
}

} // namespace

QString SessionTabRegistry::mimeType()
{
    return QStringLiteral("application/x-kestrune-session-tab");
}

QMimeData *SessionTabRegistry::mimeData(SessionTab *tab)
{
    auto *data = new QMimeData;
    data->setData(mimeType(), registry().token + ':' + QByteArray::number(idOf(tab)));
    return data;
}

SessionTab *SessionTabRegistry::sessionFrom(const QMimeData *data)
{
    if (!data || !data->hasFormat(mimeType()))
        return nullptr;
    const QByteArray payload = data->data(mimeType());
    const qsizetype colon = payload.indexOf(':');
    if (colon < 0 || payload.left(colon) != registry().token)
        return nullptr;
    bool ok = false;
    const quint64 id = payload.mid(colon + 1).toULongLong(&ok);
    return ok ? registry().tabs.value(id).data() : nullptr;
}
