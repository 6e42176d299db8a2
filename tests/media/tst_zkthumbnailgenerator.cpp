/*
 * Runs ZKThumbnailGenerator end to end with real and scripted ffmpeg programs. Fixture videos draw
 * their own frame index into every frame, and frameIndex reads it back to prove which instant a
 * picture shows. Shell scripts placed alone on PATH record arguments, stall, or wait behind
 * per-time gate files, letting a test decide when each child ends. The tests cover key rounding by
 * the time step, the cache and its least-recently-used eviction, the two running children with
 * newest-first and newest-only queues, failures, time limits, and that children and temporary .bmp
 * files are gone afterwards. A message handler collects every log line, and cleanup waits for all
 * tasks before the next test.
 */
#include <QtTest>

#include "zkcpuhogs.h"
#include "zkmediafixtures.h"
#include "zkshellscript.h"
#include "zktempfiles.h"
#include "zkthumbnailgenerator.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

// Log capture from any thread, installed for the whole run; warnings are
// printed as well.
QMutex g_logMutex;
QStringList g_logged;

// Everything but debug output is echoed to stderr. Every message, debug included, is stored under
// the mutex because logging can come from pool threads.
void captureHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
    QMutexLocker locker(&g_logMutex);
    g_logged << message;
}

// Construction only clears the shared log, so each test counts its own lines; the handler itself
// stays installed from initTestCase.
struct LogCapture
{
    LogCapture()
    {
        QMutexLocker locker(&g_logMutex);
        g_logged.clear();
    }
    QStringList startingWith(const QString &prefix) const
    {
        QMutexLocker locker(&g_logMutex);
        QStringList found;
        for (const QString &message : std::as_const(g_logged)) {
            if (message.startsWith(prefix))
                found << message;
        }
        return found;
    }
    // One "Generating thumbnail:" line is logged per started task. A request answered from the
    // cache, or joined to a pending entry, adds none.
    int tasks() const { return int(startingWith(QStringLiteral("0|Generating thumbnail:")).size()); }
};

// PATH pointing at a folder of this test while it lives.
struct PathOverride
{
    explicit PathOverride(const QString &folder) : m_old(qgetenv("PATH"))
    {
        // PATH holds only this folder, so "ffmpeg" resolves to the script placed there, or to
        // nothing in an empty folder (missingProgram).
        qputenv("PATH", QFile::encodeName(folder));
    }
    ~PathOverride() { qputenv("PATH", m_old); }
    QByteArray m_old;
};

QString writeScript(const QString &folder, const QByteArray &body)
{
    QDir().mkpath(folder);
    // The script is always named ffmpeg; the result is empty on failure, which is what callers
    // test with isEmpty().
    return ZKTest::writeShellScript(folder + QStringLiteral("/ffmpeg"), body);
}

int frameIndex(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // Converts to packed RGB888 and lets the fixture decode the index drawn into the frame. A null
    // image gives -1 (see failures).
    return ZKMediaFixtures::frameIndexFromRgb24(rgb.constBits(), int(rgb.bytesPerLine()), rgb.width(), rgb.height());
}

// Polls with qWait so queued results are delivered meanwhile. Returns whether at least `count`
// signals arrived before the timeout, 60 s by default.
bool waitForSignals(QSignalSpy &spy, int count, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (spy.count() < count && timer.elapsed() < timeoutMs)
        QTest::qWait(10);
    return spy.count() >= count;
}

// Lets every started task end and report.
void settle()
{
    // Draining the generator's own pool comes first, so every result is already posted. The posted
    // events then deliver them, and DeferredDelete is named explicitly so that pending
    // deleteLater() objects are destroyed too.
    ZKThumbnailGenerator::threadPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
}

QList<int> keysOf(const QSignalSpy &spy)
{
    QList<int> keys;
    for (const QList<QVariant> &arguments : spy)
        keys << arguments.at(0).toInt();
    return keys;
}

QStringList bmpFilesInTempDir()
{
    // Lists the .bmp files left in the product's temporary folder; tests expect none once every
    // task has ended.
    return QDir(tempDir()).entryList(QStringList{QStringLiteral("*.bmp")}, QDir::Files);
}

bool isRed(QRgb pixel)
{
    // Uses loose bounds rather than exact values, since scaled pixels need not stay pure red or
    // blue.
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
}

// The product's time limit per child while it lives; the other tests run with
// a limit that no loaded machine reaches, so their results do not depend on
// the machine's speed.
struct ProductTimeLimit
{
    // Defaults to the product constant kProcessTimeoutMs; slowProgram and timedOutIsTriedAgain
    // pass 2000 so a child outlives its limit quickly.
    explicit ProductTimeLimit(int ms = ZKThumbnailGenerator::kProcessTimeoutMs)
        : m_old(ZKThumbnailGenerator::processTimeoutMs())
    {
        ZKThumbnailGenerator::setProcessTimeoutMs(ms);
    }
    ~ProductTimeLimit() { ZKThumbnailGenerator::setProcessTimeoutMs(m_old); }
    int m_old;
};

// Five minutes, set in initTestCase for every test that installs no ProductTimeLimit.
constexpr int kTestTimeLimitMs = 300000;

QStringList fileLines(const QString &path)
{
    QFile file(path);
    // Returns an empty list while the file does not exist yet, so polling before the first child
    // writes sees size 0.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// An ffmpeg in front of the real one: each child notes the time it was asked
// for in the starts file, then waits until the test opens that time's gate.
struct GatedFfmpeg
{
    explicit GatedFfmpeg(const QString &name)
        : folder(scratch(name + QStringLiteral("-bin"))), gates(scratch(name + QStringLiteral("-gates"))),
          starts(scratch(name + QStringLiteral("-starts.txt")))
    {
    }

    // Clears old gates and the starts file, so a gate left from an earlier run cannot release a
    // child at once. The script uses its third argument, the -ss time after -y -ss, as the gate's
    // name. It polls for that gate every 20 ms, then execs the real ffmpeg with all arguments.
    bool install(const QString &realFfmpeg) const
    {
        QDir(gates).removeRecursively();
        QDir().mkpath(gates);
        QFile::remove(starts);
        return !writeScript(folder, "echo \"$3\" >> '" + QFile::encodeName(starts) + "'\n"
                                    "while [ ! -e '" + QFile::encodeName(gates) + "'/\"$3\" ]; do sleep 0.02; done\n"
                                    "exec '" + QFile::encodeName(realFfmpeg) + "' \"$@\"\n")
                    .isEmpty();
    }

    bool open(int second) const
    {
        // The gate must carry exactly the -ss text the child received, which is why it is built
        // with formatTime(second, true); 3720 s, for example, is 01:02:00.000 as commandAndLog
        // shows.
        QFile gate(gates + QLatin1Char('/') + formatTime(second, true));
        return gate.open(QIODevice::WriteOnly);
    }

    const QString folder;
    const QString gates;
    const QString starts;
};
} // namespace

