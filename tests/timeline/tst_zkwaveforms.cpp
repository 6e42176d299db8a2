/*
 * Tests a waveform extractor that derives from QThread. It runs an ffmpeg-style program on a media
 * file and builds one ZKSamplesPeaks table per audio stream. It paints those tables into cached
 * tiles at one gain shared by all streams. The helpers create the media fixtures once in a scratch
 * directory and reuse them while the files exist. Fake runner scripts, set through setProgramPath,
 * stand in for the program to simulate failing or hanging extractions. The tests check that
 * streamCount is 0 when idle and -1 while a run is under way, and cover clear() cancellation, tile
 * caching and column geometry.
 */
#include <QtTest>

#include "zksamplespeaks.h"
#include "zkshellscript.h"
#include "zktestutils.h"
#include "zkwaveforms.h"

#include <QPainter>

namespace {

QString scratch(const QString &name)
{
    // Files are keyed only by name, so every test asking for the same name gets the same file.
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

// Video at index 0, then a loud (0.8), a quiet (0.2) and a silent audio stream.
QString threeAudioStreams()
{
    const QString path = scratch(QStringLiteral("three-audio.mkv"));
    // A file left from an earlier run is reused as is, so the ffmpeg call below runs at most once
    // per scratch directory.
    if (QFile::exists(path))
        return path;
    // The silent anullsrc input never ends by itself, so -t 3 bounds it. Mapping the inputs in
    // order puts the audio streams in the order loud, quiet, silent. pcm_s16le makes the
    // amplitudes land on the 16-bit scale, so 0.8 becomes about 26214.
    const bool ok = ZKTest::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=3", "-f", "lavfi", "-i",
         "aevalsrc=0.8*sin(2*PI*300*t):s=8000:d=3", "-f", "lavfi", "-i", "aevalsrc=0.2*sin(2*PI*500*t):s=44100:d=3",
         "-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "3", "-map", "0", "-map", "1", "-map", "2", "-map", "3",
         "-c:v", "ffv1", "-c:a", "pcm_s16le", path});
    // An empty string marks a failed generation, which initTestCase rejects.
    return ok ? path : QString();
}

QString videoWithoutAudio()
{
    const QString path = scratch(QStringLiteral("no-audio.mkv"));
    if (QFile::exists(path))
        return path;
    const bool ok = ZKTest::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2", "-c:v", "ffv1", path});
    return ok ? path : QString();
}

QString writeScript(const QString &name, const QByteArray &body)
{
    // The returned path is handed to setProgramPath in place of the real program.
    return ZKTest::writeShellScript(scratch(name), body);
}

// Rows of the image holding any painted pixel: (first, last), or (-1, -1).
QPair<int, int> paintedRows(const QImage &image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The image starts fully transparent, so any nonzero alpha means the waveform touched
            // that row.
            if (qAlpha(image.pixel(x, y)) != 0) {
                if (first < 0)
                    first = y;
                last = y;
                // One painted pixel is enough to mark the row, so the rest of its columns are
                // skipped.
                break;
            }
        }
    }
    return {first, last};
}

// The default height of 101 puts the middle row at (101 - 1) / 2 = 50, which is the row the silent
// stream must land on.
QImage draw(ZKWaveforms &waveforms, int track, double startS, double pixelsPerSecond, QSize size = QSize(200, 101))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The extractor's own gain is passed back in, so every track is drawn at the common scale that
    // the tests compare against.
    waveforms.drawWaveform(track, &painter, QRect(QPoint(0, 0), size), startS, pixelsPerSecond, waveforms.gain());
    return image;
}

bool waitForRun(ZKWaveforms &waveforms, int timeoutMs = 60000)
{
    // The spy is created before the state check, so a finished signal emitted between the check
    // and the wait is not missed.
    QSignalSpy spy(&waveforms, &QThread::finished);
    // A count other than -1 on a stopped thread means the run has already ended and nothing is
    // left to wait for.
    if (!waveforms.isRunning() && waveforms.streamCount() != -1)
        return true;
    // A timeout still counts as done once the count has left -1.
    return spy.wait(timeoutMs) || waveforms.streamCount() != -1;
}

} // namespace

