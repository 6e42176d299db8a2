/*
 * Checks the warp functions on small synthetic tracks at 1000 Hz. The secondary is a ramp, so each
 * output value names the secondary sample it came from, and outputs start filled with a marker
 * value so untouched samples show. Tests cover single points, linear mapping between points, the
 * last segment carrying on its ratio until the secondary ends, segments that don't move forward,
 * staying inside both buffers, the gap pattern of resampleSegment, cancellation, and turning
 * marker times into points.
 */
#include <QtTest>

#include "zksamples.h"
#include "zksync.h"

#include <atomic>
#include <functional>
#include <thread>

using ZKSync::SyncInfo;

namespace {

// At 1000 Hz, sample indices equal milliseconds and marker seconds times 1000 give positions.
const int kRate = 1000;

// Mono track of count samples at kRate, where sample(i) gives each value; a failed allocation
// aborts the run.
ZKSamples makeTrack(qint64 count, const std::function<qint16(qint64)> &sample)
{
    ZKSamples track;
    track.channels = 1;
    track.sampleRate = kRate;
    if (!track.resize(count))
        qFatal("out of memory");
    for (qint64 i = 0; i < count; ++i)
        track.data[i] = sample(i);
    return track;
}

// Sample i of the secondary holds i + 1 (never 0), so every output sample
// tells which secondary sample it came from.
ZKSamples ramp(qint64 count)
{
    return makeTrack(count, [](qint64 i) { return qint16(i + 1); });
}

// Filled with fill so a sample the code under test leaves alone keeps that value.
ZKSamples output(qint64 count, qint16 fill = 0)
{
    return makeTrack(count, [fill](qint64) { return fill; });
}

// Only the rate and the two positions are set; the other fields keep their defaults.
SyncInfo point(double posA, double posB)
{
    SyncInfo info;
    info.sampleRate = kRate;
    info.posA = posA;
    info.posB = posB;
    return info;
}

// Half-open range: samples from up to but not including to.
QList<qint16> values(const ZKSamples &track, qint64 from, qint64 to)
{
    QList<qint16> list;
    for (qint64 i = from; i < to; ++i)
        list.append(track.data[i]);
    return list;
}

} // namespace

class TestZKSyncWarp : public QObject
{
    Q_OBJECT

private slots:
    void emptyListLeavesOutputAlone();
    void firstPointFillsBeforeIt_data();
    void firstPointFillsBeforeIt();
    void equalSpacingCopiesShifted();
    void stretchAndSqueeze_data();
    void stretchAndSqueeze();
    void ratioOfThreeLeavesEveryThirdZero();
    void sourceOfZeroLengthIsSilent();
    void lastSegmentEndsWithSecondary();
    void lastSegmentWithoutForwardPairIsSilent_data();
    void lastSegmentWithoutForwardPairIsSilent();
    void pointsOutsideTracksStayInBuffers_data();
    void pointsOutsideTracksStayInBuffers();
    void boundedSegmentKeepsMapping();
    void cancelStopsWarp();
    void markerPairs_data();
    void markerPairs();
    void singleMarkerPairPlaysOneToOne();
};

void TestZKSyncWarp::emptyListLeavesOutputAlone()
{
    const ZKSamples secondary = ramp(100);
    ZKSamples out = output(50, 7);
    // With no points the output is not touched: all 50 samples stay 7.
    ZKSync::warpSamples(QList<SyncInfo>(), secondary, out, nullptr);
    QCOMPARE(values(out, 0, 50), QList<qint16>(50, 7));
}

// Each row gives one point and the expected source of output samples 0, 500 and 999.
void TestZKSyncWarp::firstPointFillsBeforeIt_data()
{
    QTest::addColumn<double>("posA");
    QTest::addColumn<double>("posB");
    QTest::addColumn<QList<int>>("sourceOfSample"); // -1: silent
    QTest::newRow("posA 0 fills nothing") << 0.0 << 50.0 << QList<int>{-1, -1, -1};
    // Output samples 0 to 999 from secondary samples 2000 to 2999.
    QTest::newRow("1000 / 3000") << 1000.0 << 3000.0 << QList<int>{2000, 2500, 2999};
    // The source index is 0 or less up to sample 600: silent there.
    QTest::newRow("posB below posA") << 1000.0 << 400.0 << QList<int>{-1, -1, 1399 - 1000};
}