// The fixtures are made once in initTestCase and shared by all tests. cleanup settles every task
// after each test so that none reports into the next.
class TestZKThumbnailGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void showsTheInstant_data();
    void showsTheInstant();
    void keyRounding_data();
    void keyRounding();
    void timeStepAtLeastOne();
    void sameStepSharesOneTask();
    void cachedPictureAnswersAtOnce();
    void videoChange();
    void videoChangeWhileRunning();
    void leastRecentlyUsedLeaves();
    void failures_data();
    void failures();
    void missingProgram();
    void slowProgram();
    void commandAndLog();
    void unusualFileName();
    void otherWidth();
    void rotation_data();
    void rotation();
    void destroyWhileRunning();
    void destroyAfterSomeReported();
    void stress();
    void twoChildrenNewestFirst();
    void timedOutIsTriedAgain();
    void manyRequestsOn1080p();
    void newestOnlyDropsWaiting();
    void unwantedChildrenEnd_data();
    void unwantedChildrenEnd();
    void childrenLeaveTheGlobalPoolFree();
    void productLimitUnderLoad();

private:
    // 20 s of 1080p30, key frames every 10 s; made once.
    QString big1080p();

    QString m_realFfmpeg;
    QString m_video10; // 10 fps, 100 s
    QString m_video5;  // 5 fps, 100 s
    QString m_bframes; // 10 fps, 100 s, B-frames
    QString m_wide;    // 256 x 144, left half red, right half blue
    QString m_audio;
    QString m_text;
    QString m_big1080p;
};

QString TestZKThumbnailGenerator::big1080p()
{
    // After the first successful encode the path is kept, so the two tests that use this video
    // encode it only once.
    if (!m_big1080p.isEmpty())
        return m_big1080p;
    const QString video = scratch(QStringLiteral("big1080.mp4"));
    QStringList args{"-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30", "-frames:v", "600", "-g", "300"};
    // Uses libx264 when this ffmpeg has it and the mpeg4 encoder otherwise, so the fixture can be
    // made with either build.
    if (ZKMediaFixtures::hasEncoder(QStringLiteral("libx264")))
        args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p";
    else
        args << "-c:v" << "mpeg4" << "-q:v" << "5";
    args << video;
    QString output;
    // Allows ten minutes for the encode, since 600 frames of 1080p can be slow on a loaded
    // machine.
    if (!ZKTest::runFfmpeg(args, &output, 600000)) {
        qWarning("%s", qPrintable(output));
        return QString();
    }
    m_big1080p = video;
    return video;
}

void TestZKThumbnailGenerator::initTestCase()
{
    qInstallMessageHandler(captureHandler);
    // The default must still be the product constant before it is raised for the tests.
    QCOMPARE(ZKThumbnailGenerator::processTimeoutMs(), ZKThumbnailGenerator::kProcessTimeoutMs);
    ZKThumbnailGenerator::setProcessTimeoutMs(kTestTimeLimitMs);
    m_realFfmpeg = ZKTest::ffmpegProgram();
    // The scripts exec this absolute path once PATH points at their own folder.
    QVERIFY(QFileInfo(m_realFfmpeg).isAbsolute());
    QString log;
    m_video10 = scratch(QStringLiteral("indexed10.mkv"));
    // 1000 frames at 10 fps are 100 s, and the frame at t seconds carries index 10t.
    QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(m_video10, 1000, 10, &log), qPrintable(log));
    m_video5 = scratch(QStringLiteral("indexed5.mkv"));
    // 500 frames at 5 fps: 60 s is frame 300 here, against 600 in the 10 fps video.
    QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(m_video5, 500, 5, &log), qPrintable(log));
    m_bframes = scratch(QStringLiteral("bframes.mp4"));
    QVERIFY2(ZKMediaFixtures::makeIndexedBFrameVideo(m_bframes, 1000, 10, &log), qPrintable(log));
    m_wide = scratch(QStringLiteral("wide.mkv"));
    // A 256x144 red picture with its right half filled blue, 10 s long; the rotation tests find
    // where the red half ends up.
    QVERIFY2(ZKTest::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=256x144:r=10:d=10", "-vf",
                                "drawbox=x=128:y=0:w=128:h=144:c=blue:t=fill", "-c:v", "ffv1", m_wide},
                               &log),
             qPrintable(log));
    m_audio = scratch(QStringLiteral("audio.wav"));
    QVERIFY2(ZKMediaFixtures::makeAudio(m_audio, 3, 8000, 1, &log), qPrintable(log));
    // A text file with a video extension, for the "not a video" failure.
    m_text = scratch(QStringLiteral("text.mp4"));
    QFile text(m_text);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not a video\n");
    text.close();
}

void TestZKThumbnailGenerator::cleanup()
{
    settle();
}

// key is the time rounded down to the step, and frame is key*10 for the 10 fps fixtures. 69 s with
// step 10 gives key 60 and frame 600.
void TestZKThumbnailGenerator::showsTheInstant_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("frame");

    QTest::newRow("start") << "lossless" << 1 << 0 << 0 << 0;
    QTest::newRow("13 s") << "lossless" << 1 << 13 << 13 << 130;
    QTest::newRow("69 s, step 10") << "lossless" << 10 << 69 << 60 << 600;
    QTest::newRow("99 s") << "lossless" << 1 << 99 << 99 << 990;
    // The B-frame video must show the same frame for an instant as the lossless one.
    QTest::newRow("B-frames, 37 s") << "bframes" << 1 << 37 << 37 << 370;
    QTest::newRow("B-frames, 61 s, step 10") << "bframes" << 10 << 61 << 60 << 600;
}

