/*
 * Tests ZKAudioOutSamples, which mixes a primary and an optional secondary mono track into
 * interleaved stereo 16-bit frames, with a volume for each track, a loop range and an offset of
 * the secondary against the primary. Most cases call fillBuffer directly on an opened player, in
 * place of the stream's own callbacks, and compare the written frames and the new position. Others
 * run a real stream on the default device and change settings from the test thread while it plays.
 * Tracks are ZKSamples buffers built in the test and passed by pointer.
 */
#include <QElapsedTimer>
#include <QtTest>

#include "zkaudiooutsamples.h"
#include "zksamples.h"

#include <cmath>
#include <vector>

namespace {

// Builds a mono 22050 Hz track from the given values; each value is narrowed to qint16, and a
// failed resize aborts the run.
ZKSamples makeTrack(const QList<int> &values)
{
    ZKSamples track;
    track.channels = 1;
    track.sampleRate = 22050;
    if (!track.resize(values.size()))
        qFatal("out of memory");
    for (int i = 0; i < values.size(); ++i)
        track.data[i] = qint16(values.at(i));
    return track;
}

// Ramp values cycle from 1 to 20000 and are never 0, so silent frames stand apart from track data.
ZKSamples ramp(qint64 count)
{
    ZKSamples track;
    track.channels = 1;
    track.sampleRate = 22050;
    if (!track.resize(count))
        qFatal("out of memory");
    for (qint64 i = 0; i < count; ++i)
        track.data[i] = qint16(i % 20000 + 1);
    return track;
}

// One callback of frames stereo frames into a buffer full of a marker value,
// so that unwritten frames would show.
QList<int> fill(ZKAudioOutSamples &player, unsigned long frames)
{
    // Two qint16 values per frame, left then right.
    std::vector<qint16> buffer(frames * 2, qint16(-7777));
    // Called with no input and no timing data; a non-zero result only warns, and the buffer is
    // still returned for comparison.
    const int result = player.fillBuffer(nullptr, buffer.data(), frames, nullptr, 0);
    if (result != 0)
        qWarning("callback returned %d", result);
    return QList<int>(buffer.begin(), buffer.end());
}

} // namespace

class TestZKAudioOutSamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void volumeToGainCurve_data();
    void volumeToGainCurve();
    void fillBuffer_data();
    void fillBuffer();
    void loopWrapsAndStopRestartsAtLoopStart();
    void secondaryOffsetLimits();
    void withoutPrimaryPlaysSilence();
    void realStreamPlaysAndWraps();
    void closeAndReopen();

private:
    bool m_haveDevice = false;
};

void TestZKAudioOutSamples::initTestCase()
{
    // The test home's .asoundrc makes ALSA's default device the null device.
    ZKAudioOutSamples player;
    // The default device must open at 22050 Hz stereo; the other tests open their own players the
    // same way.
    m_haveDevice = player.open(-1, 22050, 2);
    QVERIFY2(m_haveDevice, "no default output device");
    QCOMPARE(player.sampleRate(), 22050);
    QCOMPARE(player.channelCount(), 2);
    // A fresh player starts at volume 2, mode 1 and offset 0.
    QCOMPARE(player.volume1(), 2.0);
    QCOMPARE(player.volume2(), 2.0);
    QCOMPARE(player.mode(), 1);
    QCOMPARE(player.secondaryOffset(), qint64(0));
}

// Volume maps to gain as the tangent of an angle that rises through 0.39, 0.79, 0.94 and 1.09 at
// 0.5, 1, 1.5 and 2; negative volumes give 0, and volumes above 2 keep the gain for 2.
void TestZKAudioOutSamples::volumeToGainCurve_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("gain");
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("0.5") << 0.5 << std::tan(0.39);
    QTest::newRow("1") << 1.0 << std::tan(0.79);
    QTest::newRow("1.5") << 1.5 << std::tan(0.94);
    QTest::newRow("2") << 2.0 << std::tan(1.09);
    QTest::newRow("above 2") << 7.0 << std::tan(1.09);
    QTest::newRow("negative") << -1.0 << 0.0;
}

void TestZKAudioOutSamples::volumeToGainCurve()
{
    QFETCH(double, volume);
    QFETCH(double, gain);
    // QCOMPARE on doubles allows only a tiny relative difference, so the gains must match these
    // tangents closely.
    QCOMPARE(volumeToGain(volume), gain);
    if (volume == 1.5)
        QVERIFY(std::abs(volumeToGain(volume) - 1.369) < 0.001);
}

