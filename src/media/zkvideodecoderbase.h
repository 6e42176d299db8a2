#pragma once

#include "zkbyterange.h"
#include "zkffmpeg.h"
#include "zkffmpegtext.h"
#include "zkstreaminfo.h"
#include "zkvideosource.h"
#include "zkerror.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>

class ZKFileInterface;

// Opaque record of a run's custom I/O context: the byte source, the read
// position and the decoder's stop flag.
struct ZKDecoderIoContext
{
    QPointer<ZKFileInterface> file;
    qint64 position = 0;
    std::atomic<bool> *stopFlag = nullptr;
    QByteArray chunk; // reused between reads
};

// The thread that turns a media source into decoded frames. Each start of the
// thread is one run: open the source through a byte source, open the video
// stream and the chosen audio streams, let the subclass prepare its output
// (initOutput), then read packets until the input ends or stop() is called,
// handing every decoded frame to handleVideoFrame / handleAudioFrame. At the
// end of the input the decoders are drained so no delayed frame is lost, then
// drainAtEnd() lets the subclass play out what it holds; the run ends there
// unless readOnAfterDrain() has sent the demuxer elsewhere.
//
// Whoever starts the thread clears the stop flag first (clearStopFlag()); a
// run never clears it itself, so a stop() made right after a start is kept.
class ZKVideoDecoderBase : public QThread
{
    Q_OBJECT

public:
    // Makes the byte source of an online video (the online library registers
    // it at start-up). Called in the decoder thread; the object is owned and
    // deleted by the decoder. Without one, an online source has no byte source.
    using OnlineFileFactory = std::function<ZKFileInterface *()>;

    ZKVideoDecoderBase();
    ~ZKVideoDecoderBase() override;

    // Stores what to play; neither starts nor stops the thread.
    void setSource(const ZKVideoSource &source);
    ZKVideoSource source() const;

    // Folder for cache files of online sources (created one level deep).
    void setCacheDir(const QString &dir);
    QString cacheDir() const;

    bool isOpening() const;  // from the start of a run until its packet loop runs
    bool isDecoding() const; // between videoStarted() and videoFinished()
    bool isAtEnd() const;    // the packet loop of the last run has ended
    double duration() const; // media duration in seconds (the container's)
    double startTime() const; // container start time in seconds, 0 when none
    double displayRotation() const;
    int audioStreamCount() const;
    int preferredAudioStream() const;
    ZK::Error lastError() const;

    // The byte source of the current or last run, or null. Only for identity
    // checks from other threads: use segments() / cancelSourceWait() to reach it.
    ZKFileInterface *file() const;
    // The cached byte ranges of the current byte source (empty without one).
    QList<ZKByteRange> segments() const;
    // Facts of the current byte source, safe from any thread: its type
    // (ZKFileInterface::Type, -1 without one), its size in bytes (-1 without
    // one) and the cache file it was opened with (empty without one).
    int fileType() const;
    qint64 fileSize() const;
    QString fileCachePath() const;
    // Byte offset in the source of the first packet the demuxer read in this
    // run; -1 until that packet is read or when the demuxer does not know it.
    qint64 firstPacketPosition() const { return m_firstPacketPosition.load(); }
    // Wakes a read of the current byte source that waits for online data.
    void cancelSourceWait();

    bool isStopFlagRaised() const { return m_shouldStop.load(); }
    void clearStopFlag() { m_shouldStop.store(false); }

    // Lists the streams of a local file (empty list when it cannot be opened).
    static bool probeStreams(const QString &path, QList<ZKStreamInfo> &out);
    // The container duration of a local file in seconds; the negative FFmpeg
    // code when it cannot be opened; 0 when the duration is unknown.
    static double probeDuration(const QString &path);

    static void setOnlineFileFactory(const OnlineFileFactory &factory);
    static bool hasOnlineFileFactory();

public slots:
    // Callable from any thread: asks the run to end and wakes a waiting read.
    void stop();
    // Asks the run to end and waits until the thread has ended altogether,
    // its finished signal (with the byte source's release in onFinished)
    // included. isRunning() is already false while the thread emits
    // finished, so "if (isRunning()) wait()" can return while the thread
    // still uses this object: a destructor calls this before its members go.
    void stopAndWait();
    // Runs in the ending decoder thread: closes and releases the byte source.
    void onFinished();

signals:
    void sourceChanged();
    void initFinished(int code);
    void videoStarted();
    void videoFinished();
    void stopRequested();
    void waitingOnData();
    void dataRetrieved();
    void errorRaised();
    void completelyCached(QString cachePath);

protected:
    void run() override;
    // Starts the thread unless it runs. A new run counts as opening from
    // here on, not only once the thread gets to it: a reader asking right
    // after the start stays out of output the run is about to replace.
    void beginRun();
    // Waits for the thread to end; what its run wrote is then this thread's.
    void joinRun();

