/*
 * Tests ZKSamplesPeaks, which reduces a ZKSamples buffer to bins of fixed sample count, each
 * keeping a minimum and maximum. minMaxBetween then answers over a time range given in seconds.
 * fillTenBins builds ten 10-sample bins at 2000 Hz, each with one known peak and dip, so the
 * answer to a query shows which bins it covered. build must reject bad bin sizes and rates and
 * clear any earlier result. Queries cover bin edges, the last bin, ranges past the end, and
 * invalid ranges, which all answer 0/0.
 */
#include <QtTest>

#include "zksamples.h"
#include "zksamplespeaks.h"

#include <limits>

namespace {

// Ten bins of ten samples at 2000 Hz (5 ms per bin): bin k peaks at
// kMax[k] and dips to kMin[k].
const qint16 kMax[10] = {5, 70, 20, 90, 10, 40, 60, 30, 80, 50};
// Bin 3 holds the largest peak, 90, and bin 5 the deepest dip, -90, so only ranges touching those
// bins reach them.
const qint16 kMin[10] = {-50, -5, -80, -10, -30, -90, -20, -60, -40, -70};

// Offsets 3 and 7 of each bin carry the peak and dip, and every other sample keeps the zero from
// resize. Bin 4, for example, covers indices 40..49, with index 43 set to 10 and index 47 set to
// -30.
void fillTenBins(ZKSamples &samples)
{
    samples.sampleRate = 2000;
    samples.channels = 1;
    QVERIFY(samples.resize(100));
    for (int k = 0; k < 10; ++k) {
        samples.data[k * 10 + 3] = kMax[k];
        samples.data[k * 10 + 7] = kMin[k];
    }
}

} // namespace