void TestZKThumbnailGenerator::showsTheInstant()
{
    QFETCH(QString, which);
    QFETCH(int, step);
    QFETCH(int, time);
    QFETCH(int, key);
    QFETCH(int, frame);

    const QString video = which == QLatin1String("bframes") ? m_bframes : m_video10;
    ZKThumbnailGenerator generator;
    generator.setTimeStep(step);
    generator.setVideoFile(video);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    generator.requestThumbnail(time, 128, 0);
    QCOMPARE(ready.count(), 0); // the task's end answers
    QVERIFY(waitForSignals(ready, 1));
    // The short pause shows that no further emission follows the first.
    QTest::qWait(50);
    QCOMPARE(keysOf(ready), QList<int>{key});

    ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(time);
    QVERIFY(entry);
    QCOMPARE(entry->videoPath, video);
    QCOMPARE(entry->time, key);
    QCOMPARE(entry->width, 128);
    QCOMPARE(entry->rotation, 0);
    QVERIFY(entry->done);
    // At width 128 the indexed fixtures come out 96 high.
    QCOMPARE(entry->image.size(), QSize(128, 96));
    QCOMPARE(frameIndex(entry->image), frame);
}

// Rounding truncates toward zero: 20 with step 7 gives 14, -5 with step 10 gives 0, and -15 gives
// -10, not -20.
void TestZKThumbnailGenerator::keyRounding_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("key");

    QTest::newRow("69 -> 60") << 10 << 69 << 60;
    QTest::newRow("61 -> 60") << 10 << 61 << 60;
    QTest::newRow("70 -> 70") << 10 << 70 << 70;
    QTest::newRow("step 1") << 1 << 7 << 7;
    QTest::newRow("step 7") << 7 << 20 << 14;
    QTest::newRow("toward zero: -5") << 10 << -5 << 0;
    QTest::newRow("toward zero: -15") << 10 << -15 << -10;
}

// Even for a missing video the entry appears at once under the rounded key, and looking up the
// unrounded time finds the same entry.
void TestZKThumbnailGenerator::keyRounding()
{
    QFETCH(int, step);
    QFETCH(int, time);
    QFETCH(int, key);

    ZKThumbnailGenerator generator;
    generator.setTimeStep(step);
    generator.setVideoFile(scratch(QStringLiteral("missing.mkv")));
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    generator.requestThumbnail(time, 128, 0);
    ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(key);
    QVERIFY(entry);
    QCOMPARE(entry->time, key);
    QCOMPARE(generator.cachedEntry(time), entry);
    // The failing task still reports, under the rounded key.
    QVERIFY(waitForSignals(ready, 1));
    QCOMPARE(keysOf(ready), QList<int>{key});
}

void TestZKThumbnailGenerator::timeStepAtLeastOne()
{
    ZKThumbnailGenerator generator;
    // The step starts at 1, and zero or negative steps are stored as 1.
    QCOMPARE(generator.timeStep(), 1);
    generator.setTimeStep(10);
    QCOMPARE(generator.timeStep(), 10);
    generator.setTimeStep(0);
    QCOMPARE(generator.timeStep(), 1);
    generator.setTimeStep(-5);
    QCOMPARE(generator.timeStep(), 1);
    generator.setVideoFile(scratch(QStringLiteral("missing.mkv")));
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    generator.requestThumbnail(3, 128, 0); // no division by zero
    QVERIFY(generator.cachedEntry(3));
    QVERIFY(waitForSignals(ready, 1));
}

// 69 and 61 share key 60 under step 10, so the second request finds the pending entry. It neither
// answers nor starts a task.
void TestZKThumbnailGenerator::sameStepSharesOneTask()
{
    LogCapture log;
    ZKThumbnailGenerator generator;
    generator.setTimeStep(10);
    generator.setVideoFile(m_video10);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);

    generator.requestThumbnail(69, 128, 0);
    ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(69);
    QVERIFY(entry);
    QVERIFY(!entry->done);
    // Still pending: nothing now, no second task.
    generator.requestThumbnail(61, 128, 0);
    QCOMPARE(ready.count(), 0);
    QCOMPARE(generator.cachedEntry(61), entry);

    QVERIFY(waitForSignals(ready, 1));
    settle();
    QCOMPARE(keysOf(ready), QList<int>{60});
    QCOMPARE(log.tasks(), 1);
    QCOMPARE(frameIndex(generator.cachedEntry(60)->image), 600);

    generator.requestThumbnail(70, 128, 0);
    QVERIFY(generator.cachedEntry(70) != generator.cachedEntry(60));
    QVERIFY(waitForSignals(ready, 2));
    settle();
    QCOMPARE(keysOf(ready), (QList<int>{60, 70}));
    QCOMPARE(log.tasks(), 2);
    // 79 rounds to 70, so this finds the new entry holding frame 700.
    QCOMPARE(frameIndex(generator.cachedEntry(79)->image), 700);
}

void TestZKThumbnailGenerator::cachedPictureAnswersAtOnce()
{
    LogCapture log;
    ZKThumbnailGenerator generator;
    generator.setTimeStep(10);
    generator.setVideoFile(m_video10);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    generator.requestThumbnail(60, 128, 0);
    QVERIFY(waitForSignals(ready, 1));
    settle();

    // Answered within the call, from the cache; the width of a later request
    // does not refresh the picture.
    generator.requestThumbnail(65, 64, 0);
    // The second key is already in the spy without any waiting: the call itself emitted it.
    QCOMPARE(keysOf(ready), (QList<int>{60, 60}));
    settle();
    QCOMPARE(ready.count(), 2);
    QCOMPARE(log.tasks(), 1);
    QCOMPARE(generator.cachedEntry(60)->image.width(), 128);
}

// Setting the same path keeps the cache, while a different path empties it. The next request
// decodes the new video, where 60 s at 5 fps is frame 300.
void TestZKThumbnailGenerator::videoChange()
{
    ZKThumbnailGenerator generator;
    generator.setTimeStep(10);
    generator.setVideoFile(m_video10);
    QCOMPARE(generator.videoFile(), m_video10);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    generator.requestThumbnail(60, 128, 0);
    QVERIFY(waitForSignals(ready, 1));
    ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(60);
    QVERIFY(entry);

    generator.setVideoFile(m_video10);
    QCOMPARE(generator.cachedEntry(60), entry);

    generator.setVideoFile(m_video5);
    QCOMPARE(generator.videoFile(), m_video5);
    QVERIFY(!generator.cachedEntry(60));

    generator.requestThumbnail(60, 128, 0);
    QVERIFY(waitForSignals(ready, 2));
    QCOMPARE(generator.cachedEntry(60)->videoPath, m_video5);
    QCOMPARE(frameIndex(generator.cachedEntry(60)->image), 300);
}

