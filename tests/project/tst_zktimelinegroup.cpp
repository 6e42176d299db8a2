/*
 * Exercises TimelineGroup, which gathers timelines owned by different users and answers label,
 * segment and utterance queries across them. The shared State supplies the active user and whether
 * hidden utterances show. Timelines are created on the heap and handed to the group, which deletes
 * them on replacement or clear and drops entries whose timelines are deleted from outside. Tests
 * check which timeline counts as the current user's, the order and filtering of results, the
 * relaying of signals and the independence of copies.
 */
#include <QtTest>

#include "zklabel.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zkutterance.h"

using namespace ZKProject;

class TestZKTimelineGroup : public QObject
{
    Q_OBJECT

private:
    // Allocated on the heap because the group takes them over: replacing or clearing deletes them.
    static Timeline *makeTimeline(const char *id, const char *owner)
    {
        auto *timeline = new Timeline;
        timeline->setId(Id(id));
        timeline->setOwner(Id(owner));
        return timeline;
    }
    static Segment *addClosed(Label *label, const char *id, double start, double end)
    {
        Segment *segment = label->addSegment(Id(id));
        segment->setStart(start, false);
        segment->setEnd(end, false);
        return segment;
    }
    // Turns ids into text so QCOMPARE can print and compare the lists.
    static QStringList texts(const QList<Id> &ids)
    {
        QStringList result;
        for (const Id &id : ids)
            result << id.text();
        return result;
    }

private slots:
    void currentUserTimeline()
    {
        State state;
        TimelineGroup group(&state);
        Timeline *only = makeTimeline("t1", "somebody");
        group.addTimeline(only);
        // With a single timeline and no active user, that timeline counts as the current user's.
        QCOMPARE(group.currentUserTimeline(), only);
        group.addTimeline(makeTimeline("t2", "other"));
        // With two timelines and no active user none does, and segmentsOfLabel below finds nothing
        // although the first timeline holds a segment under l.
        QVERIFY(!group.currentUserTimeline());
        Label *label = only->addLabel(Id("l"));
        addClosed(label, "s", 1, 2);
        QVERIFY(group.segmentsOfLabel(Id("l"), true, {}).isEmpty());
        // The active user matches an owner without regard to case.
        state.setActiveUser(QStringLiteral("SOMEBODY"));
        QCOMPARE(group.currentUserTimeline(), only);
        QCOMPARE(group.segmentsOfLabel(Id("l"), true, {}).size(), 1);
        state.setActiveUser(QStringLiteral("nobody"));
        // An active user who owns none of the timelines gives no current timeline.
        QVERIFY(!group.currentUserTimeline());
    }

    void orderingOfTimelines()
    {
        State state;
        state.setActiveUser(QStringLiteral("Bob"));
        TimelineGroup group(&state);
        group.addTimeline(makeTimeline("tc", "carl"));
        group.addTimeline(makeTimeline("tb", "BOB"));
        group.addTimeline(makeTimeline("ta", "alice"));
        group.addTimeline(makeTimeline("tz", "Zed"));
        // The active user's timeline, tb, comes first although its owner is written BOB; the rest
        // follow as ta, tc, tz.
        QCOMPARE(texts(group.timelineIdsOfUsers({})), (QStringList{"tb", "ta", "tc", "tz"}));
        // User filters also ignore case, and results keep the group's order rather than the order
        // of the filter.
        QCOMPARE(texts(group.timelineIdsOfUsers({QStringLiteral("CARL"), QStringLiteral("alice")})),
                 (QStringList{"ta", "tc"}));
        QCOMPARE(group.timelineCount({QStringLiteral("ALICE")}), 1);
        QCOMPARE(group.timelineCount({}), 4);
        // users() returns owner names with their stored case.
        QStringList users = group.users();
        users.sort(Qt::CaseInsensitive);
        QCOMPARE(users, (QStringList{"alice", "BOB", "carl", "Zed"}));
    }

