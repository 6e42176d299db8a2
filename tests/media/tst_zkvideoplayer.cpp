#include <QtTest>

#include "zkmediaconversion.h"
#include "zkmediafixtures.h"
#include "zktestutils.h"
#include "zkthreadendprobe.h"
#include "zkvideoplayer.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

constexpr int kFps = 30;

struct Shown
{
    int index = -1; // read from the pixels
    double pts = 0; // ring time
    double media = 0;
};

Shown readEntry(const ZKFrameRing::Entry *e, double ratio)
{
    Shown s;
    s.index = ZKMediaFixtures::frameIndexFromRgb24(e->data.get(), e->stride, e->width, e->height);
    s.pts = e->pts;
    s.media = e->pts / ratio;
    return s;
}

// The first frame at or after t of a kFps video.
int firstFrameAtOrAfter(double t)
{
    return int(std::ceil(t * kFps - 1e-6));
}

bool waitDecoding(ZKVideoPlayer &player, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&] { return player.isDecoding(); }, timeoutMs);
}

void stopPlayer(ZKVideoPlayer &player)
{
    player.stop();
    player.wait(5000);
    QCoreApplication::processEvents();
}

// What the canvas would show after a seek: the first picture taken while the
// player is not busy and that is not before the seek position.
// Polls like a canvas, but every few milliseconds. *late tells whether a poll
// came more than a frame's time after the one before: a picture due only that
// long may then have been passed by without being seen.
bool firstShownAfterSeek(ZKVideoPlayer &player, Shown *out, int timeoutMs = 10000, bool *late = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    qint64 lastPollMs = 0;
    if (late)
        *late = false;
    while (timer.elapsed() < timeoutMs) {
        const qint64 nowMs = timer.elapsed();
        if (late && nowMs - lastPollMs > 30)
            *late = true;
        lastPollMs = nowMs;
        const ZKFrameRing::Entry *e = player.currentVideoFrame();
        if (e && !player.isBusy() && e->pts / (1.0 / player.speed()) >= player.seekPosition() - 1e-9) {
            *out = readEntry(e, 1.0 / player.speed());
            return true;
        }
        QTest::qWait(2);
    }
    return false;
}

// Reads the player's position every millisecond the event loop runs, also in
// the nested event loops of a seek that waits for a run to open, and keeps
// the first reading that is not the place of the seek: from a frame before
// its target to where the clock can have got since the seek was asked for
// (a seek made while paused pauses again on its first picture, but the clock
// may have started a moment before that).
class SeekPositionWatch : public QObject
{
public:
    explicit SeekPositionWatch(const ZKVideoPlayer &player) : m_player(player)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
        m_timer.start(1);
    }
    // Call right before the seek; readings start at the next event.
    void arm(double target)
    {
        m_target = target;
        m_since.start();
        m_armed = true;
    }
    void disarm() { m_armed = false; }
    QString failure() const { return m_failure; }

private:
    void check()
    {
        if (!m_armed || !m_failure.isEmpty())
            return;
        const double p = m_player.position();
        const double frame = 1.0 / kFps;
        const double latest = m_target + frame + m_since.nsecsElapsed() / 1e9;
        if (!(p >= m_target - frame - 1e-9 && p <= latest + 1e-9))
            m_failure = QStringLiteral("position %1 at %2 ms after the seek to %3")
                            .arg(p)
                            .arg(m_since.elapsed())
                            .arg(m_target);
    }

    const ZKVideoPlayer &m_player;
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_target = 0.0;
    bool m_armed = false;
    QString m_failure;
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec / 1e6;
}

// A figure of this process's /proc status in MiB ("VmRSS:", "VmHWM:").
double statusMiB(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Starts the peak resident memory (VmHWM) anew from the current figure.
bool resetPeakMemory()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// MiB a video ring of full 24-bit RGB pictures of this size would hold.
double rgbRingMiB(int fps, int width, int height)
{
    return ZKMediaConversion::videoRingCapacity(fps) * double(ZKMediaConversion::slotStride(width)) * height
           / (1024.0 * 1024.0);
}

} // namespace

class TestZKVideoPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playbackPacing();
    void audioStretch_data();
    void audioStretch();
    void seekAccuracy_data();
    void seekAccuracy();
    void seekWhileOpening();
    void startWhileRunning();
    void seekLatency720p_data();
    void seekLatency720p();
    void seekToWhilePaused();
    void playAskedForDuringAPausedSeek();
    void pausedSeekThatNoRunTakes();
    void positionIsTheSeekTarget_data();
    void positionIsTheSeekTarget();
    void pausedSeekShowsItsPictureAfterUnwatchedPlay_data();
    void pausedSeekShowsItsPictureAfterUnwatchedPlay();
    void seekWhilePlayingShowsItsPictureAfterUnwatchedPlay();
    void seekAroundTheEnd_data();
    void seekAroundTheEnd();
    void seekAsTheInputEnds();
    void seekAfterTheLastPicture_data();
    void seekAfterTheLastPicture();
    void pauseAndResume();
    void pauseWhileDraining();
    void pauseAskedWhileTheNextRunOpens_data();
    void pauseAskedWhileTheNextRunOpens();
    void playedToEnd_data();
    void playedToEnd();
    void speedTwo();
    void seekRightAfterSpeedChange();
    void loopStaysInRange();
    void loopFromAudioThread();
    void pausedPictureOutsideAMovedLoopStaysPaused();
    void requestStorm();
    void loopLength();
    void volumesAndGain();
    void failedOpenDoesNotHang_data();
    void failedOpenDoesNotHang();
    void positionWithoutRun();
    void audioOnlyPlaceholder();
    void placeholderDoesNotRestartLoop();
    void unknownLayoutManyChannels();
    void sizeChangeMidStream();
    void seekWithStartTime();
    void rotationFromStream();
    void pictureRightEdge_data();
    void pictureRightEdge();
    void fullRangeScalerBuiltOnce();
    void endsOnLastPicture_data();
    void endsOnLastPicture();
    void keepsUpWithTheClockUnderLoad();
    void slowDecoderStillShowsPictures();
    void stopAtAnyMoment();
    void destroyedAsItsThreadEnds_data();
    void destroyedAsItsThreadEnds();
    void firstPictureBeforeTheRingFills();
    void ringHoldsDecodedPictures();
    void readerLeavesConversionToTheDecoder();
    void picturesHandedOutStayWhole();

private:
    // A 1080p30 video of 5 s in 4:2:0, made on first use.
    bool make1080p();

    QString m_dir;
    QString m_video10;   // 10 s, key frames every 2 s
    QString m_video20;   // 20 s, key frames every 2 s
    QString m_video20g10; // 20 s, key frames every 10 s
    QString m_video1080;
};

void TestZKVideoPlayer::initTestCase()
{
    m_dir = ZKTest::scratchDir();
    const bool x264 = ZKMediaFixtures::hasEncoder(QStringLiteral("libx264"));
    auto codec = [&](int gop) {
        if (x264)
            return QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"),
                               QStringLiteral("0"), QStringLiteral("-g"), QString::number(gop),
                               QStringLiteral("-keyint_min"), QString::number(gop), QStringLiteral("-sc_threshold"),
                               QStringLiteral("0"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
        return QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                           QStringLiteral("1"), QStringLiteral("-g"), QString::number(gop)};
    };
    m_video10 = m_dir + QStringLiteral("/indexed10.mp4");
    m_video20 = m_dir + QStringLiteral("/indexed20.mp4");
    m_video20g10 = m_dir + QStringLiteral("/indexed20g10.mp4");
    QString log;
    QVERIFY2(ZKMediaFixtures::makeIndexedVideo(m_video10, 10 * kFps, kFps, codec(2 * kFps), &log), qPrintable(log));
    QVERIFY2(ZKMediaFixtures::makeIndexedVideo(m_video20, 20 * kFps, kFps, codec(2 * kFps), &log), qPrintable(log));
    QVERIFY2(ZKMediaFixtures::makeIndexedVideo(m_video20g10, 20 * kFps, kFps, codec(10 * kFps), &log),
             qPrintable(log));
}

// A 10 s video read every 30 ms: from its first picture it plays in about
// 10 s, time stamps never go back, every picture's pixels match its time
// stamp, and it ends on its last picture.
void TestZKVideoPlayer::playbackPacing()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video10));
    QElapsedTimer wall;
    wall.start();
    player.start(true);
    QVERIFY(waitDecoding(player));
    // Timed from the first picture: opening takes longer on a busy machine.
    QElapsedTimer playing;
    double lastPts = -1;
    int lastIndex = -1;
    int shown = 0;
    int polls = 0;
    int mismatches = 0;
    while (player.isRunning() && wall.elapsed() < 60000) {
        if (playing.isValid())
            ++polls;
        if (const ZKFrameRing::Entry *e = player.currentVideoFrame()) {
            if (!playing.isValid())
                playing.start();
            const Shown s = readEntry(e, 1.0);
            if (e->pts < lastPts)
                QFAIL(qPrintable(QStringLiteral("pts went back: %1 after %2").arg(e->pts).arg(lastPts)));
            if (s.index != int(std::lround(s.media * kFps)))
                ++mismatches;
            lastPts = e->pts;
            lastIndex = s.index;
            ++shown;
            QCOMPARE(e->format, int(QImage::Format_RGB888));
            QCOMPARE(e->stride, ZKMediaConversion::slotStride(e->width));
            QCOMPARE(e->size, e->stride * e->height);
        }
        QTest::qWait(30);
    }
    QVERIFY(playing.isValid());
    const double seconds = playing.elapsed() / 1000.0;
    qInfo() << "played 10 s in" << seconds << "s from the first picture, pictures shown:" << shown << "polls:" << polls;
    QVERIFY(!player.isRunning());
    QCOMPARE(mismatches, 0);
    QVERIFY2(seconds > 9.5 && seconds < 11.5, qPrintable(QString::number(seconds)));
    // The reader finds a new picture at (nearly) every look, however slowly it looks.
    QVERIFY2(shown >= polls / 2, qPrintable(QStringLiteral("%1 of %2").arg(shown).arg(polls)));
    QCOMPARE(lastIndex, 10 * kFps - 1);
    QCOMPARE(player.position(), 0.0);
}

void TestZKVideoPlayer::audioStretch_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("speed 2") << 2.0;
    QTest::newRow("speed 0.5") << 0.5;
}