void TestZKSyncWarp::firstPointFillsBeforeIt()
{
    QFETCH(double, posA);
    QFETCH(double, posB);
    QFETCH(QList<int>, sourceOfSample);
    const ZKSamples secondary = ramp(5000);
    ZKSamples out = output(3000, 9);
    // The fill of 9 never survives: every sample not taken from the secondary comes out 0.
    ZKSync::warpSamples({point(posA, posB)}, secondary, out, nullptr);
    const qint64 probes[] = {0, 500, 999};
    for (int k = 0; k < 3; ++k) {
        const int source = sourceOfSample.at(k);
        QCOMPARE(out.data[probes[k]], source < 0 ? qint16(0) : qint16(source + 1));
    }
    // Only the "posB below posA" row checks the silence edge: output i reads source i - 600.
    if (posA == 1000.0 && posB == 400.0) {
        QCOMPARE(out.data[600], qint16(0));  // index 0 counts as outside
        QCOMPARE(out.data[601], qint16(2));  // index 1
    }
    // A list of one point fills only the part before it.
    QCOMPARE(values(out, 1000, 3000), QList<qint16>(2000, 0));
}

// Both segments span 2000 samples in each track, a ratio of 1, so the whole output, before the
// first point and after the last included, is the secondary shifted by 300.
void TestZKSyncWarp::equalSpacingCopiesShifted()
{
    const ZKSamples secondary = ramp(10000);
    ZKSamples out = output(6000);
    ZKSync::warpSamples({point(1000, 1300), point(3000, 3300)}, secondary, out, nullptr);
    for (qint64 i = 0; i < out.count; ++i)
        QCOMPARE(out.data[i], qint16(i + 300 + 1));
}

// Each row lists the source sample that lands on each destination sample. Squeezing drops samples,
// and stretching by up to 2 repeats the previous sample so no gap is left.
void TestZKSyncWarp::stretchAndSqueeze_data()
{
    QTest::addColumn<qint64>("destinationLength");
    QTest::addColumn<qint64>("sourceLength");
    QTest::addColumn<QList<int>>("expected"); // source index of each destination position
    QTest::newRow("same length") << qint64(5) << qint64(5) << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("squeezed by 2: every second sample dropped") << qint64(3) << qint64(6) << QList<int>{0, 2, 4};
    QTest::newRow("stretched by 1.5: no gaps") << qint64(6) << qint64(4) << QList<int>{0, 1, 1, 2, 3, 3};
    QTest::newRow("stretched by 2: previous sample repeated") << qint64(6) << qint64(3) << QList<int>{0, 0, 1, 1, 2, 2};
}

void TestZKSyncWarp::stretchAndSqueeze()
{
    QFETCH(qint64, destinationLength);
    QFETCH(qint64, sourceLength);
    QFETCH(QList<int>, expected);
    const ZKSamples source = ramp(sourceLength);
    ZKSamples destination = output(destinationLength);
    ZKSync::resampleSegment(destination.data, destinationLength, source.data, sourceLength);
    QList<int> got;
    for (qint64 i = 0; i < destinationLength; ++i)
        got.append(destination.data[i] - 1);
    QCOMPARE(got, expected);
}

void TestZKSyncWarp::ratioOfThreeLeavesEveryThirdZero()
{
    const ZKSamples source = ramp(100);
    ZKSamples destination = output(300);
    // The returned position is where the last source sample lands: source 99 goes to 99 × 3 = 297.
    const qint64 last = ZKSync::resampleSegment(destination.data, 300, source.data, 100);
    QCOMPARE(last, qint64(297));
    for (qint64 k = 0; k < 99; ++k) {
        QCOMPARE(destination.data[3 * k], qint16(k + 1));
        QCOMPARE(destination.data[3 * k + 1], qint16(k + 1));
        // At ratio 3 the third position of each triple is a gap that stays at the 0 fill.
        QCOMPARE(destination.data[3 * k + 2], qint16(0));
    }
    // The tail repeats the last sample.
    QCOMPARE(values(destination, 297, 300), QList<qint16>(3, 100));
}

