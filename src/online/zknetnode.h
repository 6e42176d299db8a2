#pragma once

#include <QList>
#include <QString>

// One node of a reply tree: a member (its name in lower case) or an array
// element (empty key), with the text of a text or integer value, and the
// members or elements below it in order.
class ZKNetNode
{
public:
    ZKNetNode() = default;
    ZKNetNode(const QString &key, const QString &value) : m_key(key), m_value(value) {}

    QString key() const { return m_key; }
    QString value() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }
    const QList<ZKNetNode> &children() const { return m_children; }
    void appendChild(const ZKNetNode &node) { m_children.append(node); }

    // The first child whose key is exactly the key, or none.
    const ZKNetNode *child(const QString &key) const;
    // The value of child(key) without surrounding blanks; the default when
    // there is no such child or its trimmed value is empty.
    QString value(const QString &key, const QString &defaultValue) const;

private:
    QString m_key;
    QString m_value;
    QList<ZKNetNode> m_children;
};
