/*
 * Checks the sync engine's accuracy on generated recording pairs whose true offset is known from
 * their settings. Each case makes or reuses a primary/secondary pair in the scratch folder and
 * extracts both as WAVs. It loads them at 22050 Hz, finds sync points automatically and checks
 * every point against the known mapping. It then warps the secondary onto the primary's timeline
 * and checks the shift, and that nothing sounds after the secondary has ended. wholeFileRun does
 * the same through syncFiles on files and checks the mono and stereo outputs, and benchmarkHour
 * times an hour-long pair against ffmpeg decoding only when an environment variable asks for it.
 */
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include "zksamples.h"
#include "zksync.h"
#include "zksyncchecks.h"
#include "zksyncfixtures.h"
#include "zktestutils.h"

#include <cmath>
#include <memory>

using ZKSync::SyncInfo;
using ZKSyncFixtures::PairSettings;

namespace {

// Sample rate both loaded WAVs must have: loadPair fails on any other, and every conversion
// between samples and seconds in this file divides by it.
const int kRate = 22050;
// Largest error allowed per point found by the automatic run, checked with the fine window.
const double kPointToleranceS = 0.003;
// Largest shift allowed between the warped track and the primary in any window the secondary
// covers.
const double kWarpToleranceS = 0.005;
// A looser limit for the whole-file run, whose points are checked without the fine window.
const double kSyncFilesToleranceS = 0.030;

// What the checks need about one pair: the settings it was made with, which fix the true mapping,
// the WAV paths, and the samples loaded from them.
struct Pair
{
    PairSettings settings;
    QString primaryWav;
    QString secondaryWav;
    ZKSamples primary;
    ZKSamples secondary;
};

// Makes the pair, extracts both recordings as the loader does, and loads them.
bool loadPair(const QString &name, const PairSettings &settings, Pair *pair, QString *log)
{
    const QString folder = ZKTest::scratchDir();
    QString primaryMedia;
    QString secondaryMedia;
    pair->settings = settings;
    pair->primaryWav = folder + QStringLiteral("/%1_primary.wav").arg(name);
    pair->secondaryWav = folder + QStringLiteral("/%1_secondary.wav").arg(name);
    // Reuse depends only on the two file names, so a name must always come with the same settings;
    // when both WAVs exist, making and extracting are skipped.
    const bool made = QFileInfo::exists(pair->primaryWav) && QFileInfo::exists(pair->secondaryWav);
    // Short-circuit order: the fixtures run only when the files are missing, loading runs only
    // after they succeed, and the rate check comes last. Any failing step returns false, and the
    // fixture calls append their output to log.
    return (made
            || (ZKSyncFixtures::makePair(folder, name, settings, &primaryMedia, &secondaryMedia, log)
                && ZKSyncFixtures::extractWav(primaryMedia, pair->primaryWav, log)
                && ZKSyncFixtures::extractWav(secondaryMedia, pair->secondaryWav, log)))
           && loadSamplesFromWav(pair->primaryWav, &pair->primary)
           && loadSamplesFromWav(pair->secondaryWav, &pair->secondary)
           && pair->primary.sampleRate == kRate && pair->secondary.sampleRate == kRate;
}

using ZKSyncChecks::PointCheck;

// Passes the pair's settings, both sample counts and kRate so the shared check can compute where
// each point should be.
PointCheck checkPoints(const Pair &pair, const QList<SyncInfo> &points, double toleranceS, bool fineWindow)
{
    return ZKSyncChecks::checkPoints(pair.settings, pair.primary.count, pair.secondary.count, kRate, points,
                                     toleranceS, fineWindow);
}

// The warped track against the primary where the secondary covers it; and
// silence past the secondary's end.
ZKSyncChecks::ShiftCheck checkWarp(const Pair &pair, const ZKSamples &warped)
{
    // Length of the secondary in seconds of its own track.
    const double secondaryS = double(pair.secondary.count) / kRate;
    ZKSyncChecks::ShiftCheck check =
        ZKSyncChecks::checkShift(pair.primary, warped, kWarpToleranceS, [&pair, secondaryS](double t) {
            return ZKSyncChecks::secondaryCovers(pair.settings, secondaryS, t);
        });
    // Where the secondary has ended (in primary time) the warped track is silent.
    const double endS = secondaryS / ZKSyncFixtures::kClockFactor - pair.settings.offsetSeconds;
    // The scan starts 10 ms past that end so samples right at the boundary don't count. Any
    // nonzero sample after that is a failure.
    for (qint64 i = qint64((endS + 0.01) * kRate); i < warped.count; ++i) {
        if (warped.data[i] != 0) {
            check.failures += QStringLiteral(" [sound at %1 s past the secondary's end at %2 s]")
                                  .arg(double(i) / kRate)
                                  .arg(endS);
            // One message for the first sounding sample is enough.
            break;
        }
    }
    return check;
}

// Output buffer of the primary's length, mono at kRate, filled by warpSamples without a cancel
// flag; a failed allocation aborts the test run.
ZKSamples warpOntoPrimary(const Pair &pair, const QList<SyncInfo> &points)
{
    ZKSamples warped;
    warped.channels = 1;
    warped.sampleRate = kRate;
    if (!warped.resize(pair.primary.count))
        qFatal("out of memory");
    ZKSync::warpSamples(points, pair.secondary, warped, nullptr);
    return warped;
}

} // namespace

