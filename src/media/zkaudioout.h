#pragma once

#include "zkportaudio.h"

#include <QObject>

#include <atomic>
#include <memory>

class ZKVideoPlayer;

// Plays one audio stream of a player on the default output device. The audio
// library's thread pulls the due sound entries of the stream from the player,
// applies the stream's gain with saturation at +-32767 and hands them over.
// Without a usable device the output simply stays silent.
//
// While the player is paused the device stream is stopped: nothing is due and
// the device needs no silence. A device that takes buffers faster than it
// plays them (one that never blocks, such as ALSA's null device) is held to
// the pace of the clock the player's clock runs on: the callback sleeps while
// the samples handed over run ahead of the wall clock by more than the
// device's buffer could hold.
class ZKAudioOut : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFramesPerBuffer = 256;
    static constexpr qint64 kRingCapacity = 1048576; // samples
    // How far the samples handed to the device may run ahead of the wall
    // clock (at least; more when the device reports a longer latency), and
    // the share of the elapsed time by which a device's own clock may run
    // fast before it is held back.
    static constexpr double kPacingLeadSeconds = 0.25;
    static constexpr double kPacingDriftShare = 0.002;

    ZKAudioOut();
    ~ZKAudioOut() override;

    // Remembers the player and follows its signals. Call once.
    void setPlayer(ZKVideoPlayer *player);
    // Which of the player's audio streams this output plays.
    void setStreamIndex(int index);
    int streamIndex() const { return m_streamIndex; }

    // Closes an open stream and, when the player's stream has channels, opens
    // and starts a new one on the default device.
    bool reopen();
    // Opens (does not start) a stream; device -1 is the default output device.
    // False when there is no device or the stream cannot be opened.
    bool openStream(int device, int sampleRate, int channels);

    // While set the device gets silence; the stream's sound is still taken
    // from the player, so playback keeps its pace. Any thread.
    void setSilenced(bool silenced) { m_silenced.store(silenced); }
    bool isSilenced() const { return m_silenced.load(); }

    bool isStreamOpen() const { return m_stream != nullptr; }
    // Open and started (not stopped for a pause, an end or a stop).
    bool isStreamRunning() const { return m_streamActive.load(); }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    double gain() const { return m_gain.load(); }
    // Device buffers the audio library has asked for so far.
    qint64 callbackCount() const { return m_callbackCount.load(); }

    // Fills n 16-bit samples (frames x channels) for the device. Audio
    // library thread; public for tests.
    void fillBuffer(qint16 *out, int n);

public slots:
    void onPlayerInitFinished(int code);
    void onPlayerFinished();
    void onPlayerStopRequested();
    void onPlayerStateChanged();

private:
    static int streamCallback(const void *input, void *output, unsigned long frameCount,
                              const PaStreamCallbackTimeInfo *timeInfo,
                              PaStreamCallbackFlags statusFlags, void *userData);
    void closeStream();
    void startStream();
    void stopStream();
    // Starts a stream just opened, or keeps it stopped while the player is paused.
    void startUnlessPaused();
    // Stops the stream when the player pauses and starts it again on resume.
    void followPause();
    // Audio library thread: sleeps while the frames handed over so far run
    // ahead of the wall clock by more than the allowance.
    void paceDevice(unsigned long frameCount);

    ZKPortAudio::Library m_library;
    ZKPortAudio::StreamPtr m_stream;
    std::atomic<bool> m_streamActive{false};
    std::atomic<bool> m_silenced{false};
    int m_sampleRate = 0;
    int m_channels = 0;
    ZKVideoPlayer *m_player = nullptr; // not owned; outlives the output
    std::unique_ptr<qint16[]> m_ring;
    qint64 m_ringCapacity = kRingCapacity;
    qint64 m_writeCount = 0;
    qint64 m_readCount = 0;
    std::atomic<double> m_gain{1.0};
    int m_streamIndex = 0;
    std::atomic<qint64> m_callbackCount{0};
    // Interface thread: the stream was stopped because the player paused.
    bool m_stoppedForPause = false;
    // Pacing. The lead is set before the stream starts; a start asks the
    // callback to begin a new count. The rest is the callback's own.
    double m_pacingLeadSeconds = kPacingLeadSeconds;
    std::atomic<bool> m_pacingRestart{true};
    double m_pacingStartSeconds = 0.0;
    qint64 m_pacedFrames = 0;
};
