// The decoder-thread half of the player: converters, rings, pacing and seeks.
#include "zkvideoplayer.h"

#include "zkffmpegtext.h"
#include "zklogstream.h"
#include "zkmediaconversion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace {

constexpr double kNotStarted = std::numeric_limits<double>::quiet_NaN();
constexpr double kNotStored = std::numeric_limits<double>::lowest();
// How long past its own time the last picture of a file waits for the reader
// to take it (ring seconds) before the run ends without it having been seen.
constexpr double kLastPictureGraceSeconds = 0.5;
// Longest time (ring seconds) without a new picture while every picture
// decoded comes too late: then a late one is shown all the same.
constexpr double kLongestPictureGapSeconds = 0.25;

// The plain pixel format of a full-range ("JPEG") one, which the scaler takes
// only with a warning and rebuilds for on every picture; *fullRange is set
// for those and left alone for the others.
AVPixelFormat plainPixelFormat(AVPixelFormat format, bool *fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        *fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        *fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        *fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        *fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        *fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

// The slot buffer belongs to the ring: the scaler's reference frees nothing.
void keepSlotBuffer(void *, uint8_t *) {}

// The frame's time stamp in its stream's time base; FFmpeg's guess when the
// packet had none.
int64_t frameTimestamp(const AVFrame *frame)
{
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        return frame->best_effort_timestamp;
    return frame->pts;
}

} // namespace

ZK::Error ZKVideoPlayer::initOutput(AVStream *video, QList<AVStream *> audio)
{
    // Clears the pending flag on return; requests made after that are kept.
    struct InitDone
    {
        std::atomic<bool> &pending;
        ~InitDone() { pending.store(false); }
    } initDone{m_initPending};
    if (!m_seekRequested.load() && m_dropUntil.load() == -1.0 && !m_seekInProgress.load())
        m_seekPosition.store(0.0);
    m_positionAtSeek.store(0.0);

    // The video ring's slots and the scaler of the reader are replaced below:
    // wait until no reader is in them (readers stay out while the run is
    // opening).
    while (m_videoReaderInside.load())
        QThread::usleep(200);
    m_videoRing.reset();
    m_paused.store(false);
    m_dropUntil.store(-1.0);
    m_readerConverter.reset();
    m_aheadConverter.reset();
    for (ConvertedPicture &picture : m_convertedPictures) {
        picture.converted.store(-1);
        picture.converting.store(-1);
    }
    m_nextToConvert = 0;
    if (!m_heldPicture)
        m_heldPicture = ZKFFmpeg::makeFrame();
    dropHeldPicture();
    m_lastPictureDurationRing = 0.0;
    m_lastPictureBytes = 0;
    m_prepareSlots = false;
    m_lastStoreClock = kNotStored;
    m_nominalPictureSeconds = 0.0;
    if (m_speedChangePending.load())
        m_speedRatio.store(m_pendingRatio.load());
    m_clockStart.store(kNotStarted);
    // Paused before its first picture, a run stands at its start, not where
    // the run before was paused.
    m_pausedClock.store(0.0);
    m_videoTimeBase = 0.0;
    m_speedChangePending.store(false);
    m_seekRequested.store(false);
    m_seekInProgress.store(false);
    m_framesSinceSeek.store(0);
    resetPacing();
    m_checkSeekLanding = false;
    m_seekRetries = 0;
    m_lastAudioEnd = 0.0;
    m_sourceWidth.store(-1);
    m_sourceHeight.store(-1);
    m_outputWidth.store(-1);
    m_outputHeight.store(-1);
    m_mediaKind.store(video ? MediaKind::Video : MediaKind::AudioOnly);

    if (video) {
        const AVCodecContext *codec = codecContext(video);
        const int width = codec ? codec->width : video->codecpar->width;
        const int height = codec ? codec->height : video->codecpar->height;
        const int format = codec ? int(codec->pix_fmt) : video->codecpar->format;
        const int range = codec ? int(codec->color_range) : int(video->codecpar->color_range);
        const QSize out = ZKMediaConversion::outputSize(width, height);
        m_sourceWidth.store(width);
        m_sourceHeight.store(height);
        m_outputWidth.store(out.width());
        m_outputHeight.store(out.height());
        if (width <= 0 || height <= 0 || out.isEmpty() || !m_heldPicture)
            return ZK::Error(QStringLiteral("sws_getContext failed"), -1);
        // The scalers, made here (the reader's while no reader is in it); a
        // format still unknown is taken from the first picture.
        if (format != AV_PIX_FMT_NONE
            && (!m_aheadConverter.ensure(QSize(width, height), format, range, out)
                || !m_readerConverter.ensure(QSize(width, height), format, range, out)))
            return ZK::Error(QStringLiteral("sws_getContext failed"), -1);
        m_videoTimeBase = av_q2d(video->time_base);
        const double rate = av_q2d(video->r_frame_rate);
        m_nominalPictureSeconds = std::isfinite(rate) && rate > 0.0 ? 1.0 / rate : 0.0;
        const int capacity = ZKMediaConversion::videoRingCapacity(rate);
        // The slots get their buffers once the first picture is stored, so
        // that picture does not wait for the whole ring; later runs and seeks
        // at the same size reuse them.
        // (No reader is in the ring: the wait above, and readers stay out
        // while the run is opening.)
        if (capacity != m_videoRing.capacity())
            m_videoRing.resize(capacity);
        m_prepareSlots = true;

        size_t size = 0;
        const uint8_t *matrix = av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix && size >= 9 * sizeof(int32_t)) {
            const double rotation = ZKMediaConversion::displayRotation(reinterpret_cast<const qint32 *>(matrix));
            if (!std::isnan(rotation))
                setDisplayRotation(rotation);
        }
    }

    for (AVStream *stream : audio) {
        if (!stream)
            continue;
        const AVCodecContext *codec = codecContext(stream);
        if (!codec)
            continue;
        auto record = std::make_unique<AudioStream>();
        record->streamIndex = stream->index;
        record->ring = std::make_unique<ZKFrameRing>(2, kAudioRingSlots);
        record->volume.store(m_defaultVolume.load());
        record->sampleRate = codec->sample_rate;
        const int ret = ensureResampler(record.get(), codec->sample_fmt, codec->sample_rate, codec->ch_layout);
        if (ret < 0) {
            ZKLOG(0) << "Failed to initialize the resampling context" << ffmpegErrorText(ret);
            return ZK::Error(QStringLiteral("swr_init failed (problem with sound stream)"), -1);
        }
        record->channels = 2;
        record->timeBase = av_q2d(stream->time_base);
        QMutexLocker lock(&m_streamMutex);
        AudioStream *raw = record.release();
        m_audioStreamsByIndex.insert(raw->streamIndex, raw);
        m_audioStreams.append(raw);
        if (!m_firstAudioStream)
            m_firstAudioStream = raw;
    }
    return ZK::Error(QString(), 0);
}

