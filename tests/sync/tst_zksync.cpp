/*
 * Qt Test suite for ZKSync that builds synthetic mono tracks, cuts shifted slices of one noise
 * source into primary/secondary pairs with a known offset, and checks the results against
 * hand-traced or precomputed values. It covers Pearson correlation, envelope smoothing, candidate
 * skipping, the sync-point search, median correction, extrapolation, refinement, cancellation and
 * the file-level syncFiles call. The anonymous-namespace helpers make tracks, slices, SyncInfo
 * points and WAV files; the file tests write into ZKTest::scratchDir(). Cancellation tests share a
 * std::atomic<bool> that is set from a separate thread, either before a call or from a report
 * callback at a named stage.
 */
#include <QSignalSpy>
#include <QtTest>

#include "zksamples.h"
#include "zksync.h"
#include "zksyncprogress.h"
#include "zktestutils.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using ZKSync::SyncInfo;

namespace {

// Sample rate used by most tests; point() also uses it as the window length, so those points carry
// a one-second window.
const int kRate = 22050;

// Builds a mono track of count samples by calling sample(i) for each index in ascending order.
// blockNoise depends on that order because its generator carries state from call to call. A failed
// resize aborts the test run through qFatal.
ZKSamples makeTrack(qint64 count, int rate, const std::function<qint16(qint64)> &sample)
{
    ZKSamples track;
    track.channels = 1;
    track.sampleRate = rate;
    if (!track.resize(count))
        qFatal("out of memory");
    for (qint64 i = 0; i < count; ++i)
        track.data[i] = sample(i);
    return track;
}

// Noise in 0.2 s blocks of pseudo-random loudness (some blocks silent), so
// that the loudness envelope has one clear alignment.
ZKSamples blockNoise(double seconds, int rate, quint32 seed)
{
    // Linear congruential step whose unsigned arithmetic wraps modulo 2^32; the low 8 bits are
    // dropped from each returned value.
    quint32 state = seed;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // At 22050 Hz a block is 4410 samples; at 16 Hz, int(3.2) makes it 3 samples.
    const qint64 block = qint64(rate * 0.2);
    double amplitude = 0.0;
    return makeTrack(qint64(seconds * rate), rate, [&](qint64 i) {
        // A new loudness is drawn at each block start. r runs from 0 to 999, so about 15% of
        // blocks are silent. The loudest block is 1000 + 18 * 999 = 18982, which keeps every
        // sample inside qint16.
        if (i % block == 0) {
            const quint32 r = next() % 1000;
            amplitude = r < 150 ? 0.0 : 1000.0 + r * 18.0;
        }
        // Noise runs from -1.0 to 1.0 in steps of 0.001. It is drawn after the block draw, so the
        // whole sequence depends only on the seed.
        const double noise = double(next() % 2001) / 1000.0 - 1.0;
        return qint16(amplitude * noise);
    });
}

// count samples of the track from start; 0 outside it.
ZKSamples slice(const ZKSamples &track, qint64 start, qint64 count)
{
    // A negative start pads the front with zeros. The pair tests use this to delay the secondary:
    // slice(source, -offset, ...) puts source sample 0 at secondary index offset, so posB = posA +
    // offset for matching content.
    return makeTrack(count, track.sampleRate, [&](qint64 i) {
        const qint64 at = start + i;
        return (at >= 0 && at < track.count) ? track.data[at] : qint16(0);
    });
}

// Makes a SyncInfo for the list-level tests; only posA, posB, correlation and the rate fields are
// set.
SyncInfo point(double posA, double posB, double correlation = 0.5)
{
    SyncInfo info;
    info.correlation = correlation;
    info.sampleRate = kRate;
    info.windowLen = kRate;
    info.posA = posA;
    info.posB = posB;
    return info;
}

// Sets the flag from a thread of its own and waits for it.
void cancelFromAnotherThread(std::atomic<bool> *flag)
{
    // The setter thread is joined before the function returns, so the store has happened by then;
    // the join orders it before the caller's later reads.
    std::thread setter([flag]() { flag->store(true, std::memory_order_relaxed); });
    setter.join();
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that QtTest feeds to the
// slot of the same name.
class TestZKSync : public QObject
{
    Q_OBJECT

private slots:
    void pearsonCorrelation_data();
    void pearsonCorrelation();
    void correlationAtBounds_data();
    void correlationAtBounds();
    void outOfTrackNeverWins();
    void envelopeMatchesMeanOfWindow();
    void envelopeOfSubRangeEqualsEnvelopeOfCut();
    void envelopeRefusesRanges_data();
    void envelopeRefusesRanges();
    void envelopeOfFullScaleStaysInRange();
    void silenceAndMeanPositive();
    void candidateSkipping_data();
    void candidateSkipping();
    void silentPrimaryGivesNoPoint();
    void shortTracksGiveNoPoint();
    void findSyncPointsFindsOffset();
    void copiesOfOneRecordingAlign();
    void pointsPastSecondaryKeepTheirOffset();
    void medianCorrection_data();
    void medianCorrection();
    void extrapolationStopsBeforeEnd();
    void extrapolationWithoutSpacingAddsNothing();
    void cancelAtEachStage_data();
    void cancelAtEachStage();
    void cancelledSearchesLeaveEmptyResults();
    void lowRatesEndAtOnce_data();
    void lowRatesEndAtOnce();
    void autoRefineFindsBestShift();
    void progressEmitsAllFields();
    void syncFilesRefusesAndFails_data();
    void syncFilesRefusesAndFails();
    void syncFilesReportsAndWrites();
    void syncFilesCancelled();
};

void TestZKSync::pearsonCorrelation_data()
{
    QTest::addColumn<QList<int>>("a");
    QTest::addColumn<QList<int>>("b");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("stride");
    QTest::addColumn<double>("expected");

    // Six paired values. Each row picks a length and stride; the samples taken are indices 0,
    // stride, 2*stride... below length.
    const QList<int> a{1, 5, 2, 8, 3, 7};
    const QList<int> b{2, 4, 1, 9, 5, 6};
    // Expected values computed with Python from the definition (n = length / stride).
    QTest::newRow("stride 1") << a << b << 6 << 1 << 0.8910417964095423;
    // Stride 2 takes indices 0, 2 and 4 with n = 3. The next row takes the same three samples but
    // with n = 5 / 2 = 2.5, so its r differs.
    QTest::newRow("stride 2") << a << b << 6 << 2 << 0.720576692122892;
    QTest::newRow("n is length / stride") << a << b << 5 << 2 << 0.7491297924394035;
    // Stride 4 over length 6 takes indices 0 and 4 with n = 1.5. That is why r is 0.997 and not
    // the exact ±1 a plain two-point Pearson would give.
    QTest::newRow("two taken of 1.5") << a << b << 6 << 4 << 0.9973337235915658;
    QTest::newRow("identical") << a << a << 6 << 1 << 1.0;
    QTest::newRow("negated") << a << QList<int>{-1, -5, -2, -8, -3, -7} << 6 << 1 << -1.0;
    // The degenerate rows (no samples, zero variance on either side, all zeros, stride 0) all
    // expect 0.0 rather than a division by zero.
    QTest::newRow("empty run") << a << b << 0 << 1 << 0.0;
    QTest::newRow("constant runs") << QList<int>{4, 4, 4, 4, 4} << QList<int>{9, 9, 9, 9, 9} << 4 << 1 << 0.0;
    QTest::newRow("constant runs, n not the count") << QList<int>{4, 4, 4, 4, 4} << QList<int>{9, 9, 9, 9, 9} << 5 << 2 << 0.0;
    QTest::newRow("one constant run") << QList<int>{4, 4, 4, 4, 4} << b << 5 << 2 << 0.0;
    QTest::newRow("zero runs") << QList<int>{0, 0, 0} << QList<int>{0, 0, 0} << 3 << 1 << 0.0;
    QTest::newRow("stride 0") << a << b << 6 << 0 << 0.0;
}

void TestZKSync::pearsonCorrelation()
{
    QFETCH(QList<int>, a);
    QFETCH(QList<int>, b);
    QFETCH(int, length);
    QFETCH(int, stride);
    QFETCH(double, expected);
    std::vector<qint16> x(a.begin(), a.end());
    std::vector<qint16> y(b.begin(), b.end());
    const double r = ZKSync::pearsonCorrelation(x.data(), y.data(), length, stride);
    // The tolerance is 1e-12; on failure r is printed with 17 significant digits so it can be
    // compared with the reference.
    QVERIFY2(std::abs(r - expected) < 1e-12, qPrintable(QString::number(r, 'g', 17)));
}

void TestZKSync::correlationAtBounds_data()
{
    QTest::addColumn<int>("posA");
    QTest::addColumn<int>("posB");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("inside");

    // Track a has 1000 samples, b has 800.
    QTest::newRow("both inside") << 100 << 200 << 300 << true;
    // A window [pos, pos + length) must lie fully inside both tracks. Here 700 + 300 = 1000 and
    // 500 + 300 = 800 fit exactly, while 701 or 501 run one sample past the end.
    QTest::newRow("ends exactly at both ends") << 700 << 500 << 300 << true;
    QTest::newRow("negative posA") << -1 << 200 << 300 << false;
    QTest::newRow("negative posB") << 100 << -1 << 300 << false;
    QTest::newRow("past the end of a") << 701 << 0 << 300 << false;
    QTest::newRow("past the end of b") << 0 << 501 << 300 << false;
    // A zero-length window placed exactly at both ends still counts as inside.
    QTest::newRow("zero length at the end") << 1000 << 800 << 0 << true;
}

void TestZKSync::correlationAtBounds()
{
    QFETCH(int, posA);
    QFETCH(int, posB);
    QFETCH(int, length);
    QFETCH(bool, inside);
    const ZKSamples a = blockNoise(1000.0 / kRate, kRate, 1);
    const ZKSamples b = slice(a, 0, 800);
    const double r = ZKSync::correlationAt(a, posA, b, posB, length, 1);
    if (inside)
        QVERIFY(r >= -1.0 && r <= 1.0);
    else
        QCOMPARE(r, ZKSync::kOutOfTrack);
}

void TestZKSync::outOfTrackNeverWins()
{
    // Anti-correlated everywhere inside: the best correlation stays negative,
    // and the search must still never pick a window that leaves a track.
    const ZKSamples a = makeTrack(4000, 4000, [](qint64 i) { return qint16((i / 50) % 2 ? 1000 : -1000); });
    const ZKSamples b = makeTrack(4000, 4000, [](qint64 i) { return qint16((i / 50) % 2 ? -1000 : 1000); });
    qint64 bestPos = -12345;
    double best = -7.0;
    // The search range -4000..8000 reaches far outside b. Any reported position must keep the
    // 1000-sample window inside b's 4000 samples.
    ZKSync::fineAlign(a, b, 0, 1000, -4000, 8000, &bestPos, &best);
    QVERIFY(best > -1.0);
    QVERIFY(bestPos >= 0 && bestPos + 1000 <= b.count);

    // Nothing inside at all: the outputs keep what the caller put there.
    bestPos = -12345;
    best = -7.0;
    // From 3002 on, every window ends past sample 4000, so no candidate fits and both outputs must
    // keep their sentinels.
    ZKSync::fineAlign(a, b, 0, 1000, 3002, 8000, &bestPos, &best);
    QCOMPARE(bestPos, qint64(-12345));
    QCOMPARE(best, -7.0);
}

void TestZKSync::envelopeMatchesMeanOfWindow()
{
    const ZKSamples source = makeTrack(5000, kRate, [](qint64 i) {
        // (i * 7919) % 65535 - 32767 spans -32767..32767. Index 77 is forced to -32768 so the
        // absolute value of the most negative sample is exercised.
        return qint16(i == 77 ? -32768 : ((i * 7919) % 65535) - 32767);
    });
    ZKSamples envelope;
    // Start and end of -1 ask for the whole track; the envelope keeps the source's count and rate.
    QVERIFY(ZKSync::smoothSamples(source, 128, envelope, -1, -1));
    QCOMPARE(envelope.count, source.count);
    QCOMPARE(envelope.sampleRate, kRate);
    for (qint64 k = 0; k < envelope.count; ++k) {
        // A 128-sample window centred as k - 63 .. k + 64 does not fit in the first and last 64
        // positions, and those outputs must be zero.
        if (k < 64 || k >= envelope.count - 64) {
            QCOMPARE(envelope.data[k], qint16(0));
            continue;
        }
        // Independent reference: the integer mean of |x| over k - 63 .. k + 64.
        qint64 sum = 0;
        for (qint64 i = k - 63; i <= k + 64; ++i)
            sum += std::abs(int(source.data[i]));
        // Integer division truncates, so the envelope is floor(sum / 128).
        QCOMPARE(int(envelope.data[k]), int(sum / 128));
    }
}

void TestZKSync::envelopeOfSubRangeEqualsEnvelopeOfCut()
{
    const ZKSamples source = blockNoise(2.0, kRate, 7);
    // The range 12345..30001 is 17656 samples. Its envelope must equal that of a standalone cut,
    // so samples outside the range do not leak into the edges.
    const int start = 12345;
    const int end = 30001;
    ZKSamples ofRange;
    QVERIFY(ZKSync::smoothSamples(source, 128, ofRange, start, end));
    const ZKSamples cut = slice(source, start, end - start);
    ZKSamples ofCut;
    QVERIFY(ZKSync::smoothSamples(cut, 128, ofCut));
    QCOMPARE(ofRange.count, ofCut.count);
    QVERIFY(std::equal(ofRange.data, ofRange.data + ofRange.count, ofCut.data));
}

void TestZKSync::envelopeRefusesRanges_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("window");
    QTest::newRow("negative start") << -2 << 100 << 128;
    QTest::newRow("negative end") << 0 << -2 << 128;
    QTest::newRow("start after end") << 200 << 100 << 128;
    // The source is 1000 samples long, so an end of 1001 runs one past it.
    QTest::newRow("end past the source") << 0 << 1001 << 128;
    QTest::newRow("window 0") << 0 << 100 << 0;
}

void TestZKSync::envelopeRefusesRanges()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, window);
    const ZKSamples source = blockNoise(1000.0 / kRate, kRate, 3);
    // The output is prefilled with ten 5s so the test can detect any change made by a refused
    // call.
    ZKSamples envelope = makeTrack(10, kRate, [](qint64) { return qint16(5); });
    QVERIFY(!ZKSync::smoothSamples(source, window, envelope, start, end));
    // Nothing is lost on a refusal.
    QCOMPARE(envelope.count, qint64(10));
    QCOMPARE(envelope.data[9], qint16(5));
}

