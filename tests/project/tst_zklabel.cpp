/*
 * Exercises ZKProject's Label through Qt Test, with each private slot building a fresh parentless
 * Label, adding segments and checking what it reports. The tests cover the checksum, segment
 * bookkeeping, the timing of segmentsChanged and the time-range queries. segmentChangesCoalesce
 * shows that the one-argument setters lead to one delayed segmentsChanged, while deleteAllSegments
 * and deletingSegmentSignalsAtOnce show that a deleted segment signals at once.
 * rangeQueriesFollowEdits checks the indexed range queries against a scan of every segment across
 * random edits. QTEST_GUILESS_MAIN runs the slots under a QCoreApplication.
 */
#include <QtTest>

#include <cmath>
#include <limits>

#include "zklabel.h"
#include "zksegment.h"

using namespace ZKProject;

class TestZKLabel : public QObject
{
    Q_OBJECT

private:
    // Adds a segment and sets both ends through the two-argument setters with false. The id must
    // be new to the label, because addSegment gives null for a duplicate and the result is
    // dereferenced at once.
    static Segment *addClosed(Label &label, const char *id, double start, double end)
    {
        Segment *segment = label.addSegment(Id(id));
        segment->setStart(start, false);
        segment->setEnd(end, false);
        return segment;
    }

private slots:
    void typeAndDefaults()
    {
        Label label(nullptr);
        QCOMPARE(label.type(), 10055);
        QVERIFY(label.key().isNull());
        // A new label starts with an invalid colour, a null key and sort order zero.
        QVERIFY(!label.color().isValid());
        QCOMPARE(label.sortOrder(), 0);
        QCOMPARE(Label::defaultColors().size(), 24);
        QCOMPARE(labelKeyCharacters().size(), 36);
    }

    // Expected digests computed outside the program from the literal texts.
    void checksum()
    {
        Label label(nullptr);
        label.setId(Id("L1"));
        label.setName(QStringLiteral("Run"));
        label.setDescription(QStringLiteral("fast"));
        label.setColor(QColor(255, 0, 0, 128));
        label.setKey(QLatin1Char('R'));
        label.setSortOrder(3);
        // One closed segment from 1.5 to 3, so the label's digest folds in a segment digest as
        // well as its own fields.
        addClosed(label, "s1", 1.5, 3);
        // md5("Runfast4294901760R3" + md5("1.53L1s1"))
        QCOMPARE(label.checksum(true), QStringLiteral("d476d6f6d751ec581959bd8019733eb9"));

        // This label has no segments, no id and no colour, so checksum(false) hashes only the
        // label's own fields.
        Label empty(nullptr);
        empty.setName(QStringLiteral("Empty"));
        // md5("Empty4278190080\0" "0"): invalid colour, null key character
        QCOMPARE(empty.checksum(false), QStringLiteral("d4fa187fc12a8126f2da727bb7369d4b"));
    }

    void checksumIgnoresAlphaIdAndOpenSegments()
    {
        Label a(nullptr);
        Label b(nullptr);
        a.setId(Id("one"));
        b.setId(Id("two"));
        a.setColor(QColor(10, 20, 30, 255));
        b.setColor(QColor(10, 20, 30, 7));
        // The ids and alpha values differ but the digests match, so neither the id nor the alpha
        // channel feeds the checksum.
        QCOMPARE(a.checksum(true), b.checksum(true));

        const QString closedOnly = a.checksum(false);
        Segment *open = a.addSegment(Id("o"));
        open->setStart(4, false);
        // An end of Segment::openEnd leaves the segment open. Such a segment changes the digest
        // only when checksum gets true.
        open->setEnd(Segment::openEnd, false);
        QCOMPARE(a.checksum(false), closedOnly);
        QVERIFY(a.checksum(true) != closedOnly);
    }

