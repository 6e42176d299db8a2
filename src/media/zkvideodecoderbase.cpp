/*
 * Plays a local or online source on its own thread. run() builds a byte source (a local file, or
 * one made by the registered factory), hands it to libavformat through custom read and seek
 * callbacks, opens up to one video decoder and the chosen audio decoders, and feeds each packet to
 * its decoder; the frames go to handleVideoFrame() or handleAudioFrame(). Other threads start a
 * run with beginRun() and end it with stop() or stopAndWait(); the shared stop flag makes the
 * callbacks, the interrupt hook and the packet loop give up. The source, cache folder, last error
 * and byte source are guarded by m_mutex, while state flags and stream figures are atomics
 * readable from any thread. probeStreams() and probeDuration() open a local file by path and need
 * no decoder object.
 */
#include "zkvideodecoderbase.h"

#include "zkfileinterface.h"
#include "zklocalfile.h"
#include "zklogstream.h"
#include "zkthreadchecker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// Size in bytes (1 MiB) of the buffer the custom I/O context reads into through readPacket; the
// context owns it once created.
constexpr int kIoBufferSize = 1048576;

// Guards the process-wide online reader factory, which every run reads at its start and
// setOnlineFileFactory() may replace from any thread.
QMutex &factoryMutex()
{
    static QMutex mutex;
    return mutex;
}

// One factory shared by all decoders, created on first use; read or written only under
// factoryMutex().
ZKVideoDecoderBase::OnlineFileFactory &onlineFactory()
{
    static ZKVideoDecoderBase::OnlineFileFactory factory;
    return factory;
}

// Local paths go to libavformat through the "file:" protocol, so names that
// look like another protocol ("http:...", "pipe:...") stay local files.
QByteArray localUrl(const QString &path)
{
    // For example "clip:1.mp4" becomes "file:clip:1.mp4", and on Windows "C:/v/a.mp4" becomes
    // "file:C:\v\a.mp4"; the path is passed as UTF-8.
    return QByteArrayLiteral("file:") + QDir::toNativeSeparators(path).toUtf8();
}

// Refuses rates with a zero or negative part, such as the 0/0 of an unknown rate, so av_q2d never
// divides by zero or gives a negative rate.
bool validRate(AVRational rate)
{
    return rate.num > 0 && rate.den > 0;
}

} // namespace

ZKVideoDecoderBase::ZKVideoDecoderBase() : QThread(nullptr)
{
    // Direct connection: finished is emitted from the decoder thread itself as run() ends, so
    // onFinished() runs on that thread, and wait() returns only after it.
    connect(this, &QThread::finished, this, &ZKVideoDecoderBase::onFinished, Qt::DirectConnection);
}

ZKVideoDecoderBase::~ZKVideoDecoderBase()
{
    // A subclass has waited already; this covers the members of this class.
    stopAndWait();
}

// The next run() copies the source once at its start; a run already going keeps its copy.
// sourceChanged is emitted outside the lock, so receivers may call source().
void ZKVideoDecoderBase::setSource(const ZKVideoSource &source)
{
    {
        QMutexLocker lock(&m_mutex);
        m_source = source;
    }
    emit sourceChanged();
}

ZKVideoSource ZKVideoDecoderBase::source() const
{
    QMutexLocker lock(&m_mutex);
    return m_source;
}

// A blank name turns the online cache off, since onlineCachePath() then gives an empty path. A
// missing folder is made one level deep with owner-only rights; if it still does not exist, the
// failure is logged and the cache is turned off as well.
void ZKVideoDecoderBase::setCacheDir(const QString &dir)
{
    QString folder = dir.trimmed();
    if (folder.isEmpty()) {
        QMutexLocker lock(&m_mutex);
        m_cacheDir = folder;
        return;
    }
    if (!QDir(folder).exists()) {
        // One level, owner-only: the cache holds the user's videos.
        QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!QDir(folder).exists()) {
            ZKLOG(0) << "Failed to create cache directory:" << folder;
            folder.clear();
        }
    }
    {
        QMutexLocker lock(&m_mutex);
        m_cacheDir = folder;
    }
    ZKLOG(0) << "Cache dir set to:" << folder;
}

QString ZKVideoDecoderBase::cacheDir() const
{
    QMutexLocker lock(&m_mutex);
    return m_cacheDir;
}

// beginRun() raises the flag before the thread starts, and a failed start would leave it set, so
// the running state is checked as well.
bool ZKVideoDecoderBase::isOpening() const
{
    return m_opening.load() && isRunning();
}

// Raising the flag here leaves no gap between the call and run() raising it itself. On a thread
// already running, the flag is left as it is, and QThread::start() does nothing.
void ZKVideoDecoderBase::beginRun()
{
    if (!isRunning())
        m_opening.store(true);
    QThread::start();
}