void TestZKSync::envelopeOfFullScaleStaysInRange()
{
    // |-32768| = 32768 does not fit in qint16; the envelope is expected to hold 32767 instead of
    // wrapping.
    const ZKSamples source = makeTrack(1000, kRate, [](qint64) { return qint16(-32768); });
    ZKSamples envelope;
    QVERIFY(ZKSync::smoothSamples(source, 128, envelope));
    QCOMPARE(envelope.data[500], qint16(32767));
}

void TestZKSync::silenceAndMeanPositive()
{
    const ZKSamples track = makeTrack(8, kRate, [](qint64 i) {
        const qint16 values[] = {0, 3, -20, 5, 0, 10, 2, -1};
        return values[i];
    });
    // Running mean of 3, 5, 10, 2.
    QCOMPARE(ZKSync::meanPositive(track), 5.0f);
    // Samples 0, 3, -20, 5 count as silent at threshold 5. The -20 does not make the window loud,
    // and 5 equal to the threshold still passes.
    QVERIFY(ZKSync::isSilent(track, 0, 4, 5));
    // Widening to six samples takes in the 10 at index 5, which exceeds 5.
    QVERIFY(!ZKSync::isSilent(track, 0, 6, 5));
    QVERIFY(ZKSync::isSilent(track, 6, 2, 2));
    // Indices 6..8 run past the 8-sample track, and such a window is reported as not silent.
    QVERIFY(!ZKSync::isSilent(track, 6, 3, 100)); // leaves the track
    const ZKSamples silent = makeTrack(100, kRate, [](qint64) { return qint16(-3); });
    // A track with no positive samples has a mean of 0.
    QCOMPARE(ZKSync::meanPositive(silent), 0.0f);
}

