/*
 * Finds where one recording lines up with another by Pearson correlation of their 16-bit samples.
 * findSyncPoints() correlates one window of track A, at its first sound from the middle on,
 * against every step of track B and sorts the hits by correlation. It then tries each hit's offset
 * in turn, searching ±5 s around nseg + 1 evenly spaced points of A, and keeps the first offset
 * whose points all pass kMinCorrelation. autoRefine() searches ±0.5 s around each of those points
 * at a finer step. Silent blocks at or below the lower of the two tracks' mean positive levels are
 * skipped, and cancellation empties the result.
 */
#include "zksync.h"

#include "zksamples.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ZKSync {

namespace {

// Silence is skipped in blocks of this many samples.
const qint64 kSilenceBlock = 200;
// Lowest correlation a coarse candidate or a fine point must exceed.
const double kMinCorrelation = 0.1;
// Stride of the correlations of fineAlign and autoRefine.
const int kFineAlignStride = 8;
// autoRefine() correlates only every 128th sample of each window.
const int kRefineStride = 128;

bool silentBlock(const ZKSamples &track, qint64 index, qint64 count, qint16 threshold)
{
    // An out-of-range block counts as not silent, which stops skipSilence() at the end of the
    // track.
    if (index < 0 || count < 0 || index + count > track.count)
        return false;
    const qint16 *data = track.data + index;
    for (qint64 i = 0; i < count; ++i) {
        if (data[i] > threshold)
            return false;
    }
    return true;
}

// Moves p over whole silent blocks of the track.
qint64 skipSilence(const ZKSamples &track, qint64 p, qint16 threshold)
{
    // Only whole blocks are tested; with 1000 samples, the last block tested starts at 800.
    while (p <= track.count - kSilenceBlock && silentBlock(track, p, kSilenceBlock, threshold))
        p += kSilenceBlock;
    return p;
}

double boundedCorrelation(const ZKSamples &a, qint64 posA, const ZKSamples &b, qint64 posB, qint64 length,
                          int stride)
{
    // A window that does not fit both tracks gives kOutOfTrack. The kMaxCount bound keeps the int
    // conversion below in range.
    if (posA < 0 || posB < 0 || length < 0 || posA + length > a.count || posB + length > b.count
        || length > ZKSamples::kMaxCount)
        return kOutOfTrack;
    if (length == 0)
        return 0.0;
    return pearsonCorrelation(a.data + posA, b.data + posB, int(length), stride);
}

qint16 silenceThreshold(const ZKSamples &a, const ZKSamples &b)
{
    // The quieter track sets the threshold, truncated to a 16-bit value.
    const float mean = std::min(meanPositive(a), meanPositive(b));
    return qint16(std::clamp(int(mean), -32768, 32767));
}

} // namespace

double pearsonCorrelation(const qint16 *a, const qint16 *b, int length, int stride)
{
    if (length <= 0 || stride < 1 || !a || !b)
        return 0.0;
    // The means divide by length / stride, not by the number of samples taken.
    const double n = double(length) / double(stride);
    double sumA = 0.0;
    double sumB = 0.0;
    const qint16 firstA = a[0];
    const qint16 firstB = b[0];
    bool constantA = true;
    bool constantB = true;
    // With length 10 and stride 4, the loop takes i = 0, 4 and 8, three samples, while n is 2.5.
    for (qint64 i = 0; i < length; i += stride) {
        sumA += a[i];
        sumB += b[i];
        constantA = constantA && a[i] == firstA;
        constantB = constantB && b[i] == firstB;
    }
    // A constant run carries no shape to compare; with the means above it
    // would otherwise come out as +1 or -1.
    if (constantA || constantB)
        return 0.0;
    const double meanA = sumA / n;
    const double meanB = sumB / n;
    double sumAB = 0.0;
    double sumAA = 0.0;
    double sumBB = 0.0;
    // The second pass sums deviations from those means. The ratio returned is the cosine of two
    // vectors, so it stays within [-1, 1].
    for (qint64 i = 0; i < length; i += stride) {
        const double da = a[i] - meanA;
        const double db = b[i] - meanB;
        sumAB += da * db;
        sumAA += da * da;
        sumBB += db * db;
    }
    const double denominator = std::sqrt(sumAA * sumBB);
    if (denominator == 0.0)
        return 0.0;
    return sumAB / denominator;
}