bool ZKVideoDecoderBase::isDecoding() const
{
    return m_decoding.load();
}

bool ZKVideoDecoderBase::isAtEnd() const
{
    return m_atEnd.load();
}

double ZKVideoDecoderBase::duration() const
{
    return m_duration.load();
}

double ZKVideoDecoderBase::startTime() const
{
    return m_startTime.load();
}

double ZKVideoDecoderBase::displayRotation() const
{
    return m_displayRotation.load();
}

int ZKVideoDecoderBase::audioStreamCount() const
{
    return m_audioStreamCount.load();
}

int ZKVideoDecoderBase::preferredAudioStream() const
{
    return m_preferredAudioStream.load();
}

ZK::Error ZKVideoDecoderBase::lastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

void ZKVideoDecoderBase::setLastError(const ZK::Error &error)
{
    QMutexLocker lock(&m_mutex);
    m_lastError = error;
}

// The pointer is good only while the run holds it: onFinished() clears it and queues the byte
// source for deletion when the thread ends.
ZKFileInterface *ZKVideoDecoderBase::file() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.data();
}

// These queries answer empty, -1 or an empty path when no byte source is published; the lock keeps
// onFinished() from taking the source away during the call.
QList<ZKByteRange> ZKVideoDecoderBase::segments() const
{
    QMutexLocker lock(&m_mutex);
    return m_file ? m_file->segments() : QList<ZKByteRange>();
}

int ZKVideoDecoderBase::fileType() const
{
    QMutexLocker lock(&m_mutex);
    return m_file ? m_file->type() : -1;
}

qint64 ZKVideoDecoderBase::fileSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_file ? m_file->size() : -1;
}

QString ZKVideoDecoderBase::fileCachePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_file ? m_file->cachePath() : QString();
}

// Wakes a byte source that is waiting for data without raising the stop flag, unlike stop().
void ZKVideoDecoderBase::cancelSourceWait()
{
    QMutexLocker lock(&m_mutex);
    if (m_file)
        m_file->cancelWait();
}

// Read once, when a run opens its audio: a negative index opens every audio stream, and another
// value opens only that one (counted among the audio streams). A change takes effect with the next
// run.
void ZKVideoDecoderBase::setPreferredAudioStream(int index)
{
    m_preferredAudioStream.store(index);
}

// Callable from any thread; a run already past its source setup keeps the factory it copied.
void ZKVideoDecoderBase::setOnlineFileFactory(const OnlineFileFactory &factory)
{
    QMutexLocker lock(&factoryMutex());
    onlineFactory() = factory;
}

bool ZKVideoDecoderBase::hasOnlineFileFactory()
{
    QMutexLocker lock(&factoryMutex());
    return bool(onlineFactory());
}

// The flag is raised first, so a run that publishes its byte source after this call still sees it,
// because run() checks the flag after publishing. Then any wait of the byte source is woken and
// the source closed; the read callback and the interrupt hook then answer with an error.
void ZKVideoDecoderBase::stop()
{
    m_shouldStop.store(true);
    emit stopRequested();
    QMutexLocker lock(&m_mutex);
    if (m_file) {
        m_file->cancelWait();
        m_file->close();
    }
}

// Returns at once when called from the decoder thread itself, since waiting there for the thread's
// own end would never return.
void ZKVideoDecoderBase::stopAndWait()
{
    // wait() returns at once when the thread is not started or is over, and
    // otherwise also waits for the end of its finished signal.
    if (QThread::currentThread() == this)
        return;
    // Only a running thread is stopped, but joinRun() is reached in either case, so a thread that
    // is just finishing is waited for too.
    if (isRunning())
        stop();
    joinRun();
}

// Blocks until the run and its finished handling are over, then calls zkTakenOver(this);
// onFinished() ends each of its paths with zkHandedOver(this).
void ZKVideoDecoderBase::joinRun()
{
    wait();
    zkTakenOver(this);
}

void ZKVideoDecoderBase::onFinished()
{
    ZKFileInterface *file = nullptr;
    {
        // Forget it first, so other threads no longer reach it.
        QMutexLocker lock(&m_mutex);
        file = m_file.data();
        m_file.clear();
    }
    // No byte source (none was made, or a finish already took it): nothing to close.
    if (!file) {
        zkHandedOver(this);
        return;
    }
    // Wakes any wait and closes the source as stop() does, for the case of a run that ended
    // without a stop.
    file->cancelWait();
    file->close();
    ZKLOG(0) << "Waiting on video file to close";
    // A byte source that is still running gets at most 500 ms to end; it is not waited for beyond
    // that.
    if (file->isRunning())
        file->wait(500);
    ZKLOG(0) << "Video file closed";
    // Deleted by this thread as it finishes (the byte source lives in it).
    file->deleteLater();
    // The run's last own step: whoever waits for the thread may take over.
    zkHandedOver(this);
}