int ZKVideoPlayer::ensureResampler(AudioStream *record, int format, int rate, const AVChannelLayout &layout)
{
    // An unknown layout is taken as the usual one for its channel count.
    AVChannelLayout input{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&layout) == 0)
        av_channel_layout_default(&input, layout.nb_channels);
    else if (av_channel_layout_copy(&input, &layout) < 0)
        return AVERROR(ENOMEM);
    if (record->resampler && record->inputFormat == format && record->inputRate == rate
        && av_channel_layout_compare(&input, &record->inputLayout) == 0) {
        av_channel_layout_uninit(&input);
        return 0;
    }
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, 2);
    SwrContext *context = nullptr;
    int ret = swr_alloc_set_opts2(&context, &stereo, AV_SAMPLE_FMT_S16, record->sampleRate, &input,
                                  AVSampleFormat(format), rate, 0, nullptr);
    ZKFFmpeg::SwrContextPtr owner(context);
    if (ret >= 0)
        ret = swr_init(context);
    if (ret < 0) {
        av_channel_layout_uninit(&input);
        return ret;
    }
    record->resampler = std::move(owner);
    record->inputFormat = format;
    record->inputRate = rate;
    av_channel_layout_uninit(&record->inputLayout);
    record->inputLayout = input; // takes over what input holds
    return 0;
}

