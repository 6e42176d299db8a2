#pragma once

#include "zkerror.h"
#include "zkvideodecoderbase.h"
#include "zkvideoencoder.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

// Writes the whole of a media file again as a video file of the format its
// name asks for (MP4: H.264 and AAC): the engine's decoder reads the media in
// its thread and hands every picture and audio frame, in presentation order,
// to a ZKVideoEncoder, which is finished at the end. One output stream per
// decoded stream (the video and every audio stream).
//
// The file is written under a temporary name beside the output and renamed
// over it only when complete; a failed or stopped run leaves an older file of
// that name untouched. The end is the thread's finished(); the outcome is
// result(): code 0, 1 stopped by the user, -1 a failure.
class ZKCompleteVideoWriter : public ZKVideoDecoderBase
{
    Q_OBJECT

public:
    ZKCompleteVideoWriter();
    ~ZKCompleteVideoWriter() override;

    // Starts the thread; the bit rates (bits per second) default to the
    // media's own, else 2 Mbit/s for video and 128 kbit/s for audio.
    void startWriting(const QString &mediaPath, const QString &outputPath, qint64 videoBitRate = 0,
                      qint64 audioBitRate = 0);
    // Asks the thread to stop; the outcome becomes "Stopped by user", code 1.
    void stopWriting();

    // The part of the media written so far, 0 to 1.
    double progress() const;
    ZK::Error result() const;
    QString outputPath() const;
    // Most bytes the encoder held queued at once during the last run.
    qint64 peakQueuedBytes() const { return m_peakQueuedBytes.load(); }

    double clock() override { return m_lastTimeS.load(); }

protected:
    void handleVideoFrame(AVFrame *frame, AVStream *stream) override;
    void handleAudioFrame(AVFrame *frame, AVStream *stream) override;
    ZK::Error initOutput(AVStream *video, QList<AVStream *> audio) override;
    ZK::Error closeOutput() override;
    void drainAtEnd() override;

private:
    double frameTimeS(const AVFrame *frame, const AVStream *stream) const;
    void encodeAndWatch();
    void failWriting(const QString &message);
    // The message for a failed encoder step: when the disk refused the
    // output, the output's path and the reason, else the message given.
    QString encoderFailure(const QString &otherwise) const;

    mutable QMutex m_mutex; // guards the paths and the outcome
    QString m_outputPath;
    QString m_partialPath;
    qint64 m_videoBitRate = 0;
    qint64 m_audioBitRate = 0;
    ZK::Error m_outcome;
    bool m_outcomeSet = false;

    // Decoder thread only, during a run.
    std::unique_ptr<ZKVideoEncoder> m_encoder;
    QList<int> m_audioStreamIndexes; // input stream index by output audio stream
    AVStream *m_videoInput = nullptr;
    double m_lastVideoTimeS = -1;
    double m_videoFrameS = 0.04;
    bool m_complete = false;
    bool m_encoderFailed = false;

    std::atomic<bool> m_stoppedByUser{false};
    std::atomic<double> m_lastTimeS{0};
    std::atomic<qint64> m_peakQueuedBytes{0};
};
