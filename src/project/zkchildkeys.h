#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace ZKProject {

// Remembers under which key a container holds each child, by the child's address,
// so that a child reported by destroyed() is dropped without reading the half
// destroyed object; an entry is dropped only when it still holds that very child.
class ChildKeys
{
public:
    template <typename Node>
    void insert(Node *node, const QString &key)
    {
        m_entries.insert(static_cast<QObject *>(node), Entry{key, static_cast<const void *>(node)});
    }

    // Removes the destroyed object's entry from the map when the map still holds
    // it under its key. Returns whether the object was known; its key goes to
    // *key when asked for.
    template <typename Map>
    bool dropDestroyed(QObject *object, Map &map, QString *key = nullptr)
    {
        const auto it = m_entries.find(object);
        if (it == m_entries.end())
            return false;
        const Entry entry = std::move(it.value());
        m_entries.erase(it);
        if (key)
            *key = entry.key;
        // A container emptied in its own order loses its first child each time.
        const auto first = map.begin();
        if (first != map.end() && static_cast<const void *>(first.value()) == entry.node && first.key() == entry.key) {
            map.erase(first);
            return true;
        }
        const auto found = map.find(entry.key);
        if (found != map.end() && static_cast<const void *>(found.value()) == entry.node)
            map.erase(found);
        return true;
    }

    // The key the child is held under; empty for an unknown object.
    QString keyOf(const QObject *object) const
    {
        const auto it = m_entries.constFind(const_cast<QObject *>(object));
        return it == m_entries.cend() ? QString() : it.value().key;
    }

    // Forgets a child that the container let go while it was alive.
    void remove(QObject *object) { m_entries.remove(object); }
    void clear() { m_entries.clear(); }
    void reserve(qsizetype count) { m_entries.reserve(count); }

private:
    struct Entry
    {
        QString key;
        const void *node = nullptr;
    };
    QHash<QObject *, Entry> m_entries;
};

} // namespace ZKProject
