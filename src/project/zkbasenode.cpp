/*
 * Gives every node a content version from one process-wide atomic counter and passes content
 * changes up the container chain. Each change forgets both kept checksums, takes a fresh version
 * and tells the container, whose default childChanged repeats the same step one level higher.
 */
#include "zkbasenode.h"

#include <atomic>

namespace ZKProject {

quint64 BaseNode::nextContentVersion()
{
    // Nodes live in several threads (temporary projects of the upload queue).
    static std::atomic<quint64> last{0};
    // Pre-increment starts the count at 1, so no node is ever given version 0.
    return ++last;
}

void BaseNode::contentChanged()
{
    m_checksumKept[0] = false;
    m_checksumKept[1] = false;
    m_contentVersion = nextContentVersion();
    if (m_container)
        m_container->childChanged(this);
}

BaseNode::~BaseNode()
{
    if (m_container)
        m_container->childDestroyed(this);
}

void BaseNode::childChanged(BaseNode *) { contentChanged(); }

void BaseNode::childDestroyed(BaseNode *) {}

void BaseNode::childAnnouncesChange(BaseNode *) {}

bool BaseNode::keptChecksum(bool includeOpen, QString &checksum) const
{
    if (!m_checksumKept[includeOpen])
        return false;
    checksum = m_keptChecksums[includeOpen];
    return true;
}

void BaseNode::keepChecksum(bool includeOpen, const QString &checksum) const
{
    m_keptChecksums[includeOpen] = checksum;
    m_checksumKept[includeOpen] = true;
}

} // namespace ZKProject
