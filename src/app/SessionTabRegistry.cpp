/*
 * Gives a page a numeric id when it is first dragged and writes that id into the drag data behind
 * a token drawn once per process. A drop reads it the other way round, and the token has to match
 * before the id is looked up. Both maps sit in one registry, and a page's entries go when it is
 * destroyed.
 */
#include "SessionTabRegistry.h"

#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QWidget>

namespace {

struct Registry
{
    // Tells this process's drags apart from any other's, pid namespaces and reuse included.
    const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    quint64 nextId = 1;
    QHash<quint64, QPointer<QWidget>> pages;
    QHash<const QWidget *, quint64> ids;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

quint64 idOf(QWidget *page)
{
    Registry &r = registry();
    if (const auto found = r.ids.constFind(page); found != r.ids.cend() && r.pages.value(*found))
        return *found;
    // Ids are never reused, so a stale one never names a newer page at the same address.
    const quint64 id = r.nextId++;
    r.pages.insert(id, page);
    r.ids.insert(page, id);
    // Only the address is used, as a key: the widget part of the page is gone by the time
    // destroyed arrives.
    QObject::connect(page, &QObject::destroyed, [id, page] {
        registry().pages.remove(id);
        registry().ids.remove(page);
    });
    return id;
}

} // namespace

QString SessionTabRegistry::mimeType()
{
    return QStringLiteral("application/x-kestrune-session-tab");
}

QMimeData *SessionTabRegistry::mimeData(QWidget *page)
{
    auto *data = new QMimeData;
    data->setData(mimeType(), registry().token + ':' + QByteArray::number(idOf(page)));
    return data;
}

QWidget *SessionTabRegistry::pageFrom(const QMimeData *data)
{
    if (!data || !data->hasFormat(mimeType()))
        return nullptr;
    const QByteArray payload = data->data(mimeType());
    // With the token ab12, a payload of ab12:7 yields id 7.
    const qsizetype colon = payload.indexOf(':');
    if (colon < 0 || payload.left(colon) != registry().token)
        return nullptr;
    bool ok = false;
    const quint64 id = payload.mid(colon + 1).toULongLong(&ok);
    return ok ? registry().pages.value(id).data() : nullptr;
}
