#include "zkutterance.h"

#include "zkutils.h"

namespace ZKProject {

Utterance::Utterance(Timeline *timeline) : m_timeline(timeline) {}

bool Utterance::copyFrom(const BaseNode *other)
{
    if (!other || other->type() != Type)
        return false;
    const auto *utterance = static_cast<const Utterance *>(other);
    m_start = utterance->m_start;
    m_end = utterance->m_end;
    m_text = utterance->m_text;
    m_speaker = utterance->m_speaker;
    return true;
}

QString Utterance::checksum(bool) const
{
    return md5Hex(m_text + m_speaker + id().text() + numberText(m_start) + numberText(m_end));
}

} // namespace ZKProject