// Null for a null stream, or for a stream whose decoder was not opened in this run, such as an
// audio stream passed over by the preferred-audio choice.
AVCodecContext *ZKVideoDecoderBase::codecContext(const AVStream *stream) const
{
    if (!stream)
        return nullptr;
    const auto it = m_codecs.find(stream->index);
    return it == m_codecs.end() ? nullptr : it->second.get();
}

// Drops the frames and state buffered in every decoder of this run, as a seek needs; the decoders
// stay open.
void ZKVideoDecoderBase::flushDecoders()
{
    for (auto &entry : m_codecs)
        avcodec_flush_buffers(entry.second.get());
}

// Names the cache file after the MD5 of a key: the video id as decimal text when it is not -1,
// else the whole URL text. The id 42, for example, is hashed as "42", so the same video maps to
// the same 32-hex-digit name whatever its URL. The result, empty when there is no cache folder,
// goes to the byte source's open().
QString ZKVideoDecoderBase::onlineCachePath(const ZKVideoSource &source) const
{
    const QString folder = cacheDir();
    if (folder.isEmpty())
        return QString();
    const QByteArray key = source.videoId == -1 ? source.url.toString().toLatin1()
                                                : QByteArray::number(source.videoId);
    return folder + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex());
}

// The error is stored before the signals, so a receiver that calls lastError() from either one
// sees it.
void ZKVideoDecoderBase::failOpen(const ZK::Error &error)
{
    setLastError(error);
    emit initFinished(error.code);
    emit errorRaised();
}

// Finds the stream of the kind, opens a decoder for it into m_codecs and stores its index in
// streamIndex; returns 0 or a negative libav error. For audio, n picks the n-th audio stream
// counted from 0 and falls back to the first (n = -1 never matches): with streams video, audio,
// subtitle, audio, n = 1 gives index 3 and n = 5 gives index 1. For video, n is not used.
int ZKVideoDecoderBase::openCodecContext(int *streamIndex, AVFormatContext *context,
                                         AVMediaType type, int n)
{
    int index = AVERROR_STREAM_NOT_FOUND;
    if (type == AVMEDIA_TYPE_AUDIO) {
        int count = 0;
        int first = -1;
        int chosen = -1;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            if (context->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            if (first < 0)
                first = int(i);
            if (count == n)
                chosen = int(i);
            ++count;
        }
        // Stored on every audio call, so the first call of a run tells run() how many streams to
        // try.
        m_audioStreamCount.store(count);
        index = chosen >= 0 ? chosen : first;
        if (index < 0)
            index = AVERROR_STREAM_NOT_FOUND;
    } else {
        index = av_find_best_stream(context, type, -1, -1, nullptr, 0);
        // A cover picture is not the video of the file.
        if (type == AVMEDIA_TYPE_VIDEO && index >= 0
            && (context->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            index = AVERROR_STREAM_NOT_FOUND;
            // Falls back to the first video stream that is no cover picture; with none, no video
            // is opened.
            for (unsigned i = 0; i < context->nb_streams; ++i) {
                const AVStream *st = context->streams[i];
                if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                    && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                    index = int(i);
                    break;
                }
            }
        }
    }
    const char *typeText = av_get_media_type_string(type);
    if (index < 0) {
        std::fprintf(stderr, "Could not find %s stream in input file\n", typeText ? typeText : "?");
        return index;
    }
    *streamIndex = index;
    // A stream already opened in this run is not opened twice, but streamIndex is still set; run()
    // relies on this when it asks for the default audio stream again by its number.
    if (m_codecs.find(index) != m_codecs.end())
        return 0; // already open in this run
    AVStream *stream = context->streams[index];
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        std::fprintf(stderr, "Failed to find %s codec\n", typeText ? typeText : "?");
        return AVERROR(EINVAL);
    }
    // On any failure below, the smart pointer frees the half-set-up context.
    ZKFFmpeg::CodecContextPtr codec(avcodec_alloc_context3(decoder));
    if (!codec)
        return AVERROR(ENOMEM);
    int ret = avcodec_parameters_to_context(codec.get(), stream->codecpar);
    if (ret < 0) {
        std::fprintf(stderr, "Failed to copy %s codec parameters\n", typeText ? typeText : "?");
        return ret;
    }
    // Tells the decoder that packet times are in the stream's time base, so the frames it gives
    // carry times in the same units.
    codec->pkt_timebase = stream->time_base;
    // Lets the decoder use features libavcodec marks experimental.
    codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (type == AVMEDIA_TYPE_VIDEO)
        codec->thread_count = 0; // as many as the machine has
    ret = avcodec_open2(codec.get(), decoder, nullptr);
    if (ret < 0) {
        std::fprintf(stderr, "Failed to open %s codec\n", typeText ? typeText : "?");
        return ret;
    }
    // Only a fully opened decoder is kept, so every entry of m_codecs can decode.
    m_codecs[index] = std::move(codec);
    return 0;
}