class TestZKWaveforms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Builds both fixture files up front, so no single test pays for or fails on their
        // creation.
        QVERIFY(!threeAudioStreams().isEmpty());
        QVERIFY(!videoWithoutAudio().isEmpty());
    }

    void streamsShareOneScale()
    {
        ZKWaveforms waveforms;
        QCOMPARE(waveforms.streamCount(), 0);
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        // Right after start the count is -1, meaning streams are not known yet, not zero.
        QCOMPARE(waveforms.streamCount(), -1);
        QVERIFY(waitForRun(waveforms));
        // Only the three audio streams count; the video stream at index 0 gets no table.
        QCOMPARE(waveforms.streamCount(), 3);

        const ZKSamplesPeaks *loud = waveforms.peaks(0);
        const ZKSamplesPeaks *quiet = waveforms.peaks(1);
        const ZKSamplesPeaks *silent = waveforms.peaks(2);
        QVERIFY(loud && quiet && silent);
        // An index past the last stream gives null rather than a table.
        QVERIFY(!waveforms.peaks(3));
        QCOMPARE(loud->samplesPerBin, quint16(10));
        // Ten samples in 5 ms works out to 2000 samples a second in the tables.
        QCOMPARE(loud->binDuration, 0.005);
        QVERIFY(qAbs(loud->duration - 3.0) < 0.05);
        const ZKSamplesPeaks::Bin loudPeak = loud->minMaxBetween(0, loud->duration);
        const ZKSamplesPeaks::Bin quietPeak = quiet->minMaxBetween(0, quiet->duration);
        const ZKSamplesPeaks::Bin silentPeak = silent->minMaxBetween(0, silent->duration);
        // The expected peak is 0.8 * 32767 ≈ 26214, with a tolerance of 800.
        QVERIFY2(qAbs(loudPeak.max - 0.8 * 32767) < 800, qPrintable(QString::number(loudPeak.max)));
        // The expected peak is 0.2 * 32767 ≈ 6553, with a tolerance of 400.
        QVERIFY2(qAbs(quietPeak.max - 0.2 * 32767) < 400, qPrintable(QString::number(quietPeak.max)));
        QCOMPARE(silentPeak.min, qint16(0));
        QCOMPARE(silentPeak.max, qint16(0));

        const int loudest = qMax(qAbs(int(loudPeak.min)), qAbs(int(loudPeak.max)));
        // The gain brings the loudest absolute sample to full scale: a peak of 26214 gives 32767 /
        // 26214 ≈ 1.25. The quieter streams do not change it.
        QCOMPARE(waveforms.gain(), 32767.0 / loudest);

        // The loud stream fills the row, the quiet one a quarter of it, the silent one a line.
        const auto loudRows = paintedRows(draw(waveforms, 0, 0.0, 50.0));
        const auto quietRows = paintedRows(draw(waveforms, 1, 0.0, 50.0));
        const auto silentRows = paintedRows(draw(waveforms, 2, 0.0, 50.0));
        QVERIFY2(loudRows.first <= 1 && loudRows.second >= 99,
                 qPrintable(QStringLiteral("%1 %2").arg(loudRows.first).arg(loudRows.second)));
        const int quietSpan = quietRows.second - quietRows.first;
        QVERIFY2(quietSpan >= 20 && quietSpan <= 30, qPrintable(QString::number(quietSpan)));
        QCOMPARE(silentRows.first, 50);
        QCOMPARE(silentRows.second, 50);

        // Outside the list nothing is painted.
        QCOMPARE(paintedRows(draw(waveforms, 3, 0.0, 50.0)).first, -1);
        QCOMPARE(paintedRows(draw(waveforms, -1, 0.0, 50.0)).first, -1);
    }

    void videoWithoutAudioHasNoRows()
    {
        ZKWaveforms waveforms;
        // start accepts a file with no audio; the run then simply ends with zero streams.
        QVERIFY(waveforms.start(videoWithoutAudio(), 0));
        QVERIFY(waitForRun(waveforms));
        QCOMPARE(waveforms.streamCount(), 0);
        // With no audio to measure, the gain keeps its initial value.
        QCOMPARE(waveforms.gain(), ZKWaveforms::kInitialGain);
    }

    void missingFileHasNoRows()
    {
        ZKWaveforms waveforms;
        // start still returns true for a missing file; the failure shows only as zero streams once
        // the run ends.
        QVERIFY(waveforms.start(scratch(QStringLiteral("does-not-exist.mkv")), 0));
        QVERIFY(waitForRun(waveforms));
        QCOMPARE(waveforms.streamCount(), 0);
    }

    void missingRunnerEndsSoon()
    {
        ZKWaveforms waveforms;
        // The runner path names no existing program, and the run must still end well inside the
        // timeout.
        waveforms.setProgramPath(scratch(QStringLiteral("no-such-ffmpeg")));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        QVERIFY(waitForRun(waveforms, 10000));
        QVERIFY(timer.elapsed() < 10000);
        QCOMPARE(waveforms.streamCount(), 0);
    }

    // A failing extraction ends the run; the tables of earlier streams stay.
    void failingRunnerEndsRun()
    {
        const QString counter = scratch(QStringLiteral("calls"));
        // Removing the counter makes its line count equal the number of runner calls in this test.
        QFile::remove(counter);
        // The first call runs the real program, every later one fails.
        const QString fake = writeScript(QStringLiteral("fail-ffmpeg"),
                                         "echo x >> '" + counter.toUtf8() + "'\n"
                                         "if [ \"$(wc -l < '" + counter.toUtf8() + "')\" -eq 1 ]; then exec '"
                                             + ZKTest::ffmpegProgram().toUtf8() + "' \"$@\"; fi\n"
                                         "exit 1\n");
        // The counter ends with exactly two lines: one call passed to the real program and one
        // failed, after which the run makes no more calls. The first stream's table survives.
        ZKWaveforms waveforms;
        waveforms.setProgramPath(fake);
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        QVERIFY(waitForRun(waveforms, 30000));
        QCOMPARE(waveforms.streamCount(), 1);
        const ZKSamplesPeaks *loud = waveforms.peaks(0);
        QVERIFY(loud);
        QVERIFY(loud->minMaxBetween(0, loud->duration).max > 20000);
        QFile file(counter);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("x\nx\n"));
    }

    void startDuringRunIsRefused()
    {
        ZKWaveforms waveforms;
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        // Both an immediate and a delayed start are refused while a run is going, and the refused
        // delayed one is not queued either.
        QVERIFY(!waveforms.start(videoWithoutAudio(), 0));
        QVERIFY(!waveforms.start(videoWithoutAudio(), 500));
        QVERIFY(waitForRun(waveforms));
        QCOMPARE(waveforms.mediaPath(), threeAudioStreams());
        QCOMPARE(waveforms.streamCount(), 3);
        // Waiting past the refused 500 ms delay shows that no second run sneaks in later.
        QTest::qWait(800);
        QVERIFY(!waveforms.isRunning());
        QCOMPARE(waveforms.streamCount(), 3);
    }

    void delayedStartClearsAtOnce()
    {
        ZKWaveforms waveforms;
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        QVERIFY(waitForRun(waveforms));
        QCOMPARE(waveforms.streamCount(), 3);

        QSignalSpy cleared(&waveforms, &ZKWaveforms::cleared);
        QSignalSpy started(&waveforms, &QThread::started);
        QElapsedTimer timer;
        timer.start();
        // A delayed start clears the old tables and emits cleared at once, before the thread
        // starts.
        QVERIFY(waveforms.start(videoWithoutAudio(), 1000));
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(waveforms.streamCount(), 0);
        // Halfway through the 1000 ms delay the thread must not have started yet.
        QTest::qWait(500);
        QCOMPARE(started.count(), 0);
        QVERIFY(started.wait(3000));
        QVERIFY(timer.elapsed() >= 1000);
        QVERIFY(waitForRun(waveforms));
        QCOMPARE(waveforms.streamCount(), 0);
        // The run itself does not emit cleared a second time.
        QCOMPARE(cleared.count(), 1);
    }

    void clearWhileIdle()
    {
        ZKWaveforms waveforms;
        QSignalSpy cleared(&waveforms, &ZKWaveforms::cleared);
        // Clearing an empty extractor emits nothing.
        waveforms.clear();
        QCOMPARE(cleared.count(), 0);
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        QVERIFY(waitForRun(waveforms));
        // One draw creates one cached tile, which clear() must drop along with the tables.
        draw(waveforms, 0, 0.0, 50.0);
        QCOMPARE(waveforms.tileCount(), 1);
        waveforms.clear();
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(waveforms.streamCount(), 0);
        QCOMPARE(waveforms.tileCount(), 0);
        // A second clear finds nothing to drop and stays silent.
        waveforms.clear();
        QCOMPARE(cleared.count(), 1);
    }

    // clear() before a delayed run begins: the old file is not extracted later.
    void clearCancelsDelayedStart()
    {
        ZKWaveforms waveforms;
        QSignalSpy started(&waveforms, &QThread::started);
        QVERIFY(waveforms.start(threeAudioStreams(), 200));
        // Clearing within the 200 ms delay cancels the pending run.
        waveforms.clear();
        QTest::qWait(600);
        QCOMPARE(started.count(), 0);
        QCOMPARE(waveforms.streamCount(), 0);
        // A later start still works, and the thread starts exactly once, so the cancelled run
        // never started.
        QVERIFY(waveforms.start(videoWithoutAudio(), 0));
        QVERIFY(waitForRun(waveforms));
        QCOMPARE(started.count(), 1);
    }

    // clear() while ffmpeg hangs: the run ends soon and keeps nothing.
    void clearDuringRun()
    {
        // exec replaces the shell with a 30 s sleep, so the run hangs until it is stopped.
        const QString fake = writeScript(QStringLiteral("hang-ffmpeg"), "exec sleep 30\n");
        ZKWaveforms waveforms;
        waveforms.setProgramPath(fake);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        QTest::qWait(300);
        // At 300 ms the hanging runner keeps the thread alive.
        QVERIFY(waveforms.isRunning());
        waveforms.clear();
        QVERIFY(waitForRun(waveforms, 10000));
        // The run must end far sooner than the 30 s sleep once clear() is called.
        QVERIFY(timer.elapsed() < 10000);
        QCOMPARE(waveforms.streamCount(), 0);
    }

    // clear() at any moment of real runs never leaves half-built tables behind.
    void clearStress()
    {
        ZKWaveforms waveforms;
        // The waits step from 0 to 165 ms in 15 ms steps, so clear() hits the run at different
        // stages each time.
        for (int i = 0; i < 12; ++i) {
            QVERIFY(waveforms.start(threeAudioStreams(), 0));
            QTest::qWait(i * 15);
            waveforms.clear();
            QVERIFY(waitForRun(waveforms, 20000));
            // When waitForRun returns, either the thread has stopped or it has already dropped its
            // tables.
            QVERIFY(!waveforms.isRunning() || waveforms.streamCount() == 0);
            // Polls until the thread has fully stopped before the next start, since start is
            // refused during a run.
            QTRY_VERIFY(!waveforms.isRunning());
            QCOMPARE(waveforms.streamCount(), 0);
        }
        // After all the cancelled runs, a full run must still find all three streams.
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        QVERIFY(waitForRun(waveforms));
        QCOMPARE(waveforms.streamCount(), 3);
    }

    void destroyDuringRun()
    {
        const QString fake = writeScript(QStringLiteral("hang-ffmpeg"), "exec sleep 30\n");
        auto *waveforms = new ZKWaveforms;
        waveforms->setProgramPath(fake);
        QVERIFY(waveforms->start(threeAudioStreams(), 0));
        QTest::qWait(300);
        QElapsedTimer timer;
        timer.start();
        // The destructor must stop the hanging run in well under 5 s instead of waiting out the
        // sleep.
        delete waveforms;
        QVERIFY(timer.elapsed() < 5000);
    }

    void tilesAreCachedAndEvicted()
    {
        ZKWaveforms waveforms;
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        QVERIFY(waitForRun(waveforms));
        const QImage first = draw(waveforms, 0, 0.0, 100.0);
        QCOMPARE(waveforms.tileCount(), 1);
        // An identical view reuses the cached tile: the image is the same and no tile is added.
        QCOMPARE(draw(waveforms, 0, 0.0, 100.0), first);
        QCOMPARE(waveforms.tileCount(), 1);
        // A scroll by a fraction of a millisecond far into the file is a new view.
        draw(waveforms, 0, 3600.0, 100.0);
        QCOMPARE(waveforms.tileCount(), 2);
        // A 0.1 ms shift is enough to make a distinct tile.
        draw(waveforms, 0, 3600.0001, 100.0);
        QCOMPARE(waveforms.tileCount(), 3);
        // Forty draws alternating between tracks 0 and 1 at starts 0, 0.05, up to 1.95 s give
        // distinct views, and the cache stops growing at kMaxTiles.
        for (int i = 0; i < 40; ++i)
            draw(waveforms, i % 2, i * 0.05, 100.0);
        QCOMPARE(waveforms.tileCount(), ZKWaveforms::kMaxTiles);
    }

    // Rectangles whose coordinates run together into the same digits
    // ("1" "23" "100" "72" and "12" "3" "100" "72") get tiles of their own size.
    void tileKeysKeepCoordinatesApart()
    {
        ZKWaveforms waveforms;
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        QVERIFY(waitForRun(waveforms));
        // Both rectangles end at right 100 and bottom 72, since right = 1 + 100 - 1 = 12 + 89 - 1
        // and bottom = 23 + 50 - 1 = 3 + 70 - 1.
        const QRect wide(1, 23, 100, 50);
        const QRect tall(12, 3, 89, 70);
        QCOMPARE(wide.right(), tall.right());
        QCOMPARE(wide.bottom(), tall.bottom());
        QImage image(QSize(120, 80), QImage::Format_ARGB32_Premultiplied);
        for (const QRect &rect : {wide, tall}) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            waveforms.drawWaveform(0, &painter, rect, 0.5, 50.0, waveforms.gain());
            painter.end();
            const auto rows = paintedRows(image);
            // The painting must span each rectangle's own top to bottom within a pixel, which a
            // tile drawn for the other rectangle's size would miss.
            QVERIFY2(rows.first <= rect.top() + 1 && rows.second >= rect.bottom() - 1,
                     qPrintable(QStringLiteral("%1 to %2").arg(rows.first).arg(rows.second)));
        }
        // The two rectangles must land in two separate tiles.
        QCOMPARE(waveforms.tileCount(), 2);
    }

    // Zoomed in to ten columns per 5 ms bin, every column of the loud stream
    // still spans its bin's full swing, not only columns crossing a bin edge.
    void zoomedInColumnsKeepTheirBin()
    {
        ZKWaveforms waveforms;
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        QVERIFY(waitForRun(waveforms));
        // At 2000 px/s a column is 0.5 ms, so ten columns share one 5 ms bin. The 300 Hz tone
        // repeats every 3.3 ms, so each bin holds a full swing near ±0.8.
        const QImage image = draw(waveforms, 0, 1.0, 2000.0, QSize(200, 101));
        for (int x = 0; x < image.width(); ++x) {
            int first = -1;
            int last = -1;
            for (int y = 0; y < image.height(); ++y) {
                if (qAlpha(image.pixel(x, y)) != 0) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
            }
            // Near-full height in a 101-row image means rows 5 to 95 at least.
            QVERIFY2(first <= 5 && last >= 95,
                     qPrintable(QStringLiteral("column %1: %2 to %3").arg(x).arg(first).arg(last)));
        }
    }

    // A painted column spans exactly the scaled minimum and maximum of its bins.
    void columnGeometry()
    {
        ZKWaveforms waveforms;
        QVERIFY(waveforms.start(threeAudioStreams(), 0));
        QVERIFY(waitForRun(waveforms));
        const ZKSamplesPeaks *loud = waveforms.peaks(0);
        QVERIFY(loud);
        const double pps = 40.0; // 25 ms, five bins per column
        const QImage image = draw(waveforms, 0, 1.0, pps, QSize(10, 64));
        // For a 64-row image the middle row is 31.
        const int mid = (64 - 1) / 2;
        // Scaled samples map the 16-bit range onto 64 rows. At a gain of about 1.25, a min of
        // -26214 gives 31 - 32 = -1 and a max gives 63.
        const double scale = waveforms.gain() * 64 / 65536.0;
        for (int x = 0; x < 10; ++x) {
            const double t = 1.0 + x / pps;
            const ZKSamplesPeaks::Bin bin = loud->minMaxBetween(t, t + 1 / pps);
            // int() truncates toward zero, matching how rows are picked for the comparison below.
            const int top = int(mid + scale * bin.min);
            const int bottom = int(mid + scale * bin.max);
            int first = -1;
            int last = -1;
            for (int y = 0; y < image.height(); ++y) {
                if (qAlpha(image.pixel(x, y)) != 0) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
            }
            // Values outside the image are clamped to rows 0 and 63, so the -1 from the example
            // becomes 0.
            QCOMPARE(first, qMax(0, qMin(top, bottom)));
            QCOMPARE(last, qMin(63, qMax(top, bottom)));
        }
    }
};

QTEST_MAIN(TestZKWaveforms)
#include "tst_zkwaveforms.moc"