// Sound at a speed: every entry is 16-bit stereo, its length in ring time
// matches the distance to the next entry, and the whole file becomes
// duration / speed seconds of samples, played in that wall time.
void TestZKVideoPlayer::audioStretch()
{
    QFETCH(double, speed);
    const QString path = m_dir + QStringLiteral("/tone.wav");
    if (!QFile::exists(path))
        QVERIFY(ZKMediaFixtures::makeAudio(path, 2.0, 48000, 2));
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.setSpeed(speed);
    QElapsedTimer wall;
    wall.start();
    player.start(true);
    QVERIFY(waitDecoding(player));
    QCOMPARE(player.channelCount(0), 2);
    QCOMPARE(player.sampleRate(0), 48000);
    QCOMPARE(player.speed(), speed);
    qint64 frames = 0;
    QList<QPair<double, int>> entries;
    // Timed from the first sound: opening takes longer on a busy machine.
    QElapsedTimer playing;
    while (player.isRunning() && wall.elapsed() < 60000) {
        while (const ZKFrameRing::Entry *e = player.nextAudioFrame(0)) {
            if (!playing.isValid())
                playing.start();
            QCOMPARE(e->channels, 2);
            QCOMPARE(e->sampleRate, 48000);
            QCOMPARE(e->tag, 2);
            frames += e->frames;
            entries << qMakePair(e->pts, e->frames);
        }
        QTest::qWait(5);
    }
    QVERIFY(playing.isValid());
    const double seconds = playing.elapsed() / 1000.0;
    const double expectedFrames = 2.0 * 48000 / speed;
    qInfo() << "speed" << speed << "frames" << frames << "expected" << expectedFrames << "wall" << seconds;
    // Every sample is heard before the run ends.
    QVERIFY(std::fabs(frames - expectedFrames) <= 2);
    QVERIFY(entries.size() > 10);
    for (int i = 0; i + 1 < entries.size(); ++i) {
        const double gapFrames = (entries.at(i + 1).first - entries.at(i).first) * 48000;
        QVERIFY2(std::fabs(gapFrames - entries.at(i).second) <= 2.0,
                 qPrintable(QStringLiteral("%1 vs %2").arg(gapFrames).arg(entries.at(i).second)));
    }
    QVERIFY2(std::fabs(seconds - 2.0 / speed) < 0.6, qPrintable(QString::number(seconds)));
}

void TestZKVideoPlayer::seekAccuracy_data()
{
    QTest::addColumn<int>("gopSeconds");
    QTest::newRow("key frames 2 s apart") << 2;
    QTest::newRow("key frames 10 s apart") << 10;
}

// 20 seeks to random places while playing: the first picture shown is the
// first one at or after the target. Records the median seek latency.
void TestZKVideoPlayer::seekAccuracy()
{
    QFETCH(int, gopSeconds);
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(gopSeconds == 2 ? m_video20 : m_video20g10));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QRandomGenerator random(20261214u + gopSeconds);
    QList<double> latenciesMs;
    for (int i = 0; i < 20; ++i) {
        const double t = random.bounded(18.5);
        const int expected = firstFrameAtOrAfter(t);
        QElapsedTimer timer;
        Shown s;
        // On a loaded machine this poller can be late; only then is a seek tried again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            timer.start();
            player.seek(t, true);
            QCOMPARE(player.seekPosition(), t);
            bool late = false;
            QVERIFY2(firstShownAfterSeek(player, &s, 10000, &late), qPrintable(QString::number(t)));
            if (s.index == expected || !late)
                break;
        }
        latenciesMs << timer.nsecsElapsed() / 1e6;
        QVERIFY2(s.index == expected, qPrintable(QStringLiteral("seek to %1: shown frame %2, expected %3")
                                                     .arg(t).arg(s.index).arg(expected)));
        QVERIFY(std::fabs(s.media - double(expected) / kFps) < 1e-6);
        QTest::qWait(int(random.bounded(300)));
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    const double median = (latenciesMs.at(9) + latenciesMs.at(10)) / 2;
    qInfo() << "median seek latency, key frames" << gopSeconds << "s apart:" << median << "ms (min"
            << latenciesMs.first() << "max" << latenciesMs.last() << ")";
    stopPlayer(player);
}

// A seek made while the run is still opening is not lost.
void TestZKVideoPlayer::seekWhileOpening()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    QElapsedTimer timer;
    timer.start();
    player.start(true);
    player.seek(7.5, true);
    Shown s;
    QVERIFY(firstShownAfterSeek(player, &s));
    QCOMPARE(s.index, firstFrameAtOrAfter(7.5));
    // Not by playing there from the start, which takes 7.5 s.
    QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    stopPlayer(player);
}

// start() on a run that already plays starts nothing, and a seek made then
// is performed at once instead of waiting for an opening that never comes.
void TestZKVideoPlayer::startWhileRunning()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QTest::qWait(200);
    player.start(false);
    QElapsedTimer timer;
    timer.start();
    player.seek(9.0, true);
    // Waiting for an opening that never comes would last until the run ends (20 s).
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    Shown s;
    QVERIFY(firstShownAfterSeek(player, &s));
    QCOMPARE(s.index, firstFrameAtOrAfter(9.0));
    stopPlayer(player);
}

void TestZKVideoPlayer::seekLatency720p_data()
{
    QTest::addColumn<int>("gopSeconds");
    QTest::newRow("720p, key frames 2 s apart") << 2;
    QTest::newRow("720p, key frames 10 s apart") << 10;
}

// Seek latency on a picture of real size (the indexed videos are small):
// time from seek() to the first picture at the target being due.
void TestZKVideoPlayer::seekLatency720p()
{
    QFETCH(int, gopSeconds);
    const QString path = m_dir + QStringLiteral("/latency720-%1.mp4").arg(gopSeconds);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=s=1280x720:r=30"), QStringLiteral("-frames:v"), QStringLiteral("360"),
                     QStringLiteral("-g"), QString::number(gopSeconds * kFps), QStringLiteral("-keyint_min"),
                     QString::number(gopSeconds * kFps)};
    if (ZKMediaFixtures::hasEncoder(QStringLiteral("libx264")))
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("veryfast") << QStringLiteral("-sc_threshold") << QStringLiteral("0")
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-q:v") << QStringLiteral("3");
    args << path;
    QString log;
    QVERIFY2(ZKTest::runFfmpeg(args, &log), qPrintable(log));
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QRandomGenerator random(7u + gopSeconds);
    QList<double> latenciesMs;
    for (int i = 0; i < 12; ++i) {
        const double t = random.bounded(11.0);
        const double expectedMedia = double(firstFrameAtOrAfter(t)) / kFps;
        QElapsedTimer timer;
        Shown s;
        for (int attempt = 0; attempt < 3; ++attempt) {
            timer.start();
            player.seek(t, true);
            bool late = false;
            QVERIFY(firstShownAfterSeek(player, &s, 10000, &late));
            if (std::fabs(s.media - expectedMedia) < 1e-6 || !late)
                break;
        }
        latenciesMs << timer.nsecsElapsed() / 1e6;
        QVERIFY(std::fabs(s.media - expectedMedia) < 1e-6);
        QTest::qWait(100);
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    qInfo() << "median seek latency, 1280x720, key frames" << gopSeconds << "s apart:"
            << (latenciesMs.at(5) + latenciesMs.at(6)) / 2 << "ms (min" << latenciesMs.first() << "max"
            << latenciesMs.last() << ")";
    stopPlayer(player);
}

// seekTo while paused stays paused on the picture at the target, and steps
// one frame at a time.
void TestZKVideoPlayer::seekToWhilePaused()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QTest::qWait(300);
    player.setPaused(true);
    QVERIFY(player.isPaused());
    const QList<double> targets{7.5, 7.5 + 1.0 / kFps, 7.5 + 2.0 / kFps, 3.0, 12.34, 0.0};
    for (const double t : targets) {
        player.seekTo(t);
        QVERIFY(QTest::qWaitFor([&] { return player.isPaused() && !player.isBusy(); }, 10000));
        const int expected = firstFrameAtOrAfter(t);
        Shown s;
        QVERIFY(firstShownAfterSeek(player, &s));
        QVERIFY2(s.index == expected,
                 qPrintable(QStringLiteral("seekTo %1: frame %2, expected %3").arg(t).arg(s.index).arg(expected)));
        // Stays there.
        const double position = player.position();
        QVERIFY(std::fabs(position - double(expected) / kFps) < 1e-6);
        QTest::qWait(400);
        QVERIFY(player.isPaused());
        QCOMPARE(player.position(), position);
        const ZKFrameRing::Entry *later = player.currentVideoFrame();
        QVERIFY(!later || readEntry(later, 1.0).index == expected);
    }
    stopPlayer(player);
}

// Play pressed while a paused seek is still under way: the player plays on
// from the seek's target instead of pausing there, and is not left waiting
// for that pause.
void TestZKVideoPlayer::playAskedForDuringAPausedSeek()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    player.setPaused(true);
    for (const double target : {6.0, 12.5}) {
        player.seekTo(target);
        player.setPaused(false);
        QVERIFY2(!player.isPausingAfterSeek(), qPrintable(QString::number(target)));
        QVERIFY(!player.isPaused());
        QVERIFY(QTest::qWaitFor([&] { return player.position() > target + 0.5; }, 20000));
        QVERIFY(!player.isPaused());
        player.setPaused(true);
    }
    stopPlayer(player);
}

// A paused seek that no run can take (the media is gone) ends the seek: the
// player is not left "pausing after seek" for good.
void TestZKVideoPlayer::pausedSeekThatNoRunTakes()
{
    const QString path = m_dir + QStringLiteral("/vanishing.mp4");
    QFile::remove(path);
    QVERIFY(QFile::copy(m_video10, path));
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.start(true);
    QVERIFY(waitDecoding(player));
    player.setPaused(true);
    QVERIFY(player.isPaused());
    stopPlayer(player);
    QVERIFY(QFile::remove(path));
    player.seekTo(4.0);
    QVERIFY(!player.isPausingAfterSeek());
    QVERIFY(!player.isBusy());
    stopPlayer(player);
}

void TestZKVideoPlayer::positionIsTheSeekTarget_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("paused") << true;
    QTest::newRow("playing") << false;
}

