/*
 * Checks the project's small value types one test slot at a time, each on objects built on the
 * stack with no parent. It covers how Id compares, hashes and orders, the fixed type numbers, how
 * each checksum builds its hashed text from the fields, and how segment bounds, change signals,
 * copyFrom and utterance completeness behave. Each slot is independent and shares no state with
 * the others.
 */
#include <QtTest>

#include "zkprojectid.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zkutterance.h"

using namespace ZKProject;

// Ids, segments, segment groups and utterances.
class TestZKSegment : public QObject
{
    Q_OBJECT

private slots:
    void idComparesWithoutCase()
    {
        // Mixed case on purpose: equality, hashing and ordering must all ignore case, while text()
        // keeps the spelling given and toString() lowers it.
        const Id upper("ABC");
        const Id lower(QStringLiteral("abc"));
        QVERIFY(upper == lower);
        QCOMPARE(qHash(upper), qHash(lower));
        QCOMPARE(upper.toString(), QStringLiteral("abc"));
        QCOMPARE(upper.text(), QStringLiteral("ABC"));
        QVERIFY(Id("a") < Id("B"));
        QVERIFY(Id().isEmpty());
        // A fresh id must be exactly 32 lowercase hex characters, which the pattern below checks
        // whole, from start to end.
        const QString id = createId().text();
        QCOMPARE(id.size(), 32);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch());
    }

    void typeNumbers()
    {
        Segment segment(nullptr, Id("l"));
        SegmentGroup group(nullptr);
        Utterance utterance(nullptr);
        // Fixed values: code that tells objects apart by type() depends on them, so a change here
        // must be made there too.
        QCOMPARE(segment.type(), 10033);
        QCOMPARE(group.type(), 10112);
        QCOMPARE(utterance.type(), 10143);
    }

    // Expected digests are the MD5 of the literal texts, computed outside the program.
    void segmentChecksum()
    {
        Segment segment(nullptr, Id("l1"));
        segment.setId(Id("s1"));
        segment.setStart(1.5);
        segment.setEnd(3.0);
        // md5("1.53l1s1")
        QCOMPARE(segment.checksum(true), QStringLiteral("e2725a92ca4995c14ec0dd88e2097492"));
        // The open end enters the hashed text through its %g form, so changing Segment::openEnd or
        // the formatter changes this digest.
        segment.setEnd(Segment::openEnd);
        // md5("1.52.14748e+09l1s1")
        QCOMPARE(segment.checksum(true), QStringLiteral("46afe94b2ed16ba15ee8f40588a55aac"));

        // Same id, start and end as the segment above, only another label id, so the label id must
        // count in the checksum.
        Segment other(nullptr, Id("l2"));
        other.setId(Id("s1"));
        other.setStart(1.5);
        other.setEnd(Segment::openEnd);
        QVERIFY(other.checksum(true) != segment.checksum(true));
    }

    void segmentGroupChecksum()
    {
        SegmentGroup group(nullptr);
        group.setId(Id("g1"));
        group.setName(QStringLiteral("Clips"));
        // The segment ids follow the name and the group id in the hashed text, in list order.
        group.setSegmentIds({Id("a"), Id("b")});
        // md5("Clipsg1ab")
        QCOMPARE(group.checksum(true), QStringLiteral("6988a9294bd4546adc5b154ad957c600"));
    }

    void utteranceChecksum()
    {
        Utterance utterance(nullptr);
        utterance.setId(Id("u1"));
        utterance.setText(QStringLiteral("Hello"));
        utterance.setSpeaker(QStringLiteral("Anna"));
        utterance.setStart(10);
        utterance.setEnd(12.5);
        // md5("HelloAnnau11012.5")
        QCOMPARE(utterance.checksum(true), QStringLiteral("4fb0656a30c4ac80c94fb53121ec8713"));
        Utterance unset(nullptr);
        // Neither start nor end is set, so both enter the text as -1; the empty text and speaker
        // add nothing.
        unset.setId(Id("u2"));
        // md5("u2-1-1")
        QCOMPARE(unset.checksum(true), QStringLiteral("38ee24ad337bc4e73b4c091a63a7c7f5"));
    }

    void segmentBoundsAndContains()
    {
        Segment segment(nullptr, Id("l"));
        segment.setStart(5);
        // End before start: minTime and maxTime still order the two, yet contains is false even
        // for the start itself.
        segment.setEnd(3);
        QCOMPARE(segment.minTime(), 3.0);
        QCOMPARE(segment.maxTime(), 5.0);
        QVERIFY(!segment.contains(4));
        QVERIFY(!segment.contains(5));

        segment.setStart(2);
        // An open segment reaches from its start, inclusive, onward with no upper bound.
        segment.setEnd(Segment::openEnd);
        QVERIFY(!segment.isClosed());
        QVERIFY(segment.contains(2));
        QVERIFY(segment.contains(1e6));
        QVERIFY(!segment.contains(1.9));
    }

    void settersEmitUnlessTold()
    {
        Segment segment(nullptr, Id("l"));
        QSignalSpy spy(&segment, &Segment::changed);
        segment.setStart(1);
        segment.setEnd(2);
        segment.setDescription(QStringLiteral("d"));
        QCOMPARE(spy.count(), 3);
        // Passing false stores the value but emits no changed signal, so the count stays at three.
        segment.setStart(4, false);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(segment.start(), 4.0);
    }

    void copyFromChecksType()
    {
        Segment segment(nullptr, Id("l1"));
        segment.setId(Id("s1"));
        segment.setStart(7);
        Utterance utterance(nullptr);
        utterance.setStart(1);
        // A wrong type or null returns false and leaves the target untouched, as the start of 7
        // shows.
        QVERIFY(!segment.copyFrom(&utterance));
        QVERIFY(!segment.copyFrom(nullptr));
        QCOMPARE(segment.start(), 7.0);

        Segment source(nullptr, Id("l2"));
        source.setId(Id("s2"));
        source.setStart(1);
        source.setEnd(2);
        source.setDescription(QStringLiteral("x"));
        // The copy takes the times, description and label id but keeps the target's own id.
        QVERIFY(segment.copyFrom(&source));
        QCOMPARE(segment.id().text(), QStringLiteral("s1"));
        QCOMPARE(segment.labelId().text(), QStringLiteral("l2"));
        QCOMPARE(segment.end(), 2.0);
        QCOMPARE(segment.description(), QStringLiteral("x"));
    }

    void utteranceComplete_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("complete");
        // -1 stands for an unset end; the rows show that completeness needs an end at or after the
        // start.
        QTest::newRow("end unset") << 10.0 << -1.0 << false;
        QTest::newRow("end before start") << 10.0 << 9.0 << false;
        QTest::newRow("equal") << 10.0 << 10.0 << true;
        QTest::newRow("ordered") << 1.0 << 2.0 << true;
    }
    void utteranceComplete()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, complete);
        Utterance utterance(nullptr);
        utterance.setStart(start);
        utterance.setEnd(end);
        QCOMPARE(utterance.isComplete(), complete);
    }
};

QTEST_GUILESS_MAIN(TestZKSegment)
#include "tst_zksegment.moc"
