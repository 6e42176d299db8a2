/*
 * Checks the pure helpers of ZKMediaConversion through paired data-driven slots: each *_data slot
 * fills a table of named rows, and the matching slot runs once per row, fetches its columns and
 * compares the helper's result. The helpers size a video output, lay out RGB lines and ring slots,
 * size a frame ring, stretch interleaved audio, read a rotation from a display matrix and turn a
 * volume into a saturating gain.
 */
#include <QtTest>

#include "zkmediaconversion.h"

#include <cmath>
#include <vector>

using namespace ZKMediaConversion;

class TestZKMediaConversion : public QObject
{
    Q_OBJECT

private slots:
    void outputSize_data();
    void outputSize();
    void stride_data();
    void stride();
    void slotStride_data();
    void slotStride();
    void ringCapacity_data();
    void ringCapacity();
    void stretchLength_data();
    void stretchLength();
    void stretchContent();
    void displayRotation_data();
    void displayRotation();
    void gain_data();
    void gain();
};

void TestZKMediaConversion::outputSize_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("720p kept") << QSize(1280, 720) << QSize(1280, 720);
    QTest::newRow("1080p kept (factor 1)") << QSize(1920, 1080) << QSize(1920, 1080);
    // The rows expect the width cut to a multiple of 4 and the height scaled with it and
    // truncated: 1366 becomes 1364, and 768 x 1364 / 1366 = 766.9 gives 766.
    QTest::newRow("1366x768 width to multiple of 4") << QSize(1366, 768) << QSize(1364, 766);
    QTest::newRow("2560x1600 halved") << QSize(2560, 1600) << QSize(1280, 800);
    QTest::newRow("2560x1440 halved") << QSize(2560, 1440) << QSize(1280, 720);
    // Halving gives 1281 x 720; the width is cut to 1280 and the height scaled by 1280 / 1281 to
    // 719.4, truncated to 719.
    QTest::newRow("2562x1440 width rounds, height follows") << QSize(2562, 1440) << QSize(1280, 719);
    QTest::newRow("3840x2160 thirded") << QSize(3840, 2160) << QSize(1280, 720);
    QTest::newRow("small odd width kept") << QSize(853, 480) << QSize(853, 480);
    QTest::newRow("tall portrait") << QSize(1080, 1920) << QSize(540, 960);
}

void TestZKMediaConversion::outputSize()
{
    QFETCH(QSize, source);
    QFETCH(QSize, expected);
    QCOMPARE(ZKMediaConversion::outputSize(source.width(), source.height()), expected);
}

void TestZKMediaConversion::stride_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    // Three bytes per pixel, rounded up to a multiple of 4: 854 x 3 = 2562 becomes 2564, 853 x 3 =
    // 2559 becomes 2560, and one pixel takes 4.
    QTest::newRow("854") << 854 << 2564;
    QTest::newRow("853") << 853 << 2560;
    QTest::newRow("640") << 640 << 1920;
    QTest::newRow("1") << 1 << 4;
}

void TestZKMediaConversion::stride()
{
    QFETCH(int, width);
    QFETCH(int, expected);
    QCOMPARE(rgbStride(width), expected);
    // The line length QImage uses for 24-bit RGB.
    QCOMPARE(QImage(width, 2, QImage::Format_RGB888).bytesPerLine(), qsizetype(expected));
}

void TestZKMediaConversion::slotStride_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    // The width is rounded up to groups of 32 pixels, times 3, then up to a multiple of 64 bytes:
    // 854 gives 864 pixels = 2592 bytes, raised to 2624; 1364 gives 1376 pixels = 4128, raised to
    // 4160; 1 gives 96, raised to 128.
    QTest::newRow("854: 864 pixels") << 854 << 2624;
    QTest::newRow("853") << 853 << 2624;
    QTest::newRow("640: already whole") << 640 << 1920;
    QTest::newRow("1920") << 1920 << 5760;
    QTest::newRow("1364") << 1364 << 4160;
    QTest::newRow("1") << 1 << 128;
    QTest::newRow("0") << 0 << 0;
}

// Ring slots hold whole groups of 32 pixels per line, so the scaler's vector
// code never runs short of a line, and the stride stays one QImage accepts.
void TestZKMediaConversion::slotStride()
{
    QFETCH(int, width);
    QFETCH(int, expected);
    QCOMPARE(ZKMediaConversion::slotStride(width), expected);
    // Every row must satisfy all three: room for the padded pixel groups, at least QImage's own
    // line length, and a multiple of 64 bytes.
    QVERIFY(expected >= ((width + 31) / 32) * 32 * 3);
    QVERIFY(expected >= rgbStride(width));
    QCOMPARE(expected % 64, 0);
}