// From the moment a seek is asked for, the position is its target: not the
// place before it while the decoder works its way from the key frame (10 s
// apart here), and never that place again once the seek has landed. Seeks
// follow each other after 0 to 500 ms, many of them before the one before
// has landed; a seek while paused pauses again at its own target.
void TestZKVideoPlayer::positionIsTheSeekTarget()
{
    QFETCH(bool, paused);
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20g10));
    player.start(true);
    QVERIFY(waitDecoding(player));
    if (paused) {
        player.setPaused(true);
        player.seekTo(10.0);
        QVERIFY(QTest::qWaitFor([&] { return player.isPaused() && !player.isBusy() && !player.isPausingAfterSeek(); },
                                10000));
    }
    const double frame = 1.0 / kFps;
    const QList<int> delaysMs{0, 10, 100, 500};
    QRandomGenerator random(20261215u + (paused ? 1u : 0u));
    double target = 0.0;
    for (int i = 0; i < 60; ++i) {
        // Alternately deep in the second and in the first group of pictures;
        // never so late that the input ends before the next seek.
        target = (i % 2 ? 2.5 : 12.5) + random.bounded(4.0);
        QElapsedTimer since;
        since.start();
        if (paused)
            player.seekTo(target);
        else
            player.seek(target, true);
        const qint64 waitMs = delaysMs.at(int(random.bounded(delaysMs.size())));
        do {
            const double p = player.position();
            // The clock runs from the first picture at or after the target,
            // which it shows one frame after its own time.
            const double latest = target + frame + (paused ? 0.0 : since.nsecsElapsed() / 1e9);
            QVERIFY2(p >= target - frame - 1e-9 && p <= latest + 1e-9,
                     qPrintable(QStringLiteral("seek %1 to %2: position %3 after %4 ms")
                                    .arg(i)
                                    .arg(target)
                                    .arg(p)
                                    .arg(since.elapsed())));
            if (since.elapsed() >= waitMs)
                break;
            QTest::qWait(2);
        } while (true);
    }
    QVERIFY(QTest::qWaitFor([&] { return !player.isBusy() && !player.isPausingAfterSeek(); }, 10000));
    QCOMPARE(player.isPaused(), paused);
    if (paused) {
        QVERIFY2(player.position() >= target && player.position() < target + frame,
                 qPrintable(QStringLiteral("%1 vs %2").arg(player.position()).arg(target)));
        Shown s;
        QVERIFY(firstShownAfterSeek(player, &s));
        QCOMPARE(s.index, firstFrameAtOrAfter(target));
    } else {
        QVERIFY(player.position() >= target - frame);
    }
    stopPlayer(player);
}

// Nobody takes pictures for a while (a canvas that is hidden, or busy
// elsewhere): the video ring fills up with pictures played, or with pictures
// that seeks have thrown away but that no reader has passed yet. The picture
// a paused seek stops on is shown all the same once a reader comes.
void TestZKVideoPlayer::pausedSeekShowsItsPictureAfterUnwatchedPlay_data()
{
    QTest::addColumn<bool>("playFirst");
    QTest::addColumn<int>("seeksBefore");
    QTest::newRow("after playing unwatched") << true << 0;
    QTest::newRow("after paused seeks unwatched") << false << 60;
}

void TestZKVideoPlayer::pausedSeekShowsItsPictureAfterUnwatchedPlay()
{
    QFETCH(bool, playFirst);
    QFETCH(int, seeksBefore);
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    // Decoded two seconds ahead of the clock, more than the ring holds.
    if (playFirst)
        QVERIFY(QTest::qWaitFor([&] { return player.position() >= 1.5; }, 20000));
    player.setPaused(true);
    const auto landed = [&] {
        return QTest::qWaitFor([&] { return player.isPaused() && !player.isBusy() && !player.isPausingAfterSeek(); },
                               20000);
    };
    for (int i = 0; i < seeksBefore; ++i) {
        player.seekTo(i % 2 ? 3.1 + i * 0.01 : 12.2 + i * 0.01);
        QVERIFY2(landed(), qPrintable(QString::number(i)));
    }
    const double target = 7.45;
    player.seekTo(target);
    QVERIFY(landed());
    Shown s;
    QVERIFY(firstShownAfterSeek(player, &s));
    QCOMPARE(s.index, firstFrameAtOrAfter(target));
    QVERIFY(player.isPaused());
    stopPlayer(player);
}

// The same while playing: the ring is still full of what the seek threw away
// when its first picture comes, and the reader looks in a moment later (a
// canvas at its next paint). That picture waits for the room the look makes,
// instead of being dropped with the ones after it while the clock runs.
void TestZKVideoPlayer::seekWhilePlayingShowsItsPictureAfterUnwatchedPlay()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QVERIFY(QTest::qWaitFor([&] { return player.position() >= 1.5; }, 20000));
    const double target = 7.45;
    player.seekTo(target);
    QTest::qWait(100);
    const ZKFrameRing::Entry *e = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (e = player.currentVideoFrame()) != nullptr; }, 10000));
    QCOMPARE(readEntry(e, 1.0).index, firstFrameAtOrAfter(target));
    QVERIFY(!player.isPaused());
    stopPlayer(player);
}

// A seek asked for while the run opens, while it plays out the end of the
// input (playing or paused) or after the run has ended is carried out, and
// the position is its target from the moment it is asked for, also while a
// run is started for it; one made while paused ends paused at its target.
enum class SeekMoment { Opening, DrainingPlaying, DrainingPaused, Ended };
Q_DECLARE_METATYPE(SeekMoment)

void TestZKVideoPlayer::seekAroundTheEnd_data()
{
    QTest::addColumn<SeekMoment>("moment");
    QTest::addColumn<double>("target");
    QTest::newRow("while opening") << SeekMoment::Opening << 6.5;
    QTest::newRow("playing out the end") << SeekMoment::DrainingPlaying << 4.2;
    QTest::newRow("playing out the end, back to the start") << SeekMoment::DrainingPlaying << 0.0;
    QTest::newRow("paused while playing out the end") << SeekMoment::DrainingPaused << 3.1;
    QTest::newRow("paused while playing out the end, into the last second") << SeekMoment::DrainingPaused << 9.2;
    QTest::newRow("after the end") << SeekMoment::Ended << 5.5;
}

void TestZKVideoPlayer::seekAroundTheEnd()
{
    QFETCH(SeekMoment, moment);
    QFETCH(double, target);
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video10));
    player.start(true);
    if (moment != SeekMoment::Opening) {
        QVERIFY(waitDecoding(player));
        player.seek(9.6, true);
        QVERIFY(QTest::qWaitFor(
            [&] {
                player.currentVideoFrame();
                return moment == SeekMoment::Ended ? !player.isRunning() : player.isDraining();
            },
            10000));
    }
    const bool paused = moment == SeekMoment::DrainingPaused;
    if (paused) {
        player.setPaused(true);
        QVERIFY(player.isDraining());
    }
    SeekPositionWatch watch(player);
    watch.arm(target);
    player.seekTo(target);
    QVERIFY(QTest::qWaitFor([&] { return !player.isBusy() && !player.isPausingAfterSeek(); }, 10000));
    watch.disarm();
    QVERIFY2(watch.failure().isEmpty(), qPrintable(watch.failure()));
    QVERIFY(player.isDecoding());
    QCOMPARE(player.isPaused(), paused);
    const double frame = 1.0 / kFps;
    QVERIFY2(player.position() >= target - frame, qPrintable(QString::number(player.position())));
    if (paused) {
        QVERIFY2(player.position() < target + frame, qPrintable(QString::number(player.position())));
        Shown s;
        QVERIFY(firstShownAfterSeek(player, &s));
        QCOMPARE(s.index, firstFrameAtOrAfter(target));
        QTest::qWait(300);
        QVERIFY(player.isPaused());
        QVERIFY(player.isDecoding());
    }
    stopPlayer(player);
}

// Seeks asked for at any moment as the input ends: while the last pictures
// are decoded, while the decoder plays out the end, as that ends, as the run
// closes and after it has closed; playing, or paused somewhere in that. Each
// one is carried out, and the position is its target from the moment it is
// asked for.
void TestZKVideoPlayer::seekAsTheInputEnds()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video10));
    player.start(true);
    QVERIFY(waitDecoding(player));
    SeekPositionWatch watch(player);
    QRandomGenerator random(20261216u);
    const double frame = 1.0 / kFps;
    for (int i = 0; i < 24; ++i) {
        const bool paused = i % 3 == 2;
        // Playing from 0.4 s before the end: the decoder has read the rest at
        // once and plays it out for 0.4 s, then the run closes.
        player.seek(9.6, true);
        QVERIFY(QTest::qWaitFor([&] { return !player.isBusy(); }, 10000));
        const int waitMs = int(random.bounded(900));
        if (paused) {
            QTest::qWait(waitMs / 3);
            player.setPaused(true);
            QTest::qWait(waitMs / 3);
        } else {
            QTest::qWait(waitMs);
        }
        const double target = 1.0 + random.bounded(7.0);
        const QString moment = QStringLiteral("seek %1 to %2, %3 ms after the seek to 9.6 s, %4")
                                   .arg(i)
                                   .arg(target)
                                   .arg(waitMs)
                                   .arg(paused ? QStringLiteral("paused") : QStringLiteral("playing"));
        watch.arm(target);
        player.seekTo(target);
        const bool landed
            = QTest::qWaitFor([&] { return !player.isBusy() && !player.isPausingAfterSeek(); }, 10000);
        watch.disarm();
        QVERIFY2(landed, qPrintable(moment));
        QVERIFY2(watch.failure().isEmpty(), qPrintable(moment + QStringLiteral(": ") + watch.failure()));
        QVERIFY2(player.isDecoding(), qPrintable(moment));
        QVERIFY2(player.isPaused() == paused, qPrintable(moment));
        QVERIFY2(player.position() >= target - frame, qPrintable(moment));
        if (paused) {
            QVERIFY2(player.position() < target + frame, qPrintable(moment));
            player.setPaused(false);
        }
    }
    stopPlayer(player);
}

namespace {

// A decoder thread that, once it has handed over the last picture of the
// file, is held up (as on a busy machine) before it reads on to the end of
// the input; meanwhile holding() is true.
class HeldAfterLastPicturePlayer : public ZKVideoPlayer
{
public:
    static constexpr int kHoldMs = 600;
    bool holding() const { return m_holding.load(); }

protected:
    void handleVideoFrame(AVFrame *frame, AVStream *stream) override
    {
        ZKVideoPlayer::handleVideoFrame(frame, stream);
        const int64_t timestamp
            = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        const double seconds = double(timestamp) * av_q2d(stream->time_base);
        if (timestamp != AV_NOPTS_VALUE && seconds > 10.0 - 1.5 / kFps && !m_held.exchange(true)) {
            m_holding.store(true);
            QThread::msleep(kHoldMs);
            m_holding.store(false);
        }
    }

private:
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_holding{false};
};

} // namespace

void TestZKVideoPlayer::seekAfterTheLastPicture_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("playing") << false;
    QTest::newRow("paused") << true;
}

