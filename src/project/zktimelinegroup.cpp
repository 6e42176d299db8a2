/*
 * Owns every timeline of the project in a hash keyed by the timeline's id text. addTimeline takes
 * a timeline over and forwards its change signals as the group's own; the destructor and clear
 * delete them. m_timelineKeys records, by address, the key each timeline was stored under, and
 * onTimelineDestroyed hands it the hash when a timeline goes away. Queries across timelines go
 * through orderedTimelines, which filters owners without regard to case and puts the active user's
 * timeline first. The current user's timeline supplies the hidden sets that filter segments and
 * utterances.
 */
#include "zktimelinegroup.h"

#include <algorithm>

#include "zkbulkchange.h"
#include "zklabel.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zkutterance.h"

namespace ZKProject {

namespace {

// Owners are compared without regard to case, so "Ann" and "ann" count as one user.
bool sameUser(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

bool listsUser(const QStringList &users, const QString &user)
{
    return std::any_of(users.cbegin(), users.cend(), [&](const QString &listed) { return sameUser(listed, user); });
}

} // namespace

TimelineGroup::TimelineGroup(State *state) : m_state(state) {}

TimelineGroup::~TimelineGroup()
{
    // The bulk-change guard stays alive until every timeline below is deleted.
    const BulkChange bulk;
    const QList<Timeline *> all = m_timelines.values();
    // The hash is emptied before the deletes, and each timeline is disconnected first, so
    // onTimelineDestroyed never runs on a half-destroyed group.
    m_timelines.clear();
    m_timelineKeys.clear();
    for (Timeline *timeline : all) {
        detach(timeline);
        delete timeline;
    }
}

void TimelineGroup::detach(Timeline *timeline)
{
    // Drops every connection from the timeline to this group, including destroyed, so deleting it
    // afterwards does not reach onTimelineDestroyed.
    disconnect(timeline, nullptr, this, nullptr);
    m_timelineKeys.remove(timeline);
}

void TimelineGroup::addTimeline(Timeline *timeline, bool emitSignals)
{
    // A null timeline is ignored; otherwise the group owns the timeline from here on.
    if (!timeline)
        return;
    const QString key = timeline->id().text();

    // The same timeline held under an older id moves to its present one.
    for (auto it = m_timelines.begin(); it != m_timelines.end();) {
        // Example: a timeline stored under "x" whose id is now "y" loses its "x" entry and is
        // stored again under "y" below.
        if (it.value() == timeline && it.key() != key)
            it = m_timelines.erase(it);
        else
            ++it;
    }
    Timeline *previous = m_timelines.value(key, nullptr);
    if (previous && previous != timeline) {
        m_timelines.remove(key);
        // The displaced timeline is detached before deletion, so its destroyed signal does not
        // reach onTimelineDestroyed.
        detach(previous);
        delete previous;
    }

    m_timelines.insert(key, timeline);
    // The key is removed and inserted again so the recorded key follows the present id.
    m_timelineKeys.remove(timeline);
    m_timelineKeys.insert(timeline, key);
    // UniqueConnection keeps a re-added timeline from forwarding each signal twice.
    connect(timeline, &QObject::destroyed, this, &TimelineGroup::onTimelineDestroyed, Qt::UniqueConnection);
    connect(timeline, &Timeline::utterancesChanged, this, &TimelineGroup::utterancesChanged, Qt::UniqueConnection);
    connect(timeline, &Timeline::labelsChanged, this, &TimelineGroup::labelsChanged, Qt::UniqueConnection);
    connect(timeline, &Timeline::labelDetailsChanged, this, &TimelineGroup::labelDetailsChanged, Qt::UniqueConnection);
    connect(timeline, &Timeline::segmentsChanged, this, &TimelineGroup::segmentsChanged, Qt::UniqueConnection);
    connect(timeline, &Timeline::segmentGroupsChanged, this, &TimelineGroup::segmentGroupsChanged,
            Qt::UniqueConnection);
    if (emitSignals) {
        emit changed();
        emit timelinesChanged();
    }
}

void TimelineGroup::onTimelineDestroyed(QObject *object)
{
    // Hands the destroyed object and the hash to m_timelineKeys, which holds the key recorded for
    // that address. Only changed is emitted here, not timelinesChanged.
    m_timelineKeys.dropDestroyed(object, m_timelines);
    emit changed();
}

void TimelineGroup::clear()
{
    const BulkChange bulk;
    const QList<Timeline *> all = m_timelines.values();
    // The timelines stay connected, so each delete runs onTimelineDestroyed and emits changed
    // once. The loop walks a copy of the values, unaffected by edits to the hash meanwhile.
    for (Timeline *timeline : all)
        delete timeline;
    m_timelines.clear();
    m_timelineKeys.clear();
}

Timeline *TimelineGroup::timeline(const Id &id) const { return m_timelines.value(id.text(), nullptr); }

int TimelineGroup::timelineCount(const QStringList &users) const
{
    // An empty user list counts every timeline.
    if (users.isEmpty())
        return int(m_timelines.size());
    int count = 0;
    for (const Timeline *timeline : m_timelines)
        if (listsUser(users, timeline->owner().text()))
            ++count;
    return count;
}

QStringList TimelineGroup::users() const
{
    QStringList result;
    // Distinct owners in hash order; the first spelling met is kept for owners that differ only in
    // case.
    for (const Timeline *timeline : m_timelines)
        if (!listsUser(result, timeline->owner().text()))
            result << timeline->owner().text();
    return result;
}

bool TimelineGroup::copyFrom(const TimelineGroup *other)
{
    // Null yields false. Copying a group onto itself yields true and changes nothing.
    if (!other || other == this)
        return other == this;
    const BulkChange bulk;
    clear();
    // Each timeline is deep-copied in display order, and every addTimeline emits its signals. The
    // result of Timeline::copyFrom is not checked, so the method returns true for any other group.
    for (const Timeline *timeline : other->orderedTimelines({})) {
        auto *copy = new Timeline;
        copy->copyFrom(timeline);
        addTimeline(copy, true);
    }
    return true;
}

Timeline *TimelineGroup::currentUserTimeline() const
{
    const QString activeUser = m_state ? m_state->activeUser() : QString();
    if (!activeUser.isEmpty()) {
        // With an active user, the first owner match in hash order is returned, or null when none
        // matches. Without an active user, a timeline is returned only when it is the only one.
        for (Timeline *timeline : m_timelines)
            if (sameUser(timeline->owner().text(), activeUser))
                return timeline;
        return nullptr;
    }
    return m_timelines.size() == 1 ? m_timelines.cbegin().value() : nullptr;
}

QList<Timeline *> TimelineGroup::orderedTimelines(const QStringList &users) const
{
    QList<Timeline *> chosen;
    for (Timeline *timeline : m_timelines)
        if (users.isEmpty() || listsUser(users, timeline->owner().text()))
            chosen << timeline;
    // std::sort is not stable, so timelines of the same owner keep no fixed order.
    std::sort(chosen.begin(), chosen.end(), [](const Timeline *a, const Timeline *b) {
        return QString::compare(a->owner().text(), b->owner().text(), Qt::CaseInsensitive) < 0;
    });
    const QString activeUser = m_state ? m_state->activeUser() : QString();
    QList<Timeline *> result;
    for (Timeline *timeline : std::as_const(chosen)) {
        // Each match is prepended, so several active-user timelines end up in reverse order.
        // Example: owners bob, Ann, carl with active user "ann" give Ann, bob, carl. With no
        // active user, only owners with empty text match and move to the front.
        if (sameUser(timeline->owner().text(), activeUser))
            result.prepend(timeline);
        else
            result.append(timeline);
    }
    return result;
}

QList<Id> TimelineGroup::timelineIdsOfUsers(const QStringList &users) const
{
    QList<Id> ids;
    for (const Timeline *timeline : orderedTimelines(users))
        ids << timeline->id();
    return ids;
}

QList<Id> TimelineGroup::labelIds(const QStringList &users) const
{
    QList<Label *> labels;
    for (const Timeline *timeline : orderedTimelines(users))
        labels += timeline->labels();
    // The stable sort orders by sort order, then by case-sensitive name; equal labels keep the
    // timeline order.
    std::stable_sort(labels.begin(), labels.end(), [](const Label *a, const Label *b) {
        if (a->sortOrder() != b->sortOrder())
            return a->sortOrder() < b->sortOrder();
        return a->name() < b->name();
    });
    QList<Id> result;
    QSet<QString> seen;
    // A label id present in several timelines is kept once, at its first position.
    for (const Label *label : std::as_const(labels)) {
        if (seen.contains(label->id().text()))
            continue;
        seen.insert(label->id().text());
        result << label->id();
    }
    return result;
}

Label *TimelineGroup::label(const Id &id) const
{
    // The active user's copy first (else the first timeline's), then any timeline's.
    const Timeline *preferred = currentUserTimeline();
    // Without a current user timeline, the first timeline in hash order is preferred.
    if (!preferred && !m_timelines.isEmpty())
        preferred = m_timelines.cbegin().value();
    if (preferred)
        if (Label *found = preferred->label(id))
            return found;
    for (const Timeline *timeline : m_timelines)
        if (Label *found = timeline->label(id))
            return found;
    return nullptr;
}

void TimelineGroup::syncCurrentUserLabels()
{
    Timeline *own = currentUserTimeline();
    if (!own)
        return;
    // Label ids of every timeline are checked; ids the user's own timeline already has are
    // skipped.
    for (const Id &labelId : labelIds({})) {
        if (own->label(labelId))
            continue;
        // Taken before adding: afterwards label() would find the new empty copy.
        const Label *source = label(labelId);
        Label *added = own->addLabel(labelId);
        if (!added)
            continue;
        added->copyFrom(source);
        // The new copy keeps the label's details but none of the other user's segments.
        added->deleteAllSegments();
    }
}

Segment *TimelineGroup::segment(const Id &id) const
{
    // The first match in hash order is returned when several timelines hold the id.
    for (const Timeline *timeline : m_timelines)
        if (Segment *found = timeline->findSegment(id))
            return found;
    return nullptr;
}

BaseNode *TimelineGroup::findNode(const Id &id) const
{
    for (const Timeline *timeline : m_timelines)
        if (BaseNode *found = timeline->node(id))
            return found;
    return nullptr;
}

QList<Segment *> TimelineGroup::segmentsOfLabel(const Id &labelId, bool sorted, const QStringList &users) const
{
    QList<Segment *> result;
    const Timeline *own = currentUserTimeline();
    // Without a current user timeline the result is empty, even when other timelines hold the
    // label.
    if (!own)
        return result;
    for (const Timeline *timeline : orderedTimelines(users)) {
        const Label *found = timeline->label(labelId);
        if (!found)
            continue;
        for (const Id &segmentId : found->segmentIds()) {
            Segment *segment = found->segment(segmentId);
            // Only closed segments are listed, and those the current user hid are left out.
            // Unsorted, they follow timeline order and then each label's segment order.
            if (segment->isClosed() && !own->isSegmentHidden(segmentId))
                result << segment;
        }
    }
    if (sorted)
        std::sort(result.begin(), result.end(), Segment::lessByMinTime);
    return result;
}

bool TimelineGroup::hasOpenSegments() const
{
    for (const Timeline *timeline : m_timelines)
        if (timeline->hasOpenSegments())
            return true;
    return false;
}

void TimelineGroup::closeOpenSegments(double seconds)
{
    for (Timeline *timeline : std::as_const(m_timelines))
        timeline->closeOpenSegments(seconds);
}

void TimelineGroup::removeOpenSegments()
{
    for (Timeline *timeline : std::as_const(m_timelines))
        timeline->removeOpenSegments();
}

QList<Utterance *> TimelineGroup::utterances(const QSet<Id> &hiddenUsers, const QSet<QString> &hiddenIds,
                                             bool sorted) const
{
    QList<Utterance *> result;
    for (const Timeline *timeline : m_timelines) {
        // Hidden users are matched by exact Id, unlike the case-insensitive owner checks
        // elsewhere.
        if (hiddenUsers.contains(timeline->owner()))
            continue;
        for (Utterance *utterance : timeline->utterances())
            if (!hiddenIds.contains(utterance->id().text()))
                result << utterance;
    }
    if (sorted)
        std::sort(result.begin(), result.end(), Utterance::lessByStart);
    return result;
}

QList<Utterance *> TimelineGroup::utterancesAt(double seconds, const QSet<Id> &hiddenUsers,
                                               const QSet<QString> &hiddenIds, bool sorted) const
{
    QList<Utterance *> result;
    for (Utterance *utterance : utterances(hiddenUsers, hiddenIds, sorted))
        if (utterance->start() <= seconds && seconds <= utterance->end())
            result << utterance;
    return result;
}

QList<Utterance *> TimelineGroup::utterancesInRange(double from, double to, const QSet<Id> &hiddenUsers,
                                                    const QSet<QString> &hiddenIds, bool sorted) const
{
    QList<Utterance *> result;
    for (Utterance *utterance : utterances(hiddenUsers, hiddenIds, sorted))
        if (from <= utterance->start() && utterance->start() <= to)
            result << utterance;
    return result;
}

int TimelineGroup::utteranceCount(const QSet<Id> &hiddenUsers, const QSet<QString> &hiddenIds) const
{
    return int(utterances(hiddenUsers, hiddenIds, false).size());
}

Utterance *TimelineGroup::utteranceAt(int index, const QSet<Id> &hiddenUsers, const QSet<QString> &hiddenIds) const
{
    // Each call rebuilds and sorts the whole list; an index outside it yields null.
    const QList<Utterance *> list = utterances(hiddenUsers, hiddenIds, true);
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

int TimelineGroup::indexOfUtterance(const Id &id, const QSet<Id> &hiddenUsers, const QSet<QString> &hiddenIds) const
{
    const QList<Utterance *> list = utterances(hiddenUsers, hiddenIds, true);
    // Yields -1 when the utterance is hidden or absent; indexes match those of utteranceAt.
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i)->id().text() == id.text())
            return i;
    return -1;
}

QStringList TimelineGroup::speakers(const QSet<Id> &hiddenUsers, const QSet<QString> &hiddenIds) const
{
    QStringList result;
    for (const Utterance *utterance : utterances(hiddenUsers, hiddenIds, false))
        if (!result.contains(utterance->speaker()))
            result << utterance->speaker();
    return result;
}

QSet<QString> TimelineGroup::hiddenUtteranceIds() const
{
    // Yields an empty set without a state or when hidden utterances are shown; otherwise the
    // current user's set, or empty when that user has no timeline.
    if (!m_state || m_state->showHiddenUtterances())
        return {};
    const Timeline *own = currentUserTimeline();
    return own ? own->hiddenUtteranceIds() : QSet<QString>();
}

} // namespace ZKProject
