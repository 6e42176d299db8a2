/*
 * Encodes pictures and audio into one media file through FFmpeg. Calls must come in this order:
 * createOutputContext, then the addVideoStream and addAudioStream calls, then open, then any
 * number of add...Frame or addAudioSamples calls with encodeQueued between them, and last finish.
 * Added pictures and audio blocks wait in per-stream queues. encodeQueued interleaves them by
 * time: audio is written up to the earliest waiting picture. Each encoder's packets go through the
 * one shared m_packet into the one format context. finish flushes audio, drains the encoders,
 * writes the trailer and releases everything, so each file needs a fresh createOutputContext.
 */
#include "zkvideoencoder.h"

#include "zkffmpegtext.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace {

// MPEG-1/2 streams count time in 1/25 s ticks, so a picture at 0.05 s gets pts llround(1.25) = 1.
constexpr int kMpegFramesPerSecond = 25;
// Block length used for audio encoders whose frame_size is 0, meaning they state no fixed length.
constexpr int kDefaultAudioBlock = 1024;

// Local 8-bit bytes so the text can go straight into the %s of fprintf.
QByteArray errorText(int code)
{
    return ffmpegErrorText(code).toLocal8Bit();
}

bool isMpegVideo(AVCodecID id)
{
    return id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO;
}

// The sample format to encode in: the requested one when the encoder takes
// it, else the encoder's first.
AVSampleFormat chooseSampleFormat(const AVCodec *codec, AVSampleFormat requested)
{
    // A null list means the encoder names no formats, so the request is kept unchecked.
    if (!codec->sample_fmts)
        return requested;
    for (const AVSampleFormat *format = codec->sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format) {
        if (*format == requested)
            return requested;
    }
    // None matched: the first listed format, which the encoder is sure to take.
    return codec->sample_fmts[0];
}

// The requested rate when the encoder takes it, else its nearest one.
int chooseSampleRate(const AVCodec *codec, int requested)
{
    if (!codec->supported_samplerates)
        return requested;
    // The strict less-than below keeps the earlier rate on a tie. Example: rates 44100 and 48000
    // with 32000 requested give distances 12100 and 16000, so 44100 is chosen.
    int best = codec->supported_samplerates[0];
    for (const int *rate = codec->supported_samplerates; *rate != 0; ++rate) {
        if (*rate == requested)
            return requested;
        if (std::abs(*rate - requested) < std::abs(best - requested))
            best = *rate;
    }
    return best;
}

} // namespace

// One packet is allocated here and reused by sendFrame for every packet any encoder produces.
ZKVideoEncoder::ZKVideoEncoder(QObject *parent) : QObject(parent), m_packet(ZKFFmpeg::makePacket())
{
    // FFmpeg 4 and later register every format and codec by themselves.
}

ZKVideoEncoder::~ZKVideoEncoder()
{
    release();
}

// Returns the object to its unopened state; called by the destructor, by createOutputContext and
// by finish. Streams (with their encoders) go first. pb is cleared after m_file is reset, so the
// format context holds no pointer to that I/O context when it is freed.
void ZKVideoEncoder::release()
{
    m_videoStreams.clear();
    m_audioStreams.clear();
    m_file.reset();
    if (m_context)
        m_context->pb = nullptr;
    m_context.reset();
    m_outputFormat = nullptr;
    m_opened = false;
    m_headerWritten = false;
    m_finishing = false;
}

// Returns 0 on success and 1 when no muxer can be made. Any earlier file is dropped unfinished by
// release, and the last output error is cleared.
int ZKVideoEncoder::createOutputContext(const QString &fileName)
{
    release();
    m_finishing = false;
    m_fileName = fileName;
    m_outputError.clear();
    const QByteArray name = fileName.toUtf8();

    AVFormatContext *context = nullptr;
    // A null format name makes FFmpeg pick the muxer from the file name's extension.
    avformat_alloc_output_context2(&context, nullptr, nullptr, name.constData());
    if (!context) {
        std::fputs("Could not deduce output format from file extension: using MPEG.\n", stdout);
        std::fflush(stdout);
        avformat_alloc_output_context2(&context, nullptr, "mpeg", name.constData());
    }
    if (!context)
        return 1;
    m_context.reset(context);
    m_outputFormat = context->oformat;
    return 0;
}