// A seek asked for after the decoder has handed over the last picture, but
// before it has found the end of the input, is carried out all the same:
// the decoder does not take it for one made while it played out the end.
void TestZKVideoPlayer::seekAfterTheLastPicture()
{
    QFETCH(bool, paused);
    HeldAfterLastPicturePlayer player;
    player.setSource(ZKVideoSource(m_video10));
    player.start(true);
    QVERIFY(waitDecoding(player));
    player.seek(9.0, true);
    QVERIFY(QTest::qWaitFor([&] { return player.holding(); }, 10000));
    if (paused)
        player.setPaused(true);
    const double target = 4.4;
    player.seekTo(target);
    QVERIFY(player.holding());
    QVERIFY(QTest::qWaitFor([&] { return !player.isBusy() && !player.isPausingAfterSeek(); }, 10000));
    QVERIFY(player.isDecoding());
    QCOMPARE(player.isPaused(), paused);
    const double frame = 1.0 / kFps;
    QVERIFY2(player.position() >= target - frame, qPrintable(QString::number(player.position())));
    QVERIFY2(player.position() < target + 1.0, qPrintable(QString::number(player.position())));
    Shown s;
    QVERIFY(firstShownAfterSeek(player, &s));
    if (paused)
        QCOMPARE(s.index, firstFrameAtOrAfter(target));
    else
        QVERIFY2(s.index >= firstFrameAtOrAfter(target) && s.index < firstFrameAtOrAfter(target + 1.0),
                 qPrintable(QString::number(s.index)));
    stopPlayer(player);
}

// Pausing stops the clock; resuming goes on from the paused picture.
void TestZKVideoPlayer::pauseAndResume()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    Shown s;
    QVERIFY(firstShownAfterSeek(player, &s));
    QElapsedTimer since;
    since.start();
    QTest::qWait(1000);
    player.setPaused(true);
    const double paused = player.position();
    // The clock ran with the wall clock since the first picture.
    const double ran = since.elapsed() / 1000.0;
    QVERIFY2(paused > ran - 0.3 && paused < ran + 0.3, qPrintable(QStringLiteral("%1 vs %2").arg(paused).arg(ran)));
    QTest::qWait(500);
    QCOMPARE(player.position(), paused);
    QVERIFY(player.isBusy()); // the resume seek waits in the decoder
    player.setPaused(false);
    bool late = false;
    QVERIFY(firstShownAfterSeek(player, &s, 10000, &late));
    // A poller that came late may have passed the first picture by without
    // seeing it: the pause and the resume are then tried once more.
    double pausedAgain = paused;
    for (int attempt = 0; attempt < 2 && late && s.index != firstFrameAtOrAfter(pausedAgain); ++attempt) {
        player.setPaused(true);
        pausedAgain = player.position();
        QTest::qWait(100);
        player.setPaused(false);
        QVERIFY(firstShownAfterSeek(player, &s, 10000, &late));
    }
    QCOMPARE(s.index, firstFrameAtOrAfter(pausedAgain));
    since.start();
    QTest::qWait(500);
    const double resumed = player.position() - pausedAgain;
    const double wallSinceResume = since.elapsed() / 1000.0;
    QVERIFY2(resumed > wallSinceResume - 0.3 && resumed < wallSinceResume + 0.1,
             qPrintable(QStringLiteral("%1 vs %2").arg(resumed).arg(wallSinceResume)));
    stopPlayer(player);
}

// A player paused at 3.5 s is stopped and a run started anew (the window does
// so for the next project of the same media), and a pause is asked for while
// that run opens: the run pauses on its first picture, at 0, and never
// reports the place where the run before was paused; Play goes on from 0.
void TestZKVideoPlayer::pauseAskedWhileTheNextRunOpens_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("right after the start") << QStringLiteral("start");
    QTest::newRow("as the opening reports") << QStringLiteral("initFinished");
    QTest::newRow("as the packet loop begins") << QStringLiteral("videoStarted");
}

void TestZKVideoPlayer::pauseAskedWhileTheNextRunOpens()
{
    QFETCH(QString, when);
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    player.setPaused(true);
    player.seekTo(3.5);
    QVERIFY(QTest::qWaitFor([&] { return player.isPaused() && !player.isBusy(); }, 10000));
    QVERIFY(player.position() >= 3.5);
    stopPlayer(player);

    // Asked for in the decoder's thread at that moment of the opening.
    const auto pause = [&] { player.setPaused(true); };
    QMetaObject::Connection asked;
    if (when == QLatin1String("initFinished"))
        asked = connect(&player, &ZKVideoDecoderBase::initFinished, &player, pause, Qt::DirectConnection);
    else if (when == QLatin1String("videoStarted"))
        asked = connect(&player, &ZKVideoDecoderBase::videoStarted, &player, pause, Qt::DirectConnection);
    player.start(true);
    if (when == QLatin1String("start"))
        player.setPaused(true);
    double highest = 0.0;
    const bool paused = QTest::qWaitFor(
        [&] {
            highest = std::max(highest, player.position());
            return player.isDecoding() && player.isPaused() && !player.isPausingAfterSeek();
        },
        10000);
    disconnect(asked);
    QVERIFY(paused);
    QVERIFY2(highest < 0.5, qPrintable(QString::number(highest)));
    QVERIFY2(player.position() < 1.0 / kFps, qPrintable(QString::number(player.position())));
    Shown s;
    QVERIFY(firstShownAfterSeek(player, &s));
    QCOMPARE(s.index, 0);
    QTest::qWait(400);
    QVERIFY(player.isPaused());
    QVERIFY(player.position() < 1.0 / kFps);

    player.setPaused(false);
    QVERIFY(QTest::qWaitFor([&] { return player.position() > 0.5; }, 10000));
    QVERIFY2(player.position() < 2.0, qPrintable(QString::number(player.position())));
    stopPlayer(player);
}

// Near the end the input is read and the rings play out; a pause there holds
// the position, and resuming goes on from it to the end.
void TestZKVideoPlayer::pauseWhileDraining()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video10));
    player.start(true);
    QVERIFY(waitDecoding(player));
    player.seek(7.0, true);
    QVERIFY(QTest::qWaitFor(
        [&] {
            player.currentVideoFrame();
            return player.isDraining();
        },
        5000));
    player.setPaused(true);
    const double paused = player.position();
    QVERIFY(paused > 7.0 && paused < 10.0);
    QTest::qWait(400);
    QCOMPARE(player.position(), paused);
    QVERIFY(player.isRunning());
    player.setPaused(false);
    Shown s;
    QVERIFY(firstShownAfterSeek(player, &s));
    QCOMPARE(s.index, firstFrameAtOrAfter(paused));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(QTest::qWaitFor([&] { return !player.isRunning(); }, 5000));
    // It played the rest instead of ending at once.
    QVERIFY(timer.elapsed() > (10.0 - paused) * 1000 - 400);
}

enum class EndMoment { PlaysOut, PausedThenResumed, SeekWhilePlayingOut, StopWhilePlayingOut, StopWhilePaused };
Q_DECLARE_METATYPE(EndMoment)

void TestZKVideoPlayer::playedToEnd_data()
{
    QTest::addColumn<EndMoment>("moment");
    QTest::addColumn<int>("expected");
    QTest::newRow("plays out") << EndMoment::PlaysOut << 1;
    QTest::newRow("paused while playing out, resumed") << EndMoment::PausedThenResumed << 1;
    QTest::newRow("a seek while playing out, then played out") << EndMoment::SeekWhilePlayingOut << 1;
    QTest::newRow("stopped while playing out") << EndMoment::StopWhilePlayingOut << 0;
    QTest::newRow("stopped while paused playing out") << EndMoment::StopWhilePaused << 0;
}

// The player tells when a run has played the media out to its end, once;
// not when it was stopped before.
void TestZKVideoPlayer::playedToEnd()
{
    QFETCH(EndMoment, moment);
    QFETCH(int, expected);
    ZKVideoPlayer player;
    // Emitted in the decoder thread, counted in this one.
    int ended = 0;
    connect(&player, &ZKVideoPlayer::playedToEnd, this, [&ended] { ++ended; });
    player.setSource(ZKVideoSource(m_video10));
    player.start(true);
    QVERIFY(waitDecoding(player));
    player.seek(8.5, true);
    QVERIFY(QTest::qWaitFor(
        [&] {
            player.currentVideoFrame();
            return player.isDraining();
        },
        10000));
    // Playing out the last pictures is still playing.
    QVERIFY(!player.hasPlayedOut());
    switch (moment) {
    case EndMoment::PlaysOut:
        break;
    case EndMoment::PausedThenResumed:
        player.setPaused(true);
        QTest::qWait(200);
        QCOMPARE(ended, 0);
        player.setPaused(false);
        break;
    case EndMoment::SeekWhilePlayingOut:
        player.seek(8.0, true);
        QVERIFY(QTest::qWaitFor([&] { return !player.isBusy(); }, 10000));
        QCOMPARE(ended, 0);
        break;
    case EndMoment::StopWhilePaused:
        player.setPaused(true);
        [[fallthrough]];
    case EndMoment::StopWhilePlayingOut:
        player.stop();
        break;
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            player.currentVideoFrame();
            return !player.isRunning();
        },
        10000));
    QCoreApplication::processEvents();
    QCOMPARE(ended, expected);
    QCOMPARE(player.hasPlayedOut(), expected == 1);
    // The run a seek starts after the end has not played out anything yet,
    // nor has a run started anew.
    player.seek(2.0, true);
    QVERIFY(player.isRunning());
    QVERIFY(!player.hasPlayedOut());
    stopPlayer(player);
    player.start(true);
    QVERIFY(!player.hasPlayedOut());
    stopPlayer(player);
}

// At speed 2 four wall seconds advance about eight media seconds.
void TestZKVideoPlayer::speedTwo()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QTest::qWait(500);
    player.setSpeed(2.0);
    QCOMPARE(player.speed(), 2.0);
    QVERIFY(QTest::qWaitFor([&] { return !player.isBusy() && player.position() > 0.4; }, 5000));
    QTest::qWait(200);
    const double before = player.position();
    QElapsedTimer wall;
    wall.start();
    int checked = 0;
    int polls = 0;
    while (wall.elapsed() < 4000) {
        ++polls;
        if (const ZKFrameRing::Entry *e = player.currentVideoFrame()) {
            const Shown s = readEntry(e, 0.5);
            QCOMPARE(s.index, int(std::lround(s.media * kFps)));
            ++checked;
        }
        QTest::qWait(30);
    }
    const double advanced = player.position() - before;
    const double expected = 2.0 * wall.elapsed() / 1000.0;
    qInfo() << "speed 2:" << advanced << "media s in" << wall.elapsed() << "ms;" << checked << "of" << polls
            << "looks found a new picture";
    QVERIFY2(std::fabs(advanced - expected) < 0.3, qPrintable(QString::number(advanced)));
    // Two pictures are due per look: a look without one means the decoder lags.
    QVERIFY2(checked >= polls / 2, qPrintable(QStringLiteral("%1 of %2").arg(checked).arg(polls)));
    stopPlayer(player);
}

