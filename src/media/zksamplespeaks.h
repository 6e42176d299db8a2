#pragma once

#include <QtGlobal>

struct ZKSamples;

// Smallest and largest sample of every group of samplesPerBin samples, for
// drawing a waveform of any time range without scanning the samples.
// Owns its bins; movable, not copyable.
struct ZKSamplesPeaks
{
    struct Bin
    {
        qint16 min = 0;
        qint16 max = 0;
    };

    Bin *bins = nullptr;       // binCount bins; null when empty
    double binDuration = 0.0;  // seconds per bin
    quint16 samplesPerBin = 0; // 1 to 65535
    double duration = 0.0;     // seconds of the whole buffer
    int binCount = 0;

    ZKSamplesPeaks() = default;
    ~ZKSamplesPeaks();
    ZKSamplesPeaks(const ZKSamplesPeaks &) = delete;
    ZKSamplesPeaks &operator=(const ZKSamplesPeaks &) = delete;
    ZKSamplesPeaks(ZKSamplesPeaks &&other) noexcept;
    ZKSamplesPeaks &operator=(ZKSamplesPeaks &&other) noexcept;

    void init();
    void clear();
    // Builds the bins. False, with an empty table, for a bin size outside
    // 1..65535, an absurd sample rate or count, or exhausted memory.
    bool build(const ZKSamples &samples, int samplesPerBin);
    // Smallest min and largest max of the bins from the one holding `from`
    // to the one holding `to` (cut at the last bin); a range inside one bin
    // gives that bin. (0, 0) unless 0 <= from < to and `from` lies before
    // the end of the last bin.
    Bin minMaxBetween(double from, double to) const;
};
