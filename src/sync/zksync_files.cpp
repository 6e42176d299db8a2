/*
 * Runs a whole-file synchronisation: it loads both WAV tracks, refuses tracks the search cannot
 * measure, builds loudness envelopes, finds and refines sync points, warps the secondary onto the
 * primary time axis, measures the correlation of the result and writes the requested outputs.
 * Every exit goes through finish, which records the elapsed time and copies the run into the
 * caller's result. Points found before a later failure or cancel therefore still reach the caller.
 * Progress text goes to the caller's reporter, or to a local one when none is given.
 */
#include "zksync.h"

#include "zksamples.h"
#include "zksyncprogress.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace ZKSync {

namespace {

// Below this rate the fine steps of the search and the refinement vanish.
const int kMinimumFileRate = 2000;

QString tr(const char *text)
{
    return QCoreApplication::translate("ZKSync", text);
}

// Refuses tracks the search cannot measure; empty text when both are usable.
QString refusalReason(const ZKSamples &primary, const ZKSamples &secondary)
{
    // The rates must match because every position is a sample count at the primary's rate. This
    // check runs first, so 44100 Hz against 1000 Hz is reported as a mismatch, not as a low rate.
    if (primary.sampleRate != secondary.sampleRate) {
        return tr("The sample rates of the input files differ (%1 Hz and %2 Hz)")
            .arg(primary.sampleRate)
            .arg(secondary.sampleRate);
    }
    // Below 2000 Hz the rate/2000 step of fineAlign is 0, and autoRefine returns an empty list.
    if (primary.sampleRate < kMinimumFileRate) {
        return tr("The sample rate of the input files is too low (%1 Hz, at least %2 Hz needed)")
            .arg(primary.sampleRate)
            .arg(kMinimumFileRate);
    }
    return QString();
}

} // namespace

bool syncFiles(const SyncParams &params, SyncResult *result)
{
    QElapsedTimer timer;
    timer.start();
    SyncResult run;
    Progress ownProgress;
    Progress *progress = params.progress ? params.progress : &ownProgress;
    const CancelFlag *cancel = params.cancelFlag;

    // The result pointer may be null; the run is then timed but not handed back.
    auto finish = [&](bool ok) {
        run.elapsedMs = timer.elapsed();
        if (result)
            *result = run;
        return ok;
    };
    auto fail = [&](const QString &message, int code) {
        run.error = ZK::Error(message, code);
        return finish(false);
    };

    progress->setTotal(0);
    progress->setCurrent(0);
    progress->setText(tr("Reading audio streams"));

    ZKSamples primary;
    ZKSamples secondary;
    if (!loadSamplesFromWav(params.primaryPath, &primary))
        return fail(tr("Failed to open input files"), 1);
    // A cancel is not an error: the run ends here with true and with no points.
    if (isCancelled(cancel))
        return finish(true);
    if (!loadSamplesFromWav(params.secondaryPath, &secondary))
        return fail(tr("Failed to open input files"), 1);
    const QString refused = refusalReason(primary, secondary);
    if (!refused.isEmpty())
        return fail(refused, 1);

    const int rate = primary.sampleRate;
    // The spacing is capped at a quarter of the primary's length. For example, a 120 s primary
    // gives 30 s even when 600 s is asked for.
    const int segmentSeconds =
        std::min(params.segmentSeconds, int(double(primary.count) / double(rate) * 0.25));
    ZKSamples envelopeA;
    ZKSamples envelopeB;
    if (!smoothSamples(primary, kEnvelopeWindow, envelopeA) || !smoothSamples(secondary, kEnvelopeWindow, envelopeB))
        return fail(tr("Failed to open input files"), 1);
    if (isCancelled(cancel))
        return finish(true);

    progress->setText(tr("Finding sync offset"));
    findSyncPoints(envelopeA, envelopeB, segmentSeconds, params.coarseWindowSeconds, params.fineWindowSeconds,
                   &run.points, cancel);
    // Emptiness is checked before the cancel, so a search cancelled with no points reports failure
    // code 2.
    if (run.points.isEmpty())
        return fail(tr("Synchronization failed"), 2);
    if (isCancelled(cancel))
        return finish(true);

    progress->setText(tr("Offset found, syncing..."));
    autoRefine(envelopeA, envelopeB, run.points, &run.points, cancel);
    ZKSamples warped;
    warped.channels = 1;
    warped.sampleRate = rate;
    if (!warped.resize(primary.count))
        return fail(tr("Synchronization failed"), 2);
    warpSamples(run.points, secondary, warped, cancel);

    ZKSamples envelopeWarped;
    // The correlation stays at -1 when smoothing fails. The stride is rate/1000 samples but at
    // least 1, so 48000 Hz compares every 48th sample.
    if (smoothSamples(warped, kEnvelopeWindow, envelopeWarped) && primary.count > 1) {
        run.correlation = pearsonCorrelation(envelopeA.data, envelopeWarped.data, int(primary.count - 1),
                                             std::max(1, int(rate / 1000.0)));
    }

    progress->setText(tr("Saving synchronized stream"));
    // Stereo holds the warped secondary on the left and the primary on the right. It is written
    // before mono, so a stereo failure leaves the mono file unwritten.
    if (!params.stereoOutputPath.isEmpty()
        && !saveSamplesToWav(warped.data, primary.data, int(warped.count), rate, params.stereoOutputPath))
        return fail(tr("Failed to generate output file\nFile:") + params.stereoOutputPath, 2);
    if (!params.monoOutputPath.isEmpty()
        && !saveSamplesToWav(warped.data, nullptr, int(warped.count), rate, params.monoOutputPath))
        return fail(tr("Failed to generate output file\nFile:") + params.monoOutputPath, 2);
    return finish(true);
}

} // namespace ZKSync