// The first task keeps running after the video change and still emits, but its picture must not
// land in the new video's entry.
void TestZKThumbnailGenerator::videoChangeWhileRunning()
{
    LogCapture log;
    ZKThumbnailGenerator generator;
    generator.setTimeStep(10);
    generator.setVideoFile(m_video10);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    generator.requestThumbnail(60, 128, 0);
    generator.setVideoFile(m_video5);
    generator.requestThumbnail(60, 128, 0); // a new task for the new video
    QVERIFY(waitForSignals(ready, 2));
    settle();
    // Both tasks report; only the new video's fills the entry.
    QCOMPARE(keysOf(ready), (QList<int>{60, 60}));
    QCOMPARE(log.tasks(), 2);
    ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(60);
    QVERIFY(entry && entry->done);
    QCOMPARE(entry->videoPath, m_video5);
    QCOMPARE(frameIndex(entry->image), 300);
}

// With step 1 each time from 0 to 49 is its own key. The cache holds these 50 entries, and the
// 51st key evicts the least recently used.
void TestZKThumbnailGenerator::leastRecentlyUsedLeaves()
{
    LogCapture log;
    ZKThumbnailGenerator generator;
    generator.setVideoFile(m_video10);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);

    for (int time = 0; time < 50; ++time)
        generator.requestThumbnail(time, 128, 0);
    for (int time = 0; time < 50; ++time)
        QVERIFY(generator.cachedEntry(time));
    QVERIFY(generator.cachedEntry(0)); // most recently used now: 1 is the oldest

    generator.requestThumbnail(50, 128, 0); // the 51st key, while the first tasks still run
    QVERIFY(!generator.cachedEntry(1));
    QVERIFY(generator.cachedEntry(0));
    QVERIFY(generator.cachedEntry(50));

    // 1 started at once (two children run from the start): asked again while
    // its task is still pending, it is back in the cache (2 leaves) and gets
    // no second task. 2 was still waiting when it left: it is dropped.
    generator.requestThumbnail(1, 128, 0);
    QVERIFY(generator.cachedEntry(1));
    QVERIFY(!generator.cachedEntry(2));

    // 50 emissions: keys 0..50 without 2, whose waiting request left with its entry.
    QVERIFY(waitForSignals(ready, 50));
    settle();
    QList<int> keys = keysOf(ready);
    std::sort(keys.begin(), keys.end());
    QList<int> expected;
    for (int time = 0; time <= 50; ++time) {
        if (time != 2)
            expected << time;
    }
    QCOMPARE(keys, expected);
    QCOMPARE(log.tasks(), 50);

    ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(1);
    QVERIFY(entry && entry->done);
    // Entry 1 left and came back while its task ran, yet still receives that task's result: frame
    // 10 at 1 s.
    QCOMPARE(frameIndex(entry->image), 10);
    QCOMPARE(frameIndex(generator.cachedEntry(50)->image), 500);
    QVERIFY(!generator.cachedEntry(2));

    // Asked for again, the dropped one is made.
    generator.requestThumbnail(2, 128, 0);
    QVERIFY(waitForSignals(ready, 51));
    settle();
    QCOMPARE(frameIndex(generator.cachedEntry(2)->image), 20);
    // 51 tasks in all, since 2 is made only now.
    QCOMPARE(log.tasks(), 51);
}

void TestZKThumbnailGenerator::failures_data()
{
    QTest::addColumn<QString>("video");
    QTest::newRow("missing file") << scratch(QStringLiteral("no-such-file.mkv"));
    QTest::newRow("audio only") << scratch(QStringLiteral("audio.wav"));
    QTest::newRow("not a video") << scratch(QStringLiteral("text.mp4"));
    // An empty path and a folder must fail exactly like an unreadable file.
    QTest::newRow("no file chosen") << QString();
    QTest::newRow("folder") << ZKTest::scratchDir();
}

// Time 1 with step 10 rounds to key 0. A failure other than a timeout leaves a finished entry with
// a null image and timedOut false.
void TestZKThumbnailGenerator::failures()
{
    QFETCH(QString, video);
    LogCapture log;
    ZKThumbnailGenerator generator;
    generator.setTimeStep(10);
    generator.setVideoFile(video);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    generator.requestThumbnail(1, 128, 0);
    QVERIFY(waitForSignals(ready, 1));
    settle();
    QCOMPARE(keysOf(ready), QList<int>{0});
    ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(0);
    QVERIFY(entry);
    QVERIFY(entry->done);
    QVERIFY(entry->image.isNull());
    QVERIFY(!entry->timedOut);
    QCOMPARE(frameIndex(entry->image), -1); // a missing picture compares, it does not crash

    // Kept: asking again neither answers nor tries again.
    generator.requestThumbnail(5, 128, 0);
    settle();
    QCOMPARE(ready.count(), 1);
    QCOMPARE(log.tasks(), 1);
    const QStringList ends = log.startingWith(QStringLiteral("0|FFMPEG command:"));
    QCOMPARE(ends.size(), 1);
    // The per-child log line ends with the picture size, 0x0 here, and its exit code must not be
    // 0.
    QVERIFY2(ends.first().endsWith(QStringLiteral(" Thumb image size:QSize(0, 0) ")), qPrintable(ends.first()));
    QVERIFY(!ends.first().contains(QStringLiteral(" Exit code:0 ")));
}

// With only an empty folder on PATH no ffmpeg is found. The entry still finishes empty within 10
// s, and the logged exit code is -1.
void TestZKThumbnailGenerator::missingProgram()
{
    const QString empty = scratch(QStringLiteral("empty-bin"));
    QDir().mkpath(empty);
    LogCapture log;
    PathOverride path(empty);
    ZKThumbnailGenerator generator;
    generator.setVideoFile(m_video10);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    generator.requestThumbnail(10, 128, 0);
    QVERIFY(waitForSignals(ready, 1, 10000));
    settle();
    QCOMPARE(keysOf(ready), QList<int>{10});
    QVERIFY(generator.cachedEntry(10)->image.isNull());
    QVERIFY(generator.cachedEntry(10)->done);
    const QStringList ends = log.startingWith(QStringLiteral("0|FFMPEG command:"));
    QCOMPARE(ends.size(), 1);
    QVERIFY2(ends.first().endsWith(QStringLiteral(" Exit code:-1 Thumb image size:QSize(0, 0) ")),
             qPrintable(ends.first()));
}