// Feeds one packet to its decoder and hands each frame it gives to handleVideoFrame() or
// handleAudioFrame(); a null packet drains the decoder at the end of the input. Returns Error
// after a decode failure, which also raises the stop flag, stores the error and emits errorRaised.
// Returns Stopped when the stop flag is seen after a frame, and Ok otherwise.
ZKVideoDecoderBase::DecodeResult ZKVideoDecoderBase::decodePacket(AVCodecContext *codec,
                                                                  const AVPacket *packet,
                                                                  AVStream *stream, AVFrame *frame,
                                                                  AVMediaType type)
{
    const bool isVideo = type == AVMEDIA_TYPE_VIDEO;
    const auto fail = [&](int code) {
        const QString message = (isVideo ? QStringLiteral("Error decoding video frame\nError: %1")
                                         : QStringLiteral("Error decoding audio frame\nError: %1"))
                                    .arg(ffmpegErrorText(code));
        ZKLOG(0) << message.toUtf8().constData();
        setLastError(ZK::Error(message, -1));
        m_shouldStop.store(true);
        emit errorRaised();
        return DecodeResult::Error;
    };
    // Takes frames until the decoder needs input (EAGAIN) or is drained (EOF). Each frame is
    // unreferenced after its handler, so the one AVFrame is reused; delivered counts frames only
    // for the log below.
    const auto receiveAll = [&](int *delivered) {
        for (;;) {
            const int ret = avcodec_receive_frame(codec, frame);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return DecodeResult::Ok;
            if (ret < 0)
                return fail(ret);
            ++*delivered;
            // The stop check comes after the receive, so a frame already taken is released and not
            // handed on.
            if (m_shouldStop.load()) {
                ZKLOG(0) << "Should stop is true, line:" << 560;
                av_frame_unref(frame);
                return DecodeResult::Stopped;
            }
            if (isVideo)
                handleVideoFrame(frame, stream);
            else
                handleAudioFrame(frame, stream);
            av_frame_unref(frame);
        }
    };

    int delivered = 0;
    int ret = avcodec_send_packet(codec, packet);
    if (ret == AVERROR(EAGAIN)) {
        // Output must be taken before the decoder accepts more input.
        const DecodeResult result = receiveAll(&delivered);
        if (result != DecodeResult::Ok)
            return result;
        ret = avcodec_send_packet(codec, packet);
    }
    // EOF on a real packet means the decoder was drained earlier, and a flush makes it accept
    // input again. With a null packet, EOF only means the drain was already sent, and the receive
    // below ends at once.
    if (ret == AVERROR_EOF && packet) {
        // The decoder was drained at the end and input goes on (a seek).
        avcodec_flush_buffers(codec);
        ret = avcodec_send_packet(codec, packet);
    }
    // EOF is no failure here: draining an already drained decoder again is allowed.
    if (ret < 0 && ret != AVERROR_EOF)
        return fail(ret);
    const DecodeResult result = receiveAll(&delivered);
    if (result == DecodeResult::Ok && isVideo && packet && delivered == 0) {
        ZKLOG(2) << "Frame not here yet";
    }
    return result;
}

// Read callback of the custom I/O context: copies up to size bytes from the current position of
// the byte source and moves the position on. The range asked for is inclusive, so position 1000
// and size 4096 ask for bytes 1000 to 5095. A stop gives AVERROR_EXIT, so the demuxer gives up at
// once; a failed or empty read gives AVERROR_EOF.
int ZKVideoDecoderBase::readPacket(void *opaque, uint8_t *buffer, int size)
{
    auto *io = static_cast<ZKDecoderIoContext *>(opaque);
    if (io->stopFlag->load())
        return AVERROR_EXIT;
    const qint64 pos = io->position;
    // Refuses a non-positive size, a negative position, and a position whose end would overflow
    // qint64.
    if (size <= 0 || pos < 0 || pos > std::numeric_limits<qint64>::max() - size)
        return AVERROR_EOF;
    ZKFileInterface *file = io->file.data();
    if (!file)
        return AVERROR_EOF;
    const bool ok = file->read(pos, pos + size - 1, &io->chunk);
    // Checked again after the read, since stop() may have woken a read that was waiting for data.
    if (io->stopFlag->load())
        return AVERROR_EXIT;
    if (!ok)
        return AVERROR_EOF;
    // Copies at most size bytes even when the byte source hands back more, and fewer when the
    // chunk is shorter.
    const int count = int(qMin<qint64>(size, io->chunk.size()));
    if (count <= 0)
        return AVERROR_EOF;
    std::memcpy(buffer, io->chunk.constData(), size_t(count));
    io->position += count;
    return count;
}