void TestZKSync::candidateSkipping_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("lastTried");
    QTest::addColumn<bool>("skipped");
    // Five seconds is 110250 samples. An offset is skipped when it lies less than that from the
    // last tried one; exactly five seconds is not skipped.
    const double five = 5.0 * kRate;
    QTest::newRow("first candidate") << 123456.0 << 0.0 << false;
    QTest::newRow("within 5 s after") << 100000.0 + five - 1 << 100000.0 << true;
    QTest::newRow("within 5 s before") << 100000.0 - five + 1 << 100000.0 << true;
    QTest::newRow("exactly 5 s") << 100000.0 + five << 100000.0 << false;
    QTest::newRow("same offset") << 100000.0 << 100000.0 << true;
    // A last tried offset of 0.0 acts as nothing tried yet, so even an offset of 10 passes. Once a
    // nonzero offset has been tried, an offset of 0.0 is judged by distance as usual.
    QTest::newRow("after a tried offset of 0.0") << 10.0 << 0.0 << false;
    QTest::newRow("0.0 after a near offset") << 0.0 << 50.0 << true;
}

void TestZKSync::candidateSkipping()
{
    QFETCH(double, offset);
    QFETCH(double, lastTried);
    QFETCH(bool, skipped);
    QCOMPARE(ZKSync::isCandidateSkipped(offset, lastTried, kRate), skipped);
}