void TestZKMediaConversion::ringCapacity_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("expected");
    // The rows expect three seconds of frames, truncated: 29.97 x 3 = 89.91 gives 89.
    QTest::newRow("25") << 25.0 << 75;
    QTest::newRow("29.97") << 29.97 << 89;
    QTest::newRow("30") << 30.0 << 90;
    QTest::newRow("60") << 60.0 << 180;
    // Rates below 10, NaN and infinity all fall back to 300 slots; a huge finite rate is capped at
    // 360.
    QTest::newRow("5 (below 10)") << 5.0 << 300;
    QTest::newRow("NaN") << std::nan("") << 300;
    QTest::newRow("infinite") << HUGE_VAL << 300;
    QTest::newRow("90000 capped") << 90000.0 << 360;
}

void TestZKMediaConversion::ringCapacity()
{
    QFETCH(double, rate);
    QFETCH(int, expected);
    QCOMPARE(videoRingCapacity(rate), expected);
}

void TestZKMediaConversion::stretchLength_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("expectedFrames");
    QTest::newRow("speed 2") << 2.0 << 512;
    QTest::newRow("speed 0.5") << 0.5 << 2048;
    QTest::newRow("speed 1") << 1.0 << 1024;
}

// 1024 stereo frames at a speed: D = ceil(S x ratio) samples, frames = D / 2;
// both channels keep their own ramp, in order, with no gap of more than one frame.
void TestZKMediaConversion::stretchLength()
{
    QFETCH(double, speed);
    QFETCH(int, expectedFrames);
    const int frames = 1024;
    std::vector<qint16> src(frames * 2);
    for (int f = 0; f < frames; ++f) {
        src[f * 2] = qint16(f);
        src[f * 2 + 1] = qint16(-f);
    }
    const int s = frames * 2;
    // The expected length is computed here, not taken from the helper: speed 2 gives ceil(2048 x
    // 0.5) = 1024 samples, 512 frames.
    const int d = int(std::ceil(s * (1.0 / speed)));
    QCOMPARE(d / 2, expectedFrames);
    // Filling with 12345 exposes any unwritten frame, since both channels would hold 12345 and
    // fail the mirror check below.
    std::vector<qint16> dst(d, 12345);
    stretchSamples(dst.data(), d, src.data(), s, 2);
    for (int k = 0; k < d / 2; ++k) {
        QCOMPARE(dst[k * 2 + 1], qint16(-dst[k * 2]));
        if (k > 0) {
            // At speed 2 each output frame skips an input frame, giving steps of 2; at 0.5 input
            // frames repeat, giving steps of 0.
            const int step = dst[k * 2] - dst[(k - 1) * 2];
            QVERIFY2(step >= 0 && step <= 2, qPrintable(QString::number(k)));
        }
    }
    // The ramp must begin at input frame 0 or 1 and end within two frames of the last, so neither
    // end of the source is lost.
    QVERIFY(dst[0] <= 1);
    QVERIFY(dst[(d / 2 - 1) * 2] >= frames - 2);
}

void TestZKMediaConversion::stretchContent()
{
    // Mono 4 -> 8: each sample lands on every second frame, gaps repeat the one before.
    const qint16 src[4] = {10, 20, 30, 40};
    qint16 dst[8] = {};
    stretchSamples(dst, 8, src, 4, 1);
    const qint16 expectedLonger[8] = {10, 10, 20, 20, 30, 30, 40, 40};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(dst[i], expectedLonger[i]);
    // Mono 4 -> 2: frames 0 and 1 map to 0, the later one wins.
    qint16 shorter[2] = {};
    stretchSamples(shorter, 2, src, 4, 1);
    QCOMPARE(shorter[0], qint16(20));
    QCOMPARE(shorter[1], qint16(40));
    // Equal length is a copy.
    qint16 same[4] = {};
    // Four samples at two channels are two stereo frames, so the interleaved samples come through
    // unchanged.
    stretchSamples(same, 4, src, 4, 2);
    QCOMPARE(same[3], qint16(40));
}