// Seek callback: AVSEEK_SIZE answers the total size without moving, and the other modes set the
// position the next read starts from. With a size of 10000, SEEK_END with offset -100 gives 9900;
// a target below 0 returns -1 and keeps the old position.
int64_t ZKVideoDecoderBase::seekPacket(void *opaque, int64_t offset, int whence)
{
    auto *io = static_cast<ZKDecoderIoContext *>(opaque);
    ZKFileInterface *file = io->file.data();
    if (!file)
        return -1;
    qint64 target = 0;
    switch (whence) {
    case AVSEEK_SIZE:
        return file->size();
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = io->position + offset;
        break;
    case SEEK_END:
        target = file->size() + offset;
        break;
    default:
        return -1;
    }
    if (target < 0)
        return -1;
    io->position = target;
    return target;
}

// Interrupt hook of the format context: once the stop flag is raised, blocking libavformat calls
// such as opening, probing and reading return with an error.
int ZKVideoDecoderBase::interruptCallback(void *opaque)
{
    return static_cast<std::atomic<bool> *>(opaque)->load() ? 1 : 0;
}

// Forgets what a run opened: the decoders are freed here, while the streams and the format context
// are only pointers into the context that run() owns. Called at the start of a run, after its
// loop, and by the run guard on every exit.
void ZKVideoDecoderBase::releaseRun()
{
    m_codecs.clear();
    m_audioStreams.clear();
    m_videoStream = nullptr;
    m_formatContext = nullptr;
}