void TestZKSync::silentPrimaryGivesNoPoint()
{
    const ZKSamples primary = makeTrack(qint64(60.0 * kRate), kRate, [](qint64) { return qint16(0); });
    const ZKSamples secondary = blockNoise(60.0, kRate, 11);
    // An all-zero primary must give no sync points at all.
    QVERIFY(ZKSync::autoSyncPoints(primary, secondary, nullptr).isEmpty());

    ZKSamples envelopeA;
    ZKSamples envelopeB;
    QVERIFY(ZKSync::smoothSamples(primary, 128, envelopeA));
    QVERIFY(ZKSync::smoothSamples(secondary, 128, envelopeB));
    QList<SyncInfo> out{point(1, 2)};
    // The list is prefilled with one point. A search that finds no candidate must neither clear it
    // nor append to it.
    ZKSync::findSyncPoints(envelopeA, envelopeB, 15, 2, 6, &out, nullptr);
    QCOMPARE(out.size(), 1); // no candidate: the list stays as passed
}

void TestZKSync::shortTracksGiveNoPoint()
{
    // Tracks just under 30 s long give no points even when a track is paired with itself.
    const ZKSamples track = blockNoise(29.9, kRate, 5);
    QVERIFY(ZKSync::autoSyncPoints(track, track, nullptr).isEmpty());
}

void TestZKSync::findSyncPointsFindsOffset()
{
    const ZKSamples source = blockNoise(100.0, kRate, 21);
    // The offset is 143325 + 17 = 143342 samples, off the coarse grid by 17.
    const qint64 offset = qint64(6.5 * kRate) + 17;
    const ZKSamples primary = slice(source, 0, qint64(90.0 * kRate));
    const ZKSamples secondary = slice(source, -offset, qint64(95.0 * kRate));
    ZKSamples envelopeA;
    ZKSamples envelopeB;
    QVERIFY(ZKSync::smoothSamples(primary, 128, envelopeA));
    QVERIFY(ZKSync::smoothSamples(secondary, 128, envelopeB));
    QList<SyncInfo> points;
    // Segment of 22 s and fine window of 9 s. The check on windowLen below ties the last number to
    // the fine window length in seconds.
    ZKSync::findSyncPoints(envelopeA, envelopeB, 22, 3, 9, &points, nullptr);
    // nseg = ceil(90 / 22) = 5, so six points.
    QCOMPARE(points.size(), 6);
    // The tolerance is 22050 / 32 = 689 samples, one coarse step.
    const qint64 step = kRate / 32;
    for (const SyncInfo &p : std::as_const(points)) {
        QVERIFY2(std::abs(p.offset() - offset) <= step, qPrintable(QString::number(p.offset())));
        QVERIFY(p.correlation >= 0.1);
        QCOMPARE(p.windowLen, 9 * kRate);
        QCOMPARE(p.sampleRate, kRate);
    }
    // Points must come back in ascending posA order.
    for (int i = 1; i < points.size(); ++i)
        QVERIFY(points.at(i).posA > points.at(i - 1).posA);
}

void TestZKSync::copiesOfOneRecordingAlign()
{
    const ZKSamples track = blockNoise(75.0, kRate, 33);
    const QList<SyncInfo> points = ZKSync::autoSyncPoints(track, track, nullptr);
    QVERIFY(points.size() >= 3);
    for (const SyncInfo &p : points)
        QVERIFY2(std::abs(p.posB - p.posA) <= 11, qPrintable(QString::number(p.offset())));
}