// A seek made while a speed change still waits for the decoder goes to its
// own target, at the new speed.
void TestZKVideoPlayer::seekRightAfterSpeedChange()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QTest::qWait(500);
    for (const double target : {9.0, 3.0}) {
        QElapsedTimer timer;
        timer.start();
        player.setSpeed(target == 9.0 ? 2.0 : 0.5);
        player.seek(target, true);
        Shown s;
        QVERIFY(firstShownAfterSeek(player, &s));
        // Not played there: that takes more than 4 s at speed 2.
        QVERIFY2(timer.elapsed() < 3500, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(s.index, firstFrameAtOrAfter(target));
        QVERIFY(std::fabs(s.pts - double(s.index) / kFps / player.speed()) < 1e-6);
    }
    stopPlayer(player);
}

// With a loop from 3 s for 2 s every picture shown lies in the loop, and
// playback wraps round.
void TestZKVideoPlayer::loopStaysInRange()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    player.setLoopEnabled(true);
    player.setLoopStart(3.0);
    player.setLoopLength(2.0);
    player.seek(3.0, true);
    QCOMPARE(player.loopStart(), 3.0);
    QElapsedTimer wall;
    wall.start();
    int wraps = 0;
    int shown = 0;
    double last = -1;
    // Two wraps take about 5 s; a busy machine is given longer.
    while ((wraps < 2 || wall.elapsed() < 6500) && wall.elapsed() < 60000) {
        const ZKFrameRing::Entry *e = player.currentVideoFrame();
        if (e && !player.isBusy() && e->pts >= player.seekPosition() - 1e-9) {
            const Shown s = readEntry(e, 1.0);
            QVERIFY2(s.media >= 3.0 - 1e-6 && s.media <= 5.0 + 1e-6, qPrintable(QString::number(s.media)));
            QCOMPARE(s.index, int(std::lround(s.media * kFps)));
            if (s.media < last)
                ++wraps;
            last = s.media;
            ++shown;
        }
        QTest::qWait(30);
    }
    qInfo() << "loop: shown" << shown << "wraps" << wraps;
    QVERIFY(wraps >= 2);
    // A seek outside the loop moves it; one inside leaves it.
    player.seek(12.0, true);
    QCOMPARE(player.loopStart(), 12.0);
    player.seek(13.0, true);
    QCOMPARE(player.loopStart(), 12.0);
    stopPlayer(player);
}

// A seek made while paused moves the loop to its target, but the loop can be
// moved back while the player runs for the seek (a window hands its loop to
// a running player at every tick): the picture the player pauses on then lies
// outside the loop. The reader that takes it does not loop the player from
// there: that seek would end the pause, and the player would play on instead
// of staying where it was put (its owner moves a paused player with seekTo).
void TestZKVideoPlayer::pausedPictureOutsideAMovedLoopStaysPaused()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    // Played a while first, so that every slot of the ring has held a
    // picture (as in a window that has shown the video for some seconds).
    QVERIFY(QTest::qWaitFor([&] { return player.position() >= 3.5; }, 30000));
    player.setLoopEnabled(true);
    player.setLoopStart(2.0);
    player.setLoopLength(3.0);
    const auto settled = [&] {
        return QTest::qWaitFor(
            [&] { return player.isPaused() && !player.isBusy() && !player.isPausingAfterSeek(); }, 20000);
    };
    // Paused inside the loop, as a window pauses a player.
    player.setPaused(true);
    player.seekTo(3.0);
    QVERIFY(settled());
    for (const double target : {10.01, 13.31, 7.45}) {
        player.seekTo(target);
        QCOMPARE(player.loopStart(), target);
        player.setLoopStart(2.0);
        QVERIFY2(settled(), qPrintable(QString::number(target)));
        Shown s;
        QVERIFY(firstShownAfterSeek(player, &s));
        QCOMPARE(s.index, firstFrameAtOrAfter(target));
        // Later looks find nothing new and leave the pause alone.
        for (int i = 0; i < 10; ++i) {
            player.currentVideoFrame();
            QTest::qWait(20);
        }
        QVERIFY2(player.isPaused() && !player.isBusy() && !player.isPausingAfterSeek(),
                 qPrintable(QString::number(target)));
        QVERIFY(std::fabs(player.position() - double(firstFrameAtOrAfter(target)) / kFps) < 1e-6);
        QCOMPARE(player.loopStart(), 2.0);
    }
    stopPlayer(player);
}