// Shared setup for both stream kinds, allowed only between createOutputContext and open. The
// encoder is the output format's default codec for the media type. On any failure record is left
// null and 1 is returned; on success it owns the new encoder context and frame.
int ZKVideoEncoder::addStream(AVMediaType type, std::unique_ptr<Stream> &record)
{
    if (!m_context || !m_outputFormat || m_opened)
        return 1;
    const AVCodecID id = type == AVMEDIA_TYPE_VIDEO ? m_outputFormat->video_codec : m_outputFormat->audio_codec;
    const AVCodec *codec = avcodec_find_encoder(id);
    if (!codec || codec->type != type) {
        std::fprintf(stderr, "Could not find encoder for '%s'\n", avcodec_get_name(id));
        return 1;
    }
    AVStream *stream = avformat_new_stream(m_context.get(), nullptr);
    if (!stream) {
        std::fputs("Could not allocate stream\n", stderr);
        return 1;
    }
    // nb_streams already counts the stream just added, so its id equals its index in the context.
    stream->id = int(m_context->nb_streams) - 1;
    av_dict_set(&stream->metadata, "language", "eng", 0);

    record = std::make_unique<Stream>();
    record->stream = stream;
    record->encoder.reset(avcodec_alloc_context3(codec));
    record->frame = ZKFFmpeg::makeFrame();
    if (!record->encoder || !record->frame) {
        std::fputs("Could not allocate an encoding context\n", stderr);
        record.reset();
        return 1;
    }
    // The container keeps codec headers in its own header, so the encoder must emit them out of
    // band.
    if (m_outputFormat->flags & AVFMT_GLOBALHEADER)
        record->encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return 0;
}

// The stream's index for addImageFrame and addPictureFrame is the number of video streams added
// before it. Returns 0 on success, 1 when the stream could not be set up.
int ZKVideoEncoder::addVideoStream(int width, int height, qint64 bitRate, AVRational frameRate)
{
    std::unique_ptr<Stream> record;
    if (addStream(AVMEDIA_TYPE_VIDEO, record) != 0)
        return 1;
    AVCodecContext *encoder = record->encoder.get();
    encoder->bit_rate = bitRate;
    // 4:2:0 pictures have even sides (libx264 refuses 853 x 480).
    encoder->width = width & ~1;
    // Clearing the low bit rounds odd sides down, for example 853 to 852.
    encoder->height = height & ~1;
    if (isMpegVideo(encoder->codec_id)) {
        // MPEG-1/2 only know standard frame rates: times are rounded to frames.
        encoder->time_base = AVRational{1, kMpegFramesPerSecond};
        encoder->framerate = AVRational{kMpegFramesPerSecond, 1};
    } else {
        // A picture at 1.2345 s gets pts 12345.
        encoder->time_base = AVRational{1, 10000}; // tenths of milliseconds
        // Without it rate control takes the time base for the frame rate
        // (10000 pictures a second) and starves every picture.
        if (frameRate.num > 0 && frameRate.den > 0)
            encoder->framerate = frameRate;
    }
    // At most 12 pictures between key pictures.
    encoder->gop_size = 12;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // Zero lets FFmpeg choose the thread count.
    encoder->thread_count = 0; // as many as the machine has
    if (encoder->codec_id == AV_CODEC_ID_MPEG2VIDEO)
        encoder->max_b_frames = 2;
    if (encoder->codec_id == AV_CODEC_ID_MPEG1VIDEO)
        encoder->mb_decision = 2;
    m_videoStreams.push_back(std::move(record));
    return 0;
}