    void labelIdsAcrossTimelines()
    {
        State state;
        TimelineGroup group(&state);
        Timeline *one = makeTimeline("1", "u1");
        Timeline *two = makeTimeline("2", "u2");
        Timeline *three = makeTimeline("3", "u3");
        one->addLabel(Id("lc"))->setName(QStringLiteral("c"));
        one->label(Id("lc"))->setSortOrder(2);
        two->addLabel(Id("lb"))->setName(QStringLiteral("b"));
        two->label(Id("lb"))->setSortOrder(1);
        three->addLabel(Id("la"))->setName(QStringLiteral("a"));
        three->label(Id("la"))->setSortOrder(1);
        three->addLabel(Id("lc"))->setName(QStringLiteral("c"));
        three->label(Id("lc"))->setSortOrder(2);
        group.addTimeline(one);
        group.addTimeline(two);
        group.addTimeline(three);
        // Label ids are merged over all timelines, so lc, held by one and three, is listed once.
        QCOMPARE(texts(group.labelIds({})), (QStringList{"la", "lb", "lc"}));
        // A user filter keeps only the labels of that user's timelines.
        QCOMPARE(texts(group.labelIds({QStringLiteral("u2")})), (QStringList{"lb"}));

        state.setActiveUser(QStringLiteral("u2"));
        // A label the active user's timeline lacks comes from another timeline.
        QVERIFY(group.label(Id("lc")));
        QCOMPARE(group.label(Id("lc"))->name(), QStringLiteral("c"));
        QVERIFY(!group.label(Id("nowhere")));
        QSignalSpy labels(&group, &TimelineGroup::labelsChanged);
        addClosed(one->label(Id("lc")), "seg", 1, 2);
        // Syncing adds the labels the active user's timeline lacks, la and lc, with their names
        // and sort orders but without the segments other timelines hold under them, such as seg
        // added just before.
        group.syncCurrentUserLabels();
        QCOMPARE(texts(two->labelIds()), (QStringList{"la", "lb", "lc"}));
        QCOMPARE(two->label(Id("lc"))->name(), QStringLiteral("c"));
        QCOMPARE(two->label(Id("lc"))->sortOrder(), 2);
        QCOMPARE(two->label(Id("lc"))->segmentCount(), 0);
        // Two labelsChanged from the group, matching the two labels the sync adds.
        QCOMPARE(labels.count(), 2);
        // Afterwards the group resolves labels to the active user's own copies.
        QCOMPARE(group.label(Id("lb")), two->label(Id("lb")));
        QCOMPARE(group.label(Id("lc")), two->label(Id("lc")));
    }

    void segmentsOfLabelHidesAndSorts()
    {
        State state;
        state.setActiveUser(QStringLiteral("me"));
        TimelineGroup group(&state);
        Timeline *mine = makeTimeline("m", "me");
        Timeline *theirs = makeTimeline("t", "them");
        Label *myLabel = mine->addLabel(Id("l"));
        Label *theirLabel = theirs->addLabel(Id("l"));
        Segment *late = addClosed(myLabel, "a", 9, 10);
        addClosed(myLabel, "open", 0, Segment::openEnd);
        Segment *early = addClosed(theirLabel, "b", 1, 2);
        addClosed(theirLabel, "hidden", 3, 4);
        Segment *reversed = addClosed(theirLabel, "r", 6, 5);
        // mine hides a segment that lives in theirs: the active user's hidden set applies to every
        // timeline.
        mine->hideSegment(Id("hidden"));
        group.addTimeline(mine);
        group.addTimeline(theirs);
        // Across both timelines in the order early, reversed, late; the open segment and the
        // hidden one are absent, and reversed, set 6 to 5, sits between 1 and 9 either way.
        QCOMPARE(group.segmentsOfLabel(Id("l"), true, {}), (QList<Segment *>{early, reversed, late}));
        // Here the list names users to include: only their segments remain, and the segment hidden
        // by mine stays out.
        QCOMPARE(group.segmentsOfLabel(Id("l"), true, {QStringLiteral("them")}), (QList<Segment *>{early, reversed}));
        QCOMPARE(group.segment(Id("b")), early);
        QCOMPARE(group.findNode(Id("l")) != nullptr, true);
        QVERIFY(group.hasOpenSegments());
        // Closing reaches the open segment in mine, leaving no open segment in any timeline.
        group.closeOpenSegments(20);
        QVERIFY(!group.hasOpenSegments());
    }

