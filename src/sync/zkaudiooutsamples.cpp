/*
 * Mixes two caller-owned 16-bit sample tracks into an interleaved PortAudio output stream.
 * fillBuffer is reached through the static streamCallback, with this as user data. It writes the
 * primary track to the first channel and the offset secondary track to the second. The control
 * thread sets loop bounds, position, offset and volumes through atomics, which the callback reads
 * on every buffer; the callback writes the advanced position back. The order of calls is open,
 * start, then stop or close, and volumes become gains through volumeToGain.
 */
#include "zkaudiooutsamples.h"

#include "zklogstream.h"
#include "zksamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns a scaled sample into 16 bits by truncating toward zero and clamping to -32767..32767. For
// example, 30000 × 1.917 = 57510 becomes 32767, and -12.9 becomes -12.
qint16 saturated(double value)
{
    const qint64 truncated = qint64(value);
    return qint16(std::clamp<qint64>(truncated, -32767, 32767));
}

} // namespace

double volumeToGain(double volume)
{
    volume = std::max(volume, 0.0);
    // Volumes below 0 count as 0 and volumes above 2 count as 2. The slope is 79 steps per unit up
    // to 1 and 30 per unit from 1 to 2. Worked: 0.5 gives x 39.5, n 39 and a gain of tan(0.39) ≈
    // 0.41; 1 gives tan(0.79) ≈ 1.01; 2 gives n 109 and tan(1.09) ≈ 1.92; 0 gives 0, which is
    // silence.
    const double x = volume <= 1.0 ? 79.0 * volume : 79.0 + 30.0 * (std::min(volume, 2.0) - 1.0);
    const int n = int(x);
    return std::tan(n / 100.0);
}

ZKAudioOutSamples::ZKAudioOutSamples(QObject *parent) : QObject(parent)
{
    if (!m_library.isInitialized())
        ZKLOG_WARNING(0) << "Audio library not available:" << Pa_GetErrorText(m_library.result());
}

ZKAudioOutSamples::~ZKAudioOutSamples()
{
    // Closing stops the stream and waits for a running callback; the library
    // is released after the stream (member order).
    m_stream.reset();
}

bool ZKAudioOutSamples::open(int device, int sampleRate, int channels)
{
    // Any earlier stream is closed before the checks, so a failed open leaves the player with no
    // stream at all.
    m_stream.reset();
    if (!m_library.isInitialized())
        return false;
    if (device == -1)
        device = Pa_GetDefaultOutputDevice();
    if (device < 0 || device >= Pa_GetDeviceCount())
        return false;
    const PaDeviceInfo *info = Pa_GetDeviceInfo(device);
    if (!info || channels < 1 || sampleRate < 1)
        return false;
    // These are stored before the stream exists. fillBuffer reads m_channels to size and stride
    // its writes, and no callback runs until start.
    m_sampleRate = sampleRate;
    m_channels = channels;

    PaStreamParameters parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    parameters.device = device;
    parameters.channelCount = channels;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = info->defaultLowOutputLatency;
    parameters.hostApiSpecificStreamInfo = nullptr;
    PaStream *stream = nullptr;
    // The stream is output only (null input parameters). PortAudio clipping is turned off because
    // saturated already clamps every sample.
    const PaError result = Pa_OpenStream(&stream, nullptr, &parameters, sampleRate, kFramesPerBuffer, paClipOff,
                                         &ZKAudioOutSamples::streamCallback, this);
    // The stream gets an owner at once, so the failure return below does not leave an opened
    // stream without one.
    ZKPortAudio::StreamPtr owner(stream);
    if (result != paNoError || !stream) {
        ZKLOG(0) << "Failed to open sample player stream:" << Pa_GetErrorText(result);
        return false;
    }
    m_stream = std::move(owner);
    return true;
}

bool ZKAudioOutSamples::start()
{
    if (!m_stream)
        return false;
    return Pa_StartStream(m_stream.get()) == paNoError;
}

bool ZKAudioOutSamples::stop()
{
    // After Pa_StopStream no callback runs, so the position stays as set here.
    const bool ok = m_stream && Pa_StopStream(m_stream.get()) == paNoError;
    // No loop end is greater than the all-ones value, so the next callback always restarts from
    // the loop start.
    m_position.store(~quint64(0), std::memory_order_relaxed);
    return ok;
}

bool ZKAudioOutSamples::close()
{
    // The pointer is released before Pa_CloseStream so the owner cannot close it again. The result
    // is false when there was no stream.
    PaStream *stream = m_stream.release();
    if (!stream)
        return false;
    return Pa_CloseStream(stream) == paNoError;
}

void ZKAudioOutSamples::setTracks(const ZKSamples *primary, const ZKSamples *secondary)
{
    m_primary.store(primary);
    m_secondary.store(secondary);
}

void ZKAudioOutSamples::setLoop(qint64 start, qint64 end)
{
    m_loopStart.store(start, std::memory_order_relaxed);
    m_loopEnd.store(end, std::memory_order_relaxed);
}