void TestZKSyncWarp::sourceOfZeroLengthIsSilent()
{
    ZKSamples destination = output(10);
    // Nothing to read: -1 comes back.
    QCOMPARE(ZKSync::resampleSegment(destination.data, 10, nullptr, 0), qint64(-1));
    QCOMPARE(values(destination, 0, 10), QList<qint16>(10, 0));

    // Two points with the same secondary position leave the rest silent.
    const ZKSamples secondary = ramp(5000);
    ZKSamples out = output(4000, 9);
    ZKSync::warpSamples({point(1000, 2000), point(2000, 2000), point(3000, 2500)}, secondary, out, nullptr);
    QCOMPARE(values(out, 1000, 2000), QList<qint16>(1000, 0));
}

void TestZKSyncWarp::lastSegmentEndsWithSecondary()
{
    // A secondary stretched by 2 that runs out at sample 2000.
    const ZKSamples secondary = ramp(2000);
    ZKSamples out = output(10000, 9);
    ZKSync::warpSamples({point(1000, 500), point(2000, 1000)}, secondary, out, nullptr);
    // The last factor (2) carries on until the secondary runs out: its 1500
    // samples from 500 fill 3000 outputs from 1000.
    QCOMPARE(out.data[2000], qint16(1001));
    QCOMPARE(out.data[2001], qint16(1001));
    QCOMPARE(out.data[3998], qint16(2000));
    QCOMPARE(out.data[3999], qint16(2000));
    QCOMPARE(values(out, 4000, 10000), QList<qint16>(6000, 0));
}

// In each row the last point does not move forward in both tracks: the secondary stays put, the
// secondary goes back, or the primary stays put.
void TestZKSyncWarp::lastSegmentWithoutForwardPairIsSilent_data()
{
    QTest::addColumn<double>("lastA");
    QTest::addColumn<double>("lastB");
    QTest::newRow("same secondary position") << 2000.0 << 1000.0;
    QTest::newRow("secondary going back") << 2000.0 << 900.0;
    QTest::newRow("same primary position") << 1000.0 << 1500.0;
}

void TestZKSyncWarp::lastSegmentWithoutForwardPairIsSilent()
{
    QFETCH(double, lastA);
    QFETCH(double, lastB);
    const ZKSamples secondary = ramp(5000);
    ZKSamples out = output(6000, 9);
    ZKSync::warpSamples({point(1000, 1000), point(lastA, lastB)}, secondary, out, nullptr);
    // Before the first point the copy is one-to-one (offset 0), so output 999 holds source 999,
    // value 1000. From the first point on, all is silent.
    QCOMPARE(out.data[999], qint16(1000));
    QCOMPARE(values(out, 1000, 6000), QList<qint16>(5000, 0));
}

void TestZKSyncWarp::pointsOutsideTracksStayInBuffers_data()
{
    QTest::addColumn<QList<double>>("positions"); // posA, posB pairs
    QTest::addColumn<qint64>("silentFrom");        // -1: not checked
    // The second segment reads past the secondary's end from output 2829 on.
    QTest::newRow("points past both ends") << QList<double>{500, 500, 1500, 1600, 9000, 9500, 20000, 21000}
                                           << qint64(2829);
    // Offset 300 throughout: the secondary's 3000 samples end at primary 3000 - 300 = 2700.
    QTest::newRow("extrapolated past the secondary") << QList<double>{500, 800, 1500, 1800, 2500, 2800, 3500, 3800}
                                                     << qint64(2700);
    // Negative secondary positions only test that nothing is read outside the secondary.
    QTest::newRow("negative secondary") << QList<double>{500, -2000, 1500, -1000, 2500, 0} << qint64(-1);
    QTest::newRow("huge stretch") << QList<double>{1, 1, 3, 2} << qint64(-1);
    // From primary 1 to 2 the secondary moves 2998 samples; the last segment keeps that ratio and
    // runs past the secondary's end right after output 1.
    QTest::newRow("huge squeeze") << QList<double>{1, 1, 2, 2999} << qint64(2);
}