    void utteranceQueries()
    {
        State state;
        state.setActiveUser(QStringLiteral("me"));
        TimelineGroup group(&state);
        Timeline *mine = makeTimeline("m", "me");
        Timeline *theirs = makeTimeline("t", "Them");
        auto add = [](Timeline *timeline, const char *id, double start, double end, const char *speaker) {
            Utterance *utterance = timeline->addUtterance(Id(id));
            utterance->setStart(start);
            utterance->setEnd(end);
            utterance->setSpeaker(QString::fromUtf8(speaker));
            return utterance;
        };
        // u1 runs 5 to 8 and u2 1 to 3 in mine, with u2 hidden there; u3 runs 3 to 6 in theirs.
        Utterance *u1 = add(mine, "u1", 5, 8, "A");
        Utterance *u2 = add(mine, "u2", 1, 3, "");
        Utterance *u3 = add(theirs, "u3", 3, 6, "B");
        mine->hideUtterance(Id("u2"));
        group.addTimeline(mine);
        group.addTimeline(theirs);

        // All utterances sorted by start, 1, 3, 5; u2 is listed although hidden, since the state
        // shows hidden utterances until told otherwise.
        QCOMPARE(group.utterances({}, {}, true), (QList<Utterance *>{u2, u3, u1}));
        // The first list names users to leave out, matched without case: THEM removes u3.
        QCOMPARE(group.utterances({Id("THEM")}, {}, true), (QList<Utterance *>{u2, u1}));
        QCOMPARE(group.utterancesAt(5.5, {}, {}, true), (QList<Utterance *>{u3, u1}));
        // u2, ending exactly at 3, is left out, while u1, starting exactly at 5, is kept.
        QCOMPARE(group.utterancesInRange(3, 5, {}, {}, true), (QList<Utterance *>{u3, u1}));
        // The second list names utterance ids to leave out: three minus u2 gives 2.
        QCOMPARE(group.utteranceCount({}, {QStringLiteral("u2")}), 2);
        QVERIFY(!group.utteranceAt(-1, {}, {}));
        // utteranceAt takes an index into the sorted list u2, u3, u1: -1 and 3 are out of range,
        // and 2 gives u1.
        QVERIFY(!group.utteranceAt(3, {}, {}));
        QCOMPARE(group.utteranceAt(2, {}, {}), u1);
        QCOMPARE(group.indexOfUtterance(Id("u3"), {}, {}), 1);
        // Ids compare with case, so U3 is not found.
        QCOMPARE(group.indexOfUtterance(Id("U3"), {}, {}), -1);
        // An excluded utterance has no index.
        QCOMPARE(group.indexOfUtterance(Id("u2"), {}, {QStringLiteral("u2")}), -1);
        QStringList speakers = group.speakers({}, {});
        speakers.sort();
        // Distinct speakers, including u2's empty one.
        QCOMPARE(speakers, (QStringList{"", "A", "B"}));

        QVERIFY(group.hiddenUtteranceIds().isEmpty());
        state.setShowHiddenUtterances(false);
        // Once the state hides hidden utterances, the group reports the ids held in its timelines'
        // hidden sets.
        QCOMPARE(group.hiddenUtteranceIds(), QSet<QString>{QStringLiteral("u2")});
    }

