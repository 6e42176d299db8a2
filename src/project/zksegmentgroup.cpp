#include "zksegmentgroup.h"

#include "zkutils.h"

namespace ZKProject {

SegmentGroup::SegmentGroup(Timeline *timeline) : m_timeline(timeline) {}

bool SegmentGroup::copyFrom(const BaseNode *other)
{
    if (!other || other->type() != Type)
        return false;
    const auto *group = static_cast<const SegmentGroup *>(other);
    m_name = group->m_name;
    m_segmentIds = group->m_segmentIds;
    return true;
}

QString SegmentGroup::checksum(bool) const
{
    QString text = m_name + id().text();
    for (const Id &segmentId : m_segmentIds)
        text += segmentId.text();
    return md5Hex(text);
}

} // namespace ZKProject
