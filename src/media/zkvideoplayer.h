#pragma once

#include "zkffmpeg.h"
#include "zkframering.h"
#include "zkvideodecoderbase.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSize>

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

// The decoder thread made into a player. The interface thread only sets
// request fields (seek, pause, speed, loop, volume); the decoder thread acts
// on them after it has stored its next frame. Decoded pictures (as decoded,
// handed out in 24-bit RGB) and sound (16-bit stereo, stretched to the speed)
// go into frame rings stamped in ring time: media seconds times the speed
// ratio (1 / speed). The clock runs in ring time at wall-clock rate;
// positions are media seconds.
class ZKVideoPlayer : public ZKVideoDecoderBase
{
    Q_OBJECT

public:
    // One opened audio stream of a run.
    struct AudioStream
    {
        int streamIndex = -1;
        std::unique_ptr<ZKFrameRing> ring;
        ZKFFmpeg::SwrContextPtr resampler;
        int channels = -1;
        int sampleRate = -1;
        double timeBase = 0.0;
        std::atomic<double> volume{1.0};
        // What the resampler was set up for (it follows a change mid-stream).
        int inputFormat = -1;
        int inputRate = -1;
        AVChannelLayout inputLayout{};
        std::vector<qint16> converted; // reused conversion buffer

        ~AudioStream();
    };

    enum class MediaKind { Unknown, AudioOnly, Video };

    static constexpr int kAudioRingSlots = 1000;
    static constexpr int kDefaultVideoRingSlots = 100;
    // Pictures converted to RGB ahead of the reader: the one it shows and
    // up to kConvertedPictures - 2 it takes next.
    static constexpr int kConvertedPictures = 8;

    ZKVideoPlayer();
    ~ZKVideoPlayer() override;

    // Starts a run. reset also forgets a seek in flight and its position.
    void start(bool reset);

    // Seeks and pauses again on the first picture at or after t when the
    // player is paused (a step through a paused video).
    void seekTo(double t);
    void setPaused(bool paused);
    bool isPaused() const { return m_paused.load(); }
    // Paused, and seeking: the run resumes only until the seek has landed.
    bool isPausingAfterSeek() const { return m_pauseAfterSeek.load(); }

    void setSpeed(double speed);
    double speed() const;

    // Playback position in media seconds; clock() is the ring time.
    double position() const;
    double clock() override;
    bool isBusy() const;
    double seekPosition() const { return m_seekPosition.load(); }
    bool isDraining() const { return m_draining.load(); }
    // The run has played its media out (playedToEnd was sent) and has not
    // read on since: playing again starts over.
    bool hasPlayedOut() const { return m_playedOut.load(); }

    void setLoopEnabled(bool enabled);
    bool isLoopEnabled() const { return m_loopEnabled.load(); }
    void setLoopStart(double t);
    double loopStart() const { return m_loopStart.load(); }
    void setLoopLength(double length);
    double loopLength() const { return m_loopLength.load(); }

    // Per audio stream i of the current run; 0 when there is no such stream.
    double volume(int i) const;
    void setVolume(int i, double volume);
    double gain(int i) const;
    int channelCount(int i) const;
    int sampleRate(int i) const;
    int openedAudioStreamCount() const;
    double defaultVolume() const { return m_defaultVolume.load(); }
    void setDefaultVolume(double volume);

    // Interface thread: the newest picture due now, or null. Valid until the next call.
    const ZKFrameRing::Entry *currentVideoFrame();
    // Interface thread: ring time at which the next picture stored becomes
    // due (the clock runs in ring time at wall-clock rate); NaN when the
    // decoder has stored none that currentVideoFrame() has not passed.
    double nextVideoFrameClock();
    // Audio callback thread: the next due sound entry of stream i, or null.
    // Valid until the next call for the same stream.
    const ZKFrameRing::Entry *nextAudioFrame(int i);

    // Restarts the run with only the n-th audio stream (-1: all of them).
    void setPreferredAudioStream(int index) override;

    // Decoded and converted picture sizes of the current run (-1 x -1 without video).
    QSize sourceSize() const;
    QSize outputSize() const;
    // Whether the current (or last) run has a picture.
    MediaKind mediaKind() const { return m_mediaKind.load(); }

