#include "zkaudioout.h"

#include "zkframering.h"
#include "zkmediaconversion.h"
#include "zkvideoplayer.h"

#include <algorithm>
#include <cstring>

ZKAudioOut::ZKAudioOut() : m_ring(new qint16[static_cast<size_t>(kRingCapacity)]())
{
}

ZKAudioOut::~ZKAudioOut()
{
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
    if (!m_player || m_player->channelCount(m_streamIndex) <= 0)
        return true;
    const bool opened = openStream(-1, m_player->sampleRate(m_streamIndex),
                                   m_player->channelCount(m_streamIndex));
    m_gain.store(m_player->gain(m_streamIndex));
    if (opened)
        startStream();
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
    m_stream = std::move(owner);
    return true;
}

void ZKAudioOut::startStream()
{
    if (!m_stream)
        return;
    m_streamActive.store(true);
    if (Pa_StartStream(m_stream.get()) != paNoError)
        m_streamActive.store(false);
}

void ZKAudioOut::stopStream()
{
    if (!m_stream)
        return;
    if (!Pa_IsStreamStopped(m_stream.get()))
        Pa_StopStream(m_stream.get());
    m_streamActive.store(false);
}

void ZKAudioOut::closeStream()
{
    // Closing waits for a running callback, so nothing is left using the player.
    m_stream.reset();
    m_streamActive.store(false);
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
        startStream();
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
    if (m_player)
        m_gain.store(m_player->gain(m_streamIndex));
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
    const size_t bytes = sizeof(qint16) * frameCount * static_cast<unsigned long>(self->m_channels);
    if (self->m_streamActive.load(std::memory_order_acquire)) {
        self->fillBuffer(static_cast<qint16 *>(output), static_cast<int>(frameCount) * self->m_channels);
        if (self->m_silenced.load(std::memory_order_relaxed))
            std::memset(output, 0, bytes);
    } else {
        std::memset(output, 0, bytes);
    }
    return paContinue;
}

void ZKAudioOut::fillBuffer(qint16 *out, int n)
{
    if (n <= 0)
        return;
    if (!m_player || n > m_ringCapacity) {
        std::memset(out, 0, sizeof(qint16) * static_cast<size_t>(n));
        return;
    }
    const double gain = m_gain.load(std::memory_order_relaxed);
    const int limit = ZKMediaConversion::sampleLimit(gain);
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
        const int v = m_ring[static_cast<size_t>(m_readCount % m_ringCapacity)];
        ++m_readCount;
        out[i] = static_cast<qint16>(ZKMediaConversion::applyGain(v, gain, limit));
    }
}
