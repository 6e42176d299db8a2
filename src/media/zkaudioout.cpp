/*
 * Plays one audio stream of a ZKVideoPlayer through a PortAudio output stream. setPlayer connects
 * the player's signals: a finished init opens the stream with the player's sample rate and channel
 * count, pause and state changes stop or restart it, and finish or stop requests stop it. On the
 * audio thread, streamCallback paces the device against the wall clock and fills each buffer
 * through fillBuffer. fillBuffer pulls frames from the player into a ring of samples that has its
 * own read and write counts. Three atomics are shared with the GUI thread: the active flag, the
 * gain and the pacing-restart request.
 */
#include "zkaudioout.h"

#include "zkframering.h"
#include "zkmediaconversion.h"
#include "zkvideoplayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// The ring holds kRingCapacity samples and is zero-initialised by the trailing "()".
ZKAudioOut::ZKAudioOut() : m_ring(new qint16[static_cast<size_t>(kRingCapacity)]())
{
}

ZKAudioOut::~ZKAudioOut()
{
    // Closing in the destructor means no callback can still be running when the object is gone.
    closeStream();
}

void ZKAudioOut::setPlayer(ZKVideoPlayer *player)
{
    m_player = player;
    if (!player)
        return;
    connect(player, &ZKVideoDecoderBase::initFinished, this, &ZKAudioOut::onPlayerInitFinished);
    connect(player, &ZKVideoDecoderBase::videoStarted, this, &ZKAudioOut::onPlayerStateChanged);
    connect(player, &ZKVideoDecoderBase::videoFinished, this, &ZKAudioOut::onPlayerFinished);
    connect(player, &ZKVideoDecoderBase::stopRequested, this, &ZKAudioOut::onPlayerStopRequested);
    connect(player, &ZKVideoPlayer::stateChanged, this, &ZKAudioOut::onPlayerStateChanged);
}

void ZKAudioOut::setStreamIndex(int index)
{
    m_streamIndex = index;
}

bool ZKAudioOut::reopen()
{
    closeStream();
    // A stream without audio channels gets no device stream, and reopen still reports success.
    if (!m_player || m_player->channelCount(m_streamIndex) <= 0)
        return true;
    const bool opened = openStream(-1, m_player->sampleRate(m_streamIndex),
                                   m_player->channelCount(m_streamIndex));
    // The gain is stored atomically because the callback thread reads it for every buffer.
    m_gain.store(m_player->gain(m_streamIndex));
    if (opened)
        startUnlessPaused();
    return true;
}

bool ZKAudioOut::openStream(int device, int sampleRate, int channels)
{
    // The callback of a stream still open reads the channel count stored below.
    closeStream();
    m_sampleRate = sampleRate;
    m_channels = channels;
    if (!m_library.isInitialized())
        return false;
    // -1 selects the host's default output device.
    if (device == -1)
        device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice || device < 0)
        return false;
    const PaDeviceInfo *info = Pa_GetDeviceInfo(device);
    if (!info)
        return false;
    PaStreamParameters parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    parameters.device = device;
    parameters.channelCount = channels;
    // 16-bit interleaved samples, so one buffer holds frameCount times channels values, as the
    // callback computes.
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = info->defaultLowOutputLatency;
    parameters.hostApiSpecificStreamInfo = nullptr;
    PaStream *stream = nullptr;
    const PaError opened = Pa_OpenStream(&stream, nullptr, &parameters, sampleRate, kFramesPerBuffer,
                                         paClipOff, &ZKAudioOut::streamCallback, this);
    if (opened != paNoError || !stream)
        return false;
    ZKPortAudio::StreamPtr owner(stream);
    if (Pa_SetStreamFinishedCallback(stream, [](void *) {}) != paNoError)
        return false;
    // A device with a longer buffer than the usual lead may hold that much
    // more before it plays the first sample.
    m_pacingLeadSeconds = kPacingLeadSeconds;
    if (const PaStreamInfo *streamInfo = Pa_GetStreamInfo(stream))
        m_pacingLeadSeconds = std::max(kPacingLeadSeconds, 2.0 * streamInfo->outputLatency);
    // Two buffers are added on top of the lead; for example, 512 frames at 48000 Hz add
    // 2*512/48000, about 0.021 s. The max with 1 guards against a zero rate.
    m_pacingLeadSeconds += 2.0 * kFramesPerBuffer / std::max(sampleRate, 1);
    m_stream = std::move(owner);
    return true;
}