bool ZKVideoPlayer::PictureConverter::ensure(const QSize &source, int pixelFormat, int colorRange,
                                             const QSize &outputSize)
{
    if (source.isEmpty() || pixelFormat < 0 || outputSize.isEmpty() || !input || !output)
        return false;
    bool full = colorRange == AVCOL_RANGE_JPEG;
    const AVPixelFormat plain = plainPixelFormat(AVPixelFormat(pixelFormat), &full);
    if (scaler && source == sourceSize && plain == format && full == fullRange && outputSize == this->outputSize)
        return true;

    reset();
    ZKFFmpeg::SwsContextPtr made(sws_alloc_context());
    if (!made)
        return false;
    SwsContext *c = made.get();
    av_opt_set_int(c, "srcw", source.width(), 0);
    av_opt_set_int(c, "srch", source.height(), 0);
    av_opt_set_pixel_fmt(c, "src_format", plain, 0);
    av_opt_set_int(c, "src_range", full ? 1 : 0, 0);
    av_opt_set_int(c, "dstw", outputSize.width(), 0);
    av_opt_set_int(c, "dsth", outputSize.height(), 0);
    av_opt_set_pixel_fmt(c, "dst_format", AV_PIX_FMT_RGB24, 0);
    av_opt_set_int(c, "sws_flags", SWS_FAST_BILINEAR, 0);
    // In the converting thread alone: helper threads cost more than they
    // save on a picture converted ahead of its time, and a picture the
    // reader converts must not wait for threads a busy machine has not
    // scheduled.
    av_opt_set_int(c, "threads", 1, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0)
        return false;
    scaler = std::move(made);
    sourceSize = source;
    format = plain;
    fullRange = full;
    this->outputSize = outputSize;
    return true;
}

void ZKVideoPlayer::PictureConverter::reset()
{
    scaler.reset();
    sourceSize = QSize();
    format = -1;
    fullRange = false;
    outputSize = QSize();
}

bool ZKVideoPlayer::PictureConverter::convert(const ZKFrameRing::Entry &from, ZKFrameRing::Entry &to)
{
    // An entry without planes was converted when it was stored.
    if (!from.data || from.pictureFormat < 0)
        return false;
    AVFrame *picture = input.get();
    av_frame_unref(picture);
    picture->format = from.pictureFormat;
    picture->width = from.pictureWidth;
    picture->height = from.pictureHeight;
    picture->color_range = AVColorRange(from.pictureRange);
    if (av_image_fill_arrays(picture->data, picture->linesize, from.data.get(), AVPixelFormat(from.pictureFormat),
                             from.pictureWidth, from.pictureHeight, ZKFrameRing::kPlaneAlignment)
        < 0)
        return false;
    // The scaler takes frames with buffers; this one does not own its memory.
    picture->buf[0] = av_buffer_create(from.data.get(), size_t(from.size), keepSlotBuffer, nullptr, 0);
    const bool converted = picture->buf[0] && convertFrame(picture, from, to);
    av_frame_unref(picture);
    return converted;
}

bool ZKVideoPlayer::PictureConverter::convertFrame(const AVFrame *picture, const ZKFrameRing::Entry &from,
                                                   ZKFrameRing::Entry &to)
{
    const QSize outputSize(from.width, from.height);
    if (!ensure(QSize(picture->width, picture->height), picture->format, picture->color_range, outputSize))
        return false;
    to.ensureSize(from.stride * outputSize.height());
    if (!to.data)
        return false;
    AVFrame *rgb = output.get();
    av_frame_unref(rgb);
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = outputSize.width();
    rgb->height = outputSize.height();
    rgb->data[0] = to.data.get();
    rgb->linesize[0] = from.stride;
    rgb->buf[0] = av_buffer_create(to.data.get(), size_t(to.size), keepSlotBuffer, nullptr, 0);
    int ret = AVERROR(ENOMEM);
    if (rgb->buf[0])
        ret = sws_scale_frame(scaler.get(), rgb, picture);
    av_frame_unref(rgb);
    if (ret < 0)
        return false;
    to.sequence = from.sequence;
    to.tag = from.tag;
    to.pts = from.pts;
    to.width = from.width;
    to.height = from.height;
    to.aspect = from.aspect;
    to.format = from.format;
    to.stride = from.stride;
    to.rotation = from.rotation;
    return true;
}

