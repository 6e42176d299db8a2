/*
 * Builds and queries a min/max peak table over a mono sample buffer: build scans the samples once
 * into fixed-size bins, and minMaxBetween merges the bins covering a time range so a waveform
 * column needs no sample scan.
 */
#include "zksamplespeaks.h"

#include "zklogstream.h"
#include "zksamples.h"

#include <cmath>
#include <new>
#include <utility>

static_assert(sizeof(ZKSamplesPeaks::Bin) == 4, "a bin is two 16-bit values");

ZKSamplesPeaks::~ZKSamplesPeaks()
{
    delete[] bins;
}

ZKSamplesPeaks::ZKSamplesPeaks(ZKSamplesPeaks &&other) noexcept
    : bins(std::exchange(other.bins, nullptr)), binDuration(other.binDuration),
      samplesPerBin(other.samplesPerBin), duration(other.duration), binCount(std::exchange(other.binCount, 0))
{
}

ZKSamplesPeaks &ZKSamplesPeaks::operator=(ZKSamplesPeaks &&other) noexcept
{
    if (this != &other) {
        delete[] bins;
        bins = std::exchange(other.bins, nullptr);
        binDuration = other.binDuration;
        samplesPerBin = other.samplesPerBin;
        duration = other.duration;
        binCount = std::exchange(other.binCount, 0);
    }
    return *this;
}

void ZKSamplesPeaks::init()
{
    clear();
}

void ZKSamplesPeaks::clear()
{
    delete[] bins;
    bins = nullptr;
    binCount = 0;
}

bool ZKSamplesPeaks::build(const ZKSamples &samples, int binSize)
{
    clear();
    // The 0xFFFF limit keeps the bin size within samplesPerBin's quint16.
    if (binSize < 1 || binSize > 0xFFFF || samples.sampleRate < 1 || samples.sampleRate > ZKSamples::kMaxSampleRate
        || samples.count < 0 || samples.count > ZKSamples::kMaxCount || (samples.count > 0 && !samples.data)) {
        ZKLOG_WARNING(0) << "Refused peak table: samples per bin:" << binSize << " rate:" << samples.sampleRate
                         << " count:" << samples.count;
        return false;
    }
    samplesPerBin = quint16(binSize);
    duration = double(samples.count) / samples.sampleRate;
    binDuration = double(samplesPerBin) / samples.sampleRate;
    // Rounds up so a partial tail forms its own bin: 100000 samples at 4096 per bin give 25 bins,
    // the last holding 1696 samples.
    const qint64 count = (samples.count + samplesPerBin - 1) / samplesPerBin;
    // An empty buffer still records its durations and succeeds with no bins.
    if (count == 0)
        return true;
    bins = new (std::nothrow) Bin[size_t(count)];
    if (!bins)
        return false;
    binCount = int(count);

    const qint16 *in = samples.data;
    qint64 at = 0;
    for (int k = 0; k < binCount; ++k) {
        const qint64 end = qMin<qint64>(at + samplesPerBin, samples.count);
        // Each bin starts from its first sample, so every bin holds at least one real sample.
        qint16 low = in[at];
        qint16 high = in[at];
        for (qint64 i = at + 1; i < end; ++i) {
            low = qMin(low, in[i]);
            high = qMax(high, in[i]);
        }
        bins[k].min = low;
        bins[k].max = high;
        at = end;
    }
    return true;
}

ZKSamplesPeaks::Bin ZKSamplesPeaks::minMaxBetween(double from, double to) const
{
    if (!(from >= 0 && from < to) || binCount <= 0 || !(binDuration > 0))
        return Bin();
    // With binDuration 0.1, from 0.25 and to 0.42 select bins 2 to 4.
    const double first = std::floor(from / binDuration);
    double last = std::floor(to / binDuration);
    // A range ending past the buffer is cut to the last bin.
    if (last >= binCount)
        last = binCount - 1;
    // A range inside one bin (a column narrower than a bin when zoomed in)
    // takes that bin, so the waveform does not break up into a comb.
    if (!(first >= 0 && first <= last))
        return Bin();
    const int f = int(first);
    const int m = int(last);
    Bin result = bins[f];
    for (int k = f + 1; k <= m; ++k) {
        result.min = qMin(result.min, bins[k].min);
        result.max = qMax(result.max, bins[k].max);
    }
    return result;
}