class TestZKSamplesPeaks : public QObject
{
    Q_OBJECT

private slots:
    // 25 samples in bins of 10 give 3 bins, the last holding only 21..25. duration is 25/1000 s
    // and binDuration 10/1000 s. All values are positive, so min > 0 shows each bin's minimum
    // starts from its own samples rather than from 0.
    void buildShortLastBin()
    {
        ZKSamples samples;
        samples.sampleRate = 1000;
        QVERIFY(samples.resize(25));
        for (int i = 0; i < 25; ++i)
            samples.data[i] = qint16(i + 1);
        ZKSamplesPeaks peaks;
        QVERIFY(peaks.build(samples, 10));
        QCOMPARE(peaks.binCount, 3);
        QCOMPARE(peaks.samplesPerBin, quint16(10));
        QCOMPARE(peaks.duration, 0.025);
        QCOMPARE(peaks.binDuration, 0.01);
        const qint16 expected[3][2] = {{1, 10}, {11, 20}, {21, 25}};
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(peaks.bins[k].min, expected[k][0]);
            QCOMPARE(peaks.bins[k].max, expected[k][1]);
            QVERIFY(peaks.bins[k].min > 0);
        }
    }

    void buildRefusals_data()
    {
        QTest::addColumn<int>("samplesPerBin");
        QTest::addColumn<int>("rate");
        QTest::newRow("zero bin") << 0 << 2000;
        QTest::newRow("negative bin") << -10 << 2000;
        QTest::newRow("bin over 16 bits") << 65536 << 2000;
        QTest::newRow("zero rate") << 10 << 0;
        QTest::newRow("negative rate") << 10 << -2000;
        // An absurd rate is refused just like zero and negative ones.
        QTest::newRow("absurd rate") << 10 << 2000000000;
    }
    // A good build comes first, so the refusal is seen clearing the earlier bins. Afterwards there
    // are no bins, binCount is 0, and a query answers 0.
    void buildRefusals()
    {
        QFETCH(int, samplesPerBin);
        QFETCH(int, rate);
        ZKSamples samples;
        samples.sampleRate = rate;
        QVERIFY(samples.resize(100));
        ZKSamplesPeaks peaks;
        ZKSamples good;
        fillTenBins(good);
        QVERIFY(peaks.build(good, 10));
        QVERIFY(!peaks.build(samples, samplesPerBin));
        QVERIFY(!peaks.bins);
        QCOMPARE(peaks.binCount, 0);
        QCOMPARE(peaks.minMaxBetween(0, 1).max, qint16(0));
    }

    // 65535, the largest quint16, is accepted. 2*65535+1 samples give two full bins and a third
    // holding one sample, whose -3 must land in bin 2.
    void largestBin()
    {
        ZKSamples samples;
        samples.sampleRate = 2000;
        QVERIFY(samples.resize(65535 * 2 + 1));
        samples.data[65535 * 2] = -3;
        ZKSamplesPeaks peaks;
        QVERIFY(peaks.build(samples, 65535));
        QCOMPARE(peaks.samplesPerBin, quint16(65535));
        QCOMPARE(peaks.binCount, 3);
        QCOMPARE(peaks.bins[2].min, qint16(-3));
    }

    // An empty buffer builds successfully into zero bins of zero duration, and any query then
    // answers 0/0.
    void emptyBuffer()
    {
        ZKSamples samples;
        samples.sampleRate = 2000;
        ZKSamplesPeaks peaks;
        QVERIFY(peaks.build(samples, 10));
        QCOMPARE(peaks.binCount, 0);
        QCOMPARE(peaks.duration, 0.0);
        const ZKSamplesPeaks::Bin bin = peaks.minMaxBetween(0, 10);
        QCOMPARE(bin.min, qint16(0));
        QCOMPARE(bin.max, qint16(0));
    }

    // Bins are 5 ms wide, so bin k spans [5k, 5k+5) ms; 0.012 falls in bin 2 and 0.031 in bin 6.
    void minMaxBetween_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        // An infinite end means the whole buffer, while NaN at either end gives 0/0.
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("bins 2 to 6") << 0.012 << 0.031 << -90 << 90;
        QTest::newRow("both in bin 2") << 0.012 << 0.013 << -80 << 20;
        QTest::newRow("edge to edge takes the later bin") << 0.010 << 0.020 << -80 << 90;
        QTest::newRow("first bin only") << 0.0 << 0.0049 << -50 << 5;
        // An end exactly at 5 ms, where bin 1 starts, includes bin 1, which is why its max of 70
        // appears.
        QTest::newRow("first into second") << 0.0 << 0.005 << -50 << 70;
        QTest::newRow("last two bins") << 0.040 << 0.0475 << -70 << 80;
        // An end past the last bin stops at bin 9, but a start past it (0.2 s) gives 0/0.
        QTest::newRow("past the end stops at last") << 0.040 << 10.0 << -70 << 80;
        QTest::newRow("starting in the last bin") << 0.046 << 10.0 << -70 << 50;
        QTest::newRow("inside the last bin") << 0.046 << 0.047 << -70 << 50;
        QTest::newRow("starting past the end") << 0.2 << 0.3 << 0 << 0;
        QTest::newRow("whole") << 0.0 << inf << -90 << 90;
        // A negative start is not clamped to 0; the whole query answers 0/0.
        QTest::newRow("negative start") << -0.001 << 0.02 << 0 << 0;
        // from == to is an empty range even on a bin edge, and so are reversed ranges.
        QTest::newRow("empty range") << 0.01 << 0.01 << 0 << 0;
        QTest::newRow("reversed") << 0.02 << 0.01 << 0 << 0;
        QTest::newRow("not a number") << nan << 0.02 << 0 << 0;
        QTest::newRow("not a number end") << 0.0 << nan << 0 << 0;
    }
    void minMaxBetween()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, min);
        QFETCH(int, max);
        ZKSamples samples;
        fillTenBins(samples);
        ZKSamplesPeaks peaks;
        QVERIFY(peaks.build(samples, 10));
        QCOMPARE(peaks.binCount, 10);
        QCOMPARE(peaks.binDuration, 0.005);
        const ZKSamplesPeaks::Bin bin = peaks.minMaxBetween(from, to);
        // Compared as int so the table's columns can be plain ints.
        QCOMPARE(int(bin.min), min);
        QCOMPARE(int(bin.max), max);
    }
};

// No application object is created; building and querying need no event loop.
QTEST_APPLESS_MAIN(TestZKSamplesPeaks)
#include "tst_zksamplespeaks.moc"
