#include "zksync.h"

#include "zksamples.h"

#include <algorithm>

namespace ZKSync {

QList<SyncInfo> markerSyncPoints(const QList<QPair<double, double>> &pairsSeconds, int sampleRate,
                                 qint64 primaryCount, qint64 secondaryCount)
{
    QList<SyncInfo> points;
    points.reserve(pairsSeconds.size() + 1);
    for (const QPair<double, double> &pair : pairsSeconds) {
        SyncInfo point;
        point.correlation = 0.0;
        point.sampleRate = sampleRate;
        point.windowLen = 0;
        point.posA = sampleRate * pair.first;
        point.posB = sampleRate * pair.second;
        // The warp takes a previous position of 0 for "no previous point".
        if (point.posA == 0.0 || point.posB == 0.0) {
            point.posA += 1.0;
            point.posB += 1.0;
        }
        points.append(point);
    }
    if (points.size() == 1) {
        SyncInfo second = points.first();
        const qint64 toEnd =
            std::min(qint64(double(primaryCount) - second.posA), qint64(double(secondaryCount) - second.posB));
        second.posA += double(toEnd);
        second.posB += double(toEnd);
        points.append(second);
    }
    return points;
}

void warpSamples(const QList<SyncInfo> &points, const ZKSamples &secondary, ZKSamples &output,
                 const CancelFlag *cancel)
{
    if (points.isEmpty())
        return;
    const qint64 outputCount = output.data ? output.count : 0;
    const qint64 secondaryCount = secondary.data ? secondary.count : 0;
    std::fill(output.data, output.data + outputCount, qint16(0));

    // Before the first point: the secondary shifted by the first offset.
    const SyncInfo &first = points.first();
    if (first.posA > 0) {
        for (qint64 i = 0; double(i) < first.posA && i < outputCount; ++i) {
            const qint64 index = qint64(first.posB + double(i) - first.posA);
            output.data[i] = (index > 0 && index < secondaryCount) ? secondary.data[index] : qint16(0);
            if (isCancelled(cancel))
                return;
        }
    }

    // Between two points the secondary is stretched so that both meet; the
    // last pair's factor carries on to the end of the output or of the secondary.
    qint64 prevA = 0;
    qint64 prevB = 0;
    for (qsizetype k = 0; k < points.size(); ++k) {
        if (isCancelled(cancel))
            return;
        const SyncInfo &point = points.at(k);
        if (prevA != 0) {
            qint64 lengthA = qint64(point.posA - double(prevA));
            qint64 lengthB = qint64(point.posB - double(prevB));
            bool fill = true;
            if (k == points.size() - 1) {
                // Without a forward pair there is no factor to carry on.
                if (lengthA <= 0 || lengthB <= 0) {
                    fill = false;
                } else {
                    const double ratio = double(lengthA) / double(lengthB);
                    lengthA = outputCount - prevA;
                    lengthB = qint64(double(lengthA) / ratio);
                    if (lengthB > secondaryCount - prevB) {
                        lengthB = secondaryCount - prevB;
                        lengthA = qint64(double(lengthB) * ratio);
                    }
                }
            }
            if (fill)
                resampleSegment(output.data, outputCount, prevA, lengthA, secondary.data, secondaryCount, prevB,
                                lengthB);
        }
        prevA = qint64(point.posA);
        prevB = qint64(point.posB);
    }
}

qint64 resampleSegment(qint16 *destination, qint64 destinationLength, const qint16 *source, qint64 sourceLength)
{
    return resampleSegment(destination, destinationLength, 0, destinationLength, source, sourceLength, 0,
                           sourceLength);
}

qint64 resampleSegment(qint16 *destination, qint64 destinationCount, qint64 destinationStart,
                       qint64 destinationLength, const qint16 *source, qint64 sourceCount, qint64 sourceStart,
                       qint64 sourceLength)
{
    if (destinationLength <= 0 || !destination)
        return -1;
    if (!source)
        sourceCount = 0;
    auto read = [&](qint64 index) -> qint16 {
        const qint64 at = sourceStart + index;
        return (at >= 0 && at < sourceCount) ? source[at] : qint16(0);
    };
    auto held = [&](qint64 index) -> qint16 {
        const qint64 at = destinationStart + index;
        return (at >= 0 && at < destinationCount) ? destination[at] : qint16(0);
    };
    auto write = [&](qint64 index, qint16 value) {
        const qint64 at = destinationStart + index;
        if (at >= 0 && at < destinationCount)
            destination[at] = value;
    };

    // Segment positions from `limit` on lie past the buffer: nothing lands there.
    const qint64 limit = std::min(destinationLength, destinationCount - destinationStart);
    qint64 last = -1;
    // The sample written last; the gaps and the tail repeat it, wherever it landed.
    qint16 lastValue = 0;
    if (sourceLength > 0) {
        const double ratio = double(destinationLength) / double(sourceLength);
        for (qint64 i = 0; i < sourceLength; ++i) {
            const qint64 index = qint64(double(i) * ratio);
            if (index == last)
                continue;
            // A gap gets one copy of the sample before it.
            if (last >= 0 && index > last + 1)
                write(last + 1, lastValue);
            if (index >= limit) {
                last = index;
                break;
            }
            lastValue = read(i);
            write(index, lastValue);
            last = index;
        }
    }
    // The last sample written is repeated to the end of the segment (the
    // first position's content when nothing was written). Positions before
    // the buffer hold nothing, so the copying starts at its first sample.
    const qint16 fill = last >= 0 ? lastValue : held(0);
    for (qint64 p = std::max(last >= 0 ? last + 1 : 1, -destinationStart); p < limit; ++p)
        write(p, fill);
    return last;
}

} // namespace ZKSync