void TestZKAudioOutSamples::fillBuffer_data()
{
    QTest::addColumn<QList<int>>("primary");
    QTest::addColumn<QList<int>>("secondary"); // empty: no secondary track
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("loopStart");
    QTest::addColumn<qint64>("loopEnd");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<double>("volume1");
    QTest::addColumn<double>("volume2");
    QTest::addColumn<QList<int>>("expected"); // interleaved left, right; 4 frames
    QTest::addColumn<qint64>("positionAfter");

    const QList<int> four{10000, 10000, 10000, 10000};
    // 10000 times tan(0.79), about 1.00925, is 10092.5, stored as 10092: fractions are dropped, as
    // 100 staying 100 in a later row also shows.
    QTest::newRow("volume 1: 10000 plays as 10092")
        << four << QList<int>() << qint64(0) << qint64(0) << qint64(4) << qint64(0) << 1.0 << 1.0
        << QList<int>{10092, 10092, 10092, 10092, 10092, 10092, 10092, 10092} << qint64(4);
    // Volume 2 at 0: silent where the secondary exists (j = 1, 2), the left value where it does not (j = 0, 3).
    QTest::newRow("volume 2 at 0")
        << four << QList<int>{5000, 5000, 5000} << qint64(0) << qint64(0) << qint64(4) << qint64(0) << 1.0 << 0.0
        << QList<int>{10092, 10092, 10092, 0, 10092, 0, 10092, 10092} << qint64(4);
    // At volume 2 the gain is tan(1.09), about 1.9, so every value here overflows and clamps, the
    // negative side to -32767 rather than -32768.
    QTest::newRow("saturation at volume 2")
        << QList<int>{32767, -32768, 20000, -20000} << QList<int>() << qint64(0) << qint64(0) << qint64(4)
        << qint64(0) << 2.0 << 2.0 << QList<int>{32767, 32767, -32767, -32767, 32767, 32767, -32767, -32767}
        << qint64(4);
    // With gain about 1.00925, 32466 becomes 32766.2 and stays in range, 32468 reaches 32768.2 and
    // clamps to 32767, and 100 becomes 100.9, stored as 100.
    QTest::newRow("saturation at volume 1 (gain 1.0092)")
        << QList<int>{32466, 32468, -32500, 100} << QList<int>() << qint64(0) << qint64(0) << qint64(4)
        << qint64(0) << 1.0 << 1.0 << QList<int>{32766, 32766, 32767, 32767, -32767, -32767, 100, 100}
        << qint64(4);
    // A negative offset: the primary on both channels while j <= 0.
    QTest::newRow("negative offset")
        << QList<int>{100, 200, 300, 400} << QList<int>{7000, 8000, 9000, 9900} << qint64(-2) << qint64(0)
        << qint64(4) << qint64(0) << 1.0 << 1.0
        << QList<int>{100, 100, 201, 201, 302, 302, 403, 8073} << qint64(4);
    // Offset 1: the right channel of frame i takes secondary frame i + 1, so frame 0 gets 8000 as
    // 8073; frame 3 would need frame 4, past the secondary's end, and falls back to the left value
    // 403.
    QTest::newRow("positive offset")
        << QList<int>{100, 200, 300, 400} << QList<int>{7000, 8000, 9000, 9900} << qint64(1) << qint64(0)
        << qint64(4) << qint64(0) << 1.0 << 1.0
        << QList<int>{100, 8073, 201, 9083, 302, 9991, 403, 403} << qint64(4);
    // A loop shorter than the buffer: only its frames, then silence.
    QTest::newRow("loop shorter than the buffer")
        << QList<int>{100, 200, 300, 400, 500} << QList<int>() << qint64(0) << qint64(1) << qint64(3) << qint64(1)
        << 1.0 << 1.0 << QList<int>{201, 201, 302, 302, 0, 0, 0, 0} << qint64(3);
    // Position 0 lies before the loop 2 to 5, so playback starts at frame 2, plays frames 2 to 4,
    // then leaves silence with the position at the loop end, 5.
    QTest::newRow("position outside the loop starts at the loop start")
        << QList<int>{100, 200, 300, 400, 500} << QList<int>() << qint64(0) << qint64(2) << qint64(5) << qint64(0)
        << 1.0 << 1.0 << QList<int>{302, 302, 403, 403, 504, 504, 0, 0} << qint64(5);
    // Loop end 10 lies past the two-frame primary: once the primary runs out the frames are silent
    // although the secondary has data, and the position still advances by the buffer's 4 frames.
    QTest::newRow("loop end past the track")
        << QList<int>{100, 200} << QList<int>{5000, 5000, 5000, 5000, 5000} << qint64(0) << qint64(0) << qint64(10)
        << qint64(0) << 1.0 << 1.0 << QList<int>{100, 100, 201, 5046, 0, 0, 0, 0} << qint64(4);
    // An inverted loop, start 2 and end 1, plays nothing and leaves the position at the loop
    // start.
    QTest::newRow("inverted loop")
        << QList<int>{100, 200, 300} << QList<int>() << qint64(0) << qint64(2) << qint64(1) << qint64(0) << 1.0
        << 1.0 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << qint64(2);
    // An empty loop, 1 to 1, also plays nothing.
    QTest::newRow("empty loop")
        << QList<int>{100, 200, 300} << QList<int>() << qint64(0) << qint64(1) << qint64(1) << qint64(1) << 1.0
        << 1.0 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << qint64(1);
    // Loop bounds compare as unsigned numbers: a negative start lies past the end.
    QTest::newRow("loop start below 0")
        << QList<int>{100, 200, 300} << QList<int>() << qint64(0) << qint64(-2) << qint64(2) << qint64(0) << 1.0
        << 1.0 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << qint64(-2);
}

