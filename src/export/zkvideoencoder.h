#pragma once

#include "zkffmpeg.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

// Writes a video file with the FFmpeg libraries: the container follows from
// the file's extension (MPEG when none fits), each stream gets the
// container's default encoder. Calling order: createOutputContext, any number
// of addVideoStream / addAudioStream, open, then frames and encodeQueued as
// often as wanted, then finish. Runs in its caller's thread.
//
// Every frame handed in is copied at once and queued; encodeQueued encodes
// what the interleaving rule allows: audio never runs ahead of the earliest
// video frame still queued, and waits while no video is queued (until
// finish). Decoded audio of any frame size is converted to the encoder's
// format and gathered in a FIFO, from which blocks of the encoder's frame
// size are queued, their times counted in samples from the first block.
//
// Operations return 0 (or true) on success and 1 (or false) on failure after
// printing the message to standard error; finish() after a failure releases
// everything.
class ZKVideoEncoder : public QObject
{
    Q_OBJECT

public:
    explicit ZKVideoEncoder(QObject *parent = nullptr);
    ~ZKVideoEncoder() override;

    int createOutputContext(const QString &fileName);
    // frameRate is the expected rate of the pictures: rate control spends the
    // bit rate per picture by it (times themselves stay free).
    int addVideoStream(int width, int height, qint64 bitRate, AVRational frameRate = AVRational{25, 1});
    int addAudioStream(int sampleRate, int channels, AVSampleFormat sampleFormat, qint64 bitRate);
    int open();

    // Stream indexes count among the video streams and among the audio
    // streams separately, from 0; an index beyond them is ignored.
    void addImageFrame(int streamIndex, double timeS, const QImage &image, double second);
    void addPictureFrame(int streamIndex, double timeS, const AVFrame *frame);
    bool addAudioFrame(int streamIndex, double timeS, const AVFrame *frame);
    // sampleCount counts over all channels and must be the encoder's frame
    // size times its channel count; the bytes are in the encoder's sample
    // format (planar formats plane after plane).
    bool addAudioSamples(int streamIndex, double timeS, const uint8_t *data, int sampleCount);

    int encodeQueued();
    int finish();

    AVStream *audioStream(int index) const;
    // What the streams were given, for callers and tests.
    const AVCodecContext *videoEncoder(int index) const;
    const AVCodecContext *audioEncoder(int index) const;
    // Bytes held by the queues (copied frames and samples not encoded yet).
    qint64 queuedBytes() const;
    // Why the output file could not be written, in FFmpeg's words ("No space
    // left on device"); empty while every write succeeded.
    QString outputError() const { return m_outputError; }

private:
    struct VideoItem
    {
        double timeS = 0;
        double second = 0;           // kept with the item, not read
        std::unique_ptr<QImage> image; // or the picture below
        ZKFFmpeg::FramePtr picture;
    };

    struct AudioItem
    {
        double timeS = 0;
        int64_t pts = 0;             // in samples (the encoder's time base)
        QByteArray samples;          // encoder's format, planes one after another
        int sampleCount = 0;         // over all channels
    };

    struct Stream
    {
        ZKFFmpeg::SwsContextPtr conversion; // video
        ZKFFmpeg::SwrContextPtr resampler;  // audio
        AVStream *stream = nullptr;
        ZKFFmpeg::CodecContextPtr encoder;
        bool opened = false;
        std::deque<VideoItem> videoItems;
        std::deque<AudioItem> audioItems;

        ZKFFmpeg::FramePtr frame;          // reused for encoding
        int64_t lastVideoPts = AV_NOPTS_VALUE;
        int64_t videoFrameTicks = 0;       // the last interval between pictures
        ZKFFmpeg::AudioFifoPtr fifo;       // converted samples not yet in a block
        bool fifoStarted = false;
        int64_t fifoStartPts = 0;          // pts of the first block
        int64_t fifoSamplesOut = 0;        // samples per channel taken as blocks
    };

    int addStream(AVMediaType type, std::unique_ptr<Stream> &record);
    int encodeVideoItem(Stream &stream, VideoItem &item);
    int encodeAudioItem(Stream &stream, const AudioItem &item);
    int sendFrame(Stream &stream, const AVFrame *frame, bool isVideo);
    int queueFifoBlocks(Stream &stream, bool flushAll);
    int blockSize(const Stream &stream) const;
    void release();

    QString m_fileName;
    QString m_outputError;
    const AVOutputFormat *m_outputFormat = nullptr;
    ZKFFmpeg::OutputContextPtr m_context;
    ZKFFmpeg::OpenedIoPtr m_file;
    bool m_opened = false;
    bool m_finishing = false;
    bool m_headerWritten = false;
    std::vector<std::unique_ptr<Stream>> m_videoStreams;
    std::vector<std::unique_ptr<Stream>> m_audioStreams;
    ZKFFmpeg::PacketPtr m_packet;
};