// Sets up the byte source, demuxer and decoders, calls initOutput(), then reads packets until the
// input is over for good, an error occurs or a stop comes. A failed open step calls failOpen();
// the open, probe and picture-size steps instead end quietly when the stop flag is set.
void ZKVideoDecoderBase::run()
{
    const ZKVideoSource source = this->source();
    // An online URL carries its signature in the query: never logged or shown.
    const QString sourceText = source.file.isEmpty()
                                   ? QStringLiteral("URL: %1   VideoId: %2")
                                         .arg(source.url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo
                                                                  | QUrl::RemoveFragment)
                                                  .toString())
                                         .arg(source.videoId)
                                   : source.toString();
    ZKLOG(0) << "Video Decoder starting, src - " << sourceText;

    // The previous run's figures are reset before anything can fail, so readers never see the old
    // file's duration or start during this open.
    m_displayRotation.store(0);
    m_opening.store(true);
    m_startTime.store(0);
    m_atEnd.store(false);
    m_duration.store(0);
    m_firstPacketPosition.store(-1);
    releaseRun();

    // Whatever this run opens is released on every way out.
    struct RunGuard
    {
        ZKVideoDecoderBase *decoder;
        ~RunGuard()
        {
            decoder->releaseRun();
            decoder->m_opening.store(false);
            decoder->m_decoding.store(false);
        }
    } guard{this};

    // The byte source.
    ZKFileInterface *file = nullptr;
    // Only online sources get a cache path; a local file is opened with an empty one.
    QString cachePath;
    if (!source.file.isEmpty()) {
        file = new ZKLocalFile;
    } else if (source.url.isValid()) {
        // The factory is copied under its lock and called outside it, so making the byte source
        // does not hold up other decoders.
        OnlineFileFactory factory;
        {
            QMutexLocker lock(&factoryMutex());
            factory = onlineFactory();
        }
        // Without a registered reader there is no byte source (below).
        if (factory) {
            file = factory();
            cachePath = onlineCachePath(source);
        }
        // completelyCached belongs only to some byte sources, so it is looked up at run time and
        // connected by its signature string; other sources are left unconnected.
        if (file && file->metaObject()->indexOfSignal("completelyCached(QString)") >= 0)
            connect(file, SIGNAL(completelyCached(QString)), this, SIGNAL(completelyCached(QString)));
    }
    {
        // Published under the lock, so stop(), cancelSourceWait() and the file queries can reach
        // the source while open() below may block.
        QMutexLocker lock(&m_mutex);
        m_file = file;
    }
    if (!file) {
        ZKLOG(0) << "m_file is NULL";
        failOpen(ZK::Error(QStringLiteral("m_file is NULL"), -1));
        return;
    }
    connect(file, &ZKFileInterface::waitingOnData, this, &ZKVideoDecoderBase::waitingOnData);
    connect(file, &ZKFileInterface::dataRetrieved, this, &ZKVideoDecoderBase::dataRetrieved);
    // A stop() made before the byte source was published could not wake its
    // open; it raised the flag first, so it is seen here.
    if (m_shouldStop.load())
        return;
    if (!file->open(source, cachePath)) {
        // A failed open after a stop comes from the stop and is reported as no error.
        if (m_shouldStop.load())
            return;
        ZKLOG(0) << "Failed to open source:" << sourceText;
        failOpen(ZK::Error(tr("Failed to open source:") + sourceText, -1));
        return;
    }
    if (m_shouldStop.load())
        return;

    // The demuxer over a custom I/O context.
    ZKDecoderIoContext io;
    io.file = file;
    io.position = 0;
    io.stopFlag = &m_shouldStop;

    ZKFFmpeg::IoContextPtr ioContext;
    ZKFFmpeg::FormatContextPtr format(avformat_alloc_context());
    if (!format) {
        ZKLOG(0) << "avformat_alloc_context failed";
        failOpen(ZK::Error(QStringLiteral("avformat_alloc_context failed"), -1));
        return;
    }
    ZKFFmpeg::BufferPtr ioBuffer(static_cast<uint8_t *>(av_malloc(kIoBufferSize)));
    if (!ioBuffer) {
        ZKLOG(0) << "av_malloc failed";
        failOpen(ZK::Error(QStringLiteral("av_malloc failed"), -1));
        return;
    }
    // Read-only context (write flag 0) with no write callback; the seek callback also answers the
    // size query.
    ioContext.reset(avio_alloc_context(ioBuffer.get(), kIoBufferSize, 0, &io, &ZKVideoDecoderBase::readPacket,
                                       nullptr, &ZKVideoDecoderBase::seekPacket));
    if (!ioContext) {
        ZKLOG(0) << "avio_alloc_context failed";
        failOpen(ZK::Error(QStringLiteral("avio_alloc_context failed"), -1));
        return;
    }
    ioBuffer.release(); // owned by the I/O context now
    format->pb = ioContext.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback.callback = &ZKVideoDecoderBase::interruptCallback;
    format->interrupt_callback.opaque = &m_shouldStop;

    // The context is freed by FFmpeg when opening fails.
    AVFormatContext *raw = format.release();
    // On failure avformat_open_input frees the context and nulls raw, so the smart pointer takes
    // back null and nothing is freed twice.
    int ret = avformat_open_input(&raw, nullptr, nullptr, nullptr);
    format.reset(raw);
    if (ret < 0) {
        if (m_shouldStop.load())
            return;
        const QString text = ffmpegErrorText(ret);
        ZKLOG(0) << "avformat_open_input failed:" << ret << "\nError:" << text;
        failOpen(ZK::Error(tr("Failed to open input\nDetails:\n\t") + text, -1));
        return;
    }
    // A plain copy for the run; the format pointer owns the context, and releaseRun() clears the
    // copy.
    m_formatContext = format.get();
    ret = avformat_find_stream_info(format.get(), nullptr);
    if (ret < 0) {
        if (m_shouldStop.load())
            return;
        ZKLOG(0) << "avformat_find_stream_info failed:" << sourceText;
        failOpen(ZK::Error(tr("Failed to decode input streams"), -1));
        return;
    }
    // start_time is in AV_TIME_BASE units (microseconds): 1500000 gives 1.5 seconds, and an
    // unknown start gives 0.
    m_startTime.store(format->start_time != AV_NOPTS_VALUE ? double(format->start_time) / AV_TIME_BASE : 0.0);

    // Video.
    ZKFFmpeg::BufferPtr image;
    int videoIndex = -1;
    // A file without a usable video stream can still play as audio only, with m_videoStream left
    // null.
    if (openCodecContext(&videoIndex, format.get(), AVMEDIA_TYPE_VIDEO, -1) >= 0) {
        m_videoStream = format->streams[videoIndex];
        const AVCodecParameters *par = m_videoStream->codecpar;
        uint8_t *planes[4] = {};
        int lineSizes[4] = {};
        // One block with the stream's size and pixel format, alignment 1; planes[0] is the start
        // of the block, so image frees all of it when the run ends.
        if (av_image_alloc(planes, lineSizes, par->width, par->height, AVPixelFormat(par->format), 1) < 0) {
            // A stop during the stream probe leaves the picture size unknown:
            // that run was stopped, it did not fail.
            if (m_shouldStop.load())
                return;
            ZKLOG(0) << "av_image_alloc failed:" << sourceText;
            failOpen(ZK::Error(QString(), -1));
            return;
        }
        image.reset(planes[0]);
    } else {
        m_videoStream = nullptr;
    }

    // Audio.
    const int preferred = m_preferredAudioStream.load();
    int audioIndex = -1;
    if (preferred < 0) {
        // This first call fills m_audioStreamCount, which the loop below needs; the loop asks for
        // this stream again, which opens nothing, and the insert keeps one entry per index.
        if (openCodecContext(&audioIndex, format.get(), AVMEDIA_TYPE_AUDIO, -1) >= 0)
            m_audioStreams.insert(audioIndex, format->streams[audioIndex]);
        const int count = m_audioStreamCount.load();
        for (int n = 0; n < count; ++n) {
            audioIndex = -1;
            if (openCodecContext(&audioIndex, format.get(), AVMEDIA_TYPE_AUDIO, n) >= 0)
                m_audioStreams.insert(audioIndex, format->streams[audioIndex]);
        }
        ZKLOG(0) << "Audio streams count:" << int(m_audioStreams.size());
    } else if (openCodecContext(&audioIndex, format.get(), AVMEDIA_TYPE_AUDIO, preferred) >= 0) {
        m_audioStreams.insert(audioIndex, format->streams[audioIndex]);
    }

    if (!m_videoStream && m_audioStreams.isEmpty()) {
        ZKLOG(0) << "Could not find audio or video stream in the input, aborting. Filename:" << sourceText;
        failOpen(ZK::Error(tr("Failed to open video or audio stream"), -1));
        return;
    }
    // The demuxer need not deliver streams nobody decodes.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (m_codecs.find(int(i)) == m_codecs.end())
            format->streams[i]->discard = AVDISCARD_ALL;
    }

    ZKFFmpeg::FramePtr frame = ZKFFmpeg::makeFrame();
    ZKFFmpeg::PacketPtr packet = ZKFFmpeg::makePacket();
    if (!frame || !packet) {
        ZKLOG(0) << "Could not allocate frame\n";
        failOpen(ZK::Error(QString(), -1));
        return;
    }

    // Seconds, from AV_TIME_BASE units; 0 when the container gives no duration.
    m_duration.store(format->duration != AV_NOPTS_VALUE ? double(format->duration) / AV_TIME_BASE : 0.0);

    // Audio streams in stream order.
    QList<int> audioIndexes = m_audioStreams.keys();
    std::sort(audioIndexes.begin(), audioIndexes.end());
    QList<AVStream *> audio;
    for (const int index : audioIndexes)
        audio << m_audioStreams.value(index);

    // initOutput() sets up outputs for the chosen streams. A nonzero code stores the error, emits
    // both signals and ends the run before any packet is read.
    const ZK::Error init = initOutput(m_videoStream, audio);
    setLastError(init);
    if (init.code != 0)
        emit errorRaised();
    else
        av_format_inject_global_side_data(format.get());
    emit initFinished(init.code);
    ZKLOG(0) << "Init returned:" << init.code;
    if (init.code != 0) {
        m_opening.store(false);
        closeOutput();
        return;
    }

    // The packet loop. The run counts as opening until it decodes, so that
    // no moment is neither.
    emit videoStarted();
    m_decoding.store(true);
    m_opening.store(false);
    bool first = true;
    bool drained = false;
    bool failed = false;
    // drained is set after the first failed read, once every decoder has been emptied with a null
    // packet; a second failed read in a row is the end. A read that succeeds clears it, so a seek
    // during the drain brings back normal decoding.
    for (;;) {
        ret = av_read_frame(format.get(), packet.get());
        if (ret < 0) {
            if (m_shouldStop.load())
                break;
            if (drained) {
                // Everything decoded: the subclass plays out what it holds.
                // A seek it carries out then gives packets again.
                m_atEnd.store(true);
                drainAtEnd();
                // readOnAfterDrain() decides whether reading goes on; a false answer or a stop
                // ends the loop.
                if (m_shouldStop.load() || !readOnAfterDrain())
                    break;
                m_atEnd.store(false);
                drained = false;
                continue;
            }
            // End of the input: take the frames the decoders still hold.
            drained = true;
            // Any result but Ok, Stopped included, stops the drain and ends the loop.
            if (m_videoStream
                && decodePacket(codecContext(m_videoStream), nullptr, m_videoStream, frame.get(), AVMEDIA_TYPE_VIDEO)
                       != DecodeResult::Ok) {
                failed = true;
                break;
            }
            for (const int index : audioIndexes) {
                AVStream *stream = m_audioStreams.value(index);
                if (decodePacket(codecContext(stream), nullptr, stream, frame.get(), AVMEDIA_TYPE_AUDIO) != DecodeResult::Ok) {
                    failed = true;
                    break;
                }
            }
            if (failed)
                break;
            // A seek made while draining gives packets again; else the
            // next read ends the loop.
            continue;
        }
        drained = false;
        if (first) {
            ZKLOG(0) << "First pkg is at:" << qint64(packet->pos);
            // Byte position of the first packet, or -1 when the demuxer does not know it.
            m_firstPacketPosition.store(packet->pos >= 0 ? qint64(packet->pos) : -1);
            first = false;
        }
        if (m_shouldStop.load()) {
            ZKLOG(0) << "Should stop is true, line:" << 552;
            av_packet_unref(packet.get());
            break;
        }
        const int index = packet->stream_index;
        // Only Error ends the loop here; after Stopped, the next read fails through the stop flag
        // and the loop ends there. Packets of streams without a decoder are dropped.
        if (m_videoStream && index == m_videoStream->index) {
            if (decodePacket(codecContext(m_videoStream), packet.get(), m_videoStream, frame.get(), AVMEDIA_TYPE_VIDEO)
                == DecodeResult::Error) {
                av_packet_unref(packet.get());
                failed = true;
                break;
            }
        } else if (AVStream *stream = m_audioStreams.value(index, nullptr)) {
            if (decodePacket(codecContext(stream), packet.get(), stream, frame.get(), AVMEDIA_TYPE_AUDIO)
                == DecodeResult::Error) {
                av_packet_unref(packet.get());
                failed = true;
                break;
            }
        }
        av_packet_unref(packet.get());
    }

    // Reached on every end of the loop. Outputs close first, then the decoders go, then the
    // demuxer before the I/O context it reads through.
    m_atEnd.store(true);
    m_decoding.store(false);
    emit videoFinished();
    closeOutput();
    releaseRun();
    format.reset();
    ioContext.reset();
    frame.reset();
    image.reset();
    ZKLOG(0) << "Video decoder finished, src - " << sourceText;
}