void TestZKSync::pointsPastSecondaryKeepTheirOffset()
{
    // The secondary ends at primary time 53 s: the points extrapolated past
    // it find no fine window and carry on the aligned offset of the last
    // found point. The offset lies half a coarse step off the coarse grid, so
    // an offset left as the coarse search found it is about 15 ms off.
    const ZKSamples source = blockNoise(95.0, kRate, 71);
    // 44100 + 22050 / 64 = 44444 samples; 344 is about half of the 689-sample coarse step.
    const qint64 offset = 2 * kRate + kRate / 64;
    const ZKSamples primary = slice(source, 0, qint64(90.0 * kRate));
    // The secondary is 55 s long and holds 2 s of leading silence, so its content ends at primary
    // time 53 s.
    const ZKSamples secondary = slice(source, -offset, qint64(55.0 * kRate));
    const QList<SyncInfo> points = ZKSync::autoSyncPoints(primary, secondary, nullptr);
    QVERIFY(points.size() >= 8);
    // The last point must lie past the secondary's end, so at least one extrapolated point is
    // checked.
    QVERIFY(points.last().posB > double(secondary.count));
    // 22050 / 2000 = 11 samples, one fine step.
    const qint64 fineStep = kRate / 2000;
    for (const SyncInfo &p : points)
        QVERIFY2(std::abs(p.offset() - offset) <= fineStep,
                 qPrintable(QStringLiteral("%1 s: %2").arg(p.posA / kRate).arg(p.offset() - offset)));
}

void TestZKSync::medianCorrection_data()
{
    QTest::addColumn<double>("outlierOffsetS");
    QTest::addColumn<bool>("moved");
    QTest::newRow("exactly half a second") << 0.5 << false;
    QTest::newRow("just over half a second") << 0.5 + 1.0 / kRate << true;
    QTest::newRow("far off, negative") << -3.0 << true;
}

void TestZKSync::medianCorrection()
{
    QFETCH(double, outlierOffsetS);
    QFETCH(bool, moved);
    const double base = 1000.0;
    // Three points sit at offset 1000; the third is moved by outlierOffsetS seconds. Half a second
    // is 11025 samples: exactly that stays put, and one sample more is reset to the median offset.
    QList<SyncInfo> points{point(10000, 10000 + base), point(20000, 20000 + base),
                           point(30000, 30000 + base + outlierOffsetS * kRate), point(40000, 40000 + base)};
    QList<QList<int>> reports;
    // The callback is called once per point with (index, 0, count), which gives the four reports
    // 1..4 out of 4.
    ZKSync::correctPointsByMedian(points, kRate, [&](int v, int lo, int hi) { reports.append({v, lo, hi}); });
    QCOMPARE(reports, (QList<QList<int>>{{1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}}));
    QCOMPARE(points.at(2).posB, moved ? 30000 + base : 30000 + base + outlierOffsetS * kRate);
    QCOMPARE(points.at(0).posB, 10000 + base);

    // Fewer than three points are left alone.
    QList<SyncInfo> two{point(10000, 10000), point(20000, 90000)};
    // With only two points there is no median correction, even for a 70000-sample jump.
    ZKSync::correctPointsByMedian(two, kRate);
    QCOMPARE(two.at(1).posB, 90000.0);
}

void TestZKSync::extrapolationStopsBeforeEnd()
{
    // Spacing is 4000 - 1000 = 3000. New points copy the last point's offset (600) and correlation
    // (0.7).
    QList<SyncInfo> points{point(1000, 1500, 0.3), point(4000, 4600, 0.7)};
    ZKSync::extrapolatePoints(points, 10000);
    // Steps of 3000 from 4000 while below 10000: 7000 only (10000 is the end).
    QCOMPARE(points.size(), 3);
    QCOMPARE(points.at(2).posA, 7000.0);
    QCOMPARE(points.at(2).posB, 7600.0);
    QCOMPARE(points.at(2).correlation, 0.7);

    QList<SyncInfo> more{point(1000, 1500), point(4000, 4600)};
    // With an end of 10001, both 7000 and 10000 lie below it, which gives four points in total.
    ZKSync::extrapolatePoints(more, 10001);
    QCOMPARE(more.size(), 4);
    QCOMPARE(more.last().posA, 10000.0);
}

void TestZKSync::extrapolationWithoutSpacingAddsNothing()
{
    // Equal posA (zero spacing), decreasing posA or a single point give no positive step, so
    // nothing may be added.
    QList<SyncInfo> same{point(4000, 4600), point(4000, 4700)};
    ZKSync::extrapolatePoints(same, 100000);
    QCOMPARE(same.size(), 2);
    QList<SyncInfo> backwards{point(5000, 4600), point(4000, 4700)};
    ZKSync::extrapolatePoints(backwards, 100000);
    QCOMPARE(backwards.size(), 2);
    QList<SyncInfo> one{point(4000, 4600)};
    ZKSync::extrapolatePoints(one, 100000);
    QCOMPARE(one.size(), 1);
}