bool smoothSamples(const ZKSamples &source, int window, ZKSamples &output, int start, int end)
{
    output.sampleRate = source.sampleRate;
    // A start or end of -1 stands for the track's start or end; output holds only the range first
    // to last.
    const qint64 first = start == -1 ? 0 : start;
    const qint64 last = end == -1 ? source.count : end;
    if (first < 0 || last < 0 || first > last || last > source.count || window < 1)
        return false;
    const qint64 length = last - first;
    if (output.count != length && !output.resize(length))
        return false;

    const float windowF = float(window);
    const int half = int(windowF * 0.5f);
    const qint16 *in = source.data;
    qint16 *out = output.data;
    float sum = 0.0f;
    // Running average of absolute values over window samples. With window 4 and half 2, the first
    // write is at i − first = 4, into index 2, averaging samples 1 to 4. Entries before window −
    // half and the last half entries are not written.
    for (qint64 i = first; i < last; ++i) {
        sum = sum + float(std::abs(int(in[i]))) / windowF;
        if (i - first >= window) {
            sum = sum - float(std::abs(int(in[i - window]))) / windowF;
            // 128 samples of -32768 average to 32768, one past the 16-bit range.
            out[(i - first) - half] = qint16(std::clamp(int(sum), -32768, 32767));
        }
    }
    return true;
}

bool isSilent(const ZKSamples &track, int index, int count, qint16 threshold)
{
    return silentBlock(track, index, count, threshold);
}

double correlationAt(const ZKSamples &a, int posA, const ZKSamples &b, int posB, int length, int stride)
{
    return boundedCorrelation(a, posA, b, posB, length, stride);
}

bool byCorrelationDesc(const SyncInfo &first, const SyncInfo &second)
{
    return first.correlation > second.correlation;
}

float meanPositive(const ZKSamples &track)
{
    float mean = 0.0f;
    float n = 0.0f;
    for (qint64 i = 0; i < track.count; ++i) {
        const qint16 x = track.data[i];
        if (x > 0) {
            n = n + 1.0f;
            mean = mean + (float(x) - mean) / n;
        }
    }
    return mean;
}

void fineAlign(const ZKSamples &a, const ZKSamples &b, qint64 posA, qint64 length, qint64 fromB, qint64 toB,
               qint64 *bestPos, double *bestCorrelation)
{
    // One step is half a millisecond of samples, 24 at 48000 Hz. Below 2000 Hz there is no step,
    // and the outputs are left untouched.
    const int step = int(a.sampleRate / 2000.0);
    if (step < 1)
        return;
    double best = -1.0;
    // The outputs are written only when a correlation beats the running best, so with no positions
    // they keep their previous values.
    for (qint64 t = fromB; t < toB; t += step) {
        const double r = boundedCorrelation(a, posA, b, t, length, kFineAlignStride);
        if (r > best) {
            best = r;
            if (bestCorrelation)
                *bestCorrelation = r;
            if (bestPos)
                *bestPos = t;
        }
    }
}

bool isCandidateSkipped(double offset, double lastTriedOffset, int sampleRate)
{
    // A stored offset of 0 means nothing has been tried yet. Otherwise offsets within 5 s of the
    // last one tried are skipped; at 1000 Hz that is 5000 samples.
    const qint64 fiveSeconds = qint64(sampleRate * 5.0);
    return lastTriedOffset != 0.0 && std::abs(offset - lastTriedOffset) < double(fiveSeconds);
}

