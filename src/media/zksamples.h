#pragma once

#include <QString>
#include <QtGlobal>

// 16-bit PCM samples of one channel, with the channel count and sample rate
// of the file they came from. Owns its buffer; movable, not copyable.
struct ZKSamples
{
    qint16 *data = nullptr; // count samples; null when empty
    qint64 count = 0;
    int channels = 0;
    int sampleRate = 0;

    // Limits of what a buffer or a file may claim.
    static constexpr qint64 kMaxCount = 0x7FFFFFFF; // 32-bit sizes
    static constexpr int kMaxChannels = 256;
    static constexpr int kMaxSampleRate = 1000000;

    ZKSamples() = default;
    ~ZKSamples();
    ZKSamples(const ZKSamples &) = delete;
    ZKSamples &operator=(const ZKSamples &) = delete;
    ZKSamples(ZKSamples &&other) noexcept;
    ZKSamples &operator=(ZKSamples &&other) noexcept;

    // Empties the buffer; channels and sample rate stay.
    void init();
    void clear();
    // n samples of 0. On a refused size or failed allocation the buffer is
    // left empty and false is returned.
    bool resize(qint64 n);
};

// Reads the first channel of a WAV file (any channel count), at most
// maximumFrames frames when that is above 0. False when the file cannot be
// opened (the structure is left as it was), claims an absurd format or size,
// memory runs out, or holds no samples.
bool loadSamplesFromWav(const QString &path, ZKSamples *samples, qint64 maximumFrames = 0);

// Writes left alone, right alone (mono) or both interleaved (stereo) as a
// 16-bit PCM WAV file, replacing an existing file. False, with no file left,
// when no buffer is given, the target cannot be replaced or not everything
// could be written.
bool saveSamplesToWav(const qint16 *left, const qint16 *right, int count, int sampleRate, const QString &path);