void TestZKSync::cancelAtEachStage_data()
{
    QTest::addColumn<QString>("stage");
    // The row values are matched against the texts passed to startWait. "median" and "fine" are
    // special cases caught by the progress and beforeFine hooks below, and "before" sets the flag
    // ahead of the call.
    QTest::newRow("before the run") << QStringLiteral("before");
    QTest::newRow("smoothing") << QStringLiteral("Smoothing samples");
    QTest::newRow("search") << QStringLiteral("Finding the sync points...");
    QTest::newRow("median correction") << QStringLiteral("median");
    QTest::newRow("fine alignment") << QStringLiteral("fine");
}

void TestZKSync::cancelAtEachStage()
{
    QFETCH(QString, stage);
    const ZKSamples source = blockNoise(80.0, kRate, 41);
    const ZKSamples primary = slice(source, 0, qint64(75.0 * kRate));
    const ZKSamples secondary = slice(source, qint64(-2.0 * kRate), qint64(78.0 * kRate));

    std::atomic<bool> cancel(false);
    bool stageReached = false;
    bool ended = false;
    ZKSync::AutoSyncReport report;
    report.startWait = [&](const QString &text) {
        if (text == stage) {
            stageReached = true;
            cancelFromAnotherThread(&cancel);
        }
    };
    report.setProgress = [&](int value, int, int maximum) {
        // The median stage is recognised by its first progress report (value 1) with at least
        // three points to correct.
        if (stage == QLatin1String("median") && value == 1 && maximum >= 3) {
            stageReached = true;
            cancelFromAnotherThread(&cancel);
        }
    };
    report.endWait = [&]() { ended = true; };
    auto beforeFine = [&]() {
        if (stage == QLatin1String("fine")) {
            stageReached = true;
            cancelFromAnotherThread(&cancel);
        }
    };
    if (stage == QLatin1String("before")) {
        stageReached = true;
        cancelFromAnotherThread(&cancel);
    }

    // A cancelled run must return no points and must not call endWait, whichever stage the cancel
    // hit.
    const QList<SyncInfo> points = ZKSync::autoSyncPoints(primary, secondary, &cancel, report, beforeFine);
    QVERIFY(stageReached);
    QVERIFY(points.isEmpty());
    QVERIFY(!ended);

    // The same run without a cancel finds points.
    cancel.store(false);
    QVERIFY(ZKSync::autoSyncPoints(primary, secondary, &cancel).size() >= 3);
}

void TestZKSync::cancelledSearchesLeaveEmptyResults()
{
    const ZKSamples source = blockNoise(80.0, kRate, 43);
    const ZKSamples primary = slice(source, 0, qint64(75.0 * kRate));
    ZKSamples envelope;
    QVERIFY(ZKSync::smoothSamples(primary, 128, envelope));
    std::atomic<bool> cancel(false);
    // The flag is already set before either call, so both searches see the cancel at once.
    cancelFromAnotherThread(&cancel);

    // A cancel during the coarse scan leaves the list as passed.
    QList<SyncInfo> out{point(1, 2)};
    ZKSync::findSyncPoints(envelope, envelope, 18, 2, 7, &out, &cancel);
    QCOMPARE(out.size(), 1);

    QList<SyncInfo> refined{point(100000, 100000), point(500000, 500000)};
    // The same list serves as both input and output. A cancelled refinement is expected to leave
    // the output empty rather than keep the input.
    ZKSync::autoRefine(envelope, envelope, refined, &refined, &cancel);
    QVERIFY(refined.isEmpty());
}

void TestZKSync::lowRatesEndAtOnce_data()
{
    QTest::addColumn<int>("rate");
    // All rates lie below 2000 Hz, so rate / 2000 is 0. Below 32 Hz, rate / 32 is 0 as well,
    // matching the coarse step seen in the search test.
    QTest::newRow("16 Hz") << 16;
    QTest::newRow("31 Hz") << 31;
    QTest::newRow("1000 Hz") << 1000;
    QTest::newRow("1999 Hz") << 1999;
}

void TestZKSync::lowRatesEndAtOnce()
{
    QFETCH(int, rate);
    const ZKSamples track = blockNoise(200.0, rate, 51);
    ZKSamples envelope;
    QVERIFY(ZKSync::smoothSamples(track, 128, envelope));

    qint64 bestPos = -5;
    double best = -5.0;
    // At these rates fineAlign must return without touching the -5 sentinels.
    ZKSync::fineAlign(envelope, envelope, 0, 100, 0, 1000, &bestPos, &best);
    QCOMPARE(bestPos, qint64(-5));
    QCOMPARE(best, -5.0);

    QList<SyncInfo> refined{point(100, 100)};
    ZKSync::autoRefine(envelope, envelope, refined, &refined, nullptr);
    QVERIFY(refined.isEmpty());

    if (rate < 32) {
        QList<SyncInfo> out;
        // Only below 32 Hz is the coarse search expected to produce nothing.
        ZKSync::findSyncPoints(envelope, envelope, 50, 6, 20, &out, nullptr);
        QVERIFY(out.isEmpty());
    }
    // Ends; with the fine steps gone no point is refined.
    ZKSync::autoSyncPoints(track, track, nullptr);
}

