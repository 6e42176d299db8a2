/*
 * Implements SegmentGroup's copy, setters and checksum; setters call contentChanged and emit
 * nothing.
 */
#include "zksegmentgroup.h"

#include "zkutils.h"

namespace ZKProject {

SegmentGroup::SegmentGroup(Timeline *timeline) : m_timeline(timeline) {}

// copyFrom copies the name and the segment ids but not the group's own id.
bool SegmentGroup::copyFrom(const BaseNode *other)
{
    if (!other || other->type() != Type)
        return false;
    const auto *group = static_cast<const SegmentGroup *>(other);
    m_name = group->m_name;
    m_segmentIds = group->m_segmentIds;
    contentChanged();
    return true;
}

void SegmentGroup::setName(const QString &name)
{
    m_name = name;
    contentChanged();
}

void SegmentGroup::setSegmentIds(const QList<Id> &ids)
{
    m_segmentIds = ids;
    contentChanged();
}

QString SegmentGroup::checksum(bool) const
{
    QString sum;
    if (keptChecksum(false, sum))
        return sum;
    // The ids are appended in list order, so reordering the same segments changes the checksum.
    QString text = m_name + id().text();
    for (const Id &segmentId : m_segmentIds)
        text += segmentId.text();
    sum = md5Hex(text);
    keepChecksum(false, sum);
    return sum;
}

} // namespace ZKProject