void TestZKSyncWarp::pointsOutsideTracksStayInBuffers()
{
    QFETCH(QList<double>, positions);
    QFETCH(qint64, silentFrom);
    QList<SyncInfo> points;
    for (int i = 0; i + 1 < positions.size(); i += 2)
        points.append(point(positions.at(i), positions.at(i + 1)));
    // Guard samples around both buffers show any write or read outside.
    const qint64 guard = 64;
    // Secondary values lie in 1..100 and the output guards hold 777, outside that range, so a
    // write past either end of out changes a guard.
    ZKSamples secondaryStore = makeTrack(3000 + 2 * guard, [](qint64 i) { return qint16(i % 100 + 1); });
    ZKSamples outStore = output(4000 + 2 * guard, 777);
    // Views into the middle of the guarded stores, guard samples in.
    ZKSamples secondary;
    secondary.data = secondaryStore.data + guard;
    secondary.count = 3000;
    secondary.sampleRate = kRate;
    ZKSamples out;
    out.data = outStore.data + guard;
    out.count = 4000;
    out.sampleRate = kRate;
    ZKSync::warpSamples(points, secondary, out, nullptr);
    // Every sample comes from the secondary or is silence.
    for (qint64 i = 0; i < out.count; ++i)
        QVERIFY(out.data[i] >= 0 && out.data[i] <= 100);
    for (qint64 i = 0; i < guard; ++i) {
        QCOMPARE(outStore.data[i], qint16(777));
        QCOMPARE(outStore.data[guard + 4000 + i], qint16(777));
    }
    // Checking both the silent run and the sample just before it pins the exact sample where the
    // sound stops.
    if (silentFrom >= 0) {
        for (qint64 i = silentFrom; i < out.count; ++i)
            QCOMPARE(out.data[i], qint16(0));
        QVERIFY(out.data[silentFrom - 1] != 0);
    }
    // The views do not own the guarded buffers.
    secondary.data = nullptr;
    secondary.count = 0;
    out.data = nullptr;
    out.count = 0;
}

void TestZKSyncWarp::boundedSegmentKeepsMapping()
{
    // A segment starting before the buffer and running past its end maps
    // exactly as the whole segment would, gaps included (ratio 2.5).
    const ZKSamples source = ramp(280);
    ZKSamples whole = output(700, 5);
    ZKSync::resampleSegment(whole.data, 700, source.data, 280);
    // Segment positions 201 .. 500 are the window's samples 0 .. 299.
    ZKSamples window = output(300, 5);
    ZKSync::resampleSegment(window.data, 300, -201, 700, source.data, 280, 0, 280);
    QCOMPARE(values(window, 0, 300), values(whole, 201, 501));
    QCOMPARE(window.data[0], whole.data[201]);
    QCOMPARE(whole.data[204], qint16(5)); // a gap position keeps what it held

    // Reads before and past the source give 0.
    ZKSamples shifted = output(10, 5);
    // Starting the read at source position -5 gives five zeros, then source samples 0 to 4 (values
    // 1 to 5).
    ZKSync::resampleSegment(shifted.data, 10, 0, 10, source.data, 280, -5, 10);
    QCOMPARE(values(shifted, 0, 10), (QList<qint16>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5}));
    // From source 275 the last five samples, values 276 to 280, come first, then reads past the
    // end give zeros.
    ZKSync::resampleSegment(shifted.data, 10, 0, 10, source.data, 280, 275, 10);
    QCOMPARE(values(shifted, 0, 10), (QList<qint16>{276, 277, 278, 279, 280, 0, 0, 0, 0, 0}));
}