void TestZKThumbnailGenerator::slowProgram()
{
    const QString folder = scratch(QStringLiteral("slow-bin"));
    const QString pidFile = scratch(QStringLiteral("slow.pid"));
    QFile::remove(pidFile);
    // The script records its PID and then becomes sleep 30 through exec, so that PID is the very
    // child the generator must end.
    QVERIFY(!writeScript(folder, "echo $$ > '" + QFile::encodeName(pidFile) + "'\nexec /bin/sleep 30\n").isEmpty());
    PathOverride path(folder);
    // The product's limit is far longer (productLimitUnderLoad); this is
    // about what becomes of a child that outlives its limit.
    ProductTimeLimit limit(2000);
    ZKThumbnailGenerator generator;
    generator.setVideoFile(m_video10);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    QElapsedTimer timer;
    timer.start();
    generator.requestThumbnail(10, 128, 0);
    QVERIFY(waitForSignals(ready, 1, 15000));
    const qint64 elapsed = timer.elapsed();
    // 1900 ms leaves a margin below the 2000 ms limit; the upper bound shows the child did not run
    // its full 30 s.
    QVERIFY2(elapsed >= 1900 && elapsed < 10000, qPrintable(QString::number(elapsed)));
    QVERIFY(generator.cachedEntry(10)->done);
    QVERIFY(generator.cachedEntry(10)->image.isNull());
    QVERIFY(generator.cachedEntry(10)->timedOut);

    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const QByteArray number = pid.readAll().trimmed();
    QVERIFY(!number.isEmpty());
    // /proc has an entry per live process ID; if it is gone, the child was ended rather than left
    // sleeping.
    QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(number)), "the process still runs");
}

void TestZKThumbnailGenerator::commandAndLog()
{
    const QString folder = scratch(QStringLiteral("record-bin"));
    const QString argsFile = scratch(QStringLiteral("args.txt"));
    QFile::remove(argsFile);
    // The wrapper appends each argument on its own line, then execs the real ffmpeg, so the exact
    // argument vector can be compared.
    QVERIFY(!writeScript(folder, "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + QFile::encodeName(argsFile)
                                     + "'; done\nexec '" + QFile::encodeName(m_realFfmpeg) + "' \"$@\"\n")
                 .isEmpty());
    LogCapture log;
    PathOverride path(folder);
    ZKThumbnailGenerator generator;
    generator.setTimeStep(10);
    generator.setVideoFile(m_video10);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    // 3725 with step 10 rounds to 3720 s, 01:02:00.000, far past the end of the 100 s video.
    generator.requestThumbnail(3725, 128, 0);
    QVERIFY(waitForSignals(ready, 1));
    settle();

    QFile file(argsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList arguments = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(arguments.size(), 12);
    const QString output = arguments.at(11);
    QVERIFY2(output.startsWith(QStringLiteral("file:") + tempDir() + QLatin1Char('/')), qPrintable(output));
    QVERIFY(output.endsWith(QStringLiteral(".bmp")));
    // The input is absolute and prefixed with file:. The scale filter fixes the width and derives
    // an even height through trunc(ow/a/2)*2.
    const QStringList expected{"-y", "-ss", "01:02:00.000", "-i", "file:" + QFileInfo(m_video10).absoluteFilePath(),
                               "-f", "image2", "-vframes", "1", "-vf", "scale='128:trunc(ow/a/2)*2'", output};
    QCOMPARE(arguments, expected);

    // No picture file was made (the name stays registered, as for any
    // temporary file never written).
    QVERIFY(!QFile::exists(output.mid(5)));

    // Beyond the end of the video: ffmpeg finishes without a picture.
    QVERIFY(generator.cachedEntry(3720)->image.isNull());

    const QStringList starts = log.startingWith(QStringLiteral("0|Generating thumbnail:"));
    // The start line logs the rounded key, TS:3720, not the requested 3725.
    QCOMPARE(starts, QStringList{"0|Generating thumbnail:\"" + m_video10 + "\" TS:3720 Width:128 "});
    const QStringList ends = log.startingWith(QStringLiteral("0|FFMPEG command:"));
    QCOMPARE(ends.size(), 1);
    QVERIFY2(ends.first().startsWith(QStringLiteral("0|FFMPEG command:\"")), qPrintable(ends.first()));
    QVERIFY2(ends.first().contains(QStringLiteral("01:02:00.000")), qPrintable(ends.first()));
    QVERIFY2(ends.first().endsWith(QStringLiteral("\" Exit code:0 Thumb image size:QSize(0, 0) ")),
             qPrintable(ends.first()));

    // A picture that is made.
    generator.requestThumbnail(42, 128, 0);
    QVERIFY(waitForSignals(ready, 2));
    settle();
    const QStringList ends2 = log.startingWith(QStringLiteral("0|FFMPEG command:"));
    QCOMPARE(ends2.size(), 2);
    QVERIFY2(ends2.last().endsWith(QStringLiteral(" Exit code:0 Thumb image size:QSize(128, 96) ")),
             qPrintable(ends2.last()));
    // The picture file was made, then removed and its name dropped.
    QVERIFY(file.seek(0));
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 24 lines: the 12 arguments of each of the two children, appended to the same file.
    QCOMPARE(all.size(), 24);
    // The last line is the second child's output URL, and mid(5) strips "file:".
    const QString picture = all.last().mid(5);
    QVERIFY(picture.endsWith(QStringLiteral(".bmp")));
    QVERIFY(!QFile::exists(picture));
    QVERIFY(!isTempFile(picture));
    QVERIFY(bmpFilesInTempDir().isEmpty());
}

void TestZKThumbnailGenerator::unusualFileName()
{
    // Neither a shell nor ffmpeg's option or protocol parsing may see this name.
    const QString odd = scratch(QStringLiteral("-i x \"q\" $(touch pwned) 'a' %d;|.mkv"));
    QFile::remove(odd);
    QVERIFY(QFile::copy(m_video10, odd));
    ZKThumbnailGenerator generator;
    generator.setVideoFile(odd);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    generator.requestThumbnail(25, 128, 0);
    QVERIFY(waitForSignals(ready, 1));
    // 25 s at 10 fps is frame 250, so the odd name reached ffmpeg intact.
    QCOMPARE(frameIndex(generator.cachedEntry(25)->image), 250);
    // No "pwned" file in either the working folder or the scratch folder shows that no shell ran
    // the $(...).
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(scratch(QStringLiteral("pwned"))));
}

void TestZKThumbnailGenerator::otherWidth()
{
    ZKThumbnailGenerator generator;
    generator.setVideoFile(m_wide);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    generator.requestThumbnail(1, 100, 0);
    QVERIFY(waitForSignals(ready, 1));
    // 100 wide, the height the even number keeping 16:9 (56.25 -> 56).
    QCOMPARE(generator.cachedEntry(1)->image.size(), QSize(100, 56));
    QCOMPARE(generator.cachedEntry(1)->width, 100);
}