class TestZKSyncAccuracy : public QObject
{
    Q_OBJECT

private slots:
    void automaticRunAndWarp_data();
    void automaticRunAndWarp();
    void wholeFileRun();
    void benchmarkHour();
};

// Each row gives the content kind, the secondary's offset in seconds and how much earlier the
// secondary stops.
void TestZKSyncAccuracy::automaticRunAndWarp_data()
{
    QTest::addColumn<int>("content");
    QTest::addColumn<double>("offsetS");
    QTest::addColumn<double>("endsEarlyS");
    QTest::newRow("speech") << int(ZKSyncFixtures::Content::Speech) << 12.345 << 0.0;
    QTest::newRow("music-like") << int(ZKSyncFixtures::Content::Music) << 12.345 << 0.0;
    QTest::newRow("offset -7.5 s") << int(ZKSyncFixtures::Content::Speech) << -7.5 << 0.0;
    QTest::newRow("secondary ends 70 s early") << int(ZKSyncFixtures::Content::Music) << 12.345 << 70.0;
}

void TestZKSyncAccuracy::automaticRunAndWarp()
{
    QFETCH(int, content);
    QFETCH(double, offsetS);
    QFETCH(double, endsEarlyS);
    PairSettings settings;
    settings.content = ZKSyncFixtures::Content(content);
    settings.offsetSeconds = offsetS;
    settings.secondaryEndsEarlySeconds = endsEarlyS;
    Pair pair;
    QString log;
    // Every character of the data tag outside lowercase letters and digits becomes '_', so "offset
    // -7.5 s" gives "offset__7_5_s" and each row has its own files.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^a-z0-9]")), QStringLiteral("_"));
    // On failure only the last 2000 characters of the fixture log are shown.
    QVERIFY2(loadPair(name, settings, &pair, &log), qPrintable(log.right(2000)));

    const QList<SyncInfo> points = ZKSync::autoSyncPoints(pair.primary, pair.secondary, nullptr);
    // checked counts only points whose window lies inside both tracks, so at least four of them
    // must be tested, not just found.
    QVERIFY(points.size() >= 4);
    const PointCheck pointCheck = checkPoints(pair, points, kPointToleranceS, true);
    qInfo("%d points, %d with their window in both tracks, worst %.3f ms", int(points.size()), pointCheck.checked,
          pointCheck.worstErrorS * 1000.0);
    QVERIFY(pointCheck.checked >= 4);
    QVERIFY2(pointCheck.failures.isEmpty(), qPrintable(pointCheck.failures));

    const ZKSamples warped = warpOntoPrimary(pair, points);
    const ZKSyncChecks::ShiftCheck warpCheck = checkWarp(pair, warped);
    qInfo("warp: %d windows, worst %.3f ms", warpCheck.windows, warpCheck.worstShiftS * 1000.0);
    // At least three covered windows must have been compared for the warp check to mean anything.
    QVERIFY(warpCheck.windows >= 3);
    QVERIFY2(warpCheck.failures.isEmpty(), qPrintable(warpCheck.failures));
}

