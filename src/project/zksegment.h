#pragma once

#include "zkbasenode.h"

namespace ZKProject {

class Timeline;

// One coded interval of a label. An end of exactly openEnd marks a segment that
// was opened and not yet closed. Start may exceed end while it is being edited.
class Segment : public BaseNode
{
    Q_OBJECT

public:
    enum { Type = 10033 };
    static constexpr double openEnd = 2147483647.0;

    Segment(Timeline *timeline, const Id &labelId);

    int type() const override { return Type; }
    bool copyFrom(const BaseNode *other) override;
    QString checksum(bool includeOpen = true) const override;

    double start() const { return m_start; }
    double end() const { return m_end; }
    const QString &description() const { return m_description; }
    const Id &labelId() const { return m_labelId; }
    Timeline *timeline() const { return m_timeline; }

    void setStart(double seconds, bool emitSignal = true);
    void setEnd(double seconds, bool emitSignal = true);
    void setDescription(const QString &description, bool emitSignal = true);

    bool isClosed() const { return m_end != openEnd; }
    double minTime() const { return qMin(m_start, m_end); }
    double maxTime() const { return qMax(m_start, m_end); }
    // On the raw fields: an open segment contains every time from its start on.
    bool contains(double seconds) const { return m_start <= seconds && seconds <= m_end; }

    static bool lessByMinTime(const Segment *a, const Segment *b) { return a->minTime() < b->minTime(); }

signals:
    void changed();

private:
    double m_start = 0.0;
    double m_end = 0.0;
    QString m_description;
    Id m_labelId;
    Timeline *m_timeline = nullptr;
};

} // namespace ZKProject
