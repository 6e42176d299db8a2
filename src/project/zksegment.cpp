#include "zksegment.h"

#include "zkutils.h"

namespace ZKProject {

Segment::Segment(Timeline *timeline, const Id &labelId) : m_labelId(labelId), m_timeline(timeline) {}

void Segment::setStart(double seconds, bool emitSignal)
{
    m_start = seconds;
    if (emitSignal)
        emit changed();
}

void Segment::setEnd(double seconds, bool emitSignal)
{
    m_end = seconds;
    if (emitSignal)
        emit changed();
}

void Segment::setDescription(const QString &description, bool emitSignal)
{
    m_description = description;
    if (emitSignal)
        emit changed();
}

bool Segment::copyFrom(const BaseNode *other)
{
    if (!other || other->type() != Type)
        return false;
    const auto *segment = static_cast<const Segment *>(other);
    m_end = segment->m_end;
    m_start = segment->m_start;
    m_description = segment->m_description;
    m_labelId = segment->m_labelId;
    return true;
}

QString Segment::checksum(bool) const
{
    return md5Hex(numberText(m_start) + numberText(m_end) + m_labelId.text() + m_description + id().text());
}

} // namespace ZKProject