    void addTimelineSignalsAndReplacement()
    {
        State state;
        TimelineGroup group(&state);
        QSignalSpy timelines(&group, &TimelineGroup::timelinesChanged);
        QSignalSpy changed(&group, &TimelineGroup::changed);
        QSignalSpy labels(&group, &TimelineGroup::labelsChanged);
        Timeline *first = makeTimeline("same", "a");
        group.addTimeline(first);
        // Adding the same pointer again still emits timelinesChanged.
        group.addTimeline(first);
        QCOMPARE(timelines.count(), 2);
        first->addLabel(Id("l"));
        // A label added to a member timeline is relayed as the group's labelsChanged.
        QCOMPARE(labels.count(), 1);

        // A different timeline under the same id replaces the first, which is deleted.
        QPointer<Timeline> old = first;
        Timeline *second = makeTimeline("same", "b");
        group.addTimeline(second, false);
        QVERIFY(!old);
        QCOMPARE(group.timeline(Id("same")), second);
        QCOMPARE(group.timelineCount(), 1);

        // An outside deletion drops the entry and emits changed() only.
        timelines.clear();
        changed.clear();
        delete second;
        QCOMPARE(group.timelineCount(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(timelines.count(), 0);
    }

    void staleDestructionKeepsNewEntry()
    {
        // The group keeps the key each timeline was stored under: a timeline whose id
        // changed later is dropped by that key, and never takes another entry with it.
        State state;
        TimelineGroup group(&state);
        Timeline *first = makeTimeline("x", "a");
        group.addTimeline(first);
        first->setId(Id("y"));
        first->addLabel(Id("l"));
        // Queries walk the timelines themselves, not their present ids.
        QCOMPARE(texts(group.labelIds({})), QStringList{"l"});
        QVERIFY(group.segmentsOfLabel(Id("l"), true, {}).isEmpty());
        State copyState;
        TimelineGroup copy(&copyState);
        // The copy keys its timelines by their present id, so y is found there.
        QVERIFY(copy.copyFrom(&group));
        QVERIFY(copy.timeline(Id("y")));
        Timeline *second = makeTimeline("y", "b");
        group.addTimeline(second);
        // Two entries: first under its stored key x, second under y.
        QCOMPARE(group.timelineCount(), 2);
        delete first;
        QCOMPARE(group.timeline(Id("y")), second);
        QVERIFY(!group.timeline(Id("x")));
        QCOMPARE(group.timelineCount(), 1);
    }

    void clearAndCopy()
    {
        State state;
        state.setActiveUser(QStringLiteral("b"));
        TimelineGroup group(&state);
        Timeline *a = makeTimeline("ta", "a");
        a->addLabel(Id("la"));
        group.addTimeline(a);
        group.addTimeline(makeTimeline("tb", "b"));

        State otherState;
        TimelineGroup copy(&otherState);
        // This stale timeline must not survive copyFrom.
        copy.addTimeline(makeTimeline("stale", "z"));
        QSignalSpy timelines(&copy, &TimelineGroup::timelinesChanged);
        QVERIFY(copy.copyFrom(&group));
        QCOMPARE(timelines.count(), 2);
        QCOMPARE(copy.timelineCount(), 2);
        QVERIFY(!copy.timeline(Id("stale")));
        // The copy holds its own timelines, labels included, not the source's pointers.
        QVERIFY(copy.timeline(Id("ta")) != a);
        QVERIFY(copy.timeline(Id("ta"))->label(Id("la")));

        QPointer<Timeline> guard = a;
        QSignalSpy changed(&group, &TimelineGroup::changed);
        // clear deletes the timelines it holds, seen through the QPointer, and emits changed
        // twice.
        group.clear();
        QVERIFY(!guard);
        QCOMPARE(group.timelineCount(), 0);
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestZKTimelineGroup)
#include "tst_zktimelinegroup.moc"