bool ZKVideoPlayer::storePicture(const AVFrame *frame, double pts, double durationRing)
{
    const int sourceWidth = frame->width;
    const int sourceHeight = frame->height;
    if (sourceWidth <= 0 || sourceHeight <= 0 || frame->format < 0)
        return false;
    if (sourceWidth != m_sourceWidth.load() || sourceHeight != m_sourceHeight.load()) {
        const QSize out = ZKMediaConversion::outputSize(sourceWidth, sourceHeight);
        m_sourceWidth.store(sourceWidth);
        m_sourceHeight.store(sourceHeight);
        m_outputWidth.store(out.width());
        m_outputHeight.store(out.height());
    }
    const int width = m_outputWidth.load();
    const int height = m_outputHeight.load();
    if (width <= 0 || height <= 0)
        return false;
    const AVPixelFormat format = AVPixelFormat(frame->format);
    const int bytes = av_image_get_buffer_size(format, sourceWidth, sourceHeight, ZKFrameRing::kPlaneAlignment);
    if (bytes <= 0)
        return false;
    // The pictures before this one that the reader takes next come first.
    convertAhead();
    // A full ring drops the picture.
    const qint64 sequence = m_videoRing.writeCount();
    ZKFrameRing::Entry *entry = m_videoRing.acquireWriteSlot(bytes);
    if (!entry || !entry->data)
        return false;
    m_lastPictureBytes = bytes;
    entry->sequence = sequence;
    entry->pictureFormat = format;
    entry->pictureWidth = sourceWidth;
    entry->pictureHeight = sourceHeight;
    entry->pictureRange = frame->color_range;
    entry->pts = pts;
    entry->width = width;
    entry->height = height;
    entry->format = QImage::Format_RGB888;
    entry->stride = ZKMediaConversion::slotStride(width);
    const AVRational sar = frame->sample_aspect_ratio;
    entry->aspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    entry->rotation = displayRotation();
    // A picture among the next few the reader takes (a decoder not far
    // ahead of the clock) is converted right away from the decoder's frame,
    // and the slot holds no planes. The others keep a copy of the decoded
    // planes, converted when their time comes near.
    bool converted = false;
    if (sequence == m_nextToConvert && sequence < m_videoRing.readCount() + kConvertedPictures - 1) {
        ConvertedPicture &to = m_convertedPictures[size_t(sequence % kConvertedPictures)];
        to.converting.store(sequence);
        to.converted.store(-1);
        converted = m_aheadConverter.convertFrame(frame, *entry, to.entry);
        if (converted)
            to.converted.store(sequence, std::memory_order_release);
        to.converting.store(-1);
    }
    if (converted) {
        m_nextToConvert = sequence + 1;
        entry->pictureFormat = -1;
    } else if (av_image_copy_to_buffer(entry->data.get(), bytes, frame->data, frame->linesize, format, sourceWidth,
                                       sourceHeight, ZKFrameRing::kPlaneAlignment)
               < 0) {
        return false;
    }
    m_videoRing.publish();
    m_lastPictureDurationRing = durationRing;
    return true;
}

// A full ring is one the reader has not passed lately: it has not looked in
// since a seek threw its pictures away (it skips them only when it next
// looks), or it is behind at a high picture rate. Its next look makes room,
// so a picture still due waits for that instead of being lost: after a seek
// the player would otherwise start its clock on a picture nobody sees and
// drop the ones after it, and show its first picture a second or more past
// the target. Before the clock runs (the first picture of a seek) it waits
// at most kLongestPictureGapSeconds, so a player nobody watches still goes
// on, and its sound with it.
bool ZKVideoPlayer::storeWhenRoom(const AVFrame *frame, double pts, double durationRing, bool clockWaits)
{
    QElapsedTimer waited;
    waited.start();
    while (!m_seekRequested.load() && !m_shouldStop.load() && !m_paused.load()) {
        if (clockWaits ? waited.elapsed() >= qint64(kLongestPictureGapSeconds * 1000.0)
                       : clock() >= pts + durationRing)
            return false;
        QThread::msleep(2);
        if (!m_videoRing.isFull())
            return storePicture(frame, pts, durationRing);
        convertAhead();
    }
    return false;
}

void ZKVideoPlayer::convertAhead()
{
    // The reader shows the entry before its read position, which it took
    // last, and takes the ones from there on: the slot of entry n is free
    // once the reader has gone past n - kConvertedPictures + 1.
    const qint64 read = m_videoRing.readCount();
    const qint64 end = std::min(m_videoRing.writeCount(), read + kConvertedPictures - 1);
    qint64 n = std::max({m_nextToConvert, read, m_videoRing.discardCount()});
    for (; n < end && !m_shouldStop.load(); ++n) {
        const ZKFrameRing::Entry *from = m_videoRing.storedEntry(n);
        if (!from || from->pictureFormat < 0)
            continue; // converted when it was stored
        ConvertedPicture &to = m_convertedPictures[size_t(n % kConvertedPictures)];
        to.converting.store(n);
        to.converted.store(-1);
        if (m_aheadConverter.convert(*from, to.entry))
            to.converted.store(n, std::memory_order_release);
        to.converting.store(-1);
    }
    m_nextToConvert = n;
}