// 0 and 180 keep the 128x72 landscape, while quarter turns give a 54x96 portrait. 90 puts the red
// (left) half on top, -90 and 270 put it at the bottom, and 180 moves it to the right.
void TestZKThumbnailGenerator::rotation_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("layout"); // where the red half lies

    QTest::newRow("none") << 0 << QSize(128, 72) << "left";
    QTest::newRow("90") << 90 << QSize(54, 96) << "top";
    QTest::newRow("-90") << -90 << QSize(54, 96) << "bottom";
    QTest::newRow("270") << 270 << QSize(54, 96) << "bottom";
    QTest::newRow("180") << 180 << QSize(128, 72) << "right";
}

void TestZKThumbnailGenerator::rotation()
{
    QFETCH(int, rotation);
    QFETCH(QSize, size);
    QFETCH(QString, layout);

    ZKThumbnailGenerator generator;
    generator.setVideoFile(m_wide);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    generator.requestThumbnail(2, 128, rotation);
    QVERIFY(waitForSignals(ready, 1));
    const ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(2);
    QVERIFY(entry);
    QCOMPARE(entry->rotation, rotation);
    QCOMPARE(entry->image.size(), size);

    const QImage &image = entry->image;
    const int w = image.width();
    const int h = image.height();
    // One pixel is taken in the middle of each quarter along the axis that divides red from blue,
    // away from the boundary.
    QRgb first; // left or top quarter
    QRgb second; // right or bottom quarter
    if (layout == QLatin1String("left") || layout == QLatin1String("right")) {
        first = image.pixel(w / 4, h / 2);
        second = image.pixel(3 * w / 4, h / 2);
    } else {
        first = image.pixel(w / 2, h / 4);
        second = image.pixel(w / 2, 3 * h / 4);
    }
    if (layout == QLatin1String("left") || layout == QLatin1String("top")) {
        QVERIFY(isRed(first));
        QVERIFY(isBlue(second));
    } else {
        QVERIFY(isBlue(first));
        QVERIFY(isRed(second));
    }
}

// Forty requests, half with rotation 90, then the generator goes out of scope while tasks still
// run. Once the pool drains, no .bmp may remain in the temporary folder.
void TestZKThumbnailGenerator::destroyWhileRunning()
{
    {
        ZKThumbnailGenerator generator;
        generator.setVideoFile(m_video10);
        for (int time = 0; time < 40; ++time)
            generator.requestThumbnail(time, 128, time % 2 ? 90 : 0);
        // Confirms the destruction really happens with work in flight.
        QVERIFY(ZKThumbnailGenerator::threadPool()->activeThreadCount() > 0);
    }
    settle();
    QVERIFY(bmpFilesInTempDir().isEmpty());
}

void TestZKThumbnailGenerator::destroyAfterSomeReported()
{
    auto *generator = new ZKThumbnailGenerator;
    generator->setVideoFile(m_video10);
    QSignalSpy ready(generator, &ZKThumbnailGenerator::thumbReady);
    for (int time = 0; time < 60; ++time)
        generator->requestThumbnail(time, 128, 0);
    QVERIFY(waitForSignals(ready, 1));
    // Some results are queued to the watchers, some tasks still run.
    ZKThumbnailGenerator::threadPool()->waitForDone(30);
    delete generator;
    // Passing means that delivering or dropping results for the deleted generator did not crash.
    settle();
}

void TestZKThumbnailGenerator::stress()
{
    // The seed makes all 400 rounds the same on every run. One round in 20 changes the video and
    // one the step (1 to 3); two wait up to 14 ms; the rest request a time from 0 to 89, about a
    // third of them with rotation 90.
    QRandomGenerator random(12345);
    const QStringList videos{m_video10, m_video5, scratch(QStringLiteral("no-such-file.mkv"))};
    auto generator = std::make_unique<ZKThumbnailGenerator>();
    QSignalSpy ready(generator.get(), &ZKThumbnailGenerator::thumbReady);
    QList<int> requested;
    for (int round = 0; round < 400; ++round) {
        const int action = int(random.bounded(20));
        if (action == 0) {
            generator->setVideoFile(videos.at(int(random.bounded(videos.size()))));
            // A video change empties the cache, so only requests made after it are checked at the
            // end.
            requested.clear();
        } else if (action == 1) {
            generator->setTimeStep(int(random.bounded(1, 4)));
        } else if (action < 4) {
            QTest::qWait(int(random.bounded(15)));
        } else {
            const int time = int(random.bounded(90));
            generator->requestThumbnail(time, 128, action % 3 ? 0 : 90);
            requested << time;
        }
        // A random lookup each round: any entry present must belong to the current video, and a
        // finished picture is at most 128 wide.
        if (ZKThumbnailGenerator::Entry *entry = generator->cachedEntry(int(random.bounded(90)))) {
            QCOMPARE(entry->videoPath, generator->videoFile());
            QVERIFY(!entry->done || entry->image.isNull() || entry->image.width() <= 128);
        }
        // The running limit must hold after every round, not only at the end.
        QVERIFY(generator->runningCount() <= ZKThumbnailGenerator::kMaxRunningTasks);
    }
    // Waiting requests start as running ones end.
    QTRY_VERIFY_WITH_TIMEOUT(generator->runningCount() == 0 && generator->waitingCount() == 0, 600000);
    settle();
    // Every entry left is finished and belongs to the current video.
    const int step = generator->timeStep();
    for (int time : std::as_const(requested)) {
        if (ZKThumbnailGenerator::Entry *entry = generator->cachedEntry(time)) {
            QVERIFY(entry->done);
            QCOMPARE(entry->videoPath, generator->videoFile());
            // Exact frames are checked only where the answer is certain: no rotation, the 10 fps
            // video, and a key that matches the current step, since the step may have changed
            // after the entry was made.
            if (entry->rotation == 0 && generator->videoFile() == m_video10 && entry->time == step * (time / step))
                QCOMPARE(frameIndex(entry->image), entry->time * 10);
        }
    }
    generator.reset();
    settle();
}