// Lists each stream of a local file with its kind, size, rate and duration. The file is opened by
// path through libavformat's own file access, not through a byte source.
bool ZKVideoDecoderBase::probeStreams(const QString &path, QList<ZKStreamInfo> &out)
{
    out.clear();
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, localUrl(path).constData(), nullptr, nullptr) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot open input file\n");
        return true;
    }
    ZKFFmpeg::FormatContextPtr format(raw);
    // Probe limits raised to 60 seconds of media and 25 MB of data. A failed probe is only logged,
    // and the streams known from the header are still listed.
    format->max_analyze_duration = 60000000;
    format->probesize = 25000000;
    format->format_probesize = 25000000;
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        av_log(nullptr, AV_LOG_ERROR, "Cannot find stream information\n");

    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        const AVCodecParameters *par = stream->codecpar;
        ZKStreamInfo info;
        info.index = int(i);
        info.codecId = int(par->codec_id);
        // Cover pictures are listed as Other, not Video. The real frame rate is preferred, then
        // the average; when neither is valid, the rate is 0.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            info.type = ZKStreamInfo::Video;
            info.width = par->width;
            info.height = par->height;
            if (validRate(stream->r_frame_rate))
                info.frameRate = av_q2d(stream->r_frame_rate);
            else if (validRate(stream->avg_frame_rate))
                info.frameRate = av_q2d(stream->avg_frame_rate);
            else
                info.frameRate = 0;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            info.type = ZKStreamInfo::Audio;
            info.channels = par->ch_layout.nb_channels;
            info.sampleRate = par->sample_rate;
            info.sampleFormat = par->format;
        } else {
            info.type = ZKStreamInfo::Other;
        }
        // A stream's duration is in its time base, so 900000 at 1/90000 gives 10 seconds. Without
        // it the container duration in microseconds is used, else 0.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
            info.duration = double(stream->duration) * av_q2d(stream->time_base);
        else if (format->duration != AV_NOPTS_VALUE && format->duration >= 0)
            info.duration = double(format->duration) / AV_TIME_BASE;
        else
            info.duration = 0;
        out << info;
    }
    return true;
}

// Duration of a local file in seconds. A file that cannot be opened gives the negative libav error
// as a double; a file that cannot be probed, or whose duration is unknown, gives 0.
double ZKVideoDecoderBase::probeDuration(const QString &path)
{
    AVFormatContext *raw = nullptr;
    const int ret = avformat_open_input(&raw, localUrl(path).constData(), nullptr, nullptr);
    if (ret < 0)
        return ret;
    ZKFFmpeg::FormatContextPtr format(raw);
    format->max_analyze_duration = 60000000;
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return 0;
    if (format->duration == AV_NOPTS_VALUE || format->duration < 0)
        return 0;
    return double(format->duration) / AV_TIME_BASE;
}