ZKFrameRing::Entry *ZKVideoPlayer::rgbPicture(const ZKFrameRing::Entry &taken)
{
    const qint64 n = taken.sequence;
    ConvertedPicture &ahead = m_convertedPictures[size_t(n % kConvertedPictures)];
    // Being converted right now: waiting for it costs less than converting
    // it a second time.
    while (ahead.converting.load() == n && ahead.converted.load(std::memory_order_acquire) != n)
        QThread::usleep(100);
    if (ahead.converted.load(std::memory_order_acquire) == n) {
        ahead.entry.inUse.store(true);
        return &ahead.entry;
    }
    return m_readerConverter.convert(taken, m_shownEntry) ? &m_shownEntry : nullptr;
}

double ZKVideoPlayer::pictureSeconds(const AVFrame *frame) const
{
    if (frame->pkt_duration > 0 && m_videoTimeBase > 0.0)
        return double(frame->pkt_duration) * m_videoTimeBase;
    // Neither the packet nor the stream tells: taken as 25 pictures a second.
    return m_nominalPictureSeconds > 0.0 ? m_nominalPictureSeconds : 1.0 / 25.0;
}

void ZKVideoPlayer::dropHeldPicture()
{
    if (m_heldPicture)
        av_frame_unref(m_heldPicture.get());
    m_heldForPause = false;
}

void ZKVideoPlayer::pauseWait()
{
    while (m_paused.load() && !m_shouldStop.load()) {
        // The picture paused on waits for room in the ring: a reader that
        // looks in makes it.
        if (m_heldForPause && m_heldPicture->buf[0]
            && storePicture(m_heldPicture.get(), m_heldPts, m_heldDurationRing))
            dropHeldPicture();
        // Objects living in this thread (the byte source) still get their events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        convertAhead();
        QThread::msleep(50);
    }
}

void ZKVideoPlayer::notePacedPts(double pts)
{
    if (std::isnan(m_pacedFirstPts))
        m_pacedFirstPts = pts;
    m_pacedNewestPts = pts;
}

void ZKVideoPlayer::resetPacing()
{
    m_pacedFirstPts = kNotStarted;
    m_pacedNewestPts = kNotStarted;
}

// Measured on the frames decoded since the last seek, stored or not, so that
// a ring nobody reads (no audio device) does not let the decoder race ahead.
void ZKVideoPlayer::waitWhileBufferFull()
{
    while (!m_seekRequested.load() && !m_shouldStop.load()) {
        const double limit = 2.0 * m_speedRatio.load();
        if (std::isnan(m_pacedNewestPts))
            return;
        if (m_pacedNewestPts - clock() <= limit)
            return;
        if (m_pacedNewestPts - m_pacedFirstPts <= limit)
            return;
        convertAhead();
        QThread::msleep(10);
    }
}