void TestZKSyncWarp::cancelStopsWarp()
{
    const ZKSamples secondary = ramp(30000);
    ZKSamples out = output(20000, 9);
    std::atomic<bool> cancel(false);
    // The flag is set from another thread and joined before the call, so the warp sees it already
    // set when it starts.
    std::thread setter([&cancel]() { cancel.store(true, std::memory_order_relaxed); });
    setter.join();
    ZKSync::warpSamples({point(10000, 12000), point(15000, 17000)}, secondary, out, &cancel);
    // Stopped after the first sample: cleared, one sample written.
    QCOMPARE(out.data[0], qint16(2001));
    QCOMPARE(values(out, 1, 20000), QList<qint16>(19999, 0));
}

// Marker times become positions at 1000 per second. A marker at exactly 0 s in either track moves
// both positions of that pair up by one sample, as the "primary at 0 s" and "secondary at 0 s"
// rows show.
void TestZKSyncWarp::markerPairs_data()
{
    QTest::addColumn<QList<double>>("times"); // primary, secondary seconds
    QTest::addColumn<QList<double>>("positions"); // expected posA, posB
    QTest::newRow("none") << QList<double>{} << QList<double>{};
    QTest::newRow("two pairs") << QList<double>{1.0, 1.5, 2.0, 2.6} << QList<double>{1000, 1500, 2000, 2600};
    QTest::newRow("primary at 0 s") << QList<double>{0.0, 0.25, 2.0, 2.5} << QList<double>{1, 251, 2000, 2500};
    QTest::newRow("secondary at 0 s") << QList<double>{0.5, 0.0, 2.0, 1.5} << QList<double>{501, 1, 2000, 1500};
    // One pair: a second point toward the nearer end (secondary: 3000 - 1250 = 1750).
    QTest::newRow("one pair") << QList<double>{1.0, 1.25} << QList<double>{1000, 1250, 2750, 3000};
    // The primary has 500 samples left after 3500 and the secondary 2500 after 500, so the second
    // point goes 500 further in both tracks: 4000 and 1000.
    QTest::newRow("one pair, primary nearer its end") << QList<double>{3.5, 0.5} << QList<double>{3500, 500, 4000, 1000};
}

void TestZKSyncWarp::markerPairs()
{
    QFETCH(QList<double>, times);
    QFETCH(QList<double>, positions);
    QList<QPair<double, double>> pairs;
    for (int i = 0; i + 1 < times.size(); i += 2)
        pairs.append({times.at(i), times.at(i + 1)});
    // The primary has 4000 samples and the secondary 3000. Every point comes back with correlation
    // 0, windowLen 0 and the given rate.
    const QList<SyncInfo> points = ZKSync::markerSyncPoints(pairs, kRate, 4000, 3000);
    QCOMPARE(points.size(), positions.size() / 2);
    for (int i = 0; i < points.size(); ++i) {
        QCOMPARE(points.at(i).posA, positions.at(2 * i));
        QCOMPARE(points.at(i).posB, positions.at(2 * i + 1));
        QCOMPARE(points.at(i).correlation, 0.0);
        QCOMPARE(points.at(i).windowLen, 0);
        QCOMPARE(points.at(i).sampleRate, kRate);
    }
}

void TestZKSyncWarp::singleMarkerPairPlaysOneToOne()
{
    const ZKSamples secondary = ramp(3000);
    ZKSamples out = output(4000, 9);
    // These give points (1000, 1250) and (2750, 3000), one segment of ratio 1.
    const QList<SyncInfo> points = ZKSync::markerSyncPoints({{1.0, 1.25}}, kRate, out.count, secondary.count);
    ZKSync::warpSamples(points, secondary, out, nullptr);
    // One-to-one, shifted by 250 samples, up to the secondary's end (primary 2750).
    for (qint64 i = 0; i < 2750; ++i)
        QCOMPARE(out.data[i], qint16(i + 250 + 1));
    QCOMPARE(values(out, 2750, 4000), QList<qint16>(1250, 0));
}

QTEST_GUILESS_MAIN(TestZKSyncWarp)
#include "tst_zksyncwarp.moc"