// At most two children run at a time; a freed child takes the newest request
// that waits. The children here wait until the test lets each one go.
void TestZKThumbnailGenerator::twoChildrenNewestFirst()
{
    const GatedFfmpeg gated(QStringLiteral("gate"));
    QVERIFY(gated.install(m_realFfmpeg));
    PathOverride path(gated.folder);
    ZKThumbnailGenerator generator;
    generator.setVideoFile(m_video10);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    const auto open = [&](int second) { QVERIFY(gated.open(second)); };
    const auto started = [&] {
        QList<int> seconds;
        for (const QString &line : fileLines(gated.starts))
            seconds << QTime::fromString(line, QStringLiteral("hh:mm:ss.zzz")).msecsSinceStartOfDay() / 1000;
        return seconds;
    };

    for (int second = 0; second < 6; ++second)
        generator.requestThumbnail(second, 128, 0);
    // Six requests at once: only 0 and 1 get children, while 2..5 wait.
    QTRY_COMPARE_WITH_TIMEOUT(started().size(), 2, 30000);
    QCOMPARE(generator.runningCount(), 2);
    QCOMPARE(generator.waitingCount(), 4);
    QList<int> first = started();
    std::sort(first.begin(), first.end());
    QCOMPARE(first, (QList<int>{0, 1}));

    // One child ends: the newest waiting request (5) starts.
    open(0);
    QTRY_COMPARE_WITH_TIMEOUT(started().size(), 3, 30000);
    QCOMPARE(started().last(), 5);
    QCOMPARE(generator.runningCount(), 2);

    // Asked again while it waits, 2 becomes the newest.
    generator.requestThumbnail(2, 128, 0);
    open(1);
    QTRY_COMPARE_WITH_TIMEOUT(started().size(), 4, 30000);
    QCOMPARE(started().last(), 2);
    open(5);
    QTRY_COMPARE_WITH_TIMEOUT(started().size(), 5, 30000);
    // After 2, the newest requests left are 4 and then 3.
    QCOMPARE(started().last(), 4);
    open(2);
    QTRY_COMPARE_WITH_TIMEOUT(started().size(), 6, 30000);
    QCOMPARE(started().last(), 3);
    QCOMPARE(generator.waitingCount(), 0);
    open(4);
    open(3);

    QVERIFY(waitForSignals(ready, 6));
    settle();
    QCOMPARE(ready.count(), 6);
    QCOMPARE(generator.runningCount(), 0);
    for (int second = 0; second < 6; ++second)
        QCOMPARE(frameIndex(generator.cachedEntry(second)->image), second * 10);
}

// A child that ran out of time leaves an empty entry that the next request
// makes again; one that failed otherwise is not tried again (failures()).
void TestZKThumbnailGenerator::timedOutIsTriedAgain()
{
    // Slow until the test makes it fast.
    const QString folder = scratch(QStringLiteral("slow-then-fast-bin"));
    const QString fast = scratch(QStringLiteral("fast.now"));
    QFile::remove(fast);
    QVERIFY(!writeScript(folder, "[ -e '" + QFile::encodeName(fast) + "' ] || exec /bin/sleep 30\n"
                                 "exec '" + QFile::encodeName(m_realFfmpeg) + "' \"$@\"\n")
                 .isEmpty());
    LogCapture log;
    PathOverride path(folder);
    ZKThumbnailGenerator generator;
    generator.setVideoFile(m_video10);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    {
        // The short limit applies only to the first request and ends at the closing brace, before
        // the retry.
        ProductTimeLimit limit(2000);
        generator.requestThumbnail(42, 128, 0);
        QVERIFY(waitForSignals(ready, 1));
    }
    QFile marker(fast);
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(42);
    QVERIFY(entry && entry->done);
    QVERIFY(entry->image.isNull());
    QVERIFY(entry->timedOut);

    generator.requestThumbnail(42, 128, 0);
    QVERIFY(waitForSignals(ready, 2));
    settle();
    // Two tasks: the timed-out entry allowed a new task, unlike the failures in failures().
    QCOMPARE(log.tasks(), 2);
    entry = generator.cachedEntry(42);
    QVERIFY(entry && entry->done);
    QVERIFY(!entry->timedOut);
    QCOMPARE(frameIndex(entry->image), 420);
}

// Twenty requests at once on a 1080p video with key frames 10 s apart: every
// one gives its picture.
void TestZKThumbnailGenerator::manyRequestsOn1080p()
{
    const QString video = big1080p();
    QVERIFY(!video.isEmpty());

    ZKThumbnailGenerator generator;
    generator.setVideoFile(video);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    for (int second = 0; second < 20; ++second)
        generator.requestThumbnail(second, 128, 0);
    // Checked straight after queuing twenty requests: no more than the limit have started.
    QVERIFY(generator.runningCount() <= ZKThumbnailGenerator::kMaxRunningTasks);
    QVERIFY(waitForSignals(ready, 20, 600000));
    settle();
    int pictures = 0;
    for (int second = 0; second < 20; ++second) {
        const ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(second);
        QVERIFY(entry && entry->done);
        // 1920x1080 scaled to width 128 is 72 high.
        if (entry->image.size() == QSize(128, 72))
            ++pictures;
    }
    QCOMPARE(pictures, 20);
}

// The seek bar's policy: a new request drops the requests still waiting for a
// child (the pointer has moved on from them); running children go on and
// fill the cache. The children here wait until the test lets each one go.
void TestZKThumbnailGenerator::newestOnlyDropsWaiting()
{
    const GatedFfmpeg gated(QStringLiteral("newest"));
    QVERIFY(gated.install(m_realFfmpeg));
    PathOverride path(gated.folder);
    LogCapture log;
    ZKThumbnailGenerator generator;
    // MakeAll is the default; NewestOnly is set before any request is made.
    QCOMPARE(generator.queuePolicy(), ZKThumbnailGenerator::QueuePolicy::MakeAll);
    generator.setQueuePolicy(ZKThumbnailGenerator::QueuePolicy::NewestOnly);
    generator.setVideoFile(m_video10);
    QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
    const auto open = [&](int second) { QVERIFY(gated.open(second)); };

    // The pointer rests on 0, 1, ... 5 in turn: 0 and 1 get the two
    // children, each later one drops the one before it.
    for (int second = 0; second < 6; ++second) {
        generator.requestThumbnail(second, 128, 0);
        QCOMPARE(generator.waitingCount(), second < 2 ? 0 : 1);
    }
    QCOMPARE(generator.runningCount(), 2);
    for (int second = 2; second < 5; ++second)
        QVERIFY(!generator.cachedEntry(second));
    // Dropped requests lose their entries, while the one still waiting keeps its own.
    QVERIFY(generator.cachedEntry(5));

    // Back to 0, whose child runs: 5 is dropped as well.
    generator.requestThumbnail(0, 128, 0);
    QCOMPARE(generator.waitingCount(), 0);
    QVERIFY(!generator.cachedEntry(5));

    // On to 3, which waits; the first free child takes it.
    generator.requestThumbnail(3, 128, 0);
    QCOMPARE(generator.waitingCount(), 1);
    open(1);
    QVERIFY(waitForSignals(ready, 1));
    // The third child to start is 3, taken as soon as child 1 ends.
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(gated.starts).size(), 3, 30000);
    QCOMPARE(fileLines(gated.starts).last(), formatTime(3, true));
    open(0);
    open(3);
    QVERIFY(waitForSignals(ready, 3));
    settle();
    QList<int> keys = keysOf(ready);
    std::sort(keys.begin(), keys.end());
    QCOMPARE(keys, (QList<int>{0, 1, 3}));
    QCOMPARE(log.tasks(), 3);
    for (int second : {0, 1, 3})
        QCOMPARE(frameIndex(generator.cachedEntry(second)->image), second * 10);

    // A dropped one is made when the pointer comes back to it.
    open(4);
    generator.requestThumbnail(4, 128, 0);
    QVERIFY(waitForSignals(ready, 4));
    settle();
    QCOMPARE(frameIndex(generator.cachedEntry(4)->image), 40);
}