// Format and rate may differ from the request (see the choose helpers above). Zero or negative
// channels give the default stereo layout. The layout the context already holds is released before
// the default is written over it.
int ZKVideoEncoder::addAudioStream(int sampleRate, int channels, AVSampleFormat sampleFormat, qint64 bitRate)
{
    std::unique_ptr<Stream> record;
    if (addStream(AVMEDIA_TYPE_AUDIO, record) != 0)
        return 1;
    AVCodecContext *encoder = record->encoder.get();
    const AVCodec *codec = encoder->codec;
    encoder->sample_fmt = chooseSampleFormat(codec, sampleFormat);
    encoder->sample_rate = chooseSampleRate(codec, sampleRate);
    av_channel_layout_uninit(&encoder->ch_layout);
    av_channel_layout_default(&encoder->ch_layout, channels > 0 ? channels : 2);
    encoder->bit_rate = bitRate;
    // Times in samples, the resolution audio is counted in.
    encoder->time_base = AVRational{1, encoder->sample_rate};
    m_audioStreams.push_back(std::move(record));
    return 0;
}

// Returns 0 once every encoder is open and the header is written. Any failure returns 1 with
// m_opened false, and finish then only releases. Encoders must be opened before their parameters
// are copied, because opening fills values such as extradata.
int ZKVideoEncoder::open()
{
    m_opened = false;
    if (!m_context || !m_outputFormat)
        return 1;

    for (auto &record : m_videoStreams) {
        const int ret = avcodec_open2(record->encoder.get(), record->encoder->codec, nullptr);
        if (ret < 0) {
            std::fprintf(stderr, "Could not open video codec: %s\n", errorText(ret).constData());
            record->opened = false;
            return 1;
        }
        record->opened = true;
    }
    for (auto &record : m_audioStreams) {
        // Lets an encoder that FFmpeg marks as experimental be opened.
        record->encoder->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        const int ret = avcodec_open2(record->encoder.get(), record->encoder->codec, nullptr);
        if (ret < 0) {
            std::fprintf(stderr, "Could not open audio codec: %s\n", errorText(ret).constData());
            record->opened = false;
            return 1;
        }
        record->opened = true;
    }
    for (auto *streams : {&m_videoStreams, &m_audioStreams}) {
        for (auto &record : *streams) {
            const int ret = avcodec_parameters_from_context(record->stream->codecpar, record->encoder.get());
            if (ret < 0) {
                std::fprintf(stderr, "Could not copy the stream parameters: %s\n", errorText(ret).constData());
                return 1;
            }
            // Only a starting value: avformat_write_header may change the stream time base, which
            // is why sendFrame rescales every packet.
            record->stream->time_base = record->encoder->time_base;
        }
    }

    // Muxers with AVFMT_NOFILE do their own output, so no I/O context is opened for them.
    if (!(m_outputFormat->flags & AVFMT_NOFILE)) {
        // Through the file protocol, so that no name reaches another protocol.
        const QByteArray url = QByteArrayLiteral("file:") + m_fileName.toUtf8();
        AVIOContext *io = nullptr;
        const int ret = avio_open(&io, url.constData(), AVIO_FLAG_WRITE);
        if (ret < 0) {
            std::fprintf(stderr, "Could not open '%s': %s\n", m_fileName.toUtf8().constData(),
                         errorText(ret).constData());
            m_outputError = ffmpegErrorText(ret);
            return 1;
        }
        // m_file owns the I/O context; the format context only borrows it through pb.
        m_file.reset(io);
        m_context->pb = io;
    }

    // After this call, trailer and encoder draining must follow in finish for the file to be
    // complete.
    const int ret = avformat_write_header(m_context.get(), nullptr);
    if (ret < 0) {
        std::fprintf(stderr, "Error occurred when opening output file: %s\n", errorText(ret).constData());
        m_outputError = ffmpegErrorText(ret);
        return 1;
    }
    m_headerWritten = true;
    m_opened = true;
    return 0;
}

// Only queues the picture; nothing is encoded until encodeQueued. A bad index or a null image is
// dropped with no report.
void ZKVideoEncoder::addImageFrame(int streamIndex, double timeS, const QImage &image, double second)
{
    if (streamIndex < 0 || size_t(streamIndex) >= m_videoStreams.size() || image.isNull())
        return;
    VideoItem item;
    item.timeS = timeS;
    item.second = second;
    // Always a copy of the pixels: the caller's image may wrap its own buffer.
    item.image = std::make_unique<QImage>(image.format() == QImage::Format_ARGB32
                                              ? image.copy()
                                              : image.convertToFormat(QImage::Format_ARGB32));
    m_videoStreams[size_t(streamIndex)]->videoItems.push_back(std::move(item));
}

