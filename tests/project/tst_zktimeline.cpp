/*
 * Exercises the Timeline model of labels, segments, utterances and segment groups through its
 * public calls and the change signals it emits. QSignalSpy counts and QPointer guards show which
 * signals fire and which children are deleted. fillReference builds one populated timeline that
 * the checksum, clear, destroy and copy tests share, and addClosed makes segments with both bounds
 * set. Most tests build a timeline, attach spies, change it, then compare signal counts, lookups
 * and the node index.
 */
#include <QtTest>

#include "zklabel.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zktimeline.h"
#include "zkutterance.h"

using namespace ZKProject;

class TestZKTimeline : public QObject
{
    Q_OBJECT

private:
    // Creates a segment under the label with the given id and both bounds, passing false as the
    // second argument of each setter; Segment::openEnd as end gives an open segment, which
    // segmentsInRangeAcrossLabels relies on.
    static Segment *addClosed(Label *label, const char *id, double start, double end)
    {
        Segment *segment = label->addSegment(Id(id));
        segment->setStart(start, false);
        segment->setEnd(end, false);
        return segment;
    }

    // The timeline whose checksum is computed outside the program in checksum().
    static void fillReference(Timeline &timeline)
    {
        timeline.setId(Id("T1"));
        timeline.setOwner(Id("Anna"));
        Label *label = timeline.addLabel(Id("L1"));
        label->setName(QStringLiteral("Run"));
        label->setDescription(QStringLiteral("fast"));
        label->setColor(QColor(255, 0, 0, 128));
        label->setKey(QLatin1Char('R'));
        label->setSortOrder(3);
        addClosed(label, "s1", 1.5, 3);
        Utterance *utterance = timeline.addUtterance(Id("u1"));
        utterance->setText(QStringLiteral("Hello"));
        utterance->setSpeaker(QStringLiteral("Anna"));
        utterance->setStart(10);
        utterance->setEnd(12.5);
        SegmentGroup *group = timeline.addSegmentGroup(Id("g1"));
        group->setName(QStringLiteral("Clips"));
        group->setSegmentIds({Id("a"), Id("b")});
        // Only u1 exists among these; s9 and L7 name no node, so the hidden sets hold ids that
        // match nothing here, and clear() later keeps s9 hidden.
        timeline.hideSegment(Id("s9"));
        timeline.hideLabel(Id("L7"));
        timeline.hideUtterance(Id("u1"));
        timeline.setBinaryData(QStringLiteral("drawing"), QByteArrayLiteral("abc"));
        // Owner and hidden users are given in mixed case and out of order, while the digest was
        // taken over lower-case, sorted names, so matching it shows the checksum folds case and
        // sorts them.
        timeline.hideUtteranceUser(Id("carl"));
        timeline.hideUtteranceUser(Id("Bob"));
    }

private slots:
    void checksum()
    {
        Timeline timeline;
        fillReference(timeline);
        QCOMPARE(timeline.type(), 10194);
        // md5("T1anna" + utterance + label + group + "L7s9u1" + "drawing40485" + "bobcarl"),
        // 40485 being the CRC-16/X-25 of "abc"; computed outside the program.
        const QString expected = QStringLiteral("dd9dba249be58988bcd609b8b817cfc3");
        // Matching a digest computed elsewhere pins the exact fields, their order and their text
        // that the checksum hashes.
        QCOMPARE(timeline.checksum(true), expected);

        // The drawing label and the blind flag do not count.
        Label *drawing = timeline.addLabel(Id("DrawingLblId"));
        addClosed(drawing, "d1", 1, 2);
        timeline.setBlind(true);
        QCOMPARE(timeline.checksum(true), expected);

        // Hiding a further segment changes the digest and showing it again restores it, so the
        // checksum depends only on the current hidden set, not on the history of changes.
        timeline.hideSegment(Id("s10"));
        QVERIFY(timeline.checksum(true) != expected);
        timeline.showSegment(Id("s10"));
        QCOMPARE(timeline.checksum(true), expected);
        // The attachment counts by content: one changed byte, abc to abd, changes the digest.
        timeline.setBinaryData(QStringLiteral("drawing"), QByteArrayLiteral("abd"));
        QVERIFY(timeline.checksum(true) != expected);
    }

