/*
 * Holds and fills mono sample buffers: the buffer helpers allocate, free and move the heap array,
 * loadSamplesFromWav reads the first channel of a WAV file through libsndfile into one, and
 * saveSamplesToWav writes one or two raw sample arrays out as a 16-bit PCM WAV file.
 */
#include "zksamples.h"

#include "zklogstream.h"
#include "zksndfile.h"

#include <QFile>

#include <memory>
#include <new>
#include <utility>

namespace {

// Frames asked for per libsndfile read; the read buffer holds this many frames of every channel,
// e.g. 65536 samples for stereo.
const sf_count_t kReadFrames = 32768;

} // namespace

ZKSamples::~ZKSamples()
{
    delete[] data;
}

// The source's pointer and count are nulled, so its destructor frees nothing and it is left empty.
ZKSamples::ZKSamples(ZKSamples &&other) noexcept
    : data(std::exchange(other.data, nullptr)), count(std::exchange(other.count, 0)), channels(other.channels),
      sampleRate(other.sampleRate)
{
}

ZKSamples &ZKSamples::operator=(ZKSamples &&other) noexcept
{
    // Guards self-move, which would otherwise free the buffer it is about to take.
    if (this != &other) {
        delete[] data;
        data = std::exchange(other.data, nullptr);
        count = std::exchange(other.count, 0);
        channels = other.channels;
        sampleRate = other.sampleRate;
    }
    return *this;
}

void ZKSamples::init()
{
    clear();
}

void ZKSamples::clear()
{
    delete[] data;
    data = nullptr;
    count = 0;
}

bool ZKSamples::resize(qint64 n)
{
    // Clearing first means every refused or failed size leaves an empty buffer rather than the old
    // contents.
    clear();
    if (n < 0 || n > kMaxCount)
        return false;
    if (n == 0)
        return true;
    // The trailing () value-initializes, so all n samples start at 0.
    data = new (std::nothrow) qint16[size_t(n)]();
    if (!data)
        return false;
    count = n;
    return true;
}

bool loadSamplesFromWav(const QString &path, ZKSamples *samples, qint64 maximumFrames)
{
    if (!samples)
        return false;
    SF_INFO info{};
    ZKSndFilePtr file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file) {
        ZKLOG(0) << "Cannot open WAV file:" << path << sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > ZKSamples::kMaxChannels || info.samplerate < 1
        || info.samplerate > ZKSamples::kMaxSampleRate || info.frames < 0) {
        ZKLOG_WARNING(0) << "Refused WAV file:" << path << " channels:" << info.channels
                         << " rate:" << info.samplerate << " frames:" << qint64(info.frames);
        return false;
    }
    // With maximumFrames 1000 and a 500-frame file, n is 500; with maximumFrames 0 it is the whole
    // file.
    const qint64 n = maximumFrames > 0 ? qMin<qint64>(maximumFrames, info.frames) : qint64(info.frames);
    if (n > ZKSamples::kMaxCount) {
        ZKLOG_WARNING(0) << "Refused WAV file:" << path << " frames:" << n;
        return false;
    }

    std::unique_ptr<qint16[]> buffer(new (std::nothrow) qint16[size_t(info.channels) * kReadFrames]);
    // A zero-frame header gives n 0, resize succeeds, the loop never runs and false is returned.
    if (!buffer || !samples->resize(n)) {
        samples->clear();
        return false;
    }

    // Whole frames at a time, so any channel count reads cleanly.
    const int channels = info.channels;
    qint64 stored = 0;
    bool gotData = false;
    while (stored < n) {
        const sf_count_t frames = sf_readf_short(file.get(), buffer.get(), kReadFrames);
        if (frames <= 0)
            break;
        gotData = true;
        const qint64 take = qMin<qint64>(frames, n - stored);
        const qint16 *in = buffer.get();
        qint16 *out = samples->data + stored;
        for (qint64 i = 0; i < take; ++i)
            out[i] = in[i * channels];
        stored += take;
    }
    // A file shorter than its header claims keeps only what was read.
    samples->count = stored;
    // Channels and sample rate are still set from the header even when nothing was read.
    if (stored == 0)
        samples->clear();
    samples->channels = info.channels;
    samples->sampleRate = info.samplerate;
    return gotData;
}

bool saveSamplesToWav(const qint16 *left, const qint16 *right, int count, int sampleRate, const QString &path)
{
    if ((!left && !right) || count < 0 || sampleRate < 1 || sampleRate > ZKSamples::kMaxSampleRate)
        return false;
    // An existing file is removed first; if it still exists afterwards the write is refused.
    if (QFile::exists(path)) {
        QFile::remove(path);
        if (QFile::exists(path))
            return false;
    }

    const int channels = (left && right) ? 2 : 1;
    const size_t items = size_t(count) * size_t(channels);
    std::unique_ptr<qint16[]> buffer(new (std::nothrow) qint16[items + 1]);
    if (!buffer)
        return false;
    if (channels == 1) {
        const qint16 *one = left ? left : right;
        std::copy(one, one + count, buffer.get());
    } else {
        // Stereo frame i goes to slots 2i and 2i+1 of the interleaved buffer.
        for (int i = 0; i < count; ++i) {
            buffer[size_t(i) * 2] = left[i];
            buffer[size_t(i) * 2 + 1] = right[i];
        }
    }

    SF_INFO info{};
    info.frames = count;
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    ZKSndFilePtr file(sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info));
    if (!file) {
        ZKLOG(0) << "Cannot create WAV file:" << path << sf_strerror(nullptr);
        return false;
    }
    const sf_count_t written = sf_write_short(file.get(), buffer.get(), sf_count_t(items));
    // Releasing hands the handle to sf_close directly, so the closer does not close it a second
    // time and the close result can be checked.
    const int closeResult = sf_close(file.release());
    if (written != sf_count_t(items) || closeResult != 0) {
        ZKLOG_WARNING(0) << "Failed to write WAV file:" << path << " written:" << qint64(written)
                         << " of:" << qint64(items);
        // Any short write or close failure removes the partial file.
        QFile::remove(path);
        return false;
    }
    return true;
}
