#pragma once

#include "zkportaudio.h"

#include <QObject>
#include <QtGlobal>

#include <atomic>

struct ZKSamples;

// Gain factor of a volume from 0 to 2 (1 = about unity): tan(n / 100) with
// n = trunc(79 v) up to 1, and trunc(79 + 30 (min(v, 2) - 1)) above.
double volumeToGain(double volume);

// Plays two sample tracks that belong to the caller through one 16-bit
// PortAudio stream: the primary on the left, the secondary on the right
// shifted by an offset, each with its own volume, looping over a range of
// primary samples. No copy of the samples is kept and nothing is resampled.
//
// The callback runs on PortAudio's thread. Position, offset, loop bounds and
// volumes may change while it plays (they are atomic); the tracks may only
// change while the stream is stopped, and must outlive their use.
class ZKAudioOutSamples : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned long kFramesPerBuffer = 256;

    explicit ZKAudioOutSamples(QObject *parent = nullptr);
    ~ZKAudioOutSamples() override;

    // Opens (not starts) a stream on the device, -1 for the default output
    // device. False when the library is not available, there is no such device
    // or the library refuses the stream.
    bool open(int device, int sampleRate, int channels);
    bool isOpen() const { return bool(m_stream); }
    bool start();
    // Stops the stream; the next start begins at the loop start.
    bool stop();
    bool close();

    // Both may be null; (null, null) detaches the player from the buffers.
    void setTracks(const ZKSamples *primary, const ZKSamples *secondary);
    const ZKSamples *primaryTrack() const { return m_primary.load(); }
    const ZKSamples *secondaryTrack() const { return m_secondary.load(); }
    // Playback runs over [start, end) of the primary and wraps to start.
    void setLoop(qint64 start, qint64 end);
    qint64 loopStart() const { return m_loopStart.load(std::memory_order_relaxed); }
    qint64 loopEnd() const { return m_loopEnd.load(std::memory_order_relaxed); }
    void setPosition(qint64 position);
    qint64 position() const;
    // Accepted only below the larger track length in magnitude.
    void setSecondaryOffset(qint64 offset);
    qint64 secondaryOffset() const { return m_secondaryOffset.load(std::memory_order_relaxed); }
    void setVolume1(double volume);
    void setVolume2(double volume);
    double volume1() const { return m_volume1.load(std::memory_order_relaxed); }
    double volume2() const { return m_volume2.load(std::memory_order_relaxed); }
    // 1: primary left, secondary right (the only mode).
    void setMode(int mode);
    int mode() const { return m_mode.load(std::memory_order_relaxed); }
    int sampleRate() const { return m_sampleRate; }
    int channelCount() const { return m_channels; }

    // The body of the stream callback: fills frameCount frames of 16-bit
    // samples; returns 0 (go on).
    int fillBuffer(const void *input, void *output, unsigned long frameCount,
                   const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags statusFlags);
    static int streamCallback(const void *input, void *output, unsigned long frameCount,
                              const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags statusFlags,
                              void *userData);

private:
    ZKPortAudio::Library m_library;
    ZKPortAudio::StreamPtr m_stream;
    std::atomic<int> m_mode{1};
    int m_sampleRate = 0;
    int m_channels = 0;
    std::atomic<qint64> m_loopStart{0};
    std::atomic<qint64> m_loopEnd{0};
    std::atomic<quint64> m_position{~quint64(0)};
    std::atomic<qint64> m_secondaryOffset{0};
    std::atomic<const ZKSamples *> m_primary{nullptr};
    std::atomic<const ZKSamples *> m_secondary{nullptr};
    std::atomic<double> m_volume1{2.0};
    std::atomic<double> m_volume2{2.0};
};
