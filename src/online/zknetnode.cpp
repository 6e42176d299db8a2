/*
 * Finds a reply-tree child by a linear scan in insertion order and reads its trimmed value,
 * falling back to a default.
 */
#include "zknetnode.h"

const ZKNetNode *ZKNetNode::child(const QString &key) const
{
    for (const ZKNetNode &node : m_children) {
        if (node.m_key == key)
            return &node;
    }
    return nullptr;
}

QString ZKNetNode::value(const QString &key, const QString &defaultValue) const
{
    const ZKNetNode *node = child(key);
    if (!node)
        return defaultValue;
    const QString trimmed = node->m_value.trimmed();
    return trimmed.isEmpty() ? defaultValue : trimmed;
}