// A child whose picture nobody can want any more (the video changed, the
// generator went) is ended at once rather than at its time limit.
void TestZKThumbnailGenerator::unwantedChildrenEnd_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("video changed") << false;
    QTest::newRow("generator destroyed") << true;
}

void TestZKThumbnailGenerator::unwantedChildrenEnd()
{
    QFETCH(bool, destroy);
    const QString folder = scratch(QStringLiteral("endless-bin"));
    const QString pids = scratch(QStringLiteral("endless.pids"));
    QFile::remove(pids);
    // The exec of sleep 3600 makes each recorded PID the child itself, which never ends on its
    // own.
    QVERIFY(!writeScript(folder, "echo $$ >> '" + QFile::encodeName(pids) + "'\nexec /bin/sleep 3600\n").isEmpty());
    PathOverride path(folder);
    auto generator = std::make_unique<ZKThumbnailGenerator>();
    generator->setVideoFile(m_video10);
    QSignalSpy ready(generator.get(), &ZKThumbnailGenerator::thumbReady);
    generator->requestThumbnail(10, 128, 0);
    generator->requestThumbnail(20, 128, 0);
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(pids).size(), 2, 30000);
    QCOMPARE(generator->runningCount(), 2);

    if (destroy) {
        generator.reset();
        // The pool's threads are free again long before the (test's) limit.
        QVERIFY(ZKThumbnailGenerator::threadPool()->waitForDone(60000));
    } else {
        generator->setVideoFile(m_video5);
        // After the video change both children end and still report, and their entries go with the
        // old video.
        QVERIFY(waitForSignals(ready, 2));
        QCOMPARE(generator->runningCount(), 0);
        QVERIFY(!generator->cachedEntry(10));
    }
    for (const QString &pid : fileLines(pids))
        QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/") + pid), "the child still runs", 10000);
    settle();
    QVERIFY(bmpFilesInTempDir().isEmpty());
}

// Children that take long (here: never end) do not hold the threads of the
// global pool, which on a two-core machine are only two: the program's other
// background work still runs meanwhile.
void TestZKThumbnailGenerator::childrenLeaveTheGlobalPoolFree()
{
    const QString folder = scratch(QStringLiteral("endless-pool-bin"));
    const QString pids = scratch(QStringLiteral("endless-pool.pids"));
    QFile::remove(pids);
    QVERIFY(!writeScript(folder, "echo $$ >> '" + QFile::encodeName(pids) + "'\nexec /bin/sleep 3600\n").isEmpty());
    PathOverride path(folder);
    QThreadPool *global = QThreadPool::globalInstance();
    const int globalThreads = global->maxThreadCount();
    // The global pool shrinks to kMaxRunningTasks threads, so if the children held them the other
    // task could never start. The guard below restores the old size.
    global->setMaxThreadCount(ZKThumbnailGenerator::kMaxRunningTasks);
    const auto restore = qScopeGuard([&] { global->setMaxThreadCount(globalThreads); });
    {
        ZKThumbnailGenerator generator;
        generator.setVideoFile(m_video10);
        generator.requestThumbnail(10, 128, 0);
        generator.requestThumbnail(20, 128, 0);
        QTRY_COMPARE_WITH_TIMEOUT(fileLines(pids).size(), 2, 30000);
        QCOMPARE(generator.runningCount(), 2);
        // Watched, not waited for: a wait would run the task itself.
        QFuture<int> other = QtConcurrent::run([] { return 7; });
        QTRY_VERIFY_WITH_TIMEOUT(other.isFinished(), 30000);
        QCOMPARE(other.result(), 7);
        QCOMPARE(generator.runningCount(), 2);
    }
    for (const QString &pid : fileLines(pids))
        QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/") + pid), "the child still runs", 10000);
    settle();
}

// The product's time limit on a machine made busy by two CPU-bound processes
// per core: pictures half-way between the key frames of a 1080p video (the
// most decoding) all arrive.
void TestZKThumbnailGenerator::productLimitUnderLoad()
{
    const QString video = big1080p();
    QVERIFY(!video.isEmpty());
    // Uses the product's own kProcessTimeoutMs, replacing the test's five minutes for this test.
    ProductTimeLimit limit;
    LogCapture log;
    // Times between the key frames at 0, 10 and 20 s, with 9 and 19 lying just before a key frame.
    const QList<int> seconds{9, 19, 5, 15};
    int pictures = 0;
    {
        ZKTest::CpuHogProcesses hogs(2 * QThread::idealThreadCount());
        QCOMPARE(hogs.count(), 2 * QThread::idealThreadCount());
        ZKThumbnailGenerator generator;
        generator.setVideoFile(video);
        QSignalSpy ready(&generator, &ZKThumbnailGenerator::thumbReady);
        for (const int second : seconds)
            generator.requestThumbnail(second, 128, 0);
        QVERIFY(waitForSignals(ready, int(seconds.size()), 600000));
        settle();
        for (const int second : seconds) {
            const ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(second);
            QVERIFY(entry && entry->done);
            if (entry->image.size() == QSize(128, 72))
                ++pictures;
        }
    }
    // No child may log exit code -1, the code an unstarted child logs in missingProgram.
    QCOMPARE(log.startingWith(QStringLiteral("0|FFMPEG command:")).filter(QStringLiteral("Exit code:-1")),
             QStringList());
    QCOMPARE(pictures, int(seconds.size()));
}

// QSignalSpy, queued results and qWait need a QCoreApplication event loop, but no GUI.
QTEST_GUILESS_MAIN(TestZKThumbnailGenerator)
#include "tst_zkthumbnailgenerator.moc"