// Without video the sound drives the loop: the audio thread withholds the
// entry past the loop and hands the seek to the interface thread.
void TestZKVideoPlayer::loopFromAudioThread()
{
    const QString path = m_dir + QStringLiteral("/loop-tone.wav");
    QVERIFY(ZKMediaFixtures::makeAudio(path, 6.0, 48000, 2));
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.setLoopStart(1.0);
    player.setLoopLength(1.0);
    player.setLoopEnabled(true);
    player.start(true);
    QVERIFY(waitDecoding(player));
    std::atomic<bool> done{false};
    std::mutex timesMutex;
    QList<double> times;
    std::thread audio([&] {
        while (!done.load()) {
            while (const ZKFrameRing::Entry *e = player.nextAudioFrame(0)) {
                std::lock_guard<std::mutex> lock(timesMutex);
                times << e->pts;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Two wraps take about 3 s; a busy machine is given longer.
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(4000);
    const auto wrapsSoFar = [&] {
        std::lock_guard<std::mutex> lock(timesMutex);
        int n = 0;
        for (int i = 1; i < times.size(); ++i)
            n += times.at(i) < times.at(i - 1) ? 1 : 0;
        return n;
    };
    while (wrapsSoFar() < 2 && wall.elapsed() < 60000)
        QTest::qWait(100);
    done.store(true);
    audio.join();
    int wraps = 0;
    for (int i = 0; i < times.size(); ++i) {
        QVERIFY2(times.at(i) >= 0.5 - 1e-9 && times.at(i) <= 2.0 + 1e-9, qPrintable(QString::number(times.at(i))));
        if (i > 0 && times.at(i) < times.at(i - 1))
            ++wraps;
    }
    qInfo() << "audio loop: entries" << times.size() << "wraps" << wraps;
    QVERIFY(times.size() > 50);
    QVERIFY(wraps >= 2);
    stopPlayer(player);
}

// Requests of every kind in quick succession while an audio thread pulls
// sound and the interface thread pulls pictures: every picture still matches
// its time stamp, and a last seek lands on the right picture. Run it under
// ThreadSanitizer too.
void TestZKVideoPlayer::requestStorm()
{
    const QString path = m_dir + QStringLiteral("/storm.mkv");
    QVERIFY(ZKMediaFixtures::makeVideoWithTwoAudioStreams(path, 12.0, 48000, 44100));
    const int fps = 25;
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.start(true);
    QVERIFY(waitDecoding(player));
    std::atomic<bool> done{false};
    std::atomic<int> sound{0};
    std::thread audio([&] {
        while (!done.load()) {
            for (int i = 0; i < 2; ++i)
                while (const ZKFrameRing::Entry *e = player.nextAudioFrame(i))
                    sound.fetch_add(e->frames > 0 ? 1 : 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    // Joined on every way out, failed checks included.
    struct Joiner
    {
        std::atomic<bool> &done;
        std::thread &thread;
        ~Joiner()
        {
            done.store(true);
            if (thread.joinable())
                thread.join();
        }
    } joiner{done, audio};
    QRandomGenerator random(99);
    QList<double> speeds{1.0};
    QElapsedTimer wall;
    wall.start();
    int mismatches = 0;
    int shown = 0;
    while (wall.elapsed() < 6000) {
        switch (random.bounded(7)) {
        case 0:
            player.seek(random.bounded(11.0), true);
            break;
        case 1:
            player.setPaused(!player.isPaused());
            break;
        case 2:
            speeds << 0.5 + random.bounded(16) * 0.1;
            player.setSpeed(speeds.last());
            break;
        case 3:
            player.seekTo(random.bounded(11.0));
            break;
        case 4:
            player.setVolume(int(random.bounded(2)), random.bounded(2.0));
            break;
        default:
            break;
        }
        for (int k = 0; k < 3; ++k) {
            const ZKFrameRing::Entry *e = player.currentVideoFrame();
            if (e && !player.isBusy()) {
                // The picture's pts is in the ratio of the speed it was made at.
                const int index = ZKMediaFixtures::frameIndexFromRgb24(e->data.get(), e->stride, e->width,
                                                                       e->height);
                bool matches = false;
                for (const double speed : std::as_const(speeds))
                    matches = matches || std::fabs(double(index) / fps / speed - e->pts) < 1e-6;
                ++shown;
                if (!matches)
                    ++mismatches;
            }
            QTest::qWait(int(random.bounded(5, 20)));
        }
        // A seek near the end at a high speed may play the file out: start again.
        if (!player.isRunning())
            player.seek(random.bounded(11.0), true);
    }
    done.store(true);
    audio.join();
    qInfo() << "storm: pictures checked" << shown << "mismatches" << mismatches << "sound entries" << sound.load();
    QCOMPARE(mismatches, 0);
    QVERIFY(shown > 20);
    player.setSpeed(1.0);
    player.setPaused(false);
    player.seek(6.0, true);
    Shown s;
    QVERIFY(firstShownAfterSeek(player, &s));
    QCOMPARE(s.index, 6 * fps);
    stopPlayer(player);
}

void TestZKVideoPlayer::loopLength()
{
    ZKVideoPlayer player;
    QSignalSpy changed(&player, &ZKVideoPlayer::stateChanged);
    player.setLoopLength(0.5);
    QCOMPARE(player.loopLength(), 1.0);
    // Duration unknown (0): no trimming, and never negative.
    player.setLoopStart(15.0);
    player.setLoopLength(10.0);
    QCOMPARE(player.loopLength(), 10.0);
    player.setLoopStart(-3);
    QCOMPARE(player.loopStart(), 0.0);
    QCOMPARE(changed.count(), 4);

    player.setSource(ZKVideoSource(m_video20));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QVERIFY(std::fabs(player.duration() - 20.0) < 0.1);
    player.setLoopStart(15.0);
    player.setLoopLength(9.0);
    QVERIFY(std::fabs(player.loopLength() - (player.duration() - 15.0 - 0.1)) < 1e-9);
    player.setLoopStart(25.0); // past the end
    player.setLoopLength(3.0);
    QCOMPARE(player.loopLength(), 0.0);
    stopPlayer(player);
}

void TestZKVideoPlayer::volumesAndGain()
{
    const QString path = m_dir + QStringLiteral("/two-streams.mkv");
    QVERIFY(ZKMediaFixtures::makeVideoWithTwoAudioStreams(path, 3.0, 48000, 44100));
    ZKVideoPlayer player;
    player.setDefaultVolume(0.8);
    QCOMPARE(player.volume(0), 0.0);
    QCOMPARE(player.gain(0), 0.0);
    player.setSource(ZKVideoSource(path));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QCOMPARE(player.openedAudioStreamCount(), 2);
    QCOMPARE(player.volume(0), 0.8);
    QCOMPARE(player.sampleRate(0), 48000);
    QCOMPARE(player.sampleRate(1), 44100);
    QCOMPARE(player.channelCount(1), 2); // mono is played as stereo
    QCOMPARE(player.channelCount(2), 0);

    QSignalSpy changed(&player, &ZKVideoPlayer::stateChanged);
    player.setVolume(0, 2.0);
    QCOMPARE(player.gain(0), std::tan(1.09));
    QCOMPARE(player.defaultVolume(), 2.0);
    player.setVolume(1, 0.5);
    QCOMPARE(player.gain(1), std::tan(0.39));
    player.setVolume(0, 0.0);
    QCOMPARE(player.gain(0), 0.0);
    QCOMPARE(player.defaultVolume(), 0.5); // a mute does not become the default
    player.setVolume(1, 1.5);
    QCOMPARE(player.defaultVolume(), 1.5);
    player.setVolume(5, 1.0); // no such stream
    QCOMPARE(changed.count(), 4);
    stopPlayer(player);
}

void TestZKVideoPlayer::failedOpenDoesNotHang_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("garbage file") << "garbage";
    QTest::newRow("no source") << "none";
}

// A seek that has to start a run returns when the open fails.
void TestZKVideoPlayer::failedOpenDoesNotHang()
{
    QFETCH(QString, kind);
    ZKVideoPlayer player;
    QSignalSpy errors(&player, &ZKVideoDecoderBase::errorRaised);
    if (kind == QLatin1String("missing")) {
        player.setSource(ZKVideoSource(m_dir + QStringLiteral("/nothing-here.mp4")));
    } else if (kind == QLatin1String("garbage")) {
        const QString path = m_dir + QStringLiteral("/garbage.mp4");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        player.setSource(ZKVideoSource(path));
    }
    QElapsedTimer timer;
    timer.start();
    player.seek(3.0, true);
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(player.wait(5000));
    QVERIFY(!player.isDecoding());
    QCOMPARE(player.position(), 0.0);
    QVERIFY(errors.count() >= 1);
    QVERIFY(player.lastError().code != 0);
}

void TestZKVideoPlayer::positionWithoutRun()
{
    ZKVideoPlayer player;
    QCOMPARE(player.position(), 0.0);
    QCOMPARE(player.clock(), 0.0);
    QVERIFY(!player.currentVideoFrame());
    QVERIFY(!player.nextAudioFrame(0));
    player.setSpeed(2.0);
    QCOMPARE(player.speed(), 2.0);
    player.setSpeed(0.0); // ignored
    QCOMPARE(player.speed(), 2.0);
    QSignalSpy changed(&player, &ZKVideoPlayer::stateChanged);
    player.setPaused(true);
    player.setPaused(true);
    QCOMPARE(changed.count(), 1);
}

// Audio-only media shows the placeholder picture with its pts following the clock.
void TestZKVideoPlayer::audioOnlyPlaceholder()
{
    const QString path = m_dir + QStringLiteral("/tone4.wav");
    QVERIFY(ZKMediaFixtures::makeAudio(path, 4.0, 44100, 1));
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QCOMPARE(player.mediaKind(), ZKVideoPlayer::MediaKind::AudioOnly);
    QVERIFY(QTest::qWaitFor([&] { return player.position() > 0.6; }, 10000));
    const ZKFrameRing::Entry *e = player.currentVideoFrame();
    QVERIFY(e);
    QCOMPARE(e->width, 640);
    QCOMPARE(e->height, 360);
    QCOMPARE(e->stride, 1920);
    QCOMPARE(e->size, 691200);
    QCOMPARE(e->format, int(QImage::Format_RGB888));
    // Black, with the compiled-in logo (a filled square) faintly in the middle.
    const QImage picture(e->data.get(), e->width, e->height, e->stride, QImage::Format_RGB888);
    QCOMPARE(picture.pixelColor(5, 5), QColor(Qt::black));
    QVERIFY(picture.pixelColor(200, 80).blue() > 10);
    QVERIFY(std::fabs(e->pts - player.position()) < 0.05);
    QVERIFY(e->pts > 0.5);
    // The clock of audio-only media runs from its sound, with the wall clock.
    QElapsedTimer wall;
    wall.start();
    const double first = player.position();
    QTest::qWait(500);
    const double advanced = player.position() - first;
    QVERIFY2(std::fabs(advanced - wall.elapsed() / 1000.0) < 0.1, qPrintable(QString::number(advanced)));
    stopPlayer(player);
}

// After an audio-only run has been stopped the canvas still gets the
// placeholder; with the loop on, that must not start the player again.
void TestZKVideoPlayer::placeholderDoesNotRestartLoop()
{
    const QString path = m_dir + QStringLiteral("/tone-loop-stopped.wav");
    QVERIFY(ZKMediaFixtures::makeAudio(path, 4.0, 44100, 2));
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.setLoopStart(2.0);
    player.setLoopLength(1.0);
    player.setLoopEnabled(true);
    player.start(true);
    QVERIFY(waitDecoding(player));
    stopPlayer(player);
    QVERIFY(!player.isRunning());
    for (int i = 0; i < 5; ++i) {
        QVERIFY(player.currentVideoFrame());
        QTest::qWait(30);
    }
    QVERIFY(!player.isRunning());
    QCOMPARE(player.position(), 0.0);
}

// Three channels with no layout are mixed down as the usual 3-channel layout.
void TestZKVideoPlayer::unknownLayoutManyChannels()
{
    const QString raw = m_dir + QStringLiteral("/three.raw");
    const QString path = m_dir + QStringLiteral("/three.nut");
    QFile file(raw);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray samples;
    for (int i = 0; i < 48000 * 2; ++i)
        for (const qint16 v : {qint16(3000), qint16(-3000), qint16(1000)})
            samples.append(reinterpret_cast<const char *>(&v), 2);
    file.write(samples);
    file.close();
    QString log;
    QVERIFY2(ZKTest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                                QStringLiteral("3"), QStringLiteral("-ar"), QStringLiteral("48000"),
                                QStringLiteral("-i"), raw, QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), path},
                               &log),
             qPrintable(log));
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QCOMPARE(player.lastError().code, 0);
    QCOMPARE(player.channelCount(0), 2);
    int entries = 0;
    QElapsedTimer timer;
    timer.start();
    while (entries < 5 && timer.elapsed() < 5000) {
        while (const ZKFrameRing::Entry *e = player.nextAudioFrame(0)) {
            QCOMPARE(e->channels, 2);
            const auto *data = reinterpret_cast<const qint16 *>(e->data.get());
            QVERIFY(data[0] != 0 || data[1] != 0);
            ++entries;
        }
        QTest::qWait(10);
    }
    QVERIFY(entries >= 5);
    stopPlayer(player);
}

// A stream whose picture size changes: the scaler follows, and every entry's
// buffer is its stride times its height.
void TestZKVideoPlayer::sizeChangeMidStream()
{
    if (!ZKMediaFixtures::hasEncoder(QStringLiteral("libx264")))
        QSKIP("needs libx264 for a transport stream that changes size");
    const QString small = m_dir + QStringLiteral("/small.ts");
    const QString large = m_dir + QStringLiteral("/large.ts");
    const QString joined = m_dir + QStringLiteral("/joined.ts");
    for (const auto &part : {qMakePair(small, QStringLiteral("160x120")), qMakePair(large, QStringLiteral("1366x768"))})
        QVERIFY(ZKTest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc2=s=%1:r=30").arg(part.second), QStringLiteral("-frames:v"),
                                   QStringLiteral("30"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), part.first}));
    QVERIFY(ZKTest::runFfmpeg({QStringLiteral("-i"), QStringLiteral("concat:%1|%2").arg(small, large),
                               QStringLiteral("-c"), QStringLiteral("copy"), joined}));
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(joined));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QSet<QPair<int, int>> sizes;
    QElapsedTimer timer;
    timer.start();
    while (player.isRunning() && timer.elapsed() < 10000) {
        if (const ZKFrameRing::Entry *e = player.currentVideoFrame()) {
            QCOMPARE(e->stride, ZKMediaConversion::slotStride(e->width));
            QCOMPARE(e->size, e->stride * e->height);
            sizes.insert(qMakePair(e->width, e->height));
        }
        QTest::qWait(10);
    }
    QVERIFY(sizes.contains(qMakePair(160, 120)));
    QVERIFY(sizes.contains(qMakePair(1364, 766)));
    QCOMPARE(player.sourceSize(), QSize(1366, 768));
}

// A transport stream starts at a time other than 0: positions and seeks are
// counted from its start.
void TestZKVideoPlayer::seekWithStartTime()
{
    const QString path = m_dir + QStringLiteral("/indexed.ts");
    QString log;
    QVERIFY2(ZKMediaFixtures::makeIndexedVideo(path, 10 * kFps, kFps,
                                               {QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                                                QStringLiteral("-q:v"), QStringLiteral("2"), QStringLiteral("-g"),
                                                QString::number(kFps)},
                                               &log),
             qPrintable(log));
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QVERIFY(player.startTime() > 0.5);
    for (const double t : {5.0, 2.5, 7.2}) {
        player.seek(t, true);
        Shown s;
        QVERIFY(firstShownAfterSeek(player, &s));
        QCOMPARE(s.index, firstFrameAtOrAfter(t));
        QVERIFY(std::fabs(s.media - double(s.index) / kFps) < 1e-3);
    }
    stopPlayer(player);
}

// The rotation of the stream's display matrix is in every entry from the start.
void TestZKVideoPlayer::rotationFromStream()
{
    const QString plain = m_dir + QStringLiteral("/plain.mp4");
    const QString rotated = m_dir + QStringLiteral("/rotated.mp4");
    QVERIFY(ZKMediaFixtures::makeIndexedVideo(plain, 30, kFps, {QStringLiteral("-c:v"), QStringLiteral("mpeg4")}));
    QVERIFY(ZKTest::runFfmpeg({QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                               QStringLiteral("-metadata:s:v"), QStringLiteral("rotate=90"), rotated}));
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(rotated));
    player.start(true);
    QVERIFY(waitDecoding(player));
    const ZKFrameRing::Entry *e = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (e = player.currentVideoFrame()) != nullptr; }, 5000));
    // atan2 of the matrix's first column: -90 for a picture shown turned a
    // quarter clockwise.
    QCOMPARE(e->rotation, -90.0);
    QCOMPARE(player.displayRotation(), -90.0);
    stopPlayer(player);
}