void ZKVideoPlayer::handleVideoFrame(AVFrame *frame, AVStream *stream)
{
    Q_UNUSED(stream);
    pauseWait();
    waitWhileBufferFull();
    if (m_shouldStop.load())
        return;

    const int64_t timestamp = frameTimestamp(frame);
    const double ratio = m_speedRatio.load();
    const double pts = timestamp == AV_NOPTS_VALUE
                           ? -std::numeric_limits<double>::max()
                           : (double(timestamp) * m_videoTimeBase - startTime()) * ratio;
    if (m_checkSeekLanding) {
        m_checkSeekLanding = false;
        if (seekOvershot(pts / ratio))
            return;
    }
    if (pts < m_dropUntil.load() * ratio) {
        // Still before the seek target; a newer request is taken at once.
        if (m_seekRequested.load())
            applyPendingSeek();
        return;
    }
    const int framesSinceSeek = m_framesSinceSeek.fetch_add(1) + 1;
    m_dropUntil.store(-1.0);
    notePacedPts(pts);
    const double durationRing = pictureSeconds(frame) * ratio;
    // A picture the player is to pause on after a seek made while paused
    // does not start the clock: it would run while the picture is stored.
    // Before it starts, the clock stands at the position sought (0 for a new
    // run), so the first picture is due at once.
    const bool pauseHere = m_pauseAfterSeek.load() && framesSinceSeek == 1;
    const bool startClock = !clockStarted() && !pauseHere;

    // The rotation stays in force for later pictures until another matrix arrives.
    const AVFrameSideData *side = av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
    if (side && side->size >= 9 * int(sizeof(int32_t))) {
        const double rotation = ZKMediaConversion::displayRotation(reinterpret_cast<const qint32 *>(side->data));
        if (!std::isnan(rotation))
            setDisplayRotation(rotation);
    }

    // A picture whose time is over before it is even converted would never
    // be seen: it is not converted, so the decoder catches up with the clock
    // instead of lagging behind it. The newest one is kept unconverted, in
    // case it turns out to be the last picture of the file. A decoder that
    // stays behind all the same (a machine too busy for the speed) still
    // shows a late picture now and then rather than none.
    // The picture to pause on is never late: no clock runs for it.
    const double now = clock();
    const bool late = !pauseHere && now >= pts + durationRing;
    if (late && now - m_lastStoreClock < kLongestPictureGapSeconds) {
        dropHeldPicture();
        if (av_frame_ref(m_heldPicture.get(), frame) >= 0) {
            m_heldPts = pts;
            m_heldDurationRing = durationRing;
        }
    } else {
        dropHeldPicture();
        bool stored = storePicture(frame, pts, durationRing);
        if (!stored && !pauseHere && m_videoRing.isFull())
            stored = storeWhenRoom(frame, pts, durationRing, startClock);
        if (stored) {
            m_lastStoreClock = clock();
        } else if (pauseHere && av_frame_ref(m_heldPicture.get(), frame) >= 0) {
            // A ring without room (no reader has passed what seeks threw
            // away) would lose the one picture a paused seek shows.
            m_heldPts = pts;
            m_heldDurationRing = durationRing;
            m_heldForPause = true;
        }
    }
    convertAhead();
    // The first picture of a run shows at once; the ring's other slots and
    // those of converted pictures get their buffers while it does, before the
    // clock runs (a seek or a run at the same size finds them ready). The
    // slot of the picture shown keeps its buffer, which fits.
    if (m_prepareSlots && m_lastPictureBytes > 0) {
        m_videoRing.prepareSlots(m_lastPictureBytes);
        const int rgbBytes = ZKMediaConversion::slotStride(m_outputWidth.load()) * m_outputHeight.load();
        // A slot holding a picture of this run (converted ahead, maybe being
        // shown now) already has a buffer of this size.
        for (ConvertedPicture &picture : m_convertedPictures)
            if (picture.converted.load() < 0)
                picture.entry.ensureSize(rgbBytes);
        m_prepareSlots = false;
    }
    if (startClock)
        startClockAt(pts, double(frame->pkt_duration) * m_videoTimeBase * ratio);

    applyPendingSeek();
    // A seek made while paused pauses again on the first picture at its
    // target; only then is the seek over (the player no longer busy).
    bool pausedHere = false;
    if (m_pauseAfterSeek.load() && framesSinceSeek == 1 && m_framesSinceSeek.load() == 1) {
        QMutexLocker lock(&m_seekRequestMutex);
        if (m_paused.load()) {
            // Paused meanwhile by the user: that pause stands.
            m_pauseAfterSeek.store(false);
        } else if (!m_seekRequested.load()) {
            m_pausedClock.store(pts);
            m_paused.store(true);
            m_pauseAfterSeek.store(false);
            pausedHere = true;
        }
        // Otherwise a newer seek was asked for since this picture: the
        // player pauses where that one lands, not here.
    }
    // A picture before the seek's landing (one stored before the seek was
    // performed) leaves the seek in progress.
    if (m_dropUntil.load() == -1.0)
        m_seekInProgress.store(false);
    if (pausedHere)
        emit stateChanged();
}