void TestZKSync::autoRefineFindsBestShift()
{
    const ZKSamples source = blockNoise(40.0, kRate, 61);
    ZKSamples envelope;
    QVERIFY(ZKSync::smoothSamples(source, 128, envelope));
    // A point 0.3 s off: the refinement brings it within one step (11 samples).
    SyncInfo off = point(5 * kRate, 5 * kRate + 0.3 * kRate, 0.2);
    off.windowLen = 10 * kRate;
    QList<SyncInfo> in{off};
    QList<SyncInfo> out;
    ZKSync::autoRefine(envelope, envelope, in, &out, nullptr);
    QCOMPARE(out.size(), 1);
    QVERIFY2(std::abs(out.first().posB - out.first().posA) <= 11, qPrintable(QString::number(out.first().offset())));
    QVERIFY(out.first().correlation > 0.9);
    // Refinement moves only posB; posA stays where the input had it.
    QCOMPARE(out.first().posA, off.posA);

    // An empty input leaves the output alone.
    QList<SyncInfo> untouched{off};
    ZKSync::autoRefine(envelope, envelope, QList<SyncInfo>(), &untouched, nullptr);
    QCOMPARE(untouched.size(), 1);
}

void TestZKSync::progressEmitsAllFields()
{
    ZKSync::Progress progress;
    // Defaults are a current of 0, a total of 100 and empty text.
    QCOMPARE(progress.current(), 0);
    QCOMPARE(progress.total(), 100);
    QVERIFY(progress.text().isEmpty());
    QSignalSpy spy(&progress, &ZKSync::Progress::changed);
    progress.setTotal(0);
    progress.setCurrent(3);
    progress.setText(QStringLiteral("Reading audio streams"));
    progress.notify();
    // Each setter emits changed with (current, total, text), and notify emits again without
    // changes, so there are four emissions for four calls.
    QCOMPARE(spy.size(), 4);
    QCOMPARE(spy.at(0), (QList<QVariant>{0, 0, QString()}));
    QCOMPARE(spy.at(1), (QList<QVariant>{3, 0, QString()}));
    QCOMPARE(spy.at(2), (QList<QVariant>{3, 0, QStringLiteral("Reading audio streams")}));
    QCOMPARE(spy.at(3), spy.at(2));
}

namespace {

// Returns an empty path when writing fails, so a later open of that path fails instead of reading
// a stale file.
QString writeWav(const QString &name, const ZKSamples &track)
{
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    if (!saveSamplesToWav(track.data, nullptr, int(track.count), track.sampleRate, path))
        return QString();
    return path;
}

// A pair the search aligns: 60 s and 62 s of one noise, 2 s apart.
void writeAlignablePair(int rate, QString *primary, QString *secondary)
{
    // The secondary starts with 2 s of zeros and then the source, so its content lags the primary
    // by 2 * rate samples.
    const ZKSamples source = blockNoise(70.0, rate, 81);
    *primary = writeWav(QStringLiteral("pair_primary_%1.wav").arg(rate), slice(source, 0, qint64(60.0 * rate)));
    *secondary = writeWav(QStringLiteral("pair_secondary_%1.wav").arg(rate), slice(source, -2 * rate, qint64(62.0 * rate)));
}

// Fine window of 6 s and coarse window of 2 s. By the ceil rule in the search test, a 600 s
// segment gives one segment for 60 s tracks.
ZKSync::SyncParams pairParams(const QString &primary, const QString &secondary)
{
    ZKSync::SyncParams params;
    params.primaryPath = primary;
    params.secondaryPath = secondary;
    params.fineWindowSeconds = 6;
    params.coarseWindowSeconds = 2;
    params.segmentSeconds = 600;
    return params;
}

} // namespace

void TestZKSync::syncFilesRefusesAndFails_data()
{
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<QString>("mono");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");

    QString primary;
    QString secondary;
    writeAlignablePair(kRate, &primary, &secondary);
    QString otherRate;
    QString unused;
    // Only the 44100 Hz primary is used, as a secondary whose rate differs from the 22050 Hz
    // primary.
    writeAlignablePair(44100, &otherRate, &unused);
    QString lowPrimary;
    QString lowSecondary;
    writeAlignablePair(1000, &lowPrimary, &lowSecondary);
    const QString silent = writeWav(QStringLiteral("silent.wav"),
                                    makeTrack(qint64(60.0 * kRate), kRate, [](qint64) { return qint16(0); }));
    const QString missing = ZKTest::scratchDir() + QStringLiteral("/missing.wav");
    const QString notWav = ZKTest::scratchDir() + QStringLiteral("/not-a-wav.wav");
    // The file starts with the RIFF tag but holds nothing a WAV reader could parse.
    QFile file(notWav);
    if (file.open(QIODevice::WriteOnly))
        file.write("RIFF but nothing after it");
    file.close();
    // The folder does not exist, so writing the mono output fails.
    const QString unwritable = ZKTest::scratchDir() + QStringLiteral("/no such folder/out.wav");

    // Refusals before any search report code 1. A search that finds nothing or an output that
    // cannot be written reports code 2.
    QTest::newRow("missing primary") << missing << secondary << QString() << QStringLiteral("Failed to open input files") << 1;
    QTest::newRow("missing secondary") << primary << missing << QString() << QStringLiteral("Failed to open input files") << 1;
    QTest::newRow("not a WAV file") << primary << notWav << QString() << QStringLiteral("Failed to open input files") << 1;
    QTest::newRow("22050 Hz and 44100 Hz") << primary << otherRate << QString()
                                          << QStringLiteral("The sample rates of the input files differ (22050 Hz and 44100 Hz)") << 1;
    QTest::newRow("1000 Hz") << lowPrimary << lowSecondary << QString()
                             << QStringLiteral("The sample rate of the input files is too low (1000 Hz, at least 2000 Hz needed)") << 1;
    QTest::newRow("silent primary") << silent << secondary << QString() << QStringLiteral("Synchronization failed") << 2;
    QTest::newRow("unwritable output") << primary << secondary << unwritable
                                       << QStringLiteral("Failed to generate output file\nFile:") + unwritable << 2;
}