void TestZKVideoPlayer::pictureRightEdge_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QSize>("output");
    QTest::newRow("854x480") << 854 << 480 << "mpeg4" << QSize(854, 480);
    QTest::newRow("426x240") << 426 << 240 << "mpeg4" << QSize(426, 240);
    QTest::newRow("202x120") << 202 << 120 << "mpeg4" << QSize(202, 120);
    QTest::newRow("1366x768, scaled") << 1366 << 768 << "mpeg4" << QSize(1364, 766);
    QTest::newRow("2562x1440, scaled") << 2562 << 1440 << "mpeg4" << QSize(1280, 719);
    QTest::newRow("full range 854x480") << 854 << 480 << "mjpeg" << QSize(854, 480);
}

// A picture whose width is not a multiple of 8, kept at its size or scaled,
// converted straight into a ring slot: every pixel of every line is
// converted, the last ones of each line included, and nothing is written
// outside the slot (run under AddressSanitizer or valgrind too).
void TestZKVideoPlayer::pictureRightEdge()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, codec);
    QFETCH(QSize, output);
    const QString path = m_dir + QStringLiteral("/red%1x%2-%3.mkv").arg(width).arg(height).arg(codec);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=red:s=%1x%2:r=30").arg(width).arg(height), QStringLiteral("-frames:v"),
                     QStringLiteral("10"), QStringLiteral("-c:v"), codec, QStringLiteral("-q:v"), QStringLiteral("2")};
    if (codec == QLatin1String("mjpeg"))
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuvj420p");
    else
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    args << path;
    QVERIFY(ZKTest::runFfmpeg(args));
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.start(true);
    QVERIFY(waitDecoding(player));
    const ZKFrameRing::Entry *e = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (e = player.currentVideoFrame()) != nullptr; }, 60000));
    QCOMPARE(QSize(e->width, e->height), output);
    QCOMPARE(e->stride, ZKMediaConversion::slotStride(e->width));
    QCOMPARE(e->size, e->stride * e->height);
    int wrong = 0;
    int firstWrongX = -1;
    for (int y = 0; y < e->height; ++y) {
        for (int x = 0; x < e->width; ++x) {
            const uchar *p = e->data.get() + y * e->stride + x * 3;
            if (p[0] < 200 || p[1] > 60 || p[2] > 60) {
                if (firstWrongX < 0)
                    firstWrongX = x;
                ++wrong;
            }
        }
    }
    QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 pixels not red, first at x = %2").arg(wrong).arg(firstWrongX)));
    stopPlayer(player);
}

// A full-range source (JPEG pictures) is converted with its range by one
// scaler for the whole stream: the scaler is not built again for every
// picture (each build warns about the full-range format).
void TestZKVideoPlayer::fullRangeScalerBuiltOnce()
{
    const QString path = m_dir + QStringLiteral("/fullrange.mkv");
    // Grey at full-range level 40 and 235: a limited-range reading would
    // stretch them to about 28 and 255.
    QVERIFY(ZKTest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("color=c=0x282828:s=320x240:r=30"), QStringLiteral("-f"),
                               QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("color=c=0xebebeb:s=320x240:r=30"), QStringLiteral("-filter_complex"),
                               QStringLiteral("[0:v][1:v]hstack,format=yuvj420p"), QStringLiteral("-frames:v"),
                               QStringLiteral("60"), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                               QStringLiteral("-q:v"), QStringLiteral("1"), path}));
    static std::atomic<int> warnings{0};
    warnings.store(0);
    av_log_set_callback([](void *, int level, const char *format, va_list) {
        if (level <= AV_LOG_WARNING && format && std::strstr(format, "deprecated pixel format"))
            warnings.fetch_add(1);
    });
    struct RestoreLog
    {
        ~RestoreLog() { av_log_set_callback(av_log_default_callback); }
    } restore;
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.start(true);
    QVERIFY(waitDecoding(player));
    int pictures = 0;
    QImage last;
    QElapsedTimer wall;
    wall.start();
    while (player.isRunning() && wall.elapsed() < 30000) {
        if (const ZKFrameRing::Entry *e = player.currentVideoFrame()) {
            ++pictures;
            last = QImage(e->data.get(), e->width, e->height, e->stride, QImage::Format_RGB888).copy();
        }
        QTest::qWait(10);
    }
    QVERIFY(pictures > 5);
    QCOMPARE(warnings.load(), 0);
    const QColor dark = last.pixelColor(160, 120);
    const QColor light = last.pixelColor(480, 120);
    QVERIFY2(std::abs(dark.red() - 40) <= 4, qPrintable(QString::number(dark.red())));
    QVERIFY2(std::abs(light.red() - 235) <= 4, qPrintable(QString::number(light.red())));
}

void TestZKVideoPlayer::endsOnLastPicture_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("2x") << 2.0;
}

// Played to its end and read like the canvas reads it, every 30 ms: each
// picture seen is the one of its time, is seen no earlier than its time, and
// the last one seen is the file's last picture, every time.
void TestZKVideoPlayer::endsOnLastPicture()
{
    QFETCH(double, speed);
    const QString path = m_dir + QStringLiteral("/indexed3.mp4");
    if (!QFile::exists(path))
        QVERIFY(ZKMediaFixtures::makeIndexedVideo(path, 3 * kFps, kFps,
                                                  {QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                                                   QStringLiteral("-q:v"), QStringLiteral("1")}));
    const double ratio = 1.0 / speed;
    for (int run = 0; run < 4; ++run) {
        ZKVideoPlayer player;
        player.setSource(ZKVideoSource(path));
        player.setSpeed(speed);
        player.start(true);
        QVERIFY(waitDecoding(player));
        int lastIndex = -1;
        int shown = 0;
        QElapsedTimer wall;
        wall.start();
        while (player.isRunning() && wall.elapsed() < 60000) {
            const double clock = player.clock();
            if (const ZKFrameRing::Entry *e = player.currentVideoFrame()) {
                const Shown s = readEntry(e, ratio);
                QCOMPARE(s.index, int(std::lround(s.media * kFps)));
                QVERIFY2(e->pts <= player.clock() + 1e-9, qPrintable(QStringLiteral("%1 before %2").arg(e->pts).arg(clock)));
                lastIndex = s.index;
                ++shown;
            }
            QTest::qWait(30);
        }
        QVERIFY(!player.isRunning());
        QVERIFY(shown > 0);
        QVERIFY2(lastIndex == 3 * kFps - 1,
                 qPrintable(QStringLiteral("run %1 ended on picture %2").arg(run).arg(lastIndex)));
    }
}

// With every core kept busy by the test, the picture shown stays a few
// pictures behind the clock at most once the first second has passed: late
// pictures are dropped instead of converted, so the decoder catches up.
void TestZKVideoPlayer::keepsUpWithTheClockUnderLoad()
{
    const QString path = m_dir + QStringLiteral("/load720.mp4");
    if (!QFile::exists(path)) {
        QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=s=1280x720:r=30"), QStringLiteral("-frames:v"),
                         QStringLiteral("240")};
        if (ZKMediaFixtures::hasEncoder(QStringLiteral("libx264")))
            args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
                 << QStringLiteral("veryfast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
        else
            args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-q:v") << QStringLiteral("3");
        args << path;
        QString log;
        QVERIFY2(ZKTest::runFfmpeg(args, &log, 600000), qPrintable(log));
    }
    // A busy loop on every core, stopped on every way out.
    std::atomic<bool> stop{false};
    std::vector<std::thread> hog;
    for (int i = 0; i < std::max(1, QThread::idealThreadCount()); ++i)
        hog.emplace_back([&stop] {
            volatile unsigned long n = 0;
            while (!stop.load(std::memory_order_relaxed))
                n = n + 1;
        });
    struct StopHog
    {
        std::atomic<bool> &stop;
        std::vector<std::thread> &threads;
        ~StopHog()
        {
            stop.store(true);
            for (std::thread &t : threads)
                t.join();
        }
    } stopHog{stop, hog};

    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(path));
    player.start(true);
    QVERIFY(waitDecoding(player, 60000));
    const double frame = 1.0 / kFps;
    double shownPts = std::nan("");
    double worst = 0;
    int looks = 0;
    QElapsedTimer wall;
    wall.start();
    while (player.isRunning() && !player.isDraining() && wall.elapsed() < 60000) {
        if (const ZKFrameRing::Entry *e = player.currentVideoFrame())
            shownPts = e->pts;
        const double clock = player.clock();
        if (!std::isnan(shownPts) && clock > 1.0) {
            worst = std::max(worst, clock - shownPts);
            ++looks;
        }
        QTest::qWait(30);
    }
    qInfo() << "under load: the picture shown was at most" << worst * 1000 << "ms behind the clock over" << looks
            << "looks";
    QVERIFY(looks > 10);
    // Generous for two cores: a few pictures, where lagging means seconds.
    QVERIFY2(worst < 8 * frame, qPrintable(QStringLiteral("%1 s behind").arg(worst)));
}

namespace {

// A decoder that takes longer for each picture than the picture lasts.
class SlowPlayer : public ZKVideoPlayer
{
protected:
    void handleVideoFrame(AVFrame *frame, AVStream *stream) override
    {
        QThread::msleep(70);
        ZKVideoPlayer::handleVideoFrame(frame, stream);
    }
};

} // namespace

// A decoder slower than the clock: every picture after the first is late when
// it is decoded, yet a late one is shown now and then, so the picture does
// not stand still, and each one shown is the one of its time.
void TestZKVideoPlayer::slowDecoderStillShowsPictures()
{
    SlowPlayer player;
    player.setSource(ZKVideoSource(m_video10));
    player.start(true);
    QVERIFY(waitDecoding(player));
    int shown = 0;
    double lastPts = -1;
    QElapsedTimer wall;
    wall.start();
    while (player.isRunning() && player.clock() < 4.0 && wall.elapsed() < 60000) {
        if (const ZKFrameRing::Entry *e = player.currentVideoFrame()) {
            const Shown s = readEntry(e, 1.0);
            QCOMPARE(s.index, int(std::lround(s.media * kFps)));
            QVERIFY(e->pts > lastPts);
            lastPts = e->pts;
            ++shown;
        }
        QTest::qWait(20);
    }
    qInfo() << "slow decoder: new pictures seen in 4 s:" << shown;
    // Dropping every late picture would show the first one only; one about
    // every quarter of a second is shown instead.
    QVERIFY2(shown >= 5, qPrintable(QString::number(shown)));
    stopPlayer(player);
}

