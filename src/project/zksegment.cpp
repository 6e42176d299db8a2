/*
 * Implements Segment's setters, copy and checksum. Each setter stores its value and calls
 * contentChanged, but announces the change to the container and emits changed() only when
 * emitSignal is true. The checksum is computed once and kept until the content changes again.
 */
#include "zksegment.h"

#include "zkutils.h"

namespace ZKProject {

Segment::Segment(Timeline *timeline, const Id &labelId) : m_labelId(labelId), m_timeline(timeline) {}

void Segment::setStart(double seconds, bool emitSignal)
{
    m_start = seconds;
    contentChanged();
    if (emitSignal) {
        announceChangeToContainer();
        emit changed();
    }
}

void Segment::setEnd(double seconds, bool emitSignal)
{
    m_end = seconds;
    contentChanged();
    if (emitSignal) {
        announceChangeToContainer();
        emit changed();
    }
}

void Segment::setDescription(const QString &description, bool emitSignal)
{
    m_description = description;
    contentChanged();
    if (emitSignal) {
        announceChangeToContainer();
        emit changed();
    }
}

// copyFrom copies the times, description and label id but neither the id nor the timeline, and it
// emits no signal.
bool Segment::copyFrom(const BaseNode *other)
{
    if (!other || other->type() != Type)
        return false;
    const auto *segment = static_cast<const Segment *>(other);
    m_end = segment->m_end;
    m_start = segment->m_start;
    m_description = segment->m_description;
    m_labelId = segment->m_labelId;
    contentChanged();
    return true;
}

QString Segment::checksum(bool) const
{
    QString sum;
    if (keptChecksum(false, sum))
        return sum;
    // The includeOpen argument is ignored; the checksum is the MD5 hex of start, end, label id,
    // description and own id, concatenated without separators.
    sum = md5Hex(numberText(m_start) + numberText(m_end) + m_labelId.text() + m_description + id().text());
    keepChecksum(false, sum);
    return sum;
}

} // namespace ZKProject