    // Called in the decoder thread for every decoded frame. The frame is
    // unreferenced by the caller afterwards.
    virtual void handleVideoFrame(AVFrame *frame, AVStream *stream) = 0;
    virtual void handleAudioFrame(AVFrame *frame, AVStream *stream) = 0;
    // Prepares the output for the opened streams (video may be null); a
    // non-zero code aborts the run.
    virtual ZK::Error initOutput(AVStream *video, QList<AVStream *> audio) = 0;
    virtual ZK::Error closeOutput() = 0;
    // After the last packet unless the run was stopped or failed.
    virtual void drainAtEnd() = 0;
    // After drainAtEnd unless the run was stopped: true when the subclass has
    // moved the demuxer elsewhere (a seek asked for while it played out the
    // end), and the packet loop goes on from there instead of ending the run.
    virtual bool readOnAfterDrain() { return false; }

public:
    // Takes effect at the next run.
    virtual void setPreferredAudioStream(int index);
    // The subclass's media clock.
    virtual double clock() = 0;

protected:
    // For the subclass, valid in the decoder thread during a run:
    AVFormatContext *formatContext() const { return m_formatContext; }
    AVStream *videoStream() const { return m_videoStream; }
    const QHash<int, AVStream *> &audioStreams() const { return m_audioStreams; }
    // The opened decoder of a stream of this run, or null.
    AVCodecContext *codecContext(const AVStream *stream) const;
    // avcodec_flush_buffers on every opened decoder (after a demuxer seek).
    void flushDecoders();
    void setDisplayRotation(double degrees) { m_displayRotation.store(degrees); }

    // The I/O callbacks over a ZKDecoderIoContext. readPacket gives up to size
    // bytes from the position (AVERROR_EOF at the end or when the source
    // fails, AVERROR_EXIT when stopping); seekPacket moves the position
    // (SEEK_SET, SEEK_CUR, SEEK_END) or reports the size (AVSEEK_SIZE).
    static int readPacket(void *opaque, uint8_t *buffer, int size);
    static int64_t seekPacket(void *opaque, int64_t offset, int whence);

    std::atomic<bool> m_shouldStop{false};

private:
    enum class DecodeResult { Ok, Error, Stopped };

    // Opens the decoder of a stream of the given type; for audio, n picks the
    // n-th audio stream (the first when there is none such). Returns 0 or a
    // negative FFmpeg code; *streamIndex receives the stream chosen.
    int openCodecContext(int *streamIndex, AVFormatContext *context, AVMediaType type, int n);
    DecodeResult decodePacket(AVCodecContext *codec, const AVPacket *packet, AVStream *stream,
                              AVFrame *frame, AVMediaType type);
    void failOpen(const ZK::Error &error);
    void setLastError(const ZK::Error &error);
    QString onlineCachePath(const ZKVideoSource &source) const;
    void releaseRun();

    static int interruptCallback(void *opaque);

    std::atomic<double> m_startTime{0};
    std::atomic<double> m_displayRotation{0};
    mutable QMutex m_mutex; // guards cache folder, byte source, source, last error
    QString m_cacheDir;
    QPointer<ZKFileInterface> m_file;
    ZKVideoSource m_source;
    ZK::Error m_lastError;
    std::atomic<int> m_preferredAudioStream{-1};
    std::atomic<int> m_audioStreamCount{-1};
    AVFormatContext *m_formatContext = nullptr;
    QHash<int, AVStream *> m_audioStreams;
    AVStream *m_videoStream = nullptr;
    std::atomic<bool> m_atEnd{false};
    std::atomic<bool> m_decoding{false};
    std::atomic<bool> m_opening{false};
    std::atomic<double> m_duration{0};
    std::atomic<qint64> m_firstPacketPosition{-1};
    // Decoders of the current run by stream index.
    std::map<int, ZKFFmpeg::CodecContextPtr> m_codecs;
};