    // Monotonic seconds used by the clock.
    static double nowSeconds();

public slots:
    void seek(double t, bool unpause);
    void seek(double t);
    void removeUsedAudioStreams();
    void onSourceChanged();

signals:
    void stateChanged();
    // Decoder thread: the run has played the media out to its end (its last
    // picture and sound are due); not when it was stopped or a seek sent it
    // elsewhere first.
    void playedToEnd();

protected:
    void handleVideoFrame(AVFrame *frame, AVStream *stream) override;
    void handleAudioFrame(AVFrame *frame, AVStream *stream) override;
    ZK::Error initOutput(AVStream *video, QList<AVStream *> audio) override;
    ZK::Error closeOutput() override;
    void drainAtEnd() override;
    bool readOnAfterDrain() override;

private:
    // seek (pauseAfter false) and seekTo (pauseAfter true).
    void requestSeek(double t, bool unpause, bool pauseAfter);
    // Ends a seek that no run takes (the open failed, or the runs ended).
    void giveUpSeek(bool loopChanged);
    // Ends a pause for the seek just handed to the decoder: no clock to go on
    // from and no return to the paused place, the seek starts the clock.
    void resumeForSeek();
    void applyPendingSeek();
    void waitWhileBufferFull();
    void notePacedPts(double pts);
    bool seekOvershot(double firstSeconds);
    void resetPacing();
    void pauseWait();
    bool loopCheck(const ZKFrameRing::Entry *entry, bool fromAudioThread);
    bool clockStarted() const;
    void startClockAt(double pts, double frameDurationRing);
    // Starts the thread and waits in a nested event loop for the end of its
    // opening (or of the run).
    void startAndWaitForInit(bool alsoVideoStarted);
    // Waits in a nested event loop while the running thread has not yet
    // initialised its output.
    void waitWhileOpening();
    bool isInitPending() const;
    void buildPlaceholder();
    // A scaler from decoded pictures to 24-bit RGB of the output size, with
    // the frames that describe its input and output to it. Each thread that
    // converts has its own.
    struct PictureConverter
    {
        ZKFFmpeg::SwsContextPtr scaler;
        // What the scaler was built for: decoded size, plain pixel format and
        // range (full-range formats are mapped to their plain form), output size.
        QSize sourceSize;
        int format = -1;
        bool fullRange = false;
        QSize outputSize;
        ZKFFmpeg::FramePtr input = ZKFFmpeg::makeFrame();
        ZKFFmpeg::FramePtr output = ZKFFmpeg::makeFrame();

        // Builds the scaler again only when size, format or range change.
        bool ensure(const QSize &source, int pixelFormat, int colorRange, const QSize &output);
        void reset();
        // Converts the planar picture of a video ring entry into to's buffer
        // and gives to the entry's time, size and other fields.
        bool convert(const ZKFrameRing::Entry &from, ZKFrameRing::Entry &to);
        // The same for a decoded picture that the entry from describes.
        bool convertFrame(const AVFrame *picture, const ZKFrameRing::Entry &from, ZKFrameRing::Entry &to);
    };
    // One picture of the video ring converted ahead of its time by the
    // decoder thread: the one with sequence number n lives in slot n modulo
    // kConvertedPictures.
    struct ConvertedPicture
    {
        ZKFrameRing::Entry entry;
        // Sequence number of the ring entry whose picture the slot holds, and
        // of the one being converted into it (-1: none).
        std::atomic<qint64> converted{-1};
        std::atomic<qint64> converting{-1};
    };
    // Publishes the decoded picture in the next video ring slot, converted at
    // once when the reader takes it soon, else as a copy of its planes;
    // false when the ring is full.
    bool storePicture(const AVFrame *frame, double pts, double durationRing);
    // Stores a picture that found the ring full once the reader makes room,
    // while the picture is still due; false when it gets late first, or a
    // seek, stop or pause comes.
    bool storeWhenRoom(const AVFrame *frame, double pts, double durationRing, bool clockWaits);
    // Decoder thread: converts the pictures stored that the reader takes
    // next, as far as the slots of converted pictures go.
    void convertAhead();
    // Reader side: the RGB picture of a ring entry just taken, converted
    // ahead or, when it is not (yet), now.
    ZKFrameRing::Entry *rgbPicture(const ZKFrameRing::Entry &taken);
    // Media seconds one picture lasts (its packet duration, else the stream's rate).
    double pictureSeconds(const AVFrame *frame) const;
    void dropHeldPicture();
    int ensureResampler(AudioStream *record, int format, int rate, const AVChannelLayout &layout);
    AudioStream *audioStreamAt(int i) const; // caller holds m_streamMutex

    std::atomic<bool> m_draining{false};
    std::atomic<bool> m_playedOut{false};
    mutable QMutex m_streamMutex;
    QList<AudioStream *> m_retiredAudioStreams;
    AudioStream *m_firstAudioStream = nullptr;
    QList<AudioStream *> m_audioStreams;
    QHash<int, AudioStream *> m_audioStreamsByIndex;
    ZKFrameRing m_videoRing{1, kDefaultVideoRingSlots};
    // Set while the interface thread is inside currentVideoFrame, so that the
    // decoder thread resizes the ring only when no reader is in it.
    std::atomic<bool> m_videoReaderInside{false};
    std::atomic<MediaKind> m_mediaKind{MediaKind::Unknown};
    // From a start until the run's output is initialised (or the run ends).
    std::atomic<bool> m_initPending{false};