// Deep-copies the frame into a new buffer of the same format and size, so the caller may reuse or
// free its frame at once. An allocation or copy failure drops the picture.
void ZKVideoEncoder::addPictureFrame(int streamIndex, double timeS, const AVFrame *frame)
{
    if (streamIndex < 0 || size_t(streamIndex) >= m_videoStreams.size() || !frame)
        return;
    ZKFFmpeg::FramePtr copy = ZKFFmpeg::makeFrame();
    if (!copy)
        return;
    copy->format = frame->format;
    copy->width = frame->width;
    copy->height = frame->height;
    if (av_frame_get_buffer(copy.get(), 0) < 0 || av_frame_copy(copy.get(), frame) < 0) {
        std::fputs("Could not allocate picture: out of memory\n", stderr);
        return;
    }
    VideoItem item;
    item.timeS = timeS;
    item.picture = std::move(copy);
    m_videoStreams[size_t(streamIndex)]->videoItems.push_back(std::move(item));
}

// The encoder's frame_size when it reports one, else kDefaultAudioBlock; this is the sample count
// of every queued audio block.
int ZKVideoEncoder::blockSize(const Stream &stream) const
{
    const AVCodecContext *encoder = stream.encoder.get();
    if (encoder->frame_size > 0 && !(encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        return encoder->frame_size;
    return encoder->frame_size > 0 ? encoder->frame_size : kDefaultAudioBlock;
}

// Returns true for an unknown index or a null frame (nothing to do) and false on a failure. The
// resampler and FIFO are built from the first frame's layout, format and rate and are then kept
// for every later frame.
bool ZKVideoEncoder::addAudioFrame(int streamIndex, double timeS, const AVFrame *frame)
{
    if (streamIndex < 0 || size_t(streamIndex) >= m_audioStreams.size() || !frame)
        return true;
    Stream &stream = *m_audioStreams[size_t(streamIndex)];
    AVCodecContext *encoder = stream.encoder.get();

    if (!stream.resampler) {
        AVChannelLayout input{};
        // A frame without a known channel order gets the default layout for its channel count, or
        // stereo when it has none.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&input, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : 2);
        else
            av_channel_layout_copy(&input, &frame->ch_layout);
        SwrContext *resampler = nullptr;
        int ret = swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                      &input, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&input);
        stream.resampler.reset(resampler);
        if (ret >= 0)
            ret = swr_init(resampler);
        if (ret < 0) {
            std::fprintf(stderr, "Could not initialize the resampler: %s\n", errorText(ret).constData());
            stream.resampler.reset();
            return false;
        }
        stream.fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, blockSize(stream)));
        if (!stream.fifo) {
            std::fputs("Could not allocate the audio FIFO\n", stderr);
            stream.resampler.reset();
            return false;
        }
    }

    const int64_t delay = swr_get_delay(stream.resampler.get(), frame->sample_rate);
    // Room for the resampler's held samples plus this frame, at the output rate, rounded up.
    // Example: 1152 samples at 44100 Hz to 48000 Hz with no delay gives ceil(1253.88) = 1254.
    const int capacity = int(av_rescale_rnd(delay + frame->nb_samples, encoder->sample_rate, frame->sample_rate,
                                            AV_ROUND_UP));
    ZKFFmpeg::FramePtr converted = ZKFFmpeg::makeFrame();
    if (!converted)
        return false;
    converted->format = encoder->sample_fmt;
    // Never zero, so the buffer allocation always gets a positive sample count.
    converted->nb_samples = qMax(capacity, 1);
    av_channel_layout_copy(&converted->ch_layout, &encoder->ch_layout);
    converted->sample_rate = encoder->sample_rate;
    if (av_frame_get_buffer(converted.get(), 0) < 0) {
        std::fputs("Could not allocate audio samples\n", stderr);
        return false;
    }
    const int count = swr_convert(stream.resampler.get(), converted->extended_data, converted->nb_samples,
                                  const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (count < 0) {
        std::fprintf(stderr, "Error while converting audio: %s\n", errorText(count).constData());
        return false;
    }
    // Only the first frame's time is used: later pts follow from sample counts. A first frame at
    // 2.0 s at 48000 Hz starts at 96000, and 1024-sample blocks then get 96000, 97024, and so on.
    if (!stream.fifoStarted) {
        stream.fifoStarted = true;
        stream.fifoStartPts = std::llround(timeS * encoder->sample_rate);
    }
    // count can be 0 when the resampler keeps all the input back.
    if (count > 0
        && av_audio_fifo_write(stream.fifo.get(), reinterpret_cast<void **>(converted->extended_data), count) < count) {
        std::fputs("Could not queue audio samples\n", stderr);
        return false;
    }
    // Without flushing, only whole blocks leave the FIFO.
    return queueFifoBlocks(stream, false) == 0;
}