    void addSegment()
    {
        Label label(nullptr);
        label.setId(Id("lab"));
        Segment *first = label.addSegment(Id("x"));
        QVERIFY(first);
        QCOMPARE(first->labelId().text(), QStringLiteral("lab"));
        // A second segment with an existing id gives null and leaves the count at one.
        QVERIFY(!label.addSegment(Id("x")));
        QCOMPARE(label.segmentCount(), 1);
        // Without an argument, addSegment makes its own id, which must be 32 lowercase hex digits.
        Segment *fresh = label.addSegment();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(fresh->id().text()).hasMatch());
        QCOMPARE(label.segmentCount(), 2);
    }

    void segmentChangesCoalesce()
    {
        Label label(nullptr);
        Segment *segment = label.addSegment(Id("s"));
        QSignalSpy spy(&label, &Label::segmentsChanged);
        QElapsedTimer clock;
        clock.start();
        // The changes come at about 0, 15 and 30 ms. None emits at once, the signal fires at least
        // 45 ms after the last change, and the count is still one after another 120 ms. So each
        // change restarts one pending emission rather than queueing its own.
        segment->setStart(1);
        QTest::qWait(15);
        segment->setStart(2);
        QTest::qWait(15);
        segment->setEnd(3);
        const qint64 lastChangeMs = clock.elapsed();
        QCOMPARE(spy.count(), 0);
        QVERIFY(spy.wait(1000));
        const qint64 firedMs = clock.elapsed();
        QVERIFY2(firedMs - lastChangeMs >= 45, qPrintable(QString::number(firedMs - lastChangeMs)));
        QTest::qWait(120);
        QCOMPARE(spy.count(), 1);
    }

    void deletingSegmentSignalsAtOnce()
    {
        Label label(nullptr);
        Segment *segment = label.addSegment(Id("s"));
        addClosed(label, "t", 1, 2);
        QSignalSpy spy(&label, &Label::segmentsChanged);
        // Deleting a segment emits segmentsChanged synchronously and drops it from both the id
        // list and lookup by id.
        delete segment;
        QCOMPARE(spy.count(), 1);
        QCOMPARE(label.segmentIds(), QList<Id>{Id("t")});
        QVERIFY(!label.segment(Id("s")));
    }

    void closeOpenSegments_data()
    {
        QTest::addColumn<double>("closeAt");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // The open segment starts at 12. Closing it at 10, before its start, swaps the ends to
        // give 10..12, while closing at 15 gives 12..15.
        QTest::newRow("earlier swaps") << 10.0 << 10.0 << 12.0;
        QTest::newRow("later") << 15.0 << 12.0 << 15.0;
    }
    void closeOpenSegments()
    {
        QFETCH(double, closeAt);
        QFETCH(double, start);
        QFETCH(double, end);
        Label label(nullptr);
        Segment *segment = addClosed(label, "s", 12.0, Segment::openEnd);
        Segment *closed = addClosed(label, "c", 1, 2);
        QVERIFY(label.hasOpenSegments());
        QSignalSpy spy(&label, &Label::segmentsChanged);
        label.closeOpenSegments(closeAt);
        QCOMPARE(segment->start(), start);
        QCOMPARE(segment->end(), end);
        // The already closed segment keeps its end of 2.
        QCOMPARE(closed->end(), 2.0);
        QVERIFY(!label.hasOpenSegments());
        // The close is reported once, through the delayed signal rather than at once.
        QVERIFY(spy.wait(500));
        QTest::qWait(80);
        QCOMPARE(spy.count(), 1);
    }

    void rangeQueries()
    {
        Label label(nullptr);
        Segment *touching = addClosed(label, "a", 5, 10);
        Segment *overlapping = addClosed(label, "b", 5, 10.5);
        Segment *after = addClosed(label, "c", 20, 25);
        Segment *reversed = addClosed(label, "d", 19, 15);
        // segmentsInRange needs strict overlap. a ends at 10 and c starts at 20, so both are left
        // out. The reversed d (19..15) is matched by its min and max.
        QCOMPARE(label.segmentsInRange(10, 20), (QList<Segment *>{overlapping, reversed}));
        // segmentsAt includes both ends, so a, ending at 10, is found at 10, and c, starting at
        // 20, is found at 20.
        QCOMPARE(label.segmentsAt(10), (QList<Segment *>{touching, overlapping}));
        QCOMPARE(label.segmentsAt(20), (QList<Segment *>{after}));
        QCOMPARE(label.segmentsInRange(25, 30), QList<Segment *>{});
    }

    // The range queries answer through an index of the segments; they give what
    // a look at every segment gives, in map order, while segments are added,
    // moved, opened, closed and deleted.
    void rangeQueriesFollowEdits()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // The fixed seed makes every run use the same segments, queries and edits.
        QRandomGenerator random(7);
        Label label(nullptr);
        // Gives multiples of 0.25 from 0 to 100: bounded(400.0) rounds to an integer from 0 to
        // 400, which is then divided by 4.
        const auto time = [&random] { return std::round(random.bounded(400.0)) / 4; };
        for (int i = 0; i < 300; ++i) {
            const double start = time();
            addClosed(label, qPrintable(QStringLiteral("s%1").arg(i)), start,
                      i % 10 == 0 ? start - random.bounded(5.0) : start + random.bounded(8.0));
        }
        // Edge cases for the index: an open end, NaN at either end, and infinite ends.
        addClosed(label, "open", 40, Segment::openEnd);
        addClosed(label, "nanStart", nan, 12);
        addClosed(label, "nanEnd", 12, nan);
        addClosed(label, "endless", 90, inf);
        addClosed(label, "from ever", -inf, 3);

        // Brute-force reference answers. segmentsMeeting uses non-strict bounds and lets an open
        // segment reach openEnd. Its tests are written as negations, so a NaN bound, whose
        // comparisons are all false, does not exclude a segment.
        const auto check = [&label](double from, double to) {
            QList<Segment *> at;
            QList<Segment *> inRange;
            QList<Segment *> meeting;
            for (const Id &id : label.segmentIds()) {
                Segment *segment = label.segment(id);
                if (segment->contains(from))
                    at << segment;
                if (segment->minTime() < to && segment->maxTime() > from)
                    inRange << segment;
                const double hi = segment->isClosed() ? segment->maxTime() : Segment::openEnd;
                if (!(segment->minTime() > to) && !(hi < from))
                    meeting << segment;
            }
            QCOMPARE(label.segmentsAt(from), at);
            QCOMPARE(label.segmentsInRange(from, to), inRange);
            QCOMPARE(label.segmentsMeeting(from, to), meeting);
        };
        for (int round = 0; round < 40; ++round) {
            for (int q = 0; q < 10; ++q) {
                const double from = time() - 5;
                check(from, from + random.bounded(30.0));
                // A failing QCOMPARE returns only from the lambda, so the loop checks for the
                // failure and stops at the first one.
                if (QTest::currentTestFailed())
                    return;
            }
            // Adds a zero-width query at 12, where the NaN segments sit, and a reversed query with
            // from above to.
            check(12, 12);
            check(50, 10);
            // Edits between the queries.
            const QList<Segment *> all = label.segments();
            Segment *some = all.at(random.bounded(int(all.size())));
            // The edits cycle through moving a start, changing an end, deleting and adding. Rounds
            // 1, 9, 17, 25 and 33 reopen a segment through openEnd.
            switch (round % 4) {
            case 0: some->setStart(time(), false); break;
            case 1: some->setEnd(round % 8 == 1 ? Segment::openEnd : time()); break;
            case 2: delete some; break;
            default: addClosed(label, qPrintable(QStringLiteral("n%1").arg(round)), time(), time()); break;
            }
        }
        // 500 lies beyond every finite time used, so every open segment closes at 500 before the
        // last check.
        label.closeOpenSegments(500);
        QVERIFY(!label.hasOpenSegments());
        check(480, 520);
    }

    void removeOpenSegmentsIsDeferred()
    {
        Label label(nullptr);
        addClosed(label, "open", 3, Segment::openEnd);
        addClosed(label, "closed", 1, 2);
        // Removal is deferred: the count stays at 2 until the posted DeferredDelete events are
        // delivered.
        label.removeOpenSegments();
        QCOMPARE(label.segmentCount(), 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(label.segmentIds(), QList<Id>{Id("closed")});
    }

    void deleteAllSegments()
    {
        Label label(nullptr);
        addClosed(label, "a", 1, 2);
        addClosed(label, "b", 3, 4);
        QSignalSpy spy(&label, &Label::segmentsChanged);
        label.deleteAllSegments();
        QCOMPARE(label.segmentCount(), 0);
        // Two signals, one for each deleted segment, as with a single delete.
        QCOMPARE(spy.count(), 2);
    }

    void copyFromKeepsIdAndAddsSegments()
    {
        Label source(nullptr);
        source.setId(Id("src"));
        source.setName(QStringLiteral("n"));
        source.setKey(QLatin1Char('Q'));
        source.setColor(Qt::green);
        source.setSortOrder(4);
        addClosed(source, "s1", 1, 2)->setDescription(QStringLiteral("d"));
        Label target(nullptr);
        target.setId(Id("dst"));
        addClosed(target, "own", 5, 6);
        QSignalSpy spy(&target, &Label::changed);
        QVERIFY(target.copyFrom(&source));
        // copyFrom emits no changed signal, keeps the target's own id and adds the source's
        // segments after the target's.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(target.id().text(), QStringLiteral("dst"));
        QCOMPARE(target.name(), QStringLiteral("n"));
        QCOMPARE(target.key(), QLatin1Char('Q'));
        QCOMPARE(target.sortOrder(), 4);
        QCOMPARE(target.segmentIds(), (QList<Id>{Id("own"), Id("s1")}));
        QCOMPARE(target.segment(Id("s1"))->description(), QStringLiteral("d"));
        // The copied segment keeps the source's label id, as copyFrom copies it.
        QCOMPARE(target.segment(Id("s1"))->labelId().text(), QStringLiteral("src"));
        // Given a segment instead of a label, copyFrom returns false.
        QVERIFY(!target.copyFrom(target.segment(Id("s1"))));
    }

    void drawingLabel()
    {
        Label label(nullptr);
        label.setId(Id("DrawingLblId"));
        QVERIFY(label.isDrawingLabel());
        label.setId(Id("drawinglblid"));
        QVERIFY(label.isDrawingLabel()); // ids compare without case
        label.setId(Id("DrawingLbl"));
        // The whole id must match; a prefix of it is not enough.
        QVERIFY(!label.isDrawingLabel());
    }
};

QTEST_GUILESS_MAIN(TestZKLabel)
#include "tst_zklabel.moc"