QTEST_MAIN(TestZKVideoPlayer)
#include "tst_zkvideoplayer.moc"

// A stop at any moment of a run, from the source's opening through the
// stream probe to playback, ends the run quietly: no error, the byte source
// released, and the next run plays.
void TestZKVideoPlayer::stopAtAnyMoment()
{
    const QString media = m_dir + QStringLiteral("/two-audio.mkv");
    QString log;
    QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(media, 5.0, 44100, 22050, &log), qPrintable(log));
    ZKVideoPlayer player;
    // Counted on this thread: the signal comes from the run's thread.
    int errors = 0;
    QObject counter;
    connect(&player, &ZKVideoPlayer::errorRaised, &counter, [&errors] { ++errors; }, Qt::QueuedConnection);
    player.setSource(ZKVideoSource(media));
    const QList<int> delaysUs{0, 100, 300, 700, 1500, 3000, 6000, 12000, 25000, 50000, 100000};
    for (int round = 0; round < 3; ++round) {
        for (int delayUs : delaysUs) {
            player.start(true);
            QThread::usleep(delayUs);
            player.stop();
            QVERIFY(player.wait(30000));
            QCOMPARE(player.file(), nullptr);
            QCOMPARE(player.lastError().code, 0);
        }
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QCOMPARE(errors, 0);
    player.start(true);
    QVERIFY(waitDecoding(player));
    stopPlayer(player);
}

void TestZKVideoPlayer::destroyedAsItsThreadEnds_data()
{
    QTest::addColumn<int>("delayUs");
    // Stopped while the source opens, in the stream probe, as the output is
    // made and while playing.
    for (const int delayUs : {0, 300, 1500, 6000, 25000, 100000})
        QTest::addRow("stop after %d us", delayUs) << delayUs;
}

// A player may be deleted the moment it is no longer running, as its owners
// do (stop, wait while it runs, delete): its thread is then still emitting
// finished and releasing its byte source, and uses the player until that is
// over. The destructor waits for it: a slot of finished that runs in the
// ending thread, after the player's own, still finds the player whole.
void TestZKVideoPlayer::destroyedAsItsThreadEnds()
{
    QFETCH(int, delayUs);
    const QString media = m_dir + QStringLiteral("/two-audio.mkv");
    if (!QFileInfo::exists(media)) {
        QString log;
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(media, 5.0, 44100, 22050, &log), qPrintable(log));
    }
    for (int round = 0; round < 5; ++round) {
        auto *player = new ZKVideoPlayer;
        // A copy of its own, not shared with the test's string: the player's
        // goes with the player.
        player->setSource(ZKVideoSource(QString(media.constData(), media.size())));
        QString seenSource;
        // In the ending thread, after the player's own slot.
        ZKThreadEndProbe probe(player, [player, &seenSource] { seenSource = player->source().file; });
        player->start(true);
        QThread::usleep(static_cast<unsigned long>(delayUs));
        player->stop();
        QVERIFY(probe.waitForEnding());
        QVERIFY(!player->isRunning()); // the thread is in its finished signal now
        delete player;
        QVERIFY(probe.slotDone());
        QCOMPARE(seenSource, media);
    }
}

bool TestZKVideoPlayer::make1080p()
{
    if (!m_video1080.isEmpty())
        return true;
    const QString path = m_dir + QStringLiteral("/hd1080.mp4");
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=s=1920x1080:r=30"), QStringLiteral("-frames:v"), QStringLiteral("150")};
    if (ZKMediaFixtures::hasEncoder(QStringLiteral("libx264")))
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-q:v") << QStringLiteral("5");
    args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << path;
    QString log;
    if (!ZKTest::runFfmpeg(args, &log, 600000)) {
        qWarning() << log;
        return false;
    }
    m_video1080 = path;
    return true;
}

// Opening a 1080p video shows its first picture before the video ring has
// been filled or given its buffers: when the first picture arrives the
// process holds far less than a ring of converted pictures would take (it
// grew by the whole of one, and more, when the ring was made ready first).
void TestZKVideoPlayer::firstPictureBeforeTheRingFills()
{
    QVERIFY(make1080p());
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video1080));
    QCoreApplication::processEvents();
    const double before = statusMiB("VmRSS:");
    QVERIFY(before > 0);
    QVERIFY(resetPeakMemory());
    player.start(true);
    // Asked for every millisecond, as the picture may show long before the
    // ring is ready.
    const ZKFrameRing::Entry *e = nullptr;
    QElapsedTimer wall;
    wall.start();
    while (!(e = player.currentVideoFrame()) && wall.elapsed() < 60000) {
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }
    QVERIFY(e);
    const double grown = statusMiB("VmHWM:") - before;
    QCOMPARE(e->width, 1920);
    QCOMPARE(e->height, 1080);
    // The first picture of testsrc2 is not black: it was converted.
    const QImage picture(e->data.get(), e->width, e->height, e->stride, QImage::Format_RGB888);
    QVERIFY(picture.pixelColor(960, 540) != QColor(Qt::black) || picture.pixelColor(100, 100) != QColor(Qt::black));
    const double fullRing = rgbRingMiB(kFps, 1920, 1080);
    qInfo() << "memory grown by" << grown << "MiB at the first picture; a ring of RGB pictures:" << fullRing << "MiB";
    QVERIFY2(grown < fullRing / 2, qPrintable(QStringLiteral("%1 MiB").arg(grown)));
    stopPlayer(player);
}

// Playing 1080p until the ring has gone round: the ring holds the pictures in
// their decoded 4:2:0 form (half of 24-bit RGB), so the process grows by well
// under what a ring of converted pictures needs, decoder included; and the
// pictures shown are still whole RGB pictures.
void TestZKVideoPlayer::ringHoldsDecodedPictures()
{
    QVERIFY(make1080p());
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video1080));
    QCoreApplication::processEvents();
    const double before = statusMiB("VmRSS:");
    QVERIFY(resetPeakMemory());
    player.start(true);
    QVERIFY(waitDecoding(player));
    int shown = 0;
    QElapsedTimer wall;
    wall.start();
    // 4 s of clock: more than the ring's 3 s of slots have been written.
    while (player.isRunning() && player.clock() < 4.0 && wall.elapsed() < 60000) {
        if (const ZKFrameRing::Entry *e = player.currentVideoFrame()) {
            QCOMPARE(e->format, int(QImage::Format_RGB888));
            QVERIFY(qint64(e->stride) * e->height <= e->size);
            ++shown;
        }
        QTest::qWait(30);
    }
    QVERIFY(player.clock() >= 4.0);
    const double grown = statusMiB("VmHWM:") - before;
    stopPlayer(player);
    const double fullRing = rgbRingMiB(kFps, 1920, 1080);
    qInfo() << "memory grown by" << grown << "MiB while playing; a ring of RGB pictures:" << fullRing << "MiB;"
            << shown << "pictures shown";
    QVERIFY(shown > 30);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (AddressSanitizer's allocator keeps freed pictures in quarantine, and
    // ThreadSanitizer's shadow memory grows with every byte written: the
    // figure says nothing of the ring there.)
    QVERIFY2(grown < 0.7 * fullRing, qPrintable(QStringLiteral("%1 MiB").arg(grown)));
#endif
}

// Playing 1080p read like the canvas reads it: the pictures are converted to
// RGB ahead of their time in the decoder thread, so taking the picture due
// costs the reader (the interface thread) next to nothing of the CPU the
// player uses (converting each picture shown in the reader takes a
// twentieth of it, and puts that work right where the picture is due).
void TestZKVideoPlayer::readerLeavesConversionToTheDecoder()
{
    QVERIFY(make1080p());
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video1080));
    player.start(true);
    QVERIFY(waitDecoding(player));
    double readerCpu = 0;
    double processCpu = 0;
    int shown = 0;
    QElapsedTimer wall;
    wall.start();
    double processBefore = -1;
    while (player.isRunning() && !player.isDraining() && wall.elapsed() < 60000) {
        const bool measuring = player.clock() >= 0.5;
        if (measuring && processBefore < 0)
            processBefore = processCpuSeconds();
        const double before = threadCpuSeconds();
        const ZKFrameRing::Entry *e = player.currentVideoFrame();
        const double spent = threadCpuSeconds() - before;
        if (measuring && processBefore >= 0) {
            readerCpu += spent;
            if (e) {
                QCOMPARE(e->format, int(QImage::Format_RGB888));
                QCOMPARE(e->width, 1920);
                ++shown;
            }
        }
        QTest::qWait(30);
    }
    processCpu = processCpuSeconds() - processBefore;
    stopPlayer(player);
    qInfo() << "reader CPU" << readerCpu << "s of the process's" << processCpu << "s over" << shown
            << "pictures shown";
    QVERIFY(shown > 30);
    QVERIFY(processCpu > 0);
    QVERIFY2(readerCpu < 0.01 * processCpu, qPrintable(QStringLiteral("%1 of %2 s").arg(readerCpu).arg(processCpu)));
}

// A reader that takes pictures as fast as it can, at double speed and with
// seeks in between, while the decoder converts the next ones ahead: every
// picture handed out carries the frame of its time, and still does a moment
// later, when the decoder has converted further pictures, until the reader
// asks again.
void TestZKVideoPlayer::picturesHandedOutStayWhole()
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_video20));
    player.setSpeed(2.0);
    player.start(true);
    QVERIFY(waitDecoding(player));
    QRandomGenerator random(59);
    int checked = 0;
    int seeks = 0;
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer sinceSeek;
    sinceSeek.start();
    while (player.isRunning() && wall.elapsed() < 8000) {
        const ZKFrameRing::Entry *e = player.currentVideoFrame();
        if (e && !player.isBusy()) {
            const double ratio = 1.0 / player.speed();
            const int expected = qRound(e->pts / ratio * kFps);
            QCOMPARE(readEntry(e, ratio).index, expected);
            // The decoder goes on converting meanwhile.
            QThread::usleep(random.bounded(3000));
            QCOMPARE(readEntry(e, ratio).index, expected);
            ++checked;
        }
        if (sinceSeek.elapsed() > 700) {
            player.seek(random.bounded(15.0), true);
            ++seeks;
            sinceSeek.restart();
        }
        QCoreApplication::processEvents();
    }
    stopPlayer(player);
    qInfo() << checked << "pictures checked," << seeks << "seeks";
    QVERIFY(checked > 100);
}