void TestZKAudioOutSamples::fillBuffer()
{
    QFETCH(QList<int>, primary);
    QFETCH(QList<int>, secondary);
    QFETCH(qint64, offset);
    QFETCH(qint64, loopStart);
    QFETCH(qint64, loopEnd);
    QFETCH(qint64, position);
    QFETCH(double, volume1);
    QFETCH(double, volume2);
    QFETCH(QList<int>, expected);
    QFETCH(qint64, positionAfter);

    const ZKSamples first = makeTrack(primary);
    const ZKSamples second = makeTrack(secondary);
    ZKAudioOutSamples player;
    QVERIFY(player.open(-1, 22050, 2));
    // An empty secondary column means no secondary track, passed as null.
    player.setTracks(&first, secondary.isEmpty() ? nullptr : &second);
    player.setSecondaryOffset(offset);
    QCOMPARE(player.secondaryOffset(), offset);
    player.setLoop(loopStart, loopEnd);
    player.setPosition(position);
    player.setVolume1(volume1);
    player.setVolume2(volume2);
    // Four stereo frames per call, eight values.
    QCOMPARE(fill(player, 4), expected);
    QCOMPARE(player.position(), positionAfter);
}

void TestZKAudioOutSamples::loopWrapsAndStopRestartsAtLoopStart()
{
    const ZKSamples track = makeTrack({100, 200, 300, 400, 500, 600});
    ZKAudioOutSamples player;
    QVERIFY(player.open(-1, 22050, 2));
    player.setTracks(&track, nullptr);
    player.setVolume1(1.0);
    player.setLoop(1, 4);
    player.setPosition(2);
    // Position 2 in loop 1 to 4 plays frames 2 and 3, leaving the position at the loop end, 4.
    QCOMPARE(fill(player, 2), (QList<int>{302, 302, 403, 403}));
    // A call that starts at the loop end begins again at frame 1.
    QCOMPARE(fill(player, 2), (QList<int>{201, 201, 302, 302})); // wrapped
    // Stop sets every bit of the position; the next round starts at the loop start.
    player.stop();
    QCOMPARE(player.position(), qint64(-1));
    // -1 read as unsigned lies past the loop end, so playback begins again at the loop start, 1.
    QCOMPARE(fill(player, 2), (QList<int>{201, 201, 302, 302}));
}

void TestZKAudioOutSamples::secondaryOffsetLimits()
{
    // The primary has 300 frames and the secondary 1000.
    const ZKSamples longer = ramp(1000);
    const ZKSamples shorter = ramp(300);
    ZKAudioOutSamples player;
    player.setTracks(&shorter, &longer);
    player.setSecondaryOffset(999);
    QCOMPARE(player.secondaryOffset(), qint64(999));
    player.setSecondaryOffset(1000); // equal to the longer track: refused
    QCOMPARE(player.secondaryOffset(), qint64(999));
    // The bound holds both ways: magnitude 1000 is refused, keeping 999, while -999 is taken.
    player.setSecondaryOffset(-1000);
    QCOMPARE(player.secondaryOffset(), qint64(999));
    player.setSecondaryOffset(-999);
    QCOMPARE(player.secondaryOffset(), qint64(-999));
    // The smallest qint64, which has no positive counterpart, is refused as well.
    player.setSecondaryOffset(std::numeric_limits<qint64>::min());
    QCOMPARE(player.secondaryOffset(), qint64(-999));
    player.setTracks(nullptr, nullptr);
    player.setSecondaryOffset(0); // no track: nothing is below 0
    QCOMPARE(player.secondaryOffset(), qint64(-999));
}

