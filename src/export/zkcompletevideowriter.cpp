/*
 * Drives one export run on the decoder thread of ZKVideoDecoderBase. startWriting stores the paths
 * and bit rates under the mutex and starts the thread. On that thread, initOutput reserves a
 * hidden partial file and opens a ZKVideoEncoder with one stream per input stream, and each
 * decoded frame is queued and encoded at once. closeOutput finishes the encoder and renames the
 * partial file over the output only after a complete run with no encoding failure. The mutex
 * guards the paths and the outcome, which result() and outputPath() read from other threads;
 * failWriting keeps the first failure and sets the stop flag.
 */
#include "zkcompletevideowriter.h"
#include "zkutils.h"

#include "zklogstream.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>

namespace {

// Fallbacks in bits per second, used when neither the caller nor the input stream gives a bit
// rate.
constexpr qint64 kDefaultVideoBitRate = 2000000;
constexpr qint64 kDefaultAudioBitRate = 128000;

// A free name beside the output with the output's extension (the encoder
// picks the format by it), reserved as an empty file.
QString partialNameFor(const QString &outputPath)
{
    const QFileInfo info(outputPath);
    // The suffix keeps its dot, so an output without an extension gets no trailing dot; e.g.
    // /v/out.mp4 gives the pattern /v/.out.XXXXXX.mp4, whose XXXXXX QTemporaryFile fills with
    // unique characters.
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QTemporaryFile reserved(info.absolutePath() + QStringLiteral("/.") + info.completeBaseName()
                            + QStringLiteral(".XXXXXX") + suffix);
    // The empty file stays on disk after reserved is destroyed, so the name stays taken until the
    // encoder writes to it.
    reserved.setAutoRemove(false);
    if (reserved.open())
        return reserved.fileName();
    // Fallback when no file can be reserved, e.g. /v/out.mp4.part.mp4, with the extension kept
    // last.
    return outputPath + QStringLiteral(".part") + suffix;
}

} // namespace

ZKCompleteVideoWriter::ZKCompleteVideoWriter() = default;

ZKCompleteVideoWriter::~ZKCompleteVideoWriter()
{
    // Going through stopWriting makes a run that is still going count as stopped by the user, so
    // closeOutput reports code 1 and removes its partial file.
    if (isRunning())
        stopWriting();
    // Also while the thread emits finished (no longer "running" then): it
    // uses the writer until that is over.
    stopAndWait();
}

void ZKCompleteVideoWriter::startWriting(const QString &mediaPath, const QString &outputPath, qint64 videoBitRate,
                                         qint64 audioBitRate)
{
    if (isRunning())
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_outputPath = QFileInfo(outputPath).absoluteFilePath();
        m_partialPath.clear();
        m_videoBitRate = videoBitRate;
        m_audioBitRate = audioBitRate;
        m_outcome.clear();
        m_outcomeSet = false;
    }
    // progress(), clock() and peakQueuedBytes() read these from other threads, so they are reset
    // before the thread starts.
    m_stoppedByUser.store(false);
    m_lastTimeS.store(0);
    m_peakQueuedBytes.store(0);
    ZKLOG(0) << "Complete video export:" << mediaPath << "to" << outputPath;
    setSource(ZKVideoSource(QFileInfo(mediaPath).absoluteFilePath()));
    // Only the first audio stream of a choice is decoded by default; every one is wanted.
    setPreferredAudioStream(-1);
    clearStopFlag();
    start();
}

void ZKCompleteVideoWriter::stopWriting()
{
    m_stoppedByUser.store(true);
    stop();
}

double ZKCompleteVideoWriter::progress() const
{
    // e.g. 30 s written of a 120 s media gives 0.25; an unknown or zero duration gives 0, and a
    // time past the end stays at 1.
    const double durationS = duration();
    if (durationS <= 0)
        return 0;
    return qBound(0.0, m_lastTimeS.load() / durationS, 1.0);
}