void ZKAudioOutSamples::setPosition(qint64 position)
{
    m_position.store(quint64(position), std::memory_order_relaxed);
}

qint64 ZKAudioOutSamples::position() const
{
    return qint64(m_position.load(std::memory_order_relaxed));
}

void ZKAudioOutSamples::setSecondaryOffset(qint64 offset)
{
    const ZKSamples *primary = m_primary.load();
    const ZKSamples *secondary = m_secondary.load();
    // Example: tracks of 48000 and 44100 samples give a limit of 48000. Offsets from -47999 to
    // 47999 are stored, while 48000 is ignored and the old offset stays. With no tracks set, no
    // offset is accepted. The magnitude is taken unsigned, so negating the most negative qint64
    // does not overflow.
    const qint64 longest = std::max(primary ? primary->count : 0, secondary ? secondary->count : 0);
    const quint64 magnitude = offset < 0 ? quint64(0) - quint64(offset) : quint64(offset);
    if (magnitude < quint64(longest))
        m_secondaryOffset.store(offset, std::memory_order_relaxed);
}

void ZKAudioOutSamples::setVolume1(double volume)
{
    m_volume1.store(volume, std::memory_order_relaxed);
}

void ZKAudioOutSamples::setVolume2(double volume)
{
    m_volume2.store(volume, std::memory_order_relaxed);
}

void ZKAudioOutSamples::setMode(int mode)
{
    m_mode.store(mode, std::memory_order_relaxed);
}

int ZKAudioOutSamples::fillBuffer(const void *input, void *output, unsigned long frameCount,
                                  const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags statusFlags)
{
    Q_UNUSED(input)
    Q_UNUSED(timeInfo)
    Q_UNUSED(statusFlags)
    auto *out = static_cast<qint16 *>(output);
    // Channels are read once per buffer, so the silence fill and the frame stride agree. Channels
    // past the second stay zero.
    const int channels = m_channels;
    if (!out || channels < 1)
        return paContinue;
    // Frames not played are silence, never what the buffer held before.
    std::fill(out, out + size_t(frameCount) * size_t(channels), qint16(0));

    const ZKSamples *primary = m_primary.load(std::memory_order_acquire);
    if (!primary)
        return paContinue;
    const ZKSamples *secondary = m_secondary.load(std::memory_order_acquire);

    const quint64 loopStart = quint64(m_loopStart.load(std::memory_order_relaxed));
    const quint64 loopEnd = quint64(m_loopEnd.load(std::memory_order_relaxed));
    quint64 position = m_position.load(std::memory_order_relaxed);
    // Wrapping happens only at the start of a buffer. With loop [0, 1000) and 256-frame buffers,
    // buffers start at 0, 256, 512 and 768. The last one plays 232 frames and leaves 24 silent,
    // then stores 1000, and the next buffer starts again at 0.
    if (position < loopStart || position >= loopEnd)
        position = loopStart;
    // An empty or inverted loop plays nothing.
    const quint64 left = loopEnd > position ? loopEnd - position : 0;
    const qint64 frames = qint64(std::min<quint64>(frameCount, left));

    const double gain1 = volumeToGain(m_volume1.load(std::memory_order_relaxed));
    const double gain2 = volumeToGain(m_volume2.load(std::memory_order_relaxed));
    const qint64 offset = m_secondaryOffset.load(std::memory_order_relaxed);
    const qint64 primaryCount = primary->data ? primary->count : 0;
    const qint64 secondaryCount = (secondary && secondary->data) ? secondary->count : 0;

    for (qint64 i = 0; i < frames; ++i) {
        const qint64 p = qint64(position + quint64(i));
        // Past the primary (a loop end beyond it) the frame stays silent.
        if (p < 0 || p >= primaryCount)
            continue;
        const qint16 leftValue = saturated(primary->data[p] * gain1);
        qint16 rightValue = leftValue;
        // The secondary frame paired with primary frame p is p + offset: with offset 100, primary
        // frame 0 plays against secondary frame 100. When j is not above 0 or not below the
        // secondary count, the right channel repeats the left value.
        const qint64 j = p + offset;
        if (j > 0 && j < secondaryCount)
            rightValue = saturated(secondary->data[j] * gain2);
        qint16 *frame = out + size_t(i) * size_t(channels);
        frame[0] = leftValue;
        if (channels > 1)
            frame[1] = rightValue;
    }
    // The position advances only by the frames actually played. Reaching the loop end therefore
    // stores exactly loopEnd, which triggers the wrap on the next call.
    m_position.store(position + quint64(frames), std::memory_order_relaxed);
    return paContinue;
}

int ZKAudioOutSamples::streamCallback(const void *input, void *output, unsigned long frameCount,
                                      const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags statusFlags,
                                      void *userData)
{
    // userData is the this pointer that open passed to Pa_OpenStream.
    return static_cast<ZKAudioOutSamples *>(userData)->fillBuffer(input, output, frameCount, timeInfo, statusFlags);
}