// Moves FIFO samples into block-sized AudioItems. With flushAll it also empties the resampler and
// emits the last partial block. Returns 1 when reading the FIFO fails.
int ZKVideoEncoder::queueFifoBlocks(Stream &stream, bool flushAll)
{
    if (!stream.fifo)
        return 0;
    AVCodecContext *encoder = stream.encoder.get();
    const int channels = encoder->ch_layout.nb_channels;
    const int block = blockSize(stream);

    if (flushAll && stream.resampler) {
        // What the resampler still holds.
        ZKFFmpeg::FramePtr rest = ZKFFmpeg::makeFrame();
        // With the encoder's rate as base, the delay is counted in output samples; 16 more are
        // room to spare.
        const int64_t pending = swr_get_delay(stream.resampler.get(), encoder->sample_rate);
        if (rest && pending > 0) {
            rest->format = encoder->sample_fmt;
            rest->nb_samples = int(pending) + 16;
            av_channel_layout_copy(&rest->ch_layout, &encoder->ch_layout);
            if (av_frame_get_buffer(rest.get(), 0) >= 0) {
                const int count = swr_convert(stream.resampler.get(), rest->extended_data, rest->nb_samples, nullptr, 0);
                if (count > 0)
                    av_audio_fifo_write(stream.fifo.get(), reinterpret_cast<void **>(rest->extended_data), count);
            }
        }
    }

    for (;;) {
        const int available = av_audio_fifo_size(stream.fifo.get());
        // Without flushAll a partial block stays in the FIFO to wait for more input.
        if (available <= 0 || (available < block && !flushAll))
            return 0;
        int samples = qMin(available, block);
        int padded = samples;
        if (samples < block
            && !(encoder->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)))
            padded = block; // the encoder takes whole frames only: silence fills the last one

        AudioItem item;
        // Packed without row alignment (align 1), so the byte size matches exactly what
        // encodeAudioItem reads back.
        item.samples.resize(av_samples_get_buffer_size(nullptr, channels, padded, encoder->sample_fmt, 1));
        std::vector<uint8_t *> allPlanes(size_t(qMax(channels, 1)));
        int lineSize = 0;
        av_samples_fill_arrays(allPlanes.data(), &lineSize, reinterpret_cast<uint8_t *>(item.samples.data()), channels,
                               padded, encoder->sample_fmt, 1);
        // The whole buffer is silenced first, so any padding past the samples read stays silent.
        av_samples_set_silence(allPlanes.data(), 0, padded, channels, encoder->sample_fmt);
        if (av_audio_fifo_read(stream.fifo.get(), reinterpret_cast<void **>(allPlanes.data()), samples) < samples) {
            std::fputs("Could not read queued audio samples\n", stderr);
            return 1;
        }
        item.pts = stream.fifoStartPts + stream.fifoSamplesOut;
        item.timeS = double(item.pts) / encoder->sample_rate;
        // Counts samples over all channels, the same convention addAudioSamples and
        // encodeAudioItem use; encodeAudioItem divides it by the channel count.
        item.sampleCount = padded * channels;
        stream.fifoSamplesOut += samples;
        stream.audioItems.push_back(std::move(item));
    }
}