ZK::Error ZKCompleteVideoWriter::result() const
{
    {
        QMutexLocker lock(&m_mutex);
        // Until closeOutput or failWriting sets an outcome, a user stop decides first and then the
        // decoder's own error.
        if (m_outcomeSet)
            return m_outcome;
    }
    if (m_stoppedByUser.load())
        return ZK::Error(tr("Stopped by user"), 1);
    // The media could not be opened: the decoder's own error.
    return lastError();
}

QString ZKCompleteVideoWriter::outputPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_outputPath;
}

ZK::Error ZKCompleteVideoWriter::initOutput(AVStream *video, QList<AVStream *> audio)
{
    m_encoder = std::make_unique<ZKVideoEncoder>();
    m_audioStreamIndexes.clear();
    m_videoInput = video;
    m_lastVideoTimeS = -1;
    m_complete = false;
    m_encoderFailed = false;

    qint64 videoBitRate = 0;
    qint64 audioBitRate = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Reserved now and stored under the mutex, where closeOutput reads the name to rename or
        // remove the file.
        m_partialPath = partialNameFor(m_outputPath);
        videoBitRate = m_videoBitRate;
        audioBitRate = m_audioBitRate;
    }

    const QString partial = [this]() {
        QMutexLocker lock(&m_mutex);
        return m_partialPath;
    }();
    if (m_encoder->createOutputContext(partial) != 0)
        return ZK::Error(tr("Failed to create the output file"), -1);
    if (video) {
        const AVCodecParameters *par = video->codecpar;
        if (videoBitRate <= 0)
            videoBitRate = par->bit_rate > 0 ? par->bit_rate : kDefaultVideoBitRate;
        // Used to time frames that have no timestamp: 25/1 fps gives 0.04 s, and a missing rate
        // also gives 0.04 s.
        const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
        m_videoFrameS = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
        if (m_encoder->addVideoStream(par->width, par->height, videoBitRate) != 0)
            return ZK::Error(tr("The output format has no video encoder"), -1);
    }
    for (AVStream *stream : audio) {
        const AVCodecParameters *par = stream->codecpar;
        const qint64 bitRate = audioBitRate > 0 ? audioBitRate : (par->bit_rate > 0 ? par->bit_rate : kDefaultAudioBitRate);
        if (m_encoder->addAudioStream(par->sample_rate, par->ch_layout.nb_channels, AVSampleFormat(par->format), bitRate)
            != 0)
            return ZK::Error(tr("The output format has no audio encoder"), -1);
        // A stream's position in this list is its audio stream number in the encoder;
        // handleAudioFrame finds it by input stream index.
        m_audioStreamIndexes << stream->index;
    }
    if (m_encoder->open() != 0)
        return ZK::Error(tr("Failed to open the output file:\n%1").arg(partial), -1);
    return ZK::Error();
}

double ZKCompleteVideoWriter::frameTimeS(const AVFrame *frame, const AVStream *stream) const
{
    // Seconds from the media's start: ts 90000 in a 1/90000 time base with a 0.5 s start time
    // gives 0.5; the result is -1 when the frame has no timestamp at all.
    const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (ts == AV_NOPTS_VALUE)
        return -1;
    return double(ts) * av_q2d(stream->time_base) - startTime();
}

void ZKCompleteVideoWriter::encodeAndWatch()
{
    // Measured before encodeQueued drains the queue, so the peak is the queue's high point at each
    // step.
    const qint64 queued = m_encoder->queuedBytes();
    if (queued > m_peakQueuedBytes.load())
        m_peakQueuedBytes.store(queued);
    if (m_encoder->encodeQueued() != 0)
        failWriting(encoderFailure(tr("Failed to encode the video")));
}

QString ZKCompleteVideoWriter::encoderFailure(const QString &otherwise) const
{
    const QString reason = m_encoder ? m_encoder->outputError() : QString();
    if (reason.isEmpty())
        return otherwise;
    return tr("Failed to write the output file:\n%1").arg(outputPath()) + QStringLiteral("\n\n") + reason;
}