void ZKVideoPlayer::handleAudioFrame(AVFrame *frame, AVStream *stream)
{
    AudioStream *record = m_audioStreamsByIndex.value(stream->index, nullptr);
    if (!record)
        return;
    const bool hasVideo = m_mediaKind.load() == MediaKind::Video;
    if (!hasVideo) {
        pauseWait();
        waitWhileBufferFull();
    } else if (m_framesSinceSeek.load() < 5) {
        // Sound starts only once the pictures after a seek are under way.
        record->ring->reset();
        return;
    }
    if (m_shouldStop.load())
        return;

    const int64_t timestamp = frameTimestamp(frame);
    const double ratio = m_speedRatio.load();
    const double pts = timestamp == AV_NOPTS_VALUE
                           ? -std::numeric_limits<double>::max()
                           : (double(timestamp) * record->timeBase - startTime()) * ratio;
    if (pts < m_dropUntil.load() * ratio) {
        if (!hasVideo && m_seekRequested.load())
            applyPendingSeek();
        return;
    }
    if (!hasVideo) {
        m_dropUntil.store(-1.0);
        if (record == m_firstAudioStream)
            notePacedPts(pts);
        if (!clockStarted())
            startClockAt(pts, double(frame->pkt_duration) * record->timeBase * ratio);
    }

    const int ret = ensureResampler(record, frame->format, frame->sample_rate, frame->ch_layout);
    if (ret < 0) {
        std::fputs("Error while converting\n", stderr);
        std::fprintf(stderr, "Error: %s\n", ffmpegErrorText(ret).toLocal8Bit().constData());
    } else {
        SwrContext *resampler = record->resampler.get();
        const int64_t room = av_rescale_rnd(swr_get_delay(resampler, frame->sample_rate) + frame->nb_samples,
                                            record->sampleRate, frame->sample_rate, AV_ROUND_UP);
        record->converted.resize(size_t(std::max<int64_t>(room, 0)) * 2);
        uint8_t *out[1] = {reinterpret_cast<uint8_t *>(record->converted.data())};
        const int n = swr_convert(resampler, out, int(room), const_cast<const uint8_t **>(frame->extended_data),
                                  frame->nb_samples);
        if (n < 0) {
            std::fputs("Error while converting\n", stderr);
            std::fprintf(stderr, "Error: %s\n", ffmpegErrorText(n).toLocal8Bit().constData());
        } else {
            const int samples = n * 2;
            const int stretched = int(std::ceil(samples * ratio));
            if (ZKFrameRing::Entry *entry = record->ring->acquireWriteSlot(2 * stretched)) {
                entry->sampleRate = record->sampleRate;
                entry->frames = stretched / 2;
                entry->pts = pts;
                entry->channels = 2;
                ZKMediaConversion::stretchSamples(reinterpret_cast<qint16 *>(entry->data.get()), stretched,
                                                  record->converted.data(), samples, 2);
                record->ring->publish();
                if (record == m_firstAudioStream && record->sampleRate > 0)
                    m_lastAudioEnd = pts + double(stretched / 2) / record->sampleRate;
            }
        }
    }

    if (!hasVideo) {
        applyPendingSeek();
        m_seekInProgress.store(false);
    }
}

