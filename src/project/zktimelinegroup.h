#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include "zkchildkeys.h"
#include "zkprojectid.h"

namespace ZKProject {

class BaseNode;
class Label;
class Segment;
class State;
class Timeline;
class Utterance;

// All timelines of the open project, owned; forwards their change signals and
// answers the questions that span timelines.
class TimelineGroup : public QObject
{
    Q_OBJECT

public:
    explicit TimelineGroup(State *state);
    ~TimelineGroup() override;

    State *state() const { return m_state; }

    // Stores the timeline under its id and takes it over. A different timeline
    // held under the same id is deleted.
    void addTimeline(Timeline *timeline, bool emitSignals = true);
    void clear();
    Timeline *timeline(const Id &id) const;
    QList<Timeline *> timelines() const { return m_timelines.values(); }
    int timelineCount(const QStringList &users = {}) const;
    QStringList users() const;
    bool copyFrom(const TimelineGroup *other);

    Timeline *currentUserTimeline() const;
    QList<Id> timelineIdsOfUsers(const QStringList &users) const;

    QList<Id> labelIds(const QStringList &users) const;
    Label *label(const Id &id) const;
    void syncCurrentUserLabels();

    Segment *segment(const Id &id) const;
    BaseNode *findNode(const Id &id) const;
    QList<Segment *> segmentsOfLabel(const Id &labelId, bool sorted, const QStringList &users) const;
    bool hasOpenSegments() const;
    void closeOpenSegments(double seconds);
    void removeOpenSegments();

    QList<Utterance *> utterances(const QSet<Id> &hiddenUsers, const QSet<QString> &hiddenIds, bool sorted) const;
    QList<Utterance *> utterancesAt(double seconds, const QSet<Id> &hiddenUsers, const QSet<QString> &hiddenIds,
                                    bool sorted) const;
    QList<Utterance *> utterancesInRange(double from, double to, const QSet<Id> &hiddenUsers,
                                         const QSet<QString> &hiddenIds, bool sorted) const;
    int utteranceCount(const QSet<Id> &hiddenUsers, const QSet<QString> &hiddenIds) const;
    Utterance *utteranceAt(int index, const QSet<Id> &hiddenUsers, const QSet<QString> &hiddenIds) const;
    int indexOfUtterance(const Id &id, const QSet<Id> &hiddenUsers, const QSet<QString> &hiddenIds) const;
    QStringList speakers(const QSet<Id> &hiddenUsers, const QSet<QString> &hiddenIds) const;
    QSet<QString> hiddenUtteranceIds() const;

signals:
    void changed();
    void utterancesChanged();
    void timelinesChanged();
    void labelsChanged();
    void labelDetailsChanged();
    void segmentsChanged();
    void segmentGroupsChanged();

public slots:
    void onTimelineDestroyed(QObject *object);

private:
    void detach(Timeline *timeline);
    // The timelines of the users (all for an empty list): the active user's
    // first, then by owner without regard to case.
    QList<Timeline *> orderedTimelines(const QStringList &users) const;

    QHash<QString, Timeline *> m_timelines;
    State *m_state = nullptr;
    ChildKeys m_timelineKeys;
};

} // namespace ZKProject