// Bypasses the resampler and FIFO: data must already be in the encoder's format and layout and
// hold exactly one block, for example 1024 x 2 = 2048 samples in stereo. Returns true for an
// unknown index and false for a wrong size or null data. The pts comes from timeS.
bool ZKVideoEncoder::addAudioSamples(int streamIndex, double timeS, const uint8_t *data, int sampleCount)
{
    if (streamIndex < 0 || size_t(streamIndex) >= m_audioStreams.size())
        return true;
    Stream &stream = *m_audioStreams[size_t(streamIndex)];
    const AVCodecContext *encoder = stream.encoder.get();
    const int channels = encoder->ch_layout.nb_channels;
    if (!data || channels <= 0 || sampleCount != blockSize(stream) * channels)
        return false;
    AudioItem item;
    item.timeS = timeS;
    item.pts = std::llround(timeS * encoder->sample_rate);
    item.sampleCount = sampleCount;
    const int bytes = av_samples_get_buffer_size(nullptr, channels, sampleCount / channels, encoder->sample_fmt, 1);
    item.samples = QByteArray(reinterpret_cast<const char *>(data), bytes);
    stream.audioItems.push_back(std::move(item));
    return true;
}

// A null frame puts the encoder into draining; the EOF that answers a repeated drain is not an
// error. Returns 0 when the encoder wants more input or is drained, 1 on an encode or write error.
int ZKVideoEncoder::sendFrame(Stream &stream, const AVFrame *frame, bool isVideo)
{
    AVCodecContext *encoder = stream.encoder.get();
    int ret = avcodec_send_frame(encoder, frame);
    if (ret < 0 && !(ret == AVERROR_EOF && !frame)) {
        std::fprintf(stderr, isVideo ? "Error encoding video frame: %s\n" : "Error encoding audio frame: %s\n",
                     errorText(ret).constData());
        return 1;
    }
    // One frame may give no packet yet, or several.
    for (;;) {
        ret = avcodec_receive_packet(encoder, m_packet.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return 0;
        if (ret < 0) {
            std::fprintf(stderr, isVideo ? "Error encoding video frame: %s\n" : "Error encoding audio frame: %s\n",
                         errorText(ret).constData());
            return 1;
        }
        // Pictures come without a length: the last interval stands for it, so
        // that the container counts the last picture in too.
        if (isVideo && m_packet->duration <= 0 && stream.videoFrameTicks > 0)
            m_packet->duration = stream.videoFrameTicks;
        // Packets come out in encoder ticks and must be given in the time base the muxer set for
        // the stream.
        av_packet_rescale_ts(m_packet.get(), encoder->time_base, stream.stream->time_base);
        m_packet->stream_index = stream.stream->index;
        // The interleaving writer takes over the packet's data and leaves m_packet empty for the
        // next receive.
        ret = av_interleaved_write_frame(m_context.get(), m_packet.get());
        if (ret < 0) {
            std::fprintf(stderr, isVideo ? "Error while writing video frame: %s\n" : "Error while writing audio frame: %s\n",
                         errorText(ret).constData());
            m_outputError = ffmpegErrorText(ret);
            return 1;
        }
    }
}

// Returns 0 without encoding when the time does not rise past the previous picture; the caller
// still removes the item. With MPEG's 1/25 s ticks, pictures at 0.01 s and 0.015 s both get pts 0,
// so the second is skipped.
int ZKVideoEncoder::encodeVideoItem(Stream &stream, VideoItem &item)
{
    AVCodecContext *encoder = stream.encoder.get();
    const int64_t pts = std::llround(item.timeS / av_q2d(encoder->time_base));
    if (stream.lastVideoPts != AV_NOPTS_VALUE && pts <= stream.lastVideoPts)
        return 0; // encoders take only rising times

    AVFrame *frame = stream.frame.get();
    int ret = 0;
    // The picture buffer is allocated once, at the encoder's size and format, on the first
    // picture.
    if (!frame->data[0]) {
        frame->format = encoder->pix_fmt;
        frame->width = encoder->width;
        frame->height = encoder->height;
        ret = av_frame_get_buffer(frame, 0);
    } else {
        // The encoder may still hold the last picture.
        ret = av_frame_make_writable(frame);
    }
    if (ret < 0) {
        std::fprintf(stderr, "Could not allocate picture: %s\n", errorText(ret).constData());
        return 1;
    }

    const uint8_t *sourcePlanes[4] = {};
    int sourceLines[4] = {};
    int sourceWidth = 0;
    int sourceHeight = 0;
    AVPixelFormat sourceFormat = AV_PIX_FMT_NONE;
    if (item.image) {
        sourcePlanes[0] = item.image->constBits();
        sourceLines[0] = int(item.image->bytesPerLine());
        sourceWidth = item.image->width();
        sourceHeight = item.image->height();
        sourceFormat = AV_PIX_FMT_RGB32; // QImage::Format_ARGB32 in memory order
    } else if (item.picture) {
        for (int i = 0; i < 4; ++i) {
            sourcePlanes[i] = item.picture->data[i];
            sourceLines[i] = item.picture->linesize[i];
        }
        sourceWidth = item.picture->width;
        sourceHeight = item.picture->height;
        sourceFormat = AVPixelFormat(item.picture->format);
    } else {
        // An item with neither an image nor a picture is skipped.
        return 0;
    }

    // Follows each picture's own size and format; an image of any size is stretched.
    stream.conversion.reset(sws_getCachedContext(stream.conversion.release(), sourceWidth, sourceHeight,
                                                 sourceFormat, encoder->width, encoder->height, encoder->pix_fmt,
                                                 SWS_BICUBIC, nullptr, nullptr, nullptr));
    // The cached context is rebuilt only when the source size or format differs from the previous
    // call.
    if (!stream.conversion) {
        std::fputs("Could not initialize the conversion context\n", stderr);
        return 1;
    }
    sws_scale(stream.conversion.get(), sourcePlanes, sourceLines, 0, sourceHeight, frame->data, frame->linesize);
    frame->pts = pts;
    // The gap between the last two pictures, used as the packet length in sendFrame; pts 400 then
    // 800 gives 400.
    if (stream.lastVideoPts != AV_NOPTS_VALUE)
        stream.videoFrameTicks = pts - stream.lastVideoPts;
    stream.lastVideoPts = pts;
    return sendFrame(stream, frame, true);
}

// Copies the item's packed bytes into a fresh frame of sampleCount / channels samples, with its
// pts in sample ticks. Returns 1 on failure.
int ZKVideoEncoder::encodeAudioItem(Stream &stream, const AudioItem &item)
{
    AVCodecContext *encoder = stream.encoder.get();
    const int channels = encoder->ch_layout.nb_channels;
    ZKFFmpeg::FramePtr frame = ZKFFmpeg::makeFrame();
    if (!frame || channels <= 0)
        return 1;
    frame->format = encoder->sample_fmt;
    frame->nb_samples = item.sampleCount / channels;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    frame->sample_rate = encoder->sample_rate;
    int ret = av_frame_get_buffer(frame.get(), 0);
    if (ret < 0) {
        std::fprintf(stderr, "Error avcodec_fill_audio_frame: %s\n", errorText(ret).constData());
        return 1;
    }
    std::vector<uint8_t *> planes(static_cast<size_t>(channels));
    int lineSize = 0;
    av_samples_fill_arrays(planes.data(), &lineSize,
                           reinterpret_cast<const uint8_t *>(item.samples.constData()), channels, frame->nb_samples,
                           encoder->sample_fmt, 1);
    av_samples_copy(frame->extended_data, planes.data(), 0, 0, frame->nb_samples, channels, encoder->sample_fmt);
    frame->pts = item.pts;
    return sendFrame(stream, frame.get(), false);
}

// Each round first writes audio up to the limit, then one picture from each video stream, and it
// repeats while anything was written. Audio at exactly a picture's time goes before the picture.
// With audio at 0.0, 0.021 and 0.043 and a picture at 0.04, two audio blocks are written and then
// the picture. Returns 0 without writing when the file is not open.
int ZKVideoEncoder::encodeQueued()
{
    if (!m_opened)
        return 0;
    bool wrote = false;
    do {
        wrote = false;
        // Audio goes up to the earliest queued picture; while no picture is
        // queued it waits (unless finishing, or there is no video at all).
        double limit = -1;
        // Stays -1 when no picture waits, so no audio (times from 0 up) passes.
        if (m_finishing || m_videoStreams.empty()) {
            limit = DBL_MAX;
        } else {
            bool any = false;
            for (const auto &record : m_videoStreams) {
                if (record->videoItems.empty())
                    continue;
                const double time = record->videoItems.front().timeS;
                limit = any ? qMin(limit, time) : time;
                any = true;
            }
        }
        for (auto &record : m_audioStreams) {
            while (!record->audioItems.empty() && record->audioItems.front().timeS <= limit) {
                if (encodeAudioItem(*record, record->audioItems.front()) != 0)
                    return 1;
                record->audioItems.pop_front();
                wrote = true;
            }
        }
        for (auto &record : m_videoStreams) {
            if (record->videoItems.empty())
                continue;
            if (encodeVideoItem(*record, record->videoItems.front()) != 0)
                return 1;
            record->videoItems.pop_front();
            wrote = true;
        }
    } while (wrote);
    return 0;
}

// Returns 0 when everything was written. It always ends in release, even on failure, so the object
// can start a new file. Leftover audio is queued first, so that encodeQueued, now finishing,
// writes every item.
int ZKVideoEncoder::finish()
{
    if (!m_opened || !m_context || !m_outputFormat) {
        release();
        return 1;
    }
    m_finishing = true;
    int result = 0;
    for (auto &record : m_audioStreams) {
        if (queueFifoBlocks(*record, true) != 0)
            result = 1;
    }
    if (result == 0)
        result = encodeQueued();
    // Encoders hold frames back (look-ahead, B-frames, audio priming): drain them.
    for (auto *streams : {&m_videoStreams, &m_audioStreams}) {
        for (auto &record : *streams) {
            // Draining stops once any step has failed.
            if (result == 0 && record->opened && sendFrame(*record, nullptr, streams == &m_videoStreams) != 0)
                result = 1;
        }
    }
    // The trailer follows any written header even after an earlier failure, so the container is
    // closed out as far as possible.
    if (m_headerWritten) {
        const int ret = av_write_trailer(m_context.get());
        if (ret < 0) {
            std::fprintf(stderr, "Error writing the trailer: %s\n", errorText(ret).constData());
            m_outputError = ffmpegErrorText(ret);
            result = 1;
        }
    }
    release();
    return result;
}

// The accessors below give null for an index out of range.
AVStream *ZKVideoEncoder::audioStream(int index) const
{
    if (index < 0 || size_t(index) >= m_audioStreams.size())
        return nullptr;
    return m_audioStreams[size_t(index)]->stream;
}

const AVCodecContext *ZKVideoEncoder::videoEncoder(int index) const
{
    if (index < 0 || size_t(index) >= m_videoStreams.size())
        return nullptr;
    return m_videoStreams[size_t(index)]->encoder.get();
}

const AVCodecContext *ZKVideoEncoder::audioEncoder(int index) const
{
    if (index < 0 || size_t(index) >= m_audioStreams.size())
        return nullptr;
    return m_audioStreams[size_t(index)]->encoder.get();
}

// Estimated memory held by waiting items and FIFOs; pictures are counted packed, without row
// padding.
qint64 ZKVideoEncoder::queuedBytes() const
{
    qint64 bytes = 0;
    for (const auto &record : m_videoStreams) {
        for (const VideoItem &item : record->videoItems) {
            if (item.image)
                bytes += item.image->sizeInBytes();
            else if (item.picture)
                bytes += av_image_get_buffer_size(AVPixelFormat(item.picture->format), item.picture->width,
                                                  item.picture->height, 1);
        }
    }
    for (const auto &record : m_audioStreams) {
        for (const AudioItem &item : record->audioItems)
            bytes += item.samples.size();
        if (record->fifo)
            bytes += qint64(av_audio_fifo_size(record->fifo.get()))
                     * av_get_bytes_per_sample(record->encoder->sample_fmt) * record->encoder->ch_layout.nb_channels;
    }
    return bytes;
}