// Some demuxers (transport streams) land after the target instead of on the
// key frame before it; the pictures up to the target are then missing. Seek
// again further back, at most four times.
bool ZKVideoPlayer::seekOvershot(double firstSeconds)
{
    const double target = m_dropUntil.load();
    if (target == -1.0 || firstSeconds <= target + 1e-6 || m_seekRetries >= 4 || m_seekSeconds <= 0.0)
        return false;
    AVFormatContext *format = formatContext();
    if (!format)
        return false;
    ++m_seekRetries;
    m_seekSeconds = std::max(target - double(1 << (m_seekRetries - 1)), 0.0);
    av_seek_frame(format, -1, int64_t((m_seekSeconds + startTime()) * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    flushDecoders();
    m_checkSeekLanding = true;
    return true;
}

void ZKVideoPlayer::applyPendingSeek()
{
    // A speed change is a seek to the position reached, unless a seek of the
    // interface is pending too: then that one goes to its own target. The
    // seek target itself is written by the interface thread only.
    bool speedSeek = false;
    double speedTarget = 0.0;
    if (m_speedChangePending.load()) {
        speedTarget = position();
        QMutexLocker lock(&m_seekRequestMutex);
        // Report the position reached until the clock runs again, unless a
        // seek of the interface has been asked for: its target is the position.
        if (!m_seekRequested.load()) {
            m_positionAtSeek.store(speedTarget);
            m_clockStart.store(kNotStarted);
        }
        lock.unlock();
        m_speedRatio.store(m_pendingRatio.load());
        m_speedChangePending.store(false);
        speedSeek = true;
    }
    double target = 0.0;
    if (m_seekRequested.load()) {
        m_clockStart.store(kNotStarted);
        m_dropUntil.store(m_seekTarget.load());
        // Cleared before the target is read: a request made from now on is kept.
        m_seekRequested.store(false);
        target = m_seekTarget.load();
    } else if (speedSeek) {
        m_clockStart.store(kNotStarted);
        target = speedTarget;
    } else {
        return;
    }
    m_dropUntil.store(target);

    AVFormatContext *format = formatContext();
    if (format) {
        const int64_t timestamp = int64_t((target + startTime()) * AV_TIME_BASE);
        av_seek_frame(format, -1, timestamp, AVSEEK_FLAG_BACKWARD);
    }
    m_seekSeconds = target;
    m_seekRetries = 0;
    m_checkSeekLanding = m_mediaKind.load() == MediaKind::Video;
    m_framesSinceSeek.store(0);
    resetPacing();
    m_lastAudioEnd = 0.0;
    dropHeldPicture();
    m_lastStoreClock = kNotStored;
    ZKLOG(0) << "Seeking to " << target;
    flushDecoders();
    for (AudioStream *s : std::as_const(m_audioStreams))
        s->ring->reset();
    m_videoRing.reset();
}

void ZKVideoPlayer::drainAtEnd()
{
    m_draining.store(true);
    const bool hasVideo = m_mediaKind.load() == MediaKind::Video;
    // The last picture may have been dropped as late: it is shown all the same.
    if (hasVideo && m_heldPicture && m_heldPicture->buf[0]) {
        storePicture(m_heldPicture.get(), m_heldPts, m_heldDurationRing);
        dropHeldPicture();
    }
    convertAhead();
    bool playedOut = false;
    while (!m_seekRequested.load() && !m_shouldStop.load()) {
        if (m_paused.load()) {
            QThread::msleep(50);
            continue;
        }
        // Played out once the clock has passed the last frame decoded.
        const double now = clock();
        const double last = std::isnan(m_pacedNewestPts) ? 0.0 : m_pacedNewestPts;
        // Sound is played out when its last entry has been heard too.
        double audioAhead = m_firstAudioStream ? std::max(m_firstAudioStream->ring->newestPts(), m_lastAudioEnd) - now
                                               : -1.0;
        double videoAhead = m_videoRing.newestPts() - now;
        if (hasVideo)
            videoAhead = std::max(videoAhead, last - now);
        else if (m_firstAudioStream)
            audioAhead = std::max(audioAhead, last - now);
        // The last picture stays for its own time, and until the reader has
        // taken it (a reader that never comes is not waited for long).
        const double pictureLeft = hasVideo ? videoAhead + m_lastPictureDurationRing : videoAhead;
        const bool pictureTaken = !hasVideo || m_videoRing.pendingCount() == 0;
        if (audioAhead <= 0.0 && pictureLeft <= 0.0 && (pictureTaken || pictureLeft <= -kLastPictureGraceSeconds)) {
            playedOut = true;
            break;
        }
        convertAhead();
        QThread::msleep(10);
    }
    m_videoRing.reset();
    if (playedOut)
        m_playedOut.store(true);
    m_draining.store(false);
    if (playedOut)
        emit playedToEnd();
}

bool ZKVideoPlayer::readOnAfterDrain()
{
    {
        // One step against requestSeek: a seek handed over until now is
        // carried out by this run, one asked for later starts the next run.
        QMutexLocker lock(&m_seekRequestMutex);
        if (!m_seekRequested.load())
            return false;
    }
    m_playedOut.store(false);
    applyPendingSeek();
    return true;
}

ZK::Error ZKVideoPlayer::closeOutput()
{
    dropHeldPicture();
    // The reader's scaler may still be converting the last picture: the next
    // run's initOutput replaces it.
    {
        QMutexLocker lock(&m_streamMutex);
        m_retiredAudioStreams.append(m_audioStreams);
        m_audioStreams.clear();
        m_audioStreamsByIndex.clear();
        m_firstAudioStream = nullptr;
    }
    return ZK::Error(QString(), 0);
}
