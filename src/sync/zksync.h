#pragma once

#include "zkerror.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

struct ZKSamples;

// The synchronisation engine: finds where a secondary recording lines up with
// a primary recording of the same event, and warps the secondary onto the
// primary time axis.
//
// Both tracks are one channel of 16-bit samples at one common rate. Searches
// work on loudness envelopes (running mean of absolute values over 128
// samples), compared with the Pearson correlation coefficient over every n-th
// sample. Positions are sample counts at the primary's rate.
//
// The functions keep no state and only read their input tracks, so they may
// run on any thread. A cancel flag is owned by the caller and polled by every
// long loop; a null flag means the run is never cancelled.
namespace ZKSync {

class Progress;

// Correlation of a window that leaves a track; never wins a comparison.
constexpr double kOutOfTrack = -2147483648.0;
// Window of the loudness envelopes used by every search.
constexpr int kEnvelopeWindow = 128;

using CancelFlag = std::atomic<bool>;

// Whether the flag is set; a null flag never is. Only its eventual
// visibility matters, so it is read relaxed.
inline bool isCancelled(const CancelFlag *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// One matched point of two recordings.
struct SyncInfo
{
    double correlation = 0.0; // coefficient that justified the point (0 for marker points)
    int sampleRate = 0;       // samples per second of both positions
    int windowLen = 0;        // window the correlation was measured over (0 for marker points)
    double posA = 0.0;        // position in the primary track
    double posB = 0.0;        // position in the secondary track

    // The secondary position of primary sample x is x + offset near this point.
    double offset() const { return posB - posA; }
};

// Input of a whole-file run.
struct SyncParams
{
    QString primaryPath;      // WAV file of the primary track
    QString secondaryPath;    // WAV file of the secondary track
    QString monoOutputPath;   // aligned secondary as mono WAV; empty: not written
    QString stereoOutputPath; // aligned secondary (left) and primary (right); empty: not written
    const CancelFlag *cancelFlag = nullptr;
    Progress *progress = nullptr; // null: a private reporter
    int coarseWindowSeconds = 0;
    int fineWindowSeconds = 0;
    int segmentSeconds = 0; // largest spacing of the fine sync points
};

// Output of a whole-file run.
struct SyncResult
{
    qint64 elapsedMs = 0;
    QList<SyncInfo> points;
    ZK::Error error;
    double correlation = -1.0; // -1: not measured
};

// Reports of the automatic run, each called on the thread that runs it.
struct AutoSyncReport
{
    std::function<void(const QString &text)> startWait;
    std::function<void(int value, int minimum, int maximum)> setProgress;
    std::function<void()> endWait;
};

// Pearson correlation of the samples at 0, stride, 2 stride, ... below length.
// 0 for an empty or constant run, or a stride below 1.
double pearsonCorrelation(const qint16 *a, const qint16 *b, int length, int stride);

// Loudness envelope of source[start, end) into output (resized when its length
// differs): position k holds the mean absolute value of source samples
// k - window/2 + 1 to k + window/2; the first and last window/2 positions are
// left as they were. -1 for start or end means the whole source. False for a
// negative or inverted range, an end past the source, a window below 1 or
// exhausted memory.
bool smoothSamples(const ZKSamples &source, int window, ZKSamples &output, int start = -1, int end = -1);

// True when every sample of [index, index + count) is at or below the
// threshold; false for a block that leaves the track.
bool isSilent(const ZKSamples &track, int index, int count, qint16 threshold);

// Pearson correlation of a from posA and b from posB over length samples;
// kOutOfTrack when either window leaves its track.
double correlationAt(const ZKSamples &a, int posA, const ZKSamples &b, int posB, int length, int stride);

// Sort order of candidates: highest correlation first.
bool byCorrelationDesc(const SyncInfo &first, const SyncInfo &second);

// Running mean of the samples above 0; 0 when there is none.
float meanPositive(const ZKSamples &track);

// Best position of b for the window of a at posA over length, trying b
// positions fromB, fromB + rate/2000, ... below toB with stride 8. The outputs
// keep what the caller put there when no window lay inside both tracks, or
// when the rate is below 2000.
void fineAlign(const ZKSamples &a, const ZKSamples &b, qint64 posA, qint64 length, qint64 fromB, qint64 toB,
               qint64 *bestPos, double *bestCorrelation);

// Coarse and fine search on two envelopes: on success *out holds
// nseg + 1 points spread over the overlap. Leaves *out as passed when no
// candidate is found or the scan is cancelled, and empty when every candidate
// fails or the search is cancelled later. Rates below 32 find nothing.
void findSyncPoints(const ZKSamples &envelopeA, const ZKSamples &envelopeB, int segmentSeconds, double coarseSeconds,
                    double fineSeconds, QList<SyncInfo> *out, const CancelFlag *cancel);

// Moves each point's secondary position within half a second to the best
// correlation (stride 128). in and out may be the same list. An empty input
// leaves *out alone; a cancel, or a rate below 2000, leaves it empty.
void autoRefine(const ZKSamples &envelopeA, const ZKSamples &envelopeB, const QList<SyncInfo> &in,
                QList<SyncInfo> *out, const CancelFlag *cancel);

// Whether the coarse search skips a candidate: its offset lies less than five
// seconds from the last tried offset, and that one is not exactly 0.0.
bool isCandidateSkipped(double offset, double lastTriedOffset, int sampleRate);

// With two or more points: appends copies of the last point, stepping by the
// spacing of the last two primary positions and keeping the last offset,
// while the primary position stays below primaryCount.
void extrapolatePoints(QList<SyncInfo> &points, qint64 primaryCount);

// With three or more points: a point whose offset differs from the median
// offset by more than half a second is moved onto the median offset.
// setProgress (may be empty) is called with (i + 1, 0, count) for each point.
void correctPointsByMedian(QList<SyncInfo> &points, int sampleRate,
                           const std::function<void(int, int, int)> &setProgress = std::function<void(int, int, int)>());

// The automatic synchronisation of two raw tracks: envelopes, search,
// extrapolation to the primary's end, median correction and fine alignment
// of every point. A point after the first whose fine search finds no window
// inside both tracks (near or past the secondary's end) takes the aligned
// offset of the point before it. beforeFineAlignment runs (on this thread)
// just before the fine alignment. Returns no point when cancelled.
QList<SyncInfo> autoSyncPoints(const ZKSamples &primary, const ZKSamples &secondary, const CancelFlag *cancel,
                               const AutoSyncReport &report = AutoSyncReport(),
                               const std::function<void()> &beforeFineAlignment = std::function<void()>());

// Sync points from marker pairs (primary time, secondary time in seconds, in
// ascending primary time). A position of exactly 0 moves both by one sample;
// a single pair gets a second point at one-to-one speed towards the nearer
// track end.
QList<SyncInfo> markerSyncPoints(const QList<QPair<double, double>> &pairsSeconds, int sampleRate,
                                 qint64 primaryCount, qint64 secondaryCount);

// Fills output (sized by the caller to the primary's length) with the
// secondary warped onto the primary time axis by the points (ascending posA).
// An empty list leaves the output untouched.
void warpSamples(const QList<SyncInfo> &points, const ZKSamples &secondary, ZKSamples &output,
                 const CancelFlag *cancel);

// Stretches sourceLength samples onto destinationLength samples by index
// scaling, without interpolation. Returns the last index written, -1 for none.
qint64 resampleSegment(qint16 *destination, qint64 destinationLength, const qint16 *source, qint64 sourceLength);

// The same mapping for one segment of whole buffers: segment sample i of
// source (at sourceStart + i) lands on destination segment position
// (at destinationStart + ...). Reads outside the source give 0, writes outside
// the destination are skipped.
qint64 resampleSegment(qint16 *destination, qint64 destinationCount, qint64 destinationStart,
                       qint64 destinationLength, const qint16 *source, qint64 sourceCount, qint64 sourceStart,
                       qint64 sourceLength);

// Whole-file run from two WAV files to WAV output. False, with result->error
// set, when an input cannot be read or is refused, no point is found or an
// output cannot be written; a cancel ends the run early with true.
bool syncFiles(const SyncParams &params, SyncResult *result);

} // namespace ZKSync