void ZKAudioOut::startStream()
{
    if (!m_stream)
        return;
    // The restart request makes the next callback restart its pacing clock, and the active flag is
    // set before starting so the first callback already fills real audio.
    m_pacingRestart.store(true);
    m_streamActive.store(true);
    if (Pa_StartStream(m_stream.get()) != paNoError)
        m_streamActive.store(false);
}

void ZKAudioOut::stopStream()
{
    // Clearing the flag means a stop for finish or a stop request is not undone by followPause; a
    // pause sets it again after calling this.
    m_stoppedForPause = false;
    if (!m_stream)
        return;
    // Stopping lets a running callback end (aborting would cancel its thread
    // wherever it is).
    if (!Pa_IsStreamStopped(m_stream.get()))
        Pa_StopStream(m_stream.get());
    m_streamActive.store(false);
}

void ZKAudioOut::closeStream()
{
    // Closing waits for a running callback, so nothing is left using the player.
    stopStream();
    m_stream.reset();
    m_streamActive.store(false);
}

void ZKAudioOut::startUnlessPaused()
{
    if (m_player && m_player->isPaused()) {
        m_stoppedForPause = true;
        return;
    }
    startStream();
}

void ZKAudioOut::followPause()
{
    if (!m_stream || !m_player)
        return;
    const bool paused = m_player->isPaused();
    if (paused && m_streamActive.load()) {
        // A paused player hands out no sound: the device needs nothing.
        stopStream();
        // The flag is set after stopStream, which clears it, so that unpausing starts the stream
        // again.
        m_stoppedForPause = true;
    } else if (!paused && m_stoppedForPause) {
        m_stoppedForPause = false;
        startStream();
    }
}

void ZKAudioOut::onPlayerInitFinished(int code)
{
    if (code != 0 || !m_player || m_player->channelCount(m_streamIndex) <= 0)
        return;
    closeStream();
    const bool opened = openStream(-1, m_player->sampleRate(m_streamIndex),
                                   m_player->channelCount(m_streamIndex));
    m_gain.store(m_player->gain(m_streamIndex));
    if (opened)
        startUnlessPaused();
}

void ZKAudioOut::onPlayerFinished()
{
    stopStream();
}

void ZKAudioOut::onPlayerStopRequested()
{
    stopStream();
}

void ZKAudioOut::onPlayerStateChanged()
{
    if (!m_player)
        return;
    m_gain.store(m_player->gain(m_streamIndex));
    followPause();
}

int ZKAudioOut::streamCallback(const void *input, void *output, unsigned long frameCount,
                               const PaStreamCallbackTimeInfo *timeInfo,
                               PaStreamCallbackFlags statusFlags, void *userData)
{
    Q_UNUSED(input);
    Q_UNUSED(timeInfo);
    Q_UNUSED(statusFlags);
    auto *self = static_cast<ZKAudioOut *>(userData);
    self->m_callbackCount.fetch_add(1, std::memory_order_relaxed);
    // Silence is always written over the whole buffer: frameCount times channels samples of 2
    // bytes each.
    const size_t bytes = sizeof(qint16) * frameCount * static_cast<unsigned long>(self->m_channels);
    if (self->m_streamActive.load(std::memory_order_acquire)) {
        self->paceDevice(frameCount);
        self->fillBuffer(static_cast<qint16 *>(output), static_cast<int>(frameCount) * self->m_channels);
        // The frames are taken from the player before being zeroed, so a silenced stream still
        // consumes its audio.
        if (self->m_silenced.load(std::memory_order_relaxed))
            std::memset(output, 0, bytes);
    } else {
        std::memset(output, 0, bytes);
    }
    // The stream is never ended from the callback, even when it is inactive.
    return paContinue;
}

