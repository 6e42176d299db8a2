/*
 * Holds one transcript line: start and end times, text and speaker, tied to the timeline pointer
 * given at construction. Every setter and copyFrom store the value and then call contentChanged.
 * checksum hashes all the fields plus the node id and keeps the result for later calls.
 */
#include "zkutterance.h"

#include "zkutils.h"

namespace ZKProject {

Utterance::Utterance(Timeline *timeline) : m_timeline(timeline) {}

bool Utterance::copyFrom(const BaseNode *other)
{
    // The type check runs before the static_cast below, so a node of another kind is refused with
    // false and nothing is copied. The timeline pointer is never copied.
    if (!other || other->type() != Type)
        return false;
    const auto *utterance = static_cast<const Utterance *>(other);
    m_start = utterance->m_start;
    m_end = utterance->m_end;
    m_text = utterance->m_text;
    m_speaker = utterance->m_speaker;
    contentChanged();
    return true;
}

void Utterance::setStart(double seconds)
{
    m_start = seconds;
    contentChanged();
}

void Utterance::setEnd(double seconds)
{
    m_end = seconds;
    contentChanged();
}

void Utterance::setText(const QString &text)
{
    m_text = text;
    contentChanged();
}

void Utterance::setSpeaker(const QString &speaker)
{
    m_speaker = speaker;
    contentChanged();
}

QString Utterance::checksum(bool) const
{
    QString sum;
    if (keptChecksum(false, sum))
        return sum;
    // The includeOpen flag is ignored, so one kept sum serves both cases. It is built from text,
    // speaker, id, start and end, in that order.
    sum = md5Hex(m_text + m_speaker + id().text() + numberText(m_start) + numberText(m_end));
    keepChecksum(false, sum);
    return sum;
}

} // namespace ZKProject