void TestZKAudioOutSamples::withoutPrimaryPlaysSilence()
{
    const ZKSamples track = makeTrack({100, 200});
    ZKAudioOutSamples player;
    QVERIFY(player.open(-1, 22050, 2));
    player.setTracks(nullptr, &track);
    player.setLoop(0, 2);
    player.setPosition(0);
    // Without a primary, three silent frames come out and the position stays at 0, although the
    // secondary has data.
    QCOMPARE(fill(player, 3), QList<int>(6, 0));
    QCOMPARE(player.position(), qint64(0));
}

void TestZKAudioOutSamples::realStreamPlaysAndWraps()
{
    // One second of primary and a longer secondary, both ramps.
    const ZKSamples primary = ramp(22050);
    const ZKSamples secondary = ramp(30000);
    ZKAudioOutSamples player;
    QVERIFY(player.open(-1, 22050, 2));
    player.setMode(1);
    player.setTracks(&primary, &secondary);
    const qint64 loopStart = 1000;
    // A quarter-second loop: 22050 / 4 is 5512 frames, ending at 6512.
    const qint64 loopEnd = 1000 + 22050 / 4;
    player.setLoop(loopStart, loopEnd);
    player.setPosition(loopStart);
    QVERIFY(player.start());

    // Change the volumes and the offset from this thread while it plays, and
    // watch the position advance and wrap inside the loop.
    bool advanced = false;
    bool wrapped = false;
    qint64 last = player.position();
    QElapsedTimer timer;
    timer.start();
    int changes = 0;
    // Runs until the position has both advanced and wrapped and at least 2000 setting changes were
    // made, or 60 seconds pass.
    while ((!advanced || !wrapped || changes < 2000) && timer.elapsed() < 60000) {
        // Volume 1 steps through 0 to 2 in tenths while volume 2 steps the other way, and the
        // offset runs through -100 to 99, all while the stream is playing.
        player.setVolume1(0.1 * (changes % 21));
        player.setVolume2(2.0 - 0.1 * (changes % 21));
        player.setSecondaryOffset((changes % 200) - 100);
        ++changes;
        const qint64 now = player.position();
        // The position may equal the loop end, as after a call that finished exactly there.
        QVERIFY2(now >= loopStart && now <= loopEnd, qPrintable(QString::number(now)));
        if (now > last)
            advanced = true;
        if (now < last)
            wrapped = true;
        last = now;
        // Every 50 changes the test waits 5 ms, giving the stream time to play on.
        if (changes % 50 == 0)
            QTest::qWait(5);
    }
    QVERIFY(advanced);
    QVERIFY(wrapped);
    QVERIFY(player.stop());
    QCOMPARE(player.position(), qint64(-1));
    // Stopped: no callback moves it any more.
    QTest::qWait(50);
    QCOMPARE(player.position(), qint64(-1));
    // A second close fails, and a closed player cannot start.
    QVERIFY(player.close());
    QVERIFY(!player.close());
    QVERIFY(!player.start());
}

void TestZKAudioOutSamples::closeAndReopen()
{
    // The tracks outlive the player, which may still play when it goes.
    const ZKSamples track = ramp(5000);
    ZKAudioOutSamples player;
    // A player never opened can neither start nor close.
    QVERIFY(!player.isOpen());
    QVERIFY(!player.start());
    QVERIFY(!player.close());
    QVERIFY(player.open(-1, 22050, 2));
    QVERIFY(player.isOpen());
    // Opening device 99999 fails, and the player is no longer open afterwards, although it was
    // before.
    QVERIFY(!player.open(99999, 22050, 2));
    QVERIFY(!player.isOpen());
    QVERIFY(player.open(-1, 22050, 2));
    // The same track serves as primary and secondary.
    player.setTracks(&track, &track);
    player.setLoop(0, 5000);
    QVERIFY(player.start());
    // Destroyed while playing: the destructor stops and closes the stream.
}

QTEST_GUILESS_MAIN(TestZKAudioOutSamples)
#include "tst_zkaudiooutsamples.moc"
