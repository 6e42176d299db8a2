#pragma once

#include <QList>

#include "zkbasenode.h"

namespace ZKProject {

class Timeline;

// A named selection of segments of one timeline, kept as segment ids in the
// user's order; ids of segments that no longer exist may remain.
class SegmentGroup : public BaseNode
{
    Q_OBJECT

public:
    enum { Type = 10112 };

    explicit SegmentGroup(Timeline *timeline);

    int type() const override { return Type; }
    bool copyFrom(const BaseNode *other) override;
    QString checksum(bool includeOpen = true) const override;

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QList<Id> &segmentIds() const { return m_segmentIds; }
    void setSegmentIds(const QList<Id> &ids);
    Timeline *timeline() const { return m_timeline; }

private:
    QString m_name;
    Timeline *m_timeline = nullptr;
    QList<Id> m_segmentIds;
};

} // namespace ZKProject