void ZKCompleteVideoWriter::handleVideoFrame(AVFrame *frame, AVStream *stream)
{
    if (!m_encoder || m_encoderFailed)
        return;
    double timeS = frameTimeS(frame, stream);
    // A frame with no timestamp comes one frame duration after the previous one: after 2.00 s at
    // 25 fps it gets 2.04 s, and a first such frame gets 0.
    if (timeS < 0)
        timeS = m_lastVideoTimeS < 0 ? 0 : m_lastVideoTimeS + m_videoFrameS;
    m_lastVideoTimeS = timeS;
    m_encoder->addPictureFrame(0, timeS, frame);
    m_lastTimeS.store(timeS);
    encodeAndWatch();
}

void ZKCompleteVideoWriter::handleAudioFrame(AVFrame *frame, AVStream *stream)
{
    if (!m_encoder || m_encoderFailed)
        return;
    const int index = int(m_audioStreamIndexes.indexOf(stream->index));
    if (index < 0)
        return;
    const double timeS = qMax(0.0, frameTimeS(frame, stream));
    if (!m_encoder->addAudioFrame(index, timeS, frame)) {
        failWriting(tr("Failed to convert the audio"));
        return;
    }
    // Audio moves progress and clock only when the media has no video.
    if (!m_videoInput)
        m_lastTimeS.store(timeS);
    encodeAndWatch();
}

void ZKCompleteVideoWriter::failWriting(const QString &message)
{
    m_encoderFailed = true;
    {
        QMutexLocker lock(&m_mutex);
        // Only the first failure's message is kept.
        if (!m_outcomeSet) {
            m_outcome = ZK::Error(message, -1);
            m_outcomeSet = true;
        }
    }
    m_shouldStop.store(true);
}

void ZKCompleteVideoWriter::drainAtEnd()
{
    m_complete = !m_encoderFailed;
}

ZK::Error ZKCompleteVideoWriter::closeOutput()
{
    int finished = 1;
    QString finishFailure = tr("Failed to finish the video file");
    if (m_encoder) {
        finished = m_encoder->finish();
        finishFailure = encoderFailure(tr("Failed to finish the video file"));
        m_encoder.reset();
    }
    QString partial;
    QString output;
    {
        QMutexLocker lock(&m_mutex);
        partial = m_partialPath;
        output = m_outputPath;
    }

    ZK::Error outcome;
    // Outcomes in this order: a user stop, the first encoding failure, an incomplete run, a failed
    // finish, then the sync, permission and rename steps on the partial file.
    if (m_stoppedByUser.load()) {
        outcome = ZK::Error(tr("Stopped by user"), 1);
    } else if (m_encoderFailed) {
        QMutexLocker lock(&m_mutex);
        outcome = m_outcome;
    } else if (!m_complete) {
        // The decoder failed (its message), or the output could not be set up.
        outcome = lastError();
        if (outcome.code == 0)
            outcome = ZK::Error(tr("Failed to write the video"), -1);
    } else if (finished != 0) {
        outcome = ZK::Error(finishFailure, -1);
    } else if (!syncFileToDisk(partial) || !setNewFilePermissions(partial)
               || std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(output).constData()) != 0) {
        // Only a file complete on the disk takes the output's name.
        outcome = ZK::Error(tr("Failed to write the output file:\n%1").arg(output) + QStringLiteral("\n\n")
                                + qt_error_string(errno),
                            -1);
    }

    // Every failed or stopped run deletes the partial file, so an older file at the output path
    // stays as it was.
    if (outcome.code != 0 && !partial.isEmpty())
        QFile::remove(partial);
    ZKLOG(0) << "Complete video export finished, code:" << outcome.code << outcome.message;
    QMutexLocker lock(&m_mutex);
    m_outcome = outcome;
    m_outcomeSet = true;
    return outcome;
}
