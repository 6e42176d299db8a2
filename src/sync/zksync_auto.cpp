#include "zksync.h"

#include "zksamples.h"

#include <QCoreApplication>

#include <algorithm>

namespace ZKSync {

void extrapolatePoints(QList<SyncInfo> &points, qint64 primaryCount)
{
    if (points.size() < 2)
        return;
    const SyncInfo last = points.last();
    const SyncInfo secondToLast = points.at(points.size() - 2);
    const qint64 stepA = qint64(double(qint64(last.posA)) - secondToLast.posA);
    const qint64 difference = qint64(last.posA - last.posB);
    if (stepA <= 0)
        return;
    for (qint64 x = qint64(last.posA) + stepA; x < primaryCount; x += stepA) {
        SyncInfo point = last;
        point.posA = double(x);
        point.posB = double(x - difference);
        points.append(point);
    }
}

void correctPointsByMedian(QList<SyncInfo> &points, int sampleRate, const std::function<void(int, int, int)> &setProgress)
{
    const int count = int(points.size());
    if (count < 3)
        return;
    QList<qint64> differences;
    differences.reserve(count);
    for (const SyncInfo &point : std::as_const(points))
        differences.append(qint64(point.posA - point.posB));
    QList<qint64> sorted = differences;
    std::sort(sorted.begin(), sorted.end());
    const qint64 median = sorted.at(count / 2);
    const qint64 tolerance = qint64(sampleRate * 0.5);
    for (int i = 0; i < count; ++i) {
        if (setProgress)
            setProgress(i + 1, 0, count);
        const qint64 d = differences.at(i);
        if (d < median - tolerance || d > median + tolerance)
            points[i].posB = points.at(i).posA - double(median);
    }
}

QList<SyncInfo> autoSyncPoints(const ZKSamples &primary, const ZKSamples &secondary, const CancelFlag *cancel,
                               const AutoSyncReport &report, const std::function<void()> &beforeFineAlignment)
{
    if (report.setProgress)
        report.setProgress(0, 0, 0);
    if (report.startWait)
        report.startWait(QCoreApplication::translate("ZKSync", "Smoothing samples"));

    ZKSamples envelopeA;
    ZKSamples envelopeB;
    if (!smoothSamples(primary, kEnvelopeWindow, envelopeA) || !smoothSamples(secondary, kEnvelopeWindow, envelopeB))
        return QList<SyncInfo>();

    const int rate = primary.sampleRate;
    if (rate <= 0)
        return QList<SyncInfo>();
    const double durationS = double(primary.count) / double(rate);
    const int fineSeconds = std::min(int(durationS / 10), 180);
    const int coarseSeconds = std::min(int(durationS / 30), 60);
    const int segmentSeconds = std::min(int(durationS * 0.25), 600);

    if (report.startWait)
        report.startWait(QCoreApplication::translate("ZKSync", "Finding the sync points..."));
    QList<SyncInfo> points;
    findSyncPoints(envelopeA, envelopeB, segmentSeconds, coarseSeconds, fineSeconds, &points, cancel);
    if (isCancelled(cancel))
        return QList<SyncInfo>();

    extrapolatePoints(points, primary.count);
    correctPointsByMedian(points, rate, report.setProgress);

    if (beforeFineAlignment)
        beforeFineAlignment();

    // Fine alignment: a 5 s window around each point, searched a quarter of
    // a second either way.
    QList<SyncInfo> result;
    result.reserve(points.size());
    for (SyncInfo point : std::as_const(points)) {
        int window = int(5 * rate);
        if (window > point.posA * 0.5)
            window = int(point.posA * 0.5 - 1);
        if (window > point.posB)
            window = int(point.posB - 1);
        const int half = window / 2;
        qint64 bestPos = 0;
        double bestCorrelation = -2.0;
        if (window > 0) {
            fineAlign(envelopeA, envelopeB, qint64(point.posA - half), window,
                      qint64(point.posB - half - rate * 0.25), qint64(point.posB + half + rate * 0.25 - window),
                      &bestPos, &bestCorrelation);
        }
        if (isCancelled(cancel))
            return QList<SyncInfo>();
        if (bestCorrelation > -1.0) {
            point.posB = double(bestPos + half);
        } else if (!result.isEmpty()) {
            // No window of the search lay inside both tracks: the point lies
            // near or past the end of the secondary, as extrapolated points
            // do. Its offset is the one it was extrapolated with, measured
            // only on the coarse grid (up to half of 1/32 s off), so it takes
            // the aligned offset of the point before it instead; otherwise
            // the last stretch of the warp would drift by that error.
            point.posB = point.posA + result.last().offset();
        }
        // The first point keeps its position.
        result.append(point);
    }

    if (report.endWait)
        report.endWait();
    return result;
}

} // namespace ZKSync