void TestZKMediaConversion::displayRotation_data()
{
    QTest::addColumn<QList<int>>("matrix");
    QTest::addColumn<double>("expected");
    const int one = 1 << 16;
    // one stands for 1.0 at 16 fraction bits; the rotation sits in the upper-left 2 x 2 block of
    // the nine entries.
    QTest::newRow("identity") << QList<int>{one, 0, 0, 0, one, 0, 0, 0, 1 << 30} << 0.0;
    QTest::newRow("90") << QList<int>{0, one, 0, -one, 0, 0, 0, 0, 1 << 30} << 90.0;
    QTest::newRow("-90") << QList<int>{0, -one, 0, one, 0, 0, 0, 0, 1 << 30} << -90.0;
    QTest::newRow("180") << QList<int>{-one, 0, 0, 0, -one, 0, 0, 0, 1 << 30} << 180.0;
    // With that block all zero there is no direction to read, and the row expects NaN instead of
    // an angle.
    QTest::newRow("no scale") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 1 << 30} << std::nan("");
}

void TestZKMediaConversion::displayRotation()
{
    QFETCH(QList<int>, matrix);
    QFETCH(double, expected);
    qint32 m[9];
    for (int i = 0; i < 9; ++i)
        m[i] = matrix.at(i);
    const double r = ZKMediaConversion::displayRotation(m);
    // NaN never equals itself, so a NaN expectation needs isnan rather than the tolerance test.
    if (std::isnan(expected))
        QVERIFY(std::isnan(r));
    else
        QVERIFY2(std::fabs(r - expected) < 1e-9, qPrintable(QString::number(r)));
}

// Volume to gain, the saturation limit, and a sample going into the output's
// ring and out of it again (the gain is applied on both ways).
void TestZKMediaConversion::gain_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("expectedGain");
    QTest::addColumn<int>("expectedLimit");
    QTest::addColumn<int>("sample");
    QTest::addColumn<int>("inRing");
    QTest::addColumn<int>("atOutput");
    // The gain is tan of a value chosen by the volume, with volumes above 2 treated as 2; the
    // limit is 32767 over the gain, truncated and at most 32767: 32767 / tan(1.09) = 17092.2 gives
    // 17092. Here 10000 scales to 19170, which exceeds the limit on the second pass and saturates
    // to 32767.
    QTest::newRow("volume 2, 10000") << 2.0 << std::tan(1.09) << 17092 << 10000 << 19170 << 32767;
    QTest::newRow("volume 2, 5000") << 2.0 << std::tan(1.09) << 17092 << 5000 << 9585 << 18375;
    QTest::newRow("volume 2, -10000") << 2.0 << std::tan(1.09) << 17092 << -10000 << -19170 << -32767;
    QTest::newRow("volume 3 as 2") << 3.0 << std::tan(1.09) << 17092 << 5000 << 9585 << 18375;
    // Samples within the limit are multiplied and truncated toward zero: 10000 x 0.41106 = 4110.6
    // gives 4110, then 1689.
    QTest::newRow("volume 0.5") << 0.5 << std::tan(0.39) << 32767 << 10000 << 4110 << 1689;
    QTest::newRow("volume 1") << 1.0 << std::tan(0.79) << 32466 << 10000 << 10092 << 10185;
    QTest::newRow("volume 0") << 0.0 << 0.0 << 32767 << 10000 << 0 << 0;
    // -32768 lies beyond the limit and saturates to -32767 going in; that is within the limit, so
    // it scales to -13469 coming out.
    QTest::newRow("full scale at 0.5") << 0.5 << std::tan(0.39) << 32767 << -32768 << -32767 << -13469;
}

void TestZKMediaConversion::gain()
{
    QFETCH(double, volume);
    QFETCH(double, expectedGain);
    QFETCH(int, expectedLimit);
    QFETCH(int, sample);
    QFETCH(int, inRing);
    QFETCH(int, atOutput);
    const double g = gainForVolume(volume);
    QVERIFY(std::fabs(g - expectedGain) < 1e-12);
    const int limit = sampleLimit(g);
    QCOMPARE(limit, expectedLimit);
    const int first = applyGain(sample, g, limit);
    QCOMPARE(first, inRing);
    // Feeding the first result back in models a sample entering the ring and leaving it for the
    // output.
    QCOMPARE(applyGain(first, g, limit), atOutput);
}

// No slot here needs an application object, so the appless main is enough.
QTEST_APPLESS_MAIN(TestZKMediaConversion)
#include "tst_zkmediaconversion.moc"
