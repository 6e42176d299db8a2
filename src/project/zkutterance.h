#pragma once

#include "zkbasenode.h"

namespace ZKProject {

class Timeline;

// One transcript line. Start and end are -1 while not set. The setters store
// only; whoever changes utterances tells the timeline.
class Utterance : public BaseNode
{
    Q_OBJECT

public:
    enum { Type = 10143 };

    explicit Utterance(Timeline *timeline);

    int type() const override { return Type; }
    bool copyFrom(const BaseNode *other) override;
    QString checksum(bool includeOpen = true) const override;

    double start() const { return m_start; }
    double end() const { return m_end; }
    const QString &text() const { return m_text; }
    const QString &speaker() const { return m_speaker; }
    Timeline *timeline() const { return m_timeline; }

    // Store only (no signal); the kept checksums follow.
    void setStart(double seconds);
    void setEnd(double seconds);
    void setText(const QString &text);
    void setSpeaker(const QString &speaker);

    bool isComplete() const { return m_end != -1.0 && m_end >= m_start; }

    static bool lessByStart(const Utterance *a, const Utterance *b) { return a->start() < b->start(); }

private:
    Timeline *m_timeline = nullptr;
    double m_start = -1.0;
    double m_end = -1.0;
    QString m_text;
    QString m_speaker;
};

} // namespace ZKProject