void TestZKSyncAccuracy::wholeFileRun()
{
    PairSettings settings;
    Pair pair;
    QString log;
    // Uses the same name as the speech row above, so whichever test runs first makes the files and
    // the other reuses them.
    QVERIFY2(loadPair(QStringLiteral("speech"), settings, &pair, &log), qPrintable(log.right(2000)));

    ZKSync::SyncParams params;
    params.primaryPath = pair.primaryWav;
    params.secondaryPath = pair.secondaryWav;
    params.monoOutputPath = ZKTest::scratchDir() + QStringLiteral("/synced_mono.wav");
    params.stereoOutputPath = ZKTest::scratchDir() + QStringLiteral("/synced_stereo.wav");
    // The automatic run's windows for 170 s.
    params.fineWindowSeconds = 17;
    params.coarseWindowSeconds = 5;
    params.segmentSeconds = 600;
    ZKSync::SyncResult result;
    // syncFiles reads both WAVs from disk and writes both outputs; on failure result.error carries
    // the message shown.
    QVERIFY2(ZKSync::syncFiles(params, &result), qPrintable(result.error.message));
    QCOMPARE(result.error.code, 0);
    QVERIFY(result.elapsedMs > 0);
    QVERIFY2(result.correlation > 0.5, qPrintable(QString::number(result.correlation)));
    QVERIFY(result.points.size() >= 4);
    // Checked without the fine window and against the looser 30 ms limit.
    const PointCheck check = checkPoints(pair, result.points, kSyncFilesToleranceS, false);
    qInfo("%d points, worst %.3f ms", check.checked, check.worstErrorS * 1000.0);
    QVERIFY(check.checked >= 4);
    QVERIFY2(check.failures.isEmpty(), qPrintable(check.failures));

    ZKSamples mono;
    QVERIFY(loadSamplesFromWav(params.monoOutputPath, &mono));
    // The mono output lies on the primary's timeline, so it must have exactly the primary's sample
    // count.
    QCOMPARE(mono.count, pair.primary.count);
    QCOMPARE(mono.channels, 1);
    ZKSamples stereoLeft;
    QVERIFY(loadSamplesFromWav(params.stereoOutputPath, &stereoLeft));
    QCOMPARE(stereoLeft.channels, 2);
    // The first mono.count values of the stereo data must equal the mono output.
    QVERIFY(std::equal(mono.data, mono.data + mono.count, stereoLeft.data));
}

// By hand: KELVANE_SYNC_BENCHMARK=1. An hour-long pair; the automatic run
// plus the warp against ffmpeg decoding the two files.
void TestZKSyncAccuracy::benchmarkHour()
{
    // Skipped unless the variable is set, because it makes an hour of audio and runs ffmpeg.
    if (qEnvironmentVariableIsEmpty("KELVANE_SYNC_BENCHMARK"))
        QSKIP("benchmark: set KELVANE_SYNC_BENCHMARK=1 to run it");
    PairSettings settings;
    settings.primarySeconds = 3600.0;
    const QString folder = ZKTest::scratchDir();
    QString primaryMedia;
    QString secondaryMedia;
    QString log;
    // Always makes the pair afresh; unlike loadPair, there is no check for existing files.
    QVERIFY2(ZKSyncFixtures::makePair(folder, QStringLiteral("hour"), settings, &primaryMedia, &secondaryMedia, &log),
             qPrintable(log.right(2000)));
    Pair pair;
    pair.settings = settings;
    pair.primaryWav = folder + QStringLiteral("/hour_primary.wav");
    pair.secondaryWav = folder + QStringLiteral("/hour_secondary.wav");
    QVERIFY(ZKSyncFixtures::extractWav(primaryMedia, pair.primaryWav, &log));
    QVERIFY(ZKSyncFixtures::extractWav(secondaryMedia, pair.secondaryWav, &log));
    QVERIFY(loadSamplesFromWav(pair.primaryWav, &pair.primary));
    QVERIFY(loadSamplesFromWav(pair.secondaryWav, &pair.secondary));

    // Engine time covers finding the points and the warp together.
    QElapsedTimer timer;
    timer.start();
    const QList<SyncInfo> points = ZKSync::autoSyncPoints(pair.primary, pair.secondary, nullptr);
    const ZKSamples warped = warpOntoPrimary(pair, points);
    const qint64 engineMs = timer.elapsed();

    timer.restart();
    // ffmpeg decodes the audio of both media files into the null muxer, which gives the baseline
    // cost of just reading them.
    QVERIFY(ZKTest::runFfmpeg({QStringLiteral("-i"), primaryMedia, QStringLiteral("-i"), secondaryMedia,
                               QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"),
                               QStringLiteral("1:a"), QStringLiteral("-f"), QStringLiteral("null"),
                               QStringLiteral("-")},
                              nullptr, 600000));
    const qint64 ffmpegMs = timer.elapsed();

    // The point errors are only printed here; the benchmark asserts no more than that some points
    // were found.
    const PointCheck check = checkPoints(pair, points, kPointToleranceS, true);
    qInfo("engine %lld ms, ffmpeg decoding %lld ms, ratio %.3f; %d points (%d checked), worst error %.3f ms",
          engineMs, ffmpegMs, double(engineMs) / double(ffmpegMs), int(points.size()), check.checked,
          check.worstErrorS * 1000.0);
    QVERIFY(!points.isEmpty());
}

QTEST_GUILESS_MAIN(TestZKSyncAccuracy)
#include "tst_zksyncaccuracy.moc"