void ZKAudioOut::paceDevice(unsigned long frameCount)
{
    const double now = ZKVideoPlayer::nowSeconds();
    // The clock restarts after each start, and on every call while the rate is not positive.
    if (m_pacingRestart.exchange(false, std::memory_order_acq_rel) || m_sampleRate <= 0) {
        m_pacingStartSeconds = now;
        m_pacedFrames = 0;
    }
    const double rate = std::max(m_sampleRate, 1);
    const double elapsed = now - m_pacingStartSeconds;
    // Seconds handed out minus seconds passed: after 48000 frames at 48000 Hz, 0.8 s after the
    // start, the device is 0.2 s ahead.
    const double ahead = double(m_pacedFrames) / rate - elapsed;
    if (ahead < 0.0) {
        // Behind the wall clock (a late start, an underrun): no credit builds up.
        m_pacingStartSeconds = now - double(m_pacedFrames) / rate;
    } else {
        // A device whose own clock runs a little fast is never held back;
        // one that never blocks waits here until its buffer is due.
        const double allowed = m_pacingLeadSeconds + kPacingDriftShare * elapsed;
        if (ahead > allowed) {
            // Each sleep is capped at 50 ms, so one callback is never blocked for long.
            const double sleepSeconds = std::min(ahead - allowed, 0.05);
            std::this_thread::sleep_for(std::chrono::microseconds(qint64(sleepSeconds * 1e6)));
        }
    }
    // The frames are counted after the wait, so the next call also measures this buffer.
    m_pacedFrames += qint64(frameCount);
}

void ZKAudioOut::fillBuffer(qint16 *out, int n)
{
    if (n <= 0)
        return;
    // With no player, or with a request larger than the whole ring, the buffer is all silence.
    if (!m_player || n > m_ringCapacity) {
        std::memset(out, 0, sizeof(qint16) * static_cast<size_t>(n));
        return;
    }
    const double gain = m_gain.load(std::memory_order_relaxed);
    const int limit = ZKMediaConversion::sampleLimit(gain);
    // Frames are pulled until more than n samples are buffered. Samples already pulled stay in the
    // ring when the player runs dry, and that buffer is silence.
    while (m_writeCount - m_readCount <= n) {
        const ZKFrameRing::Entry *entry = m_player->nextAudioFrame(m_streamIndex);
        if (!entry) {
            std::memset(out, 0, sizeof(qint16) * static_cast<size_t>(n));
            return;
        }
        // Never more than the entry holds nor than the ring has room for.
        qint64 count = qint64(entry->frames) * entry->channels;
        count = std::min<qint64>(count, entry->size / qint64(sizeof(qint16)));
        count = std::min<qint64>(count, m_ringCapacity - (m_writeCount - m_readCount));
        const auto *samples = reinterpret_cast<const qint16 *>(entry->data.get());
        for (qint64 i = 0; i < count; ++i) {
            // The counts only grow; their difference is the fill level and each one modulo the
            // capacity gives a slot.
            m_ring[static_cast<size_t>(m_writeCount % m_ringCapacity)] =
                static_cast<qint16>(ZKMediaConversion::applyGain(samples[i], gain, limit));
            ++m_writeCount;
        }
    }
    const qint64 available = m_writeCount - m_readCount;
    for (int i = 0; i < n; ++i) {
        if (i >= available) {
            out[i] = 0;
            continue;
        }
        // Reading advances the read count, which frees the slot for the next write.
        const int v = m_ring[static_cast<size_t>(m_readCount % m_ringCapacity)];
        ++m_readCount;
        out[i] = static_cast<qint16>(ZKMediaConversion::applyGain(v, gain, limit));
    }
}