void findSyncPoints(const ZKSamples &envelopeA, const ZKSamples &envelopeB, int segmentSeconds, double coarseSeconds,
                    double fineSeconds, QList<SyncInfo> *out, const CancelFlag *cancel)
{
    if (!out)
        return;
    const ZKSamples &A = envelopeA;
    const ZKSamples &B = envelopeB;
    const int rate = A.sampleRate;
    const qint16 threshold = silenceThreshold(A, B);
    // The coarse window is taken from the middle of A, moved past any silence.
    qint64 anchor = A.count / 2;
    const qint64 coarseWindow = qint64(coarseSeconds * rate);
    // One thirty-second of a second: 31 samples at 1000 Hz, used both as the scan step and as the
    // correlation stride.
    const qint64 step = qint64(rate * 0.03125);
    const qint64 segmentSamples = qint64(rate) * segmentSeconds;
    // A rate below 32 gives no step, a segment of 0 s no spacing: nothing to search.
    if (step < 1 || segmentSamples <= 0 || coarseWindow <= 0)
        return;
    // A 600000-sample track at 1000 Hz with 60 s segments gives nseg = 10, and so 11 fine points.
    const qint64 nseg = qint64(std::ceil(double(A.count) / double(segmentSamples)));
    if (nseg < 1)
        return;

    // Coarse scan: the primary window at the anchor against every secondary position.
    QList<SyncInfo> candidates;
    for (qint64 h = 0; h < B.count - coarseWindow; h += step) {
        anchor = skipSilence(A, anchor, threshold);
        // If only silence follows the middle of A, no candidate is usable, and the search ends
        // empty.
        if (anchor > A.count - kSilenceBlock) {
            candidates.clear();
            break;
        }
        if (anchor + coarseWindow <= A.count && h + coarseWindow <= B.count) {
            const double r = pearsonCorrelation(A.data + anchor, B.data + h, int(coarseWindow), int(step));
            if (r > kMinCorrelation) {
                SyncInfo candidate;
                candidate.correlation = r;
                candidate.sampleRate = rate;
                candidate.windowLen = int(coarseWindow);
                candidate.posA = double(anchor);
                candidate.posB = double(h);
                candidates.append(candidate);
            }
        }
        if (isCancelled(cancel))
            return;
    }
    if (candidates.isEmpty())
        return;

    // Candidates are tried from the highest correlation down.
    std::sort(candidates.begin(), candidates.end(), byCorrelationDesc);
    const qint64 fiveSeconds = qint64(rate * 5.0);
    double lastOffset = 0.0;
    bool stopped = false;

    // Fine search around the offset of each candidate in turn, until one
    // gives a good point at every one of the nseg + 1 positions.
    for (const SyncInfo &candidate : std::as_const(candidates)) {
        if (isCancelled(cancel))
            break;
        // Used below as the shift that takes a position in A to its position in B.
        const double offset = candidate.offset();
        if (isCandidateSkipped(offset, lastOffset, rate))
            continue;
        lastOffset = offset;

        // Fine points run from 5 s past the shift, after any silence, to 5 s plus one fine window
        // before the end of the overlap.
        const qint64 start = qint64(std::abs(offset));
        const qint64 end = std::min<qint64>(A.count, qint64(double(B.count) - offset));
        const qint64 fineWindow = qint64(fineSeconds * rate);
        const qint64 pos = skipSilence(A, start + fiveSeconds, threshold);
        const qint64 endP = end - fiveSeconds - fineWindow;
        out->clear();
        if (endP <= pos)
            continue;

        bool accepted = true;
        for (qint64 m = 0; m <= nseg; ++m) {
            if (isCancelled(cancel)) {
                stopped = true;
                break;
            }
            // With pos 10000, endP 110000 and nseg 10, point 3 lands at 40000 before silence is
            // skipped.
            qint64 p = qint64(double(pos) + double(endP - pos) / double(nseg) * double(m));
            p = skipSilence(A, p, threshold);
            SyncInfo best;
            // Tries shifts of ±5 s in steps around p plus the offset, keeping the best
            // correlation.
            for (qint64 t = -fiveSeconds; t < fiveSeconds; t += step) {
                if (isCancelled(cancel))
                    break;
                const qint64 q = qint64(double(p + t) + offset);
                const double r = boundedCorrelation(A, p, B, q, fineWindow, int(step));
                if (r > best.correlation) {
                    best.correlation = r;
                    best.sampleRate = rate;
                    best.windowLen = int(fineWindow);
                    best.posA = double(p);
                    best.posB = double(p + t) + offset;
                }
            }
            // One weak point rejects the whole candidate, and the next distinct offset is tried.
            if (best.correlation < kMinCorrelation) {
                out->clear();
                accepted = false;
                break;
            }
            out->append(best);
        }
        // A cancel inside the point loop abandons every candidate and empties the result.
        if (stopped)
            break;
        if (accepted) {
            if (isCancelled(cancel))
                out->clear();
            return;
        }
    }
    if (isCancelled(cancel))
        out->clear();
    if (stopped)
        out->clear();
}

void autoRefine(const ZKSamples &envelopeA, const ZKSamples &envelopeB, const QList<SyncInfo> &in,
                QList<SyncInfo> *out, const CancelFlag *cancel)
{
    if (!out || in.isEmpty())
        return;
    const int rate = envelopeA.sampleRate;
    const qint64 halfSecond = rate / 2;
    const qint64 step = qint64(rate / 2000.0);
    if (step < 1) {
        out->clear();
        return;
    }
    QList<SyncInfo> refined;
    refined.reserve(in.size());
    for (const SyncInfo &point : in) {
        SyncInfo best = point;
        const qint64 pA = qint64(point.posA);
        // posA stays fixed while posB moves ±0.5 s. Because best starts as the given point, only a
        // strictly higher correlation moves it.
        for (qint64 t = -halfSecond; t < halfSecond; t += step) {
            const qint64 q = qint64(point.posB + double(t));
            const double r = boundedCorrelation(envelopeA, pA, envelopeB, q, point.windowLen, kRefineStride);
            if (r > best.correlation) {
                best = point;
                best.correlation = r;
                best.posB = point.posB + double(t);
            }
        }
        refined.append(best);
        // On cancel, the collected points are discarded, and out is set to an empty list.
        if (isCancelled(cancel)) {
            refined.clear();
            break;
        }
    }
    *out = refined;
}

} // namespace ZKSync