void TestZKSync::syncFilesRefusesAndFails()
{
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    QFETCH(QString, mono);
    QFETCH(QString, message);
    QFETCH(int, code);
    ZKSync::SyncParams params = pairParams(primary, secondary);
    params.monoOutputPath = mono;
    ZKSync::SyncResult result;
    result.correlation = 99.0;
    QVERIFY(!ZKSync::syncFiles(params, &result));
    QCOMPARE(result.error.message, message);
    QCOMPARE(result.error.code, code);
    // Elapsed time is filled in even on failure.
    QVERIFY(result.elapsedMs >= 0);
    // Without a result record the run still ends the same way.
    QVERIFY(!ZKSync::syncFiles(params, nullptr));
}

void TestZKSync::syncFilesReportsAndWrites()
{
    QString primary;
    QString secondary;
    writeAlignablePair(kRate, &primary, &secondary);
    ZKSync::SyncParams params = pairParams(primary, secondary);
    params.monoOutputPath = ZKTest::scratchDir() + QStringLiteral("/synced_mono.wav");
    params.stereoOutputPath = ZKTest::scratchDir() + QStringLiteral("/synced_stereo.wav");
    ZKSync::Progress progress;
    params.progress = &progress;
    QSignalSpy spy(&progress, &ZKSync::Progress::changed);
    ZKSync::SyncResult result;
    QVERIFY2(ZKSync::syncFiles(params, &result), qPrintable(result.error.message));
    QCOMPARE(result.error.code, 0);
    QVERIFY(result.error.message.isEmpty());
    QVERIFY(result.points.size() >= 3);
    for (const SyncInfo &p : std::as_const(result.points))
        QVERIFY2(std::abs(p.offset() - 2 * kRate) <= 11, qPrintable(QString::number(p.offset())));
    QVERIFY(result.correlation > 0.9);
    QStringList texts;
    // Consecutive repeats are collapsed so the list shows the order of the stage texts.
    for (const QList<QVariant> &emitted : std::as_const(spy)) {
        if (texts.isEmpty() || texts.last() != emitted.at(2).toString())
            texts << emitted.at(2).toString();
    }
    QCOMPARE(texts, (QStringList{QString(), QStringLiteral("Reading audio streams"), QStringLiteral("Finding sync offset"),
                                 QStringLiteral("Offset found, syncing..."), QStringLiteral("Saving synchronized stream")}));
    // The first emission carries 0, 0 and empty text, before any stage text is set.
    QCOMPARE(spy.first(), (QList<QVariant>{0, 0, QString()}));

    // Mono: the warped secondary at the primary's length; stereo: it on the
    // left, the primary on the right.
    ZKSamples source;
    QVERIFY(loadSamplesFromWav(primary, &source));
    ZKSamples mono;
    QVERIFY(loadSamplesFromWav(params.monoOutputPath, &mono));
    // The mono output has the primary's length, not the secondary's 62 s.
    QCOMPARE(mono.count, source.count);
    QCOMPARE(mono.channels, 1);
    ZKSamples left;
    QVERIFY(loadSamplesFromWav(params.stereoOutputPath, &left));
    QCOMPARE(left.channels, 2);
    QVERIFY(std::equal(mono.data, mono.data + mono.count, left.data));
    // Shifted back onto the primary, the secondary's loudness follows it.
    ZKSamples envelopeSource;
    ZKSamples envelopeMono;
    QVERIFY(ZKSync::smoothSamples(source, 128, envelopeSource));
    QVERIFY(ZKSync::smoothSamples(mono, 128, envelopeMono));
    // Envelopes compared at the same positions over 45 s starting at 5 s; r above 0.95 means
    // little offset is left after warping.
    const double r = ZKSync::correlationAt(envelopeSource, 5 * kRate, envelopeMono, 5 * kRate, 45 * kRate, 1);
    QVERIFY2(r > 0.95, qPrintable(QString::number(r)));
}

void TestZKSync::syncFilesCancelled()
{
    QString primary;
    QString secondary;
    writeAlignablePair(kRate, &primary, &secondary);
    ZKSync::SyncParams params = pairParams(primary, secondary);
    params.monoOutputPath = ZKTest::scratchDir() + QStringLiteral("/cancelled.wav");
    // The file is removed first so the existence check reflects only this run.
    QFile::remove(params.monoOutputPath);
    std::atomic<bool> cancel(false);
    cancelFromAnotherThread(&cancel);
    params.cancelFlag = &cancel;
    ZKSync::SyncResult result;
    // A cancelled run still counts as success with code 0, but returns no points, a correlation of
    // -1 and no output file.
    QVERIFY(ZKSync::syncFiles(params, &result));
    QCOMPARE(result.error.code, 0);
    QVERIFY(result.points.isEmpty());
    QCOMPARE(result.correlation, -1.0);
    QVERIFY(!QFileInfo::exists(params.monoOutputPath));
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application object; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestZKSync)
#include "tst_zksync.moc"