    void addLabel()
    {
        Timeline timeline;
        QSignalSpy spy(&timeline, &Timeline::labelsChanged);
        Label *label = timeline.addLabel(Id("x"));
        QVERIFY(label);
        // One addLabel emits labelsChanged exactly once.
        QCOMPARE(spy.count(), 1);
        // A second label with an existing id is refused with null and emits nothing.
        QVERIFY(!timeline.addLabel(Id("x")));
        QCOMPARE(spy.count(), 1);
        // Without an id, addLabel generates one of 32 lower-case hex digits and registers the
        // label in the node index under it.
        Label *fresh = timeline.addLabel();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(fresh->id().text()).hasMatch());
        QCOMPARE(timeline.node(fresh->id()), fresh);
        QCOMPARE(timeline.label(Id("x")), label);
        // Maps are keyed by the exact text.
        QVERIFY(timeline.addLabel(Id("X")));
        // x, the generated label and X give three distinct ids.
        QCOMPARE(timeline.labelIds().size(), 3);
    }

    void deletingLabelFromOutside()
    {
        Timeline timeline;
        Label *label = timeline.addLabel(Id("lab"));
        addClosed(label, "s1", 1, 2);
        addClosed(label, "s2", 3, 4);
        // Three nodes: the label and its two segments, all in the timeline's index.
        QCOMPARE(timeline.nodeCount(), 3);
        QSignalSpy labels(&timeline, &Timeline::labelsChanged);
        // The label is deleted directly, not through the timeline, yet one labelsChanged follows
        // and the label and both segments leave the index, leaving it empty.
        delete label;
        QCOMPARE(labels.count(), 1);
        QVERIFY(!timeline.label(Id("lab")));
        QCOMPARE(timeline.nodeCount(), 0);
        QVERIFY(!timeline.node(Id("s1")));
    }

    void deletingSegmentElsewhere()
    {
        Timeline timeline;
        Label *label = timeline.addLabel(Id("lab"));
        Segment *segment = addClosed(label, "s1", 1, 2);
        QCOMPARE(timeline.findSegment(Id("s1")), segment);
        QSignalSpy spy(&timeline, &Timeline::segmentsChanged);
        // Deleting the segment itself must unlink it from its label, the node index and
        // findSegment, with one segmentsChanged.
        delete segment;
        QCOMPARE(spy.count(), 1);
        QVERIFY(!label->segment(Id("s1")));
        QVERIFY(!timeline.node(Id("s1")));
        QVERIFY(!timeline.findSegment(Id("s1")));
    }

    // Listeners told of a deletion never find the deleted node in the index.
    void deletionAnnouncedAfterIndexDropsNode()
    {
        Timeline timeline;
        Label *label = timeline.addLabel(Id("lab"));
        Segment *segment = addClosed(label, "s1", 1, 2);
        addClosed(label, "s2", 3, 4);
        Utterance *utterance = timeline.addUtterance(Id("u1"));
        SegmentGroup *group = timeline.addSegmentGroup(Id("g1"));
        QStringList goneSegments;
        QStringList goneNodes;
        QStringList stale;
        int announcements = 0;
        // Each slot run counts one announcement and records any id it was told is gone but node()
        // still finds.
        auto lookUp = [&](const QStringList &gone) {
            ++announcements;
            for (const QString &id : gone)
                if (timeline.node(Id(id)))
                    stale << id;
        };
        connect(&timeline, &Timeline::segmentsChanged, this, [&] { lookUp(goneSegments); });
        connect(&timeline, &Timeline::labelsChanged, this, [&] { lookUp(goneNodes); });
        connect(&timeline, &Timeline::utterancesChanged, this, [&] { lookUp(goneNodes); });
        connect(&timeline, &Timeline::segmentGroupsChanged, this, [&] { lookUp(goneNodes); });
        // Before each deletion the test sets which ids the following announcements must no longer
        // find.
        goneSegments = {QStringLiteral("s1")};
        delete segment;
        goneNodes = {QStringLiteral("u1")};
        delete utterance;
        goneNodes = {QStringLiteral("g1")};
        delete group;
        goneSegments = {QStringLiteral("s2")};
        // Deleting the label takes s2 with it, so both segmentsChanged and labelsChanged must find
        // s2 gone.
        goneNodes = {QStringLiteral("lab"), QStringLiteral("s2")};
        delete label;
        // Four deletions must give five announcements in all, so deleting the label with a segment
        // still inside announces more than once.
        QCOMPARE(announcements, 5);
        QCOMPARE(stale, QStringList());
        QCOMPARE(timeline.nodeCount(), 0);
        // The slots capture locals declared after timeline, which are destroyed before it;
        // disconnecting keeps the timeline's own destruction from running them on dead references.
        disconnect(&timeline, nullptr, this, nullptr);
    }

    void clearDeletesChildren()
    {
        Timeline timeline;
        fillReference(timeline);
        // QPointer guards turn null when their object is deleted, which is how the test sees that
        // clear() frees the children.
        QPointer<Label> label = timeline.label(Id("L1"));
        QPointer<Segment> segment = label->segment(Id("s1"));
        QPointer<Utterance> utterance = timeline.utterance(Id("u1"));
        QPointer<SegmentGroup> group = timeline.segmentGroup(Id("g1"));
        QSignalSpy groups(&timeline, &Timeline::segmentGroupsChanged);
        QSignalSpy labels(&timeline, &Timeline::labelsChanged);
        QSignalSpy utterances(&timeline, &Timeline::utterancesChanged);
        timeline.clear();
        QVERIFY(!label && !segment && !utterance && !group);
        QCOMPARE(timeline.nodeCount(), 0);
        // segmentGroupsChanged may fire more than once during clear, so only at least one is
        // required, while labels and utterances announce exactly once.
        QVERIFY(groups.count() >= 1);
        QCOMPARE(labels.count(), 1);
        QCOMPARE(utterances.count(), 1);
        // Owner, id, hidden sets and attachments stay.
        QCOMPARE(timeline.id().text(), QStringLiteral("T1"));
        QVERIFY(timeline.isSegmentHidden(Id("s9")));
        QCOMPARE(timeline.binaryData(QStringLiteral("drawing")), QByteArrayLiteral("abc"));
    }

    void destroyingTimelineDeletesChildren()
    {
        // Allocated on the heap so it can be deleted while the segment's QPointer is still in
        // scope.
        auto *timeline = new Timeline;
        fillReference(*timeline);
        QPointer<Segment> segment = timeline->label(Id("L1"))->segment(Id("s1"));
        delete timeline;
        QVERIFY(!segment);
    }

    void signalsForwarded()
    {
        Timeline timeline;
        Label *label = timeline.addLabel(Id("l"));
        QSignalSpy details(&timeline, &Timeline::labelDetailsChanged);
        QSignalSpy segments(&timeline, &Timeline::segmentsChanged);
        label->setName(QStringLiteral("x"));
        // The label's own change reaches labelDetailsChanged at once, inside setName.
        QCOMPARE(details.count(), 1);
        Segment *segment = label->addSegment();
        segment->setStart(1);
        // QSignalSpy::wait only counts emissions made while it spins the event loop, so this
        // passes only if a segmentsChanged emission comes after setStart has returned.
        QVERIFY(segments.wait(500));
    }

    void createDefaultLabels()
    {
        Timeline timeline;
        timeline.addLabel(Id("old"));
        timeline.addSegmentGroup(Id("oldgroup"));
        QSignalSpy groups(&timeline, &Timeline::segmentGroupsChanged);
        // createDefaultLabels deletes the existing labels and segment groups before making the
        // defaults.
        timeline.createDefaultLabels();
        QVERIFY(!timeline.label(Id("old")));
        QVERIFY(!timeline.segmentGroup(Id("oldgroup")));
        QList<Label *> labels = timeline.labels();
        // Sorted by name so the checks do not depend on the order labels() returns.
        std::sort(labels.begin(), labels.end(), [](Label *a, Label *b) { return a->name() < b->name(); });
        QCOMPARE(labels.size(), 4);
        const QColor colors[] = {Qt::blue, Qt::red, Qt::yellow, Qt::green};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(labels[i]->name(), QStringLiteral("Label %1").arg(i + 1));
            QCOMPARE(labels[i]->key(), QChar(u'A' + i));
            QCOMPARE(labels[i]->color(), colors[i]);
        }
        QStringList names;
        for (SegmentGroup *group : timeline.segmentGroups())
            names << group->name();
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Custom 1"), QStringLiteral("Custom 2")}));
        // Six nodes: the four default labels and the two Custom groups.
        QCOMPARE(timeline.nodeCount(), 6);
        groups.clear();
        // The default groups already exist, so a second call emits no segmentGroupsChanged.
        timeline.createDefaultSegmentGroups();
        QCOMPARE(groups.count(), 0);
    }

    // Labels given as "name:sortOrder" (ids in the same order as given,
    // "Drawings" being the drawing label); expected: the sort orders after
    // the call, in the same order.
    void separateLabelSortOrders_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QList<int>>("expected");
        // Distinct orders are left alone even with gaps, and the call reports no change.
        QTest::newRow("distinct orders stay") << QStringList{"Play:5", "Talk:2", "Walk:9"} << false
                                              << QList<int>{5, 2, 9};
        // Four ties at 0 plus Label 5 at 1: sorted by order, then by name, they become 0 to 4.
        QTest::newRow("defaults and one added")
            << QStringList{"Label 1:0", "Label 2:0", "Label 3:0", "Label 4:0", "Label 5:1"} << true
            << QList<int>{0, 1, 2, 3, 4};
        // Ties are ordered by name (ordinal: upper case first); that order is kept.
        QTest::newRow("tie in the middle") << QStringList{"b:3", "a:7", "Z:3", "c:-1"} << true
                                           << QList<int>{2, 3, 1, 0};
        // The drawing label keeps its sort order 2147483647 while the tied x and y become 0 and 1.
        QTest::newRow("drawing label keeps its place")
            << QStringList{"x:4", "y:4", "Drawings:2147483647"} << true << QList<int>{0, 1, 2147483647};
        // Without a tie among the other labels nothing is renumbered.
        QTest::newRow("drawing label alone") << QStringList{"x:1", "Drawings:2147483647"} << false
                                             << QList<int>{1, 2147483647};
        QTest::newRow("no labels") << QStringList{} << false << QList<int>{};
    }
    void separateLabelSortOrders()
    {
        QFETCH(QStringList, labels);
        Timeline timeline;
        QList<Label *> made;
        // Ids run id9, id8 and so on, against the given order, so results cannot follow id order
        // by chance.
        for (int i = 0; i < labels.size(); ++i) {
            const QStringList parts = labels.at(i).split(QLatin1Char(':'));
            const QString id = parts.at(0) == QLatin1String("Drawings") ? Label::drawingLabelId()
                                                                        : QStringLiteral("id%1").arg(9 - i);
            Label *label = timeline.addLabel(Id(id));
            label->setName(parts.at(0), false);
            label->setSortOrder(parts.at(1).toInt(), false);
            made << label;
        }
        // The checksum before the call, to see whether the new orders reach it.
        const QString before = timeline.checksum(false);
        QSignalSpy labelsChanged(&timeline, &Timeline::labelsChanged);
        QSignalSpy details(&timeline, &Timeline::labelDetailsChanged);
        // For the tie row: sorted by order, then name, the labels run c(-1), Z(3), b(3), a(7) and
        // are numbered 0 to 3; read back in the given order b, a, Z, c this gives 2, 3, 1, 0.
        QTEST(timeline.separateLabelSortOrders(), "changed");
        QList<int> orders;
        for (const Label *label : std::as_const(made))
            orders << label->sortOrder();
        QTEST(orders, "expected");
        // No signal; the checksum follows the new orders.
        QCOMPARE(labelsChanged.count(), 0);
        QCOMPARE(details.count(), 0);
        QFETCH(bool, changed);
        // The checksum changes exactly when some sort order did.
        QCOMPARE(timeline.checksum(false) != before, changed);
        // Once separated, nothing more to do.
        QVERIFY(!timeline.separateLabelSortOrders());
    }

    void copyFromIsIndependent()
    {
        auto *source = new Timeline;
        fillReference(*source);
        source->setBlind(true);
        source->setOnlineFileId(77);
        Timeline copy;
        copy.addLabel(Id("stale"));
        // copyFrom replaces the copy's existing content: the stale label is gone afterwards.
        QVERIFY(copy.copyFrom(source));
        QCOMPARE(copy.checksum(true), source->checksum(true));
        QCOMPARE(copy.id().text(), QStringLiteral("T1"));
        QVERIFY(copy.isBlind());
        // The online file id does not come across: the copy reports -1, not the source's 77.
        QCOMPARE(copy.onlineFileId(), -1);
        QVERIFY(!copy.label(Id("stale")));
        QVERIFY(copy.node(Id("s1")));

        // The copy is deep: changing it leaves the source's utterance as it was, and deleting the
        // source leaves the copy's checksum and segments unchanged.
        copy.utterance(Id("u1"))->setText(QStringLiteral("changed"));
        QCOMPARE(source->utterance(Id("u1"))->text(), QStringLiteral("Hello"));
        const QString copied = copy.checksum(true);
        delete source;
        QCOMPARE(copy.checksum(true), copied);
        QCOMPARE(copy.label(Id("L1"))->segmentCount(), 1);

        // A Label is not a Timeline, so copyFrom refuses it and returns false.
        Label label(nullptr);
        QVERIFY(!copy.copyFrom(&label));
    }

    void completeOpenUtterances()
    {
        Timeline timeline;
        // addUtteranceAt starts an open utterance at the given time, with end -1.
        Utterance *open = timeline.addUtteranceAt(8);
        QCOMPARE(open->start(), 8.0);
        QCOMPARE(open->end(), -1.0);
        Utterance *later = timeline.addUtteranceAt(2);
        QVERIFY(!timeline.allUtterancesComplete());
        QSignalSpy spy(&timeline, &Timeline::utterancesChanged);
        // Closing at 5: the open utterance starting later, at 8, becomes 5 to 8, and the one
        // starting at 2 becomes 2 to 5; one utterancesChanged covers both.
        QVERIFY(timeline.completeOpenUtterances(5));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(open->start(), 5.0);
        QCOMPARE(open->end(), 8.0);
        QCOMPARE(later->start(), 2.0);
        QCOMPARE(later->end(), 5.0);
        QVERIFY(timeline.allUtterancesComplete());
        // Nothing is left open, so the call returns false and emits nothing.
        QVERIFY(!timeline.completeOpenUtterances(9));
        QCOMPARE(spy.count(), 1);
    }

    void hiding()
    {
        Timeline timeline;
        QSignalSpy utterances(&timeline, &Timeline::utterancesChanged);
        // Utterance users compare without case: hiding Anna after anna adds no entry, while
        // utterance ids below stay case-sensitive.
        timeline.hideUtteranceUser(Id("anna"));
        QVERIFY(timeline.isUtteranceUserHidden(Id("ANNA")));
        timeline.hideUtteranceUser(Id("Anna"));
        QCOMPARE(timeline.hiddenUtteranceUsers().size(), 1);
        timeline.hideUtterance(Id("A1"));
        QVERIFY(!timeline.isUtteranceHidden(Id("a1")));
        QVERIFY(timeline.isUtteranceHidden(Id("A1")));
        // Three hide calls but two signals; a repeated hide of the same segment below likewise
        // emits only once.
        QCOMPARE(utterances.count(), 2);
        QSignalSpy segments(&timeline, &Timeline::segmentsChanged);
        timeline.hideSegment(Id("s"));
        timeline.hideSegment(Id("s"));
        QCOMPARE(segments.count(), 1);
        timeline.hideLabel(Id("l"));
        QVERIFY(timeline.isLabelHidden(Id("l")));
    }

    void segmentsInRangeAcrossLabels()
    {
        Timeline timeline;
        Label *first = timeline.addLabel(Id("a"));
        Label *second = timeline.addLabel(Id("b"));
        Segment *inFirst = addClosed(first, "x", 1, 5);
        addClosed(first, "y", 5, 6);
        Segment *inSecond = addClosed(second, "z", 0, 2);
        // x (1 to 5) and z (0 to 2) overlap the range 0 to 5, but y, starting exactly at 5, does
        // not; x comes before z although z starts earlier.
        QCOMPARE(timeline.segmentsInRange(0, 5), (QList<Segment *>{inFirst, inSecond}));
        Segment *open = addClosed(second, "o", 3, Segment::openEnd);
        QVERIFY(timeline.hasOpenSegments());
        // closeOpenSegments gives the open segment the given time as its end.
        timeline.closeOpenSegments(4);
        QCOMPARE(open->end(), 4.0);
        addClosed(second, "p", 3, Segment::openEnd);
        timeline.removeOpenSegments();
        // Processes pending deferred deletions before checking that p is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!timeline.findSegment(Id("p")));
        QVERIFY(!timeline.hasOpenSegments());
    }
};

QTEST_GUILESS_MAIN(TestZKTimeline)
#include "tst_zktimeline.moc"