    // The ring holds decoded pictures in their planar form (for 4:2:0, half
    // the bytes of 24-bit RGB). The decoder thread converts the next few the
    // reader is to take into the slots of converted pictures, a little ahead
    // of their time; a slot is written only once the reader has taken a
    // later entry than the one it holds. Slots are kept between runs.
    std::array<ConvertedPicture, kConvertedPictures> m_convertedPictures;

    // Reader side (the interface thread): a picture due before it was
    // converted ahead (a decoder behind the clock) is converted here, into
    // the shown entry.
    PictureConverter m_readerConverter;
    ZKFrameRing::Entry m_shownEntry;

    // Decoder thread only.
    PictureConverter m_aheadConverter;
    // Sequence number of the next ring entry to convert ahead.
    qint64 m_nextToConvert = 0;
    // The newest picture dropped as late, kept (a reference, unconverted) in
    // case it is the last one of the file: the end of the input shows it.
    ZKFFmpeg::FramePtr m_heldPicture;
    double m_heldPts = 0.0;
    double m_heldDurationRing = 0.0;
    // The held picture is the one a paused seek stopped on, found no room in
    // the ring (the reader has not yet passed the pictures a seek discarded):
    // the pause stores it as soon as the reader has made room.
    bool m_heldForPause = false;
    // Ring time one picture lasts, of the newest picture stored.
    double m_lastPictureDurationRing = 0.0;
    // Bytes of the newest picture stored in its planar form.
    int m_lastPictureBytes = 0;
    // The ring's slots are to get their buffers after the run's first picture.
    bool m_prepareSlots = false;
    // The clock when the newest picture was stored (lowest double: none
    // since the run started or the last seek).
    double m_lastStoreClock = std::numeric_limits<double>::lowest();
    // Media seconds of one picture by the stream's rate; 0 when unknown.
    double m_nominalPictureSeconds = 0.0;
    double m_videoTimeBase = 0.0;
    // Ring times of the first and newest frame decoded since the last seek
    // (video, or the first audio stream without video); NaN when none.
    double m_pacedFirstPts = std::numeric_limits<double>::quiet_NaN();
    double m_pacedNewestPts = std::numeric_limits<double>::quiet_NaN();
    // Where the demuxer was last sent (media seconds), and whether the next
    // picture shows if it landed after the target.
    double m_seekSeconds = 0.0;
    int m_seekRetries = 0;
    bool m_checkSeekLanding = false;
    // Ring time at which the first audio stream's newest entry ends.
    double m_lastAudioEnd = 0.0;
    std::atomic<int> m_sourceWidth{-1};
    std::atomic<int> m_sourceHeight{-1};
    std::atomic<int> m_outputWidth{-1};
    std::atomic<int> m_outputHeight{-1};

    std::atomic<double> m_speedRatio{1.0};
    // Monotonic seconds at which ring time 0 passed; NaN while not started.
    std::atomic<double> m_clockStart;
    std::atomic<double> m_defaultVolume{1.0};
    std::atomic<bool> m_pauseAfterSeek{false};
    std::atomic<bool> m_seekRequested{false};
    std::atomic<bool> m_seekInProgress{false};
    std::atomic<double> m_seekTarget{0.0};
    std::atomic<double> m_dropUntil{-1.0};
    std::atomic<double> m_seekPosition{0.0};
    std::atomic<bool> m_speedChangePending{false};
    std::atomic<int> m_framesSinceSeek{0};
    std::atomic<double> m_pendingRatio{1.0};
    std::atomic<bool> m_paused{false};
    std::atomic<double> m_pausedClock{0.0};
    // Reported while a seek is asked for and until its first picture starts
    // the clock: the seek's target (or the place a speed change goes on from).
    std::atomic<double> m_positionAtSeek{0.0};
    // Makes a seek request one step against the decoder's pause after a
    // seek, its report of the place a speed change goes on from and its
    // choice between ending the run and reading on after the end.
    QMutex m_seekRequestMutex;
    // Seek requests under way in the interface thread (nested ones too):
    // meanwhile the position is the newest one's target (the seek position),
    // also while a run is started for it or the decoder already performs it.
    std::atomic<int> m_seekRequestsUnderWay{0};
    std::atomic<bool> m_loopEnabled{false};
    std::atomic<double> m_loopStart{0.0};
    std::atomic<double> m_loopLength{6.0};
    std::atomic<bool> m_loopSeekQueued{false};

    ZKFrameRing::Entry m_placeholderEntry;
    QImage m_placeholderImage;
};
