/*
 * Exercises the base video decoder through RecordingDecoder, a subclass that records every frame,
 * stream and output call the base hands it, on media fixtures built once in initTestCase. Runs
 * start with startRun() and are joined with wait(), after which the test thread reads the recorded
 * lists. Where exact answers matter, the results are compared with ffprobe run on the same file.
 * MemoryFile stands in for the online reader: OnlineFactoryScope registers it with the decoder for
 * the length of one test, and its static counters let tests watch readers the decoder creates,
 * blocks and deletes. The static factory and MemoryFile's static flags are process-wide, so each
 * test that changes them resets them before it ends.
 */
#include <QtTest>

#include "zkfileinterface.h"
#include "zkmediafixtures.h"
#include "zktestutils.h"
#include "zkvideodecoderbase.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QMutex>
#include <QProcess>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// A decoder that records what it is handed.
class RecordingDecoder : public ZKVideoDecoderBase
{
public:
    // One decoded picture: the index read back from the fixture's luma pattern, and its
    // presentation time in seconds relative to the decoder's start time.
    struct VideoFrame
    {
        int index = -1;  // read from the pixels
        double seconds = 0;
    };

    // stop() and wait() end the run thread before the members it writes in the handlers below are
    // destroyed, since the base destructor runs only after them.
    ~RecordingDecoder() override
    {
        stop();
        wait();
    }

    // Read in the test thread after the run has finished.
    QList<VideoFrame> videoFrames;
    QHash<int, qint64> audioSamples; // by stream index
    QHash<int, int> audioRates;      // sample rate seen per stream index
    QList<double> audioSeconds;      // time stamps of every audio frame
    bool initCalled = false;
    bool videoGiven = false;
    QList<int> initAudioIndexes;
    // These counters are never reset between runs on one object, so a second run adds to them;
    // stopMidRun expects drainCalls 0 after a stopped run and 1 after the full run that follows.
    int closeCalls = 0;
    int drainCalls = 0;

    // Test hooks.
    ZK::Error initResult;
    // Atomic because the test thread sets it while the run thread reads it; a positive value slows
    // every frame so that a stop lands mid-run.
    std::atomic<int> frameDelayMs{0};
    // Counts video and audio frames together; the test thread polls it to learn that the run has
    // reached a given point.
    std::atomic<int> handled{0};
    // Called on the run thread after a frame is recorded; tests use them to seek, stop or hold the
    // run from inside the packet loop.
    std::function<void(AVFrame *, AVStream *)> onAudio;
    std::function<void(const VideoFrame &)> onVideo;

    // Lowers any stop flag left by an earlier stop() before beginRun(), so one object can run
    // again after being stopped; stopBeforeStart uses start() alone, which keeps the raised flag.
    void startRun()
    {
        clearStopFlag();
        beginRun();
    }

protected:
    void handleVideoFrame(AVFrame *frame, AVStream *stream) override
    {
        VideoFrame entry;
        // The fixtures draw each frame's index into its pixels, so an out-of-order, duplicated or
        // lost frame shows up as a wrong index.
        entry.index = ZKMediaFixtures::frameIndexFromLuma(frame->data[0], frame->linesize[0], frame->width,
                                                          frame->height);
        // Falls back to best_effort_timestamp when the frame has no pts; subtracting startTime()
        // brings the first frame of a file with a start offset, such as offset.ts, to about 0 s.
        const int64_t ts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        entry.seconds = double(ts) * av_q2d(stream->time_base) - startTime();
        videoFrames << entry;
        ++handled;
        if (onVideo)
            onVideo(entry);
        if (frameDelayMs.load() > 0)
            QThread::msleep(frameDelayMs.load());
    }
    void handleAudioFrame(AVFrame *frame, AVStream *stream) override
    {
        // Sample counts are summed per stream so tests can compare the totals with ffprobe's; the
        // rate is simply overwritten since it stays the same within a stream.
        audioSamples[stream->index] += frame->nb_samples;
        audioRates[stream->index] = frame->sample_rate;
        const int64_t ts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        audioSeconds << double(ts) * av_q2d(stream->time_base) - startTime();
        ++handled;
        if (onAudio)
            onAudio(frame, stream);
        if (frameDelayMs.load() > 0)
            QThread::msleep(frameDelayMs.load());
    }
    // Records which streams the base hands over, then returns its own code -7 if any audio stream
    // has no codec context, before initResult is consulted; audio indexes are recorded only up to
    // that stream.
    ZK::Error initOutput(AVStream *video, QList<AVStream *> audio) override
    {
        initCalled = true;
        videoGiven = video != nullptr;
        for (AVStream *stream : audio) {
            initAudioIndexes << stream->index;
            // The decoder of every stream handed over is open.
            if (!codecContext(stream))
                return ZK::Error(QStringLiteral("no decoder"), -7);
        }
        return initResult;
    }
    ZK::Error closeOutput() override
    {
        ++closeCalls;
        return ZK::Error();
    }
    void drainAtEnd() override
    {
        ++drainCalls;
    }
    double clock() override { return 0; }

public:
    using ZKVideoDecoderBase::codecContext;
    using ZKVideoDecoderBase::readPacket;
    using ZKVideoDecoderBase::seekPacket;
    using ZKVideoDecoderBase::flushDecoders;
    using ZKVideoDecoderBase::formatContext;
};

// Runs the decoder on a file until its thread ends.
bool runToEnd(RecordingDecoder &decoder, const QString &path, int timeoutMs = 60000)
{
    // Returns false if the thread is still running after timeoutMs; the decoder is not stopped in
    // that case.
    decoder.setSource(ZKVideoSource(path));
    decoder.startRun();
    return decoder.wait(timeoutMs);
}

struct FfprobeStream
{
    QString type;
    int sampleRate = 0;
    int channels = 0;
    int width = 0;
    int height = 0;
};

// Runs ffprobe in compact form, one line per stream of key=value fields joined by '|', and keeps
// the five keys it knows; other keys are ignored and values that do not parse become 0.
QList<FfprobeStream> ffprobeStreams(const QString &path)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    QProcess process;
    process.start(program, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                            QStringLiteral("stream=codec_type,sample_rate,channels,width,height"),
                            QStringLiteral("-of"), QStringLiteral("compact=p=0:nk=0"), path});
    process.waitForFinished(30000);
    QList<FfprobeStream> streams;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        FfprobeStream stream;
        for (const QString &field : line.split(QLatin1Char('|'))) {
            // section() splits at the first '=' only, so a field "sample_rate=48000" gives key
            // "sample_rate" and value "48000", and a value that itself contains '=' stays whole.
            const QString key = field.section(QLatin1Char('='), 0, 0);
            const QString value = field.section(QLatin1Char('='), 1);
            if (key == QLatin1String("codec_type"))
                stream.type = value;
            else if (key == QLatin1String("sample_rate"))
                stream.sampleRate = value.toInt();
            else if (key == QLatin1String("channels"))
                stream.channels = value.toInt();
            else if (key == QLatin1String("width"))
                stream.width = value.toInt();
            else if (key == QLatin1String("height"))
                stream.height = value.toInt();
        }
        streams << stream;
    }
    return streams;
}


// An online-style byte source over a file held in memory. Reads beyond
// blockFrom wait until cancelWait() or close(), as the online reader does
// while data are still downloading.
class MemoryFile : public ZKFileInterface
{
    Q_OBJECT

public:
    // Shared by every instance so tests can watch readers the decoder makes and deletes
    // internally; alive returning to 0 shows every reader was deleted.
    static std::atomic<int> alive;
    static std::atomic<int> waiting; // reads now waiting for data
    static std::atomic<int> opens;
    // Static so a test can set it before the decoder's factory creates the instance that will
    // block.
    static std::atomic<bool> blockOpen;
    // Guards lastCachePath, which open() writes on the run thread and the test thread reads
    // afterwards.
    static QMutex lastMutex;
    static QString lastCachePath;

    MemoryFile() { ++alive; }
    ~MemoryFile() override { --alive; }

    // Byte position from which reads wait instead of answering; the default maximum never blocks,
    // and OnlineFactoryScope sets it per instance.
    std::atomic<qint64> blockFrom{std::numeric_limits<qint64>::max()};

    int type() override { return OnlineFile; }
    // Reads the whole local file named by the source URL into memory, then emits dataRetrieved and
    // completelyCached with the given cache path, so the run sees its data as fully downloaded
    // from the start.
    bool open(const ZKVideoSource &source, const QString &cachePath) override
    {
        ++opens;
        if (blockOpen.load()) {
            // Like a first request that never answers: only close() or
            // cancelWait() end it.
            m_open = true;
            while (!m_cancel.load() && m_open.load())
                QThread::msleep(5);
            // m_open is lowered again so isOpen() reports false after the failed open.
            m_open = false;
            return false;
        }
        QFile file(source.url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_source = source;
        setCachePath(cachePath);
        m_bytes = file.readAll();
        m_open = true;
        {
            QMutexLocker lock(&lastMutex);
            lastCachePath = cachePath;
        }
        emit dataRetrieved();
        emit completelyCached(cachePath);
        return true;
    }
    bool isOpen() override { return m_open.load(); }
    // Also raises m_cancel, so an open or read waiting in its loop returns false within about 5
    // ms.
    bool close() override
    {
        m_open = false;
        m_cancel = true;
        return true;
    }
    qint64 size() override { return m_bytes.size(); }
    // Reads the inclusive range from pos to endPos, clamped to the last byte: pos 100 and endPos
    // 199 on a 150-byte buffer give endPos 149 and 50 bytes.
    bool read(qint64 pos, qint64 endPos, QByteArray *out) override
    {
        out->clear();
        // A cancel raised before this call is forgotten; only one raised while this read waits
        // ends it.
        m_cancel = false;
        endPos = qMin<qint64>(endPos, m_bytes.size() - 1);
        // Also rejects reads starting at or past the end, and any read of an empty buffer, where
        // endPos becomes -1.
        if (endPos < pos)
            return false;
        if (endPos >= blockFrom.load()) {
            // waiting lets the test see that a read is blocked before it calls stop().
            ++waiting;
            while (!m_cancel.load() && m_open.load())
                QThread::msleep(5);
            --waiting;
            return false;
        }
        *out = m_bytes.mid(pos, endPos - pos + 1);
        return true;
    }
    void cancelWait() override { m_cancel = true; }
    // One range covering the whole buffer, since open() loads everything at once.
    QList<ZKByteRange> segments() override { return {ZKByteRange(0, m_bytes.size() - 1)}; }

signals:
    void completelyCached(QString path);

private:
    QByteArray m_bytes;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_cancel{false};
};

std::atomic<int> MemoryFile::alive{0};
std::atomic<int> MemoryFile::waiting{0};
std::atomic<int> MemoryFile::opens{0};
std::atomic<bool> MemoryFile::blockOpen{false};
QMutex MemoryFile::lastMutex;
QString MemoryFile::lastCachePath;

// Registers the memory reader for online sources while in scope.
struct OnlineFactoryScope
{
    // The lambda captures blockFrom by value, so every reader the decoder makes gets the same
    // limit; the destructor removes the factory so later tests start without one.
    explicit OnlineFactoryScope(qint64 blockFrom = std::numeric_limits<qint64>::max())
    {
        ZKVideoDecoderBase::setOnlineFileFactory([blockFrom] {
            auto *file = new MemoryFile;
            file->blockFrom = blockFrom;
            return file;
        });
    }
    ~OnlineFactoryScope() { ZKVideoDecoderBase::setOnlineFileFactory(nullptr); }
};

QString md5Hex(const QByteArray &bytes)
{
    // Lowercase hex MD5, used to predict the cache file name the decoder derives from a video id
    // or a URL.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The 44-byte header of a 48 kHz stereo 16-bit PCM WAV file holding dataBytes
// of samples.
QByteArray wavHeader(qint64 dataBytes)
{
    // The RIFF size is 36 + dataBytes, the 44 header bytes less the 8 taken by "RIFF" and the size
    // itself; the format chunk holds 16 bytes: PCM (1), 2 channels, 48000 Hz, 192000 bytes per
    // second, 4-byte frames, 16 bits.
    QByteArray header;
    {
        QDataStream stream(&header, QIODevice::WriteOnly);
        stream.setByteOrder(QDataStream::LittleEndian);
        stream.writeRawData("RIFF", 4);
        stream << quint32(36 + dataBytes);
        stream.writeRawData("WAVEfmt ", 8);
        stream << quint32(16) << quint16(1) << quint16(2) << quint32(48000) << quint32(48000 * 4) << quint16(4)
               << quint16(16);
        stream.writeRawData("data", 4);
        stream << quint32(dataBytes);
    }
    return header;
}

// Writes a 48 kHz stereo 16-bit WAV header for dataBytes of samples and makes
// the file that long without writing the samples (a sparse file); markerSeconds
// onwards one second of samples holds the value 0x1234.
bool makeSparseWav(const QString &path, qint64 dataBytes, double markerSeconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(wavHeader(dataBytes));
    if (!file.resize(44 + dataBytes))
        return false;
    // One second is 48000 frames of 4 bytes; for markerSeconds 12000 the marker starts at 44 +
    // 12000 * 192000 = 2,304,000,044, past 2 GiB (2,147,483,648).
    const qint64 markerPos = 44 + qint64(markerSeconds * 48000) * 4;
    QByteArray marker;
    // 96000 little-endian 16-bit samples, one second of stereo frames, each 0x1234.
    for (int i = 0; i < 48000 * 2; ++i)
        marker.append(char(0x34)).append(char(0x12));
    return file.seek(markerPos) && file.write(marker) == marker.size();
}

// The number of samples ffprobe decodes from a stream.
qint64 ffprobeSampleCount(const QString &path, int streamIndex)
{
    // Sums nb_samples over every frame ffprobe decodes from the stream; lines that do not parse
    // add 0, and if ffprobe cannot be started the total is 0.
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QString::number(streamIndex), QStringLiteral("-show_entries"), QStringLiteral("frame=nb_samples"),
                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    process.waitForFinished(30000);
    qint64 total = 0;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        total += line.trimmed().toLongLong();
    return total;
}

} // namespace

class TestZKVideoDecoderBase : public QObject
{
    Q_OBJECT

private:
    QString m_dir;
    // Paths inside the scratch folder set by initTestCase, so they are valid only after it has
    // run.
    QString fixture(const QString &name) const { return m_dir + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        m_dir = ZKTest::scratchDir();
        QString log;
        // Each fixture is built once for the whole class; the rows below rely on their frame
        // counts (60, 50 and 40 at 25 fps) and on the two-audio files lasting 2 s at the rates
        // given here.
        QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(fixture("indexed.mkv"), 60, 25, &log), qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeIndexedBFrameVideo(fixture("bframes.mp4"), 50, 25, &log), qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeIndexedVideo(fixture("offset.ts"), 40, 25,
                                                   {"-c:v", "mpeg4", "-q:v", "2", "-bf", "0"}, &log),
                 qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(fixture("twoaudio.mkv"), 2.0, 48000, 22050, &log),
                 qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeTwoAudioStreams(fixture("twoaudio-only.mkv"), 2.0, 44100, 16000, &log),
                 qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeCoverArtMp3(fixture("cover.mp3"), 2.0, &log), qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeSubtitleOnly(fixture("subs.mkv"), &log), qPrintable(log));
    }

    // Every frame arrives once, in order, with its own time stamp; the end of
    // the input is drained, so frames a decoder holds back are not lost.
    void everyFrameOnceInOrder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("frames");
        QTest::newRow("lossless ffv1") << QStringLiteral("indexed.mkv") << 60;
        QTest::newRow("b-frames") << QStringLiteral("bframes.mp4") << 50;
        QTest::newRow("mpeg-ts with start offset") << QStringLiteral("offset.ts") << 40;
    }
    void everyFrameOnceInOrder()
    {
        QFETCH(QString, file);
        QFETCH(int, frames);
        RecordingDecoder decoder;
        QSignalSpy init(&decoder, &ZKVideoDecoderBase::initFinished);
        QSignalSpy finished(&decoder, &ZKVideoDecoderBase::videoFinished);
        QVERIFY(runToEnd(decoder, fixture(file)));
        QTRY_COMPARE(init.count(), 1);
        // initFinished carries 0 on success; the failure tests expect -1.
        QCOMPARE(init.at(0).at(0).toInt(), 0);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(decoder.videoGiven);
        QCOMPARE(decoder.videoFrames.size(), frames);
        for (int i = 0; i < frames; ++i) {
            QCOMPARE(decoder.videoFrames.at(i).index, i);
            // Each stamp must lie within 2 ms of index / 25 s, so frame 10 must come at about 0.4
            // s.
            QVERIFY2(std::abs(decoder.videoFrames.at(i).seconds - i / 25.0) < 0.002,
                     qPrintable(QStringLiteral("frame %1 at %2").arg(i).arg(decoder.videoFrames.at(i).seconds)));
        }
        // drainAtEnd runs once, when the input ends, and closeOutput once per run.
        QCOMPARE(decoder.drainCalls, 1);
        QCOMPARE(decoder.closeCalls, 1);
        QVERIFY(decoder.isAtEnd());
        QVERIFY(!decoder.isDecoding());
        QCOMPARE(decoder.lastError().code, 0);
        // The duration must be within 50 ms of frames / 25, so 2.4 s for the 60-frame file.
        QVERIFY2(std::abs(decoder.duration() - frames / 25.0) < 0.05, qPrintable(QString::number(decoder.duration())));
    }

    // A seek made by the subclass while the decoders are drained at the end
    // of the input (as the player does when asked during the last frames)
    // resumes the packet loop from the new place.
    void seekWhileDrainingResumes()
    {
        RecordingDecoder decoder;
        bool seeked = false;
        // Frame 49 is the last of bframes.mp4, so it reaches the handler while the end of the
        // input is drained; the handler runs on the run thread, so the seek and flush happen
        // inside the loop.
        decoder.onVideo = [&](const RecordingDecoder::VideoFrame &frame) {
            // The guard keeps the second pass's frame 49 from seeking again, which would otherwise
            // replay the file without end.
            if (frame.index == 49 && !seeked) {
                seeked = true;
                // Stream -1 with AVSEEK_FLAG_BACKWARD seeks to the keyframe at or before time 0;
                // flushDecoders then drops frames the decoders still hold from the old place.
                av_seek_frame(decoder.formatContext(), -1, 0, AVSEEK_FLAG_BACKWARD);
                decoder.flushDecoders();
            }
        };
        QVERIFY(runToEnd(decoder, fixture("bframes.mp4")));
        QVERIFY(seeked);
        // The second pass plays the whole file again: 100 frames with indexes 0 to 49 twice, while
        // drainAtEnd is counted only once.
        QCOMPARE(decoder.videoFrames.size(), 100);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(decoder.videoFrames.at(i).index, i % 50);
        QCOMPARE(decoder.drainCalls, 1);
    }

    // Which audio streams open: all (-1), the n-th, or the first when there
    // is no n-th.
    void preferredAudioStream_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("preferred");
        QTest::addColumn<bool>("hasVideo");
        QTest::addColumn<QList<int>>("opened");
        QTest::addColumn<QList<int>>("rates");
        // Opened and rates list container stream indexes; in twoaudio.mkv the video is stream 0,
        // so the audio streams are 1 and 2, and preferred counts only audio streams, so 1 selects
        // index 2.
        QTest::newRow("all") << QStringLiteral("twoaudio.mkv") << -1 << true << QList<int>{1, 2}
                             << QList<int>{48000, 22050};
        QTest::newRow("first") << QStringLiteral("twoaudio.mkv") << 0 << true << QList<int>{1} << QList<int>{48000};
        QTest::newRow("second") << QStringLiteral("twoaudio.mkv") << 1 << true << QList<int>{2}
                                << QList<int>{22050};
        // 5 is beyond the two audio streams, so the first one opens.
        QTest::newRow("missing falls back to first") << QStringLiteral("twoaudio.mkv") << 5 << true << QList<int>{1}
                                                     << QList<int>{48000};
        QTest::newRow("audio only, all") << QStringLiteral("twoaudio-only.mkv") << -1 << false << QList<int>{0, 1}
                                         << QList<int>{44100, 16000};
        QTest::newRow("audio only, second") << QStringLiteral("twoaudio-only.mkv") << 1 << false << QList<int>{1}
                                            << QList<int>{16000};
        // The picture stream of cover.mp3 is not handed over as video; only audio stream 0 opens.
        QTest::newRow("cover art is not video") << QStringLiteral("cover.mp3") << -1 << false << QList<int>{0}
                                                << QList<int>{44100};
    }
    void preferredAudioStream()
    {
        QFETCH(QString, file);
        QFETCH(int, preferred);
        QFETCH(bool, hasVideo);
        QFETCH(QList<int>, opened);
        QFETCH(QList<int>, rates);
        RecordingDecoder decoder;
        decoder.setPreferredAudioStream(preferred);
        QCOMPARE(decoder.preferredAudioStream(), preferred);
        QVERIFY(runToEnd(decoder, fixture(file)));
        QVERIFY(decoder.initCalled);
        QCOMPARE(decoder.videoGiven, hasVideo);
        QCOMPARE(decoder.initAudioIndexes, opened);
        QCOMPARE(decoder.audioRates.size(), opened.size());
        for (int i = 0; i < opened.size(); ++i) {
            QCOMPARE(decoder.audioRates.value(opened.at(i)), rates.at(i));
            // Every sample of the stream arrives.
            QCOMPARE(decoder.audioSamples.value(opened.at(i)), ffprobeSampleCount(fixture(file), opened.at(i)));
        }
        if (!hasVideo)
            QVERIFY(decoder.videoFrames.isEmpty());
        else
            QCOMPARE(decoder.videoFrames.size(), 50);
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("subtitles only") << fixture("subs.mkv") << QStringLiteral("Failed to open video or audio stream");
        QTest::newRow("missing file") << fixture("missing.mkv")
                                      << QStringLiteral("Failed to open source:File: ") + fixture("missing.mkv");
        // An empty source ends with the same message as an online source with no reader
        // registered, as in onlineWithoutReader.
        QTest::newRow("empty source") << QString() << QStringLiteral("m_file is NULL");
        QTest::newRow("not media") << fixture("garbage.bin")
                                   << QStringLiteral("Failed to open input\nDetails:\n\t")
                                          + ffmpegErrorText(AVERROR_INVALIDDATA);
    }
    void openFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        {
            // garbage.bin is rewritten for each row, so the "not media" row always finds it; its
            // 100000 bytes are derived from each byte's index, so the content is the same on every
            // run.
            QFile garbage(fixture("garbage.bin"));
            QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray bytes(100000, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 2654435761u) >> 13);
            garbage.write(bytes);
        }
        RecordingDecoder decoder;
        QSignalSpy init(&decoder, &ZKVideoDecoderBase::initFinished);
        QSignalSpy errors(&decoder, &ZKVideoDecoderBase::errorRaised);
        QSignalSpy started(&decoder, &ZKVideoDecoderBase::videoStarted);
        QSignalSpy finished(&decoder, &ZKVideoDecoderBase::videoFinished);
        QVERIFY(runToEnd(decoder, path));
        QTRY_COMPARE(init.count(), 1);
        QCOMPARE(init.at(0).at(0).toInt(), -1);
        QTRY_COMPARE(errors.count(), 1);
        // Every open failure reports code -1, and neither initOutput nor closeOutput runs.
        QCOMPARE(decoder.lastError().code, -1);
        QCOMPARE(decoder.lastError().message, message);
        QVERIFY(!decoder.initCalled);
        QCOMPARE(decoder.closeCalls, 0);
        // Lets any signal posted to the test thread arrive before started and finished are checked
        // for zero.
        QCoreApplication::processEvents();
        QCOMPARE(started.count(), 0);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!decoder.isOpening());
    }

    // An output that cannot be prepared ends the run with its own code.
    void initOutputFailure()
    {
        RecordingDecoder decoder;
        decoder.initResult = ZK::Error(QStringLiteral("sws_getContext failed"), -1);
        QSignalSpy init(&decoder, &ZKVideoDecoderBase::initFinished);
        QSignalSpy errors(&decoder, &ZKVideoDecoderBase::errorRaised);
        QSignalSpy started(&decoder, &ZKVideoDecoderBase::videoStarted);
        QVERIFY(runToEnd(decoder, fixture("indexed.mkv")));
        QTRY_COMPARE(init.count(), 1);
        QCOMPARE(init.at(0).at(0).toInt(), -1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(started.count(), 0);
        // closeOutput still runs after a failed initOutput, unlike after a failed open, where
        // closeCalls stays 0.
        QCOMPARE(decoder.closeCalls, 1);
        QCOMPARE(decoder.drainCalls, 0);
        QVERIFY(decoder.videoFrames.isEmpty());
        QCOMPARE(decoder.lastError().message, QStringLiteral("sws_getContext failed"));
    }

    // Stopping mid-run ends the loop at the next packet: videoFinished() is
    // emitted, the output closed, drainAtEnd() not called. The next run
    // starts clean and plays everything.
    void stopMidRun()
    {
        RecordingDecoder decoder;
        // 20 ms per frame makes the 60-frame run last over a second, leaving time to stop it after
        // five frames.
        decoder.frameDelayMs = 20;
        QSignalSpy started(&decoder, &ZKVideoDecoderBase::videoStarted);
        QSignalSpy finished(&decoder, &ZKVideoDecoderBase::videoFinished);
        QSignalSpy stopRequested(&decoder, &ZKVideoDecoderBase::stopRequested);
        decoder.setSource(ZKVideoSource(fixture("indexed.mkv")));
        decoder.startRun();
        QTRY_VERIFY(decoder.handled.load() >= 5);
        QVERIFY(decoder.isDecoding());
        // file() is non-null only while a run holds its byte source; it must be null again once
        // the run has ended.
        QVERIFY(decoder.file());
        decoder.stop();
        QVERIFY(decoder.wait(5000));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(started.count(), 1);
        QCOMPARE(stopRequested.count(), 1);
        QCOMPARE(decoder.drainCalls, 0);
        QCOMPARE(decoder.closeCalls, 1);
        // Only the frames handled before the stop took effect arrive, fewer than 30, and they are
        // still in order from index 0.
        QVERIFY(decoder.videoFrames.size() < 30);
        QVERIFY(!decoder.isDecoding());
        QVERIFY(!decoder.file());
        for (int i = 0; i < decoder.videoFrames.size(); ++i)
            QCOMPARE(decoder.videoFrames.at(i).index, i);

        // The same object must then play all 60 frames; the lists are cleared but drainCalls is
        // not, and it was 0 before this run.
        decoder.frameDelayMs = 0;
        decoder.videoFrames.clear();
        QVERIFY(runToEnd(decoder, fixture("indexed.mkv")));
        QCOMPARE(decoder.videoFrames.size(), 60);
        QCOMPARE(decoder.drainCalls, 1);
    }

    // A packet the decoder refuses ends the run like a stop, with the error
    // kept: the frames before it arrive, the output is closed, videoFinished()
    // is emitted and drainAtEnd() is not called.
    void decodeErrorEndsRun()
    {
        // One second of 48 kHz stereo 16-bit PCM and one stray byte: the last
        // packet is too short for one sample frame.
        const qint64 dataBytes = 48000 * 4 + 1;
        // The header declares the odd length, and every data byte is 0x01: 48000 whole stereo
        // frames and one byte left over.
        QByteArray wav = wavHeader(dataBytes);
        wav.append(QByteArray(dataBytes, '\x01'));
        const QString path = fixture("stray-byte.wav");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(wav), qint64(wav.size()));
        }
        RecordingDecoder decoder;
        QSignalSpy init(&decoder, &ZKVideoDecoderBase::initFinished);
        QSignalSpy errors(&decoder, &ZKVideoDecoderBase::errorRaised);
        QSignalSpy finished(&decoder, &ZKVideoDecoderBase::videoFinished);
        QVERIFY(runToEnd(decoder, path));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(init.count(), 1);
        QCOMPARE(init.at(0).at(0).toInt(), 0);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(decoder.lastError().code, -1);
        QCOMPARE(decoder.lastError().message,
                 QStringLiteral("Error decoding audio frame\nError: ") + ffmpegErrorText(AVERROR_INVALIDDATA));
        // Exactly one second, 48000 samples, arrives before the packet holding the stray byte is
        // refused.
        QCOMPARE(decoder.audioSamples.value(0), qint64(48000));
        QCOMPARE(decoder.drainCalls, 0);
        QCOMPARE(decoder.closeCalls, 1);
        // The decode error raises the stop flag, as stop() would.
        QVERIFY(decoder.isStopFlagRaised());
        QVERIFY(!decoder.isDecoding());
    }

    // A stop raised before the thread runs is kept: the run ends silently.
    void stopBeforeStart()
    {
        RecordingDecoder decoder;
        QSignalSpy init(&decoder, &ZKVideoDecoderBase::initFinished);
        decoder.setSource(ZKVideoSource(fixture("indexed.mkv")));
        decoder.start(); // the stop flag is left raised from the stop below
        decoder.stop();
        QVERIFY(decoder.wait(10000));
        // startRun lowers the flag first, so this run may decode some frames before the stop that
        // follows, but not all 60.
        decoder.startRun();
        decoder.stop();
        QVERIFY(decoder.wait(10000));
        QVERIFY(decoder.videoFrames.size() < 60);
    }

    // Many starts and stops at random moments: nothing leaks or crashes
    // (run under AddressSanitizer) and every run ends.
    // The seek bar asks for the cached ranges from the interface thread
    // meanwhile, and seeks wake the byte source.
    void startStopStress()
    {
        RecordingDecoder decoder;
        decoder.setSource(ZKVideoSource(fixture("twoaudio.mkv")));
        std::atomic<bool> done{false};
        std::atomic<int> polls{0};
        // The poller calls getters and cancelSourceWait from a second thread during all 30 runs;
        // every range it receives must be valid.
        QThread *poller = QThread::create([&] {
            while (!done.load()) {
                for (const ZKByteRange &range : decoder.segments()) {
                    if (!range.isValid())
                        qFatal("invalid range");
                }
                decoder.cancelSourceWait();
                decoder.isOpening();
                decoder.duration();
                decoder.lastError();
                ++polls;
            }
        });
        poller->start();
        for (int i = 0; i < 30; ++i) {
            decoder.startRun();
            // The sleep varies between 0 and just under 30 ms, so stops fall at different stages
            // of a run.
            QThread::usleep((i * 7919) % 30000);
            decoder.stop();
            QVERIFY(decoder.wait(10000));
        }
        done = true;
        QVERIFY(poller->wait(10000));
        delete poller;
        QVERIFY(polls.load() > 0);
        // After the last run the byte source has been released.
        QTRY_COMPARE(decoder.file(), nullptr);
    }

    void onlineWithoutReader()
    {
        // Clears any factory left registered, so the run below has no reader to use.
        ZKVideoDecoderBase::setOnlineFileFactory(nullptr);
        QVERIFY(!ZKVideoDecoderBase::hasOnlineFileFactory());
        RecordingDecoder decoder;
        QSignalSpy init(&decoder, &ZKVideoDecoderBase::initFinished);
        QSignalSpy errors(&decoder, &ZKVideoDecoderBase::errorRaised);
        // A network URL with video id 3 needs the online reader; with none registered, the run
        // fails at open.
        decoder.setSource(ZKVideoSource(QUrl(QStringLiteral("https://example.invalid/v.mp4")), 3));
        decoder.startRun();
        QVERIFY(decoder.wait(10000));
        QTRY_COMPARE(init.count(), 1);
        QCOMPARE(init.at(0).at(0).toInt(), -1);
        QCOMPARE(errors.count(), 1);
        // No reader, no byte source.
        QCOMPARE(decoder.lastError().message, QStringLiteral("m_file is NULL"));
        QVERIFY(!decoder.file());
    }

    // An online source plays through the registered reader; its signals are
    // forwarded and the reader is released after the run.
    void onlineThroughReader_data()
    {
        QTest::addColumn<int>("videoId");
        QTest::addColumn<bool>("withCacheDir");
        QTest::newRow("by url") << -1 << true;
        QTest::newRow("by video id") << 7 << true;
        QTest::newRow("no cache folder") << 7 << false;
    }
    void onlineThroughReader()
    {
        QFETCH(int, videoId);
        QFETCH(bool, withCacheDir);
        // Registers MemoryFile for the length of this row only.
        OnlineFactoryScope factory;
        RecordingDecoder decoder;
        const QString cacheDir = m_dir + QStringLiteral("/cache");
        if (withCacheDir)
            decoder.setCacheDir(QStringLiteral("  ") + cacheDir + QStringLiteral(" "));
        QSignalSpy retrieved(&decoder, &ZKVideoDecoderBase::dataRetrieved);
        QSignalSpy cached(&decoder, &ZKVideoDecoderBase::completelyCached);
        const QUrl url = QUrl::fromLocalFile(fixture("indexed.mkv"));
        decoder.setSource(ZKVideoSource(url, videoId));
        decoder.startRun();
        QVERIFY(decoder.wait(30000));
        QCOMPARE(decoder.videoFrames.size(), 60);
        QTRY_VERIFY(retrieved.count() >= 1);
        QTRY_COMPARE(cached.count(), 1);
        QString expected;
        // The cache file is named by the MD5 of the URL text when the id is -1, otherwise by that
        // of the decimal id, so id 7 hashes "7"; with no cache folder the path stays empty.
        if (withCacheDir)
            expected = cacheDir + QLatin1Char('/')
                       + md5Hex(videoId == -1 ? url.toString().toLatin1() : QByteArray::number(videoId));
        QCOMPARE(cached.at(0).at(0).toString(), expected);
        {
            QMutexLocker lock(&MemoryFile::lastMutex);
            QCOMPARE(MemoryFile::lastCachePath, expected);
        }
        // alive reaches 0 once the decoder deletes its reader after the run.
        QTRY_COMPARE(MemoryFile::alive.load(), 0);
    }

    // stop() wakes a read that waits for data that never come: while the
    // input opens (the run ends silently) and in the packet loop.
    void stopWakesWaitingRead_data()
    {
        QTest::addColumn<bool>("whileOpening");
        QTest::newRow("while opening") << true;
        QTest::newRow("while decoding") << false;
    }
    void stopWakesWaitingRead()
    {
        QFETCH(bool, whileOpening);
        const QString path = fixture("long.wav");
        // The 30 s, 48 kHz stereo file is made once and reused by the second row.
        if (!QFile::exists(path))
            QVERIFY(ZKMediaFixtures::makeAudio(path, 30.0, 48000, 2));
        const qint64 size = QFileInfo(path).size();
        // With 100, any read reaching byte 100 waits, so the demuxer's first read while opening
        // blocks; with half the size, about 15 s play before a read in the packet loop blocks.
        OnlineFactoryScope factory(whileOpening ? 100 : size / 2);
        RecordingDecoder decoder;
        QSignalSpy init(&decoder, &ZKVideoDecoderBase::initFinished);
        QSignalSpy errors(&decoder, &ZKVideoDecoderBase::errorRaised);
        QSignalSpy finished(&decoder, &ZKVideoDecoderBase::videoFinished);
        decoder.setSource(ZKVideoSource(QUrl::fromLocalFile(path), 1));
        decoder.startRun();
        // Opening from the start on, before the thread gets going: a reader
        // asking now must stay out of the output the run replaces.
        if (whileOpening)
            QVERIFY(decoder.isOpening());
        // Waits until the reader sits blocked inside read().
        QTRY_COMPARE(MemoryFile::waiting.load(), 1);
        // Frames have arrived only when blocking came in the packet loop.
        QCOMPARE(decoder.handled.load() > 0, !whileOpening);
        QVERIFY(decoder.isRunning());
        QCOMPARE(decoder.isOpening(), whileOpening);
        QElapsedTimer timer;
        timer.start();
        decoder.stop();
        QVERIFY(decoder.wait(5000));
        // A read nobody wakes would wait until the test's end.
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
        QCoreApplication::processEvents();
        // A stop while opening ends the run with no signal at all; a stop while decoding ends it
        // as in stopMidRun.
        if (whileOpening) {
            QCOMPARE(init.count(), 0);
            QCOMPARE(errors.count(), 0);
            QCOMPARE(finished.count(), 0);
        } else {
            QTRY_COMPARE(finished.count(), 1);
            QCOMPARE(decoder.drainCalls, 0);
            QCOMPARE(decoder.closeCalls, 1);
        }
        QTRY_COMPARE(MemoryFile::alive.load(), 0);
    }

    // The facts of the byte source that other threads read: its type, size
    // and cache file while it is open, and the offset of the first packet,
    // which ffprobe reports independently. None of them without a source.
    void sourceFactsWhileDecoding()
    {
        const QString path = fixture("indexed.mkv");
        const qint64 size = QFileInfo(path).size();
        OnlineFactoryScope factory;
        RecordingDecoder decoder;
        // -1 and an empty path mean that no byte source exists yet.
        QCOMPARE(decoder.fileType(), -1);
        QCOMPARE(decoder.fileSize(), qint64(-1));
        QCOMPARE(decoder.fileCachePath(), QString());
        QCOMPARE(decoder.firstPacketPosition(), qint64(-1));
        // The run holds on its first picture until the checks are done.
        std::atomic<bool> release{false};
        // The hold runs on the run thread, keeping the reader open while the test thread queries
        // it.
        decoder.onVideo = [&release](const RecordingDecoder::VideoFrame &) {
            while (!release.load())
                QThread::msleep(5);
        };
        const QString cacheDir = m_dir + QStringLiteral("/facts-cache");
        decoder.setCacheDir(cacheDir);
        decoder.setSource(ZKVideoSource(QUrl::fromLocalFile(path), 12));
        decoder.startRun();
        QTRY_COMPARE(decoder.handled.load(), 1);
        QCOMPARE(decoder.fileType(), int(ZKFileInterface::OnlineFile));
        QCOMPARE(decoder.fileSize(), size);
        // The video id 12 gives a cache file named by the MD5 of "12".
        QCOMPARE(decoder.fileCachePath(), cacheDir + QLatin1Char('/') + md5Hex(QByteArray("12")));

        QProcess probe;
        probe.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("packet=pos"), QStringLiteral("-read_intervals"), QStringLiteral("%+#1"),
                     QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
        QVERIFY(probe.waitForFinished(30000));
        const qint64 expected = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toLongLong();
        // Requiring a positive offset rules out the 0 that an empty or failed probe would parse
        // to.
        QVERIFY(expected > 0);
        QCOMPARE(decoder.firstPacketPosition(), expected);

        release = true;
        QVERIFY(decoder.wait(30000));
        QTRY_COMPARE(decoder.fileType(), -1);
        QCOMPARE(decoder.fileSize(), qint64(-1));
        QCOMPARE(decoder.fileCachePath(), QString());
        QTRY_COMPARE(MemoryFile::alive.load(), 0);
        // The next run forgets the offset until its first packet.
        decoder.setSource(ZKVideoSource(QStringLiteral("/nonexistent/missing.mkv")));
        decoder.startRun();
        QVERIFY(decoder.wait(30000));
        QCOMPARE(decoder.firstPacketPosition(), qint64(-1));
    }

    // A stop that comes while the run makes its byte source, before stop()
    // can reach it, still ends the run before an open that could wait long.
    void stopBeforeByteSourceIsReachable()
    {
        RecordingDecoder decoder;
        QSignalSpy init(&decoder, &ZKVideoDecoderBase::initFinished);
        // The factory itself calls stop(), after the run has started but before the reader exists;
        // with blockOpen set, open() would wait until it is closed or cancelled.
        ZKVideoDecoderBase::setOnlineFileFactory([&decoder] {
            decoder.stop();
            return new MemoryFile;
        });
        MemoryFile::blockOpen = true;
        MemoryFile::opens = 0;
        decoder.setSource(ZKVideoSource(QUrl::fromLocalFile(fixture("indexed.mkv")), 1));
        decoder.startRun();
        // If the run has not ended within 3 s, cancelSourceWait frees the blocked open so the test
        // can finish and report the failure.
        const bool ended = decoder.wait(3000);
        if (!ended) {
            decoder.cancelSourceWait();
            decoder.wait();
        }
        // Reset before the checks, since a failing check returns early and these statics would
        // otherwise affect later tests.
        MemoryFile::blockOpen = false;
        ZKVideoDecoderBase::setOnlineFileFactory(nullptr);
        QVERIFY(ended);
        // No call to open() shows the run noticed the stop between creating the reader and opening
        // it.
        QCOMPARE(MemoryFile::opens.load(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(init.count(), 0);
        QTRY_COMPARE(MemoryFile::alive.load(), 0);
    }

    // Byte positions beyond 2 GiB: a seek into a 3 GB WAV reads the samples
    // stored there.
    void playsBeyondTwoGiB()
    {
        const QString path = fixture("huge.wav");
        // 48000 * 4 * 15000 = 2,880,000,000 bytes of declared data.
        const qint64 dataBytes = qint64(48000) * 4 * 15000; // 15000 s, 2.88 GB
        const double markerSeconds = 12000.0;               // at byte 2.3 G
        QVERIFY(makeSparseWav(path, dataBytes, markerSeconds));
        RecordingDecoder decoder;
        std::atomic<bool> seeked{false};
        QList<int> firstSamples;
        QList<double> seconds;
        // The first audio frame only triggers the seek and is not recorded; every later frame
        // records its first 16-bit sample and its time.
        decoder.onAudio = [&](AVFrame *frame, AVStream *stream) {
            if (!seeked.exchange(true)) {
                // markerSeconds * AV_TIME_BASE expresses the target in microseconds: 12000 s
                // becomes 12,000,000,000.
                av_seek_frame(decoder.formatContext(), -1, int64_t(markerSeconds * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
                decoder.flushDecoders();
                return;
            }
            firstSamples << int(reinterpret_cast<const int16_t *>(frame->data[0])[0]);
            seconds << double(frame->pts) * av_q2d(stream->time_base);
            if (firstSamples.size() >= 5)
                decoder.stop();
        };
        QVERIFY(runToEnd(decoder, path));
        // The duration comes from the header: 2,880,000,000 bytes / 192000 bytes per second =
        // 15000 s.
        QCOMPARE(decoder.duration(), 15000.0);
        QVERIFY(firstSamples.size() >= 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(firstSamples.at(i), 0x1234);
            // Each frame must start within the marker second, from 12000 s (less 1 ms of
            // tolerance) up to 12001 s.
            QVERIFY(seconds.at(i) >= markerSeconds - 0.001 && seconds.at(i) < markerSeconds + 1);
        }
        // Removes the large file so it does not stay in the scratch folder.
        QFile::remove(path);
    }

    void ioCallbacks()
    {
        OnlineFactoryScope factory;
        // Opened directly rather than through a decoder; ZKDecoderIoContext pairs it with a
        // position and a stop flag for the static callbacks.
        MemoryFile file;
        QVERIFY(file.open(ZKVideoSource(QUrl::fromLocalFile(fixture("indexed.mkv")), 1), QString()));
        std::atomic<bool> stopFlag{false};
        ZKDecoderIoContext io;
        io.file = &file;
        io.stopFlag = &stopFlag;
        const qint64 size = file.size();
        // AVSEEK_SIZE returns the size without moving the position.
        QCOMPARE(RecordingDecoder::seekPacket(&io, 0, AVSEEK_SIZE), size);
        QCOMPARE(io.position, qint64(0));
        QCOMPARE(RecordingDecoder::seekPacket(&io, 100, SEEK_SET), qint64(100));
        QCOMPARE(RecordingDecoder::seekPacket(&io, 20, SEEK_CUR), qint64(120));
        QCOMPARE(RecordingDecoder::seekPacket(&io, -10, SEEK_END), size - 10);
        // SEEK_SET combined with AVSEEK_FORCE returns -1 and leaves the position at size - 10.
        QCOMPARE(RecordingDecoder::seekPacket(&io, 0, SEEK_SET | AVSEEK_FORCE), qint64(-1));
        QCOMPARE(io.position, size - 10);

        uint8_t buffer[64] = {};
        // From size - 10 only 10 bytes remain, so a 64-byte request returns 10 and moves to the
        // end.
        QCOMPARE(RecordingDecoder::readPacket(&io, buffer, 64), 10);
        QCOMPARE(io.position, size);
        QCOMPARE(RecordingDecoder::readPacket(&io, buffer, 64), AVERROR_EOF);
        QCOMPARE(RecordingDecoder::seekPacket(&io, 0, SEEK_SET), qint64(0));
        QCOMPARE(RecordingDecoder::readPacket(&io, buffer, 4), 4);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 4), QByteArray("\x1a\x45\xdf\xa3", 4));
        stopFlag = true;
        // A raised stop flag makes a read return AVERROR_EXIT even where data remain.
        QCOMPARE(RecordingDecoder::readPacket(&io, buffer, 4), AVERROR_EXIT);
        stopFlag = false;
        // A position so close to the qint64 maximum that adding 4 would overflow still yields
        // AVERROR_EOF.
        io.position = std::numeric_limits<qint64>::max() - 2;
        QCOMPARE(RecordingDecoder::readPacket(&io, buffer, 4), AVERROR_EOF);
    }

    void setCacheDir()
    {
        RecordingDecoder decoder;
        const QString fresh = m_dir + QStringLiteral("/fresh-cache");
        QDir(fresh).removeRecursively();
        decoder.setCacheDir(fresh);
        QCOMPARE(decoder.cacheDir(), fresh);
        // The missing folder is created by setCacheDir.
        QVERIFY(QDir(fresh).exists());
        // Only one level is created.
        decoder.setCacheDir(m_dir + QStringLiteral("/no/such/levels"));
        // A folder that cannot be made clears the cache folder rather than keeping the old one.
        QCOMPARE(decoder.cacheDir(), QString());
        decoder.setCacheDir(fresh);
        // A name made only of spaces also clears it.
        decoder.setCacheDir(QStringLiteral("   "));
        QCOMPARE(decoder.cacheDir(), QString());
    }

    void probeStreamsMatchesFfprobe_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("two audio rates") << QStringLiteral("twoaudio-only.mkv");
        QTest::newRow("video and two audio") << QStringLiteral("twoaudio.mkv");
        QTest::newRow("lossless video") << QStringLiteral("indexed.mkv");
    }
    void probeStreamsMatchesFfprobe()
    {
        QFETCH(QString, file);
        QList<ZKStreamInfo> streams;
        QVERIFY(ZKVideoDecoderBase::probeStreams(fixture(file), streams));
        const QList<FfprobeStream> expected = ffprobeStreams(fixture(file));
        QCOMPARE(streams.size(), expected.size());
        for (int i = 0; i < streams.size(); ++i) {
            const ZKStreamInfo &info = streams.at(i);
            // Indexes match the stream's position in the list, as ffprobe orders them.
            QCOMPARE(info.index, i);
            if (expected.at(i).type == QLatin1String("audio")) {
                QCOMPARE(info.type, int(ZKStreamInfo::Audio));
                QCOMPARE(info.sampleRate, qint64(expected.at(i).sampleRate));
                QCOMPARE(info.channels, expected.at(i).channels);
                // The audio fixtures hold 16-bit PCM, so every audio stream reports S16 and
                // PCM_S16LE, and width keeps its -1 default.
                QCOMPARE(info.sampleFormat, int(AV_SAMPLE_FMT_S16));
                QCOMPARE(info.codecId, int(AV_CODEC_ID_PCM_S16LE));
                QCOMPARE(info.width, -1);
            } else {
                QCOMPARE(expected.at(i).type, QStringLiteral("video"));
                QCOMPARE(info.type, int(ZKStreamInfo::Video));
                QCOMPARE(info.width, expected.at(i).width);
                QCOMPARE(info.height, expected.at(i).height);
                // The only video stream in these rows is the FFV1 fixture at 25 fps.
                QCOMPARE(info.frameRate, 25.0);
                QCOMPARE(info.codecId, int(AV_CODEC_ID_FFV1));
            }
            // The audio fixtures last 2 s and indexed.mkv 60 / 25 = 2.4 s, so 1.9 to 2.5 covers
            // all three.
            QVERIFY2(info.duration > 1.9 && info.duration < 2.5, qPrintable(QString::number(info.duration)));
        }
    }

    void probeCoverArt()
    {
        QList<ZKStreamInfo> streams;
        QVERIFY(ZKVideoDecoderBase::probeStreams(fixture("cover.mp3"), streams));
        QCOMPARE(streams.size(), 2);
        QCOMPARE(streams.at(0).type, int(ZKStreamInfo::Audio));
        // The picture in the MP3 counts as Other, neither audio nor video.
        QCOMPARE(streams.at(1).type, int(ZKStreamInfo::Other));
    }

    void probeMissing()
    {
        QList<ZKStreamInfo> streams;
        // A stale entry shows the list is cleared even when the file cannot be opened, and the
        // call still returns true.
        streams << ZKStreamInfo();
        QVERIFY(ZKVideoDecoderBase::probeStreams(fixture("missing.mkv"), streams));
        QVERIFY(streams.isEmpty());
        QVERIFY(ZKVideoDecoderBase::probeDuration(fixture("missing.mkv")) < 0);
        const ZKStreamInfo blank;
        QCOMPARE(blank.type, -1);
        QCOMPARE(blank.duration, -1.0);
        QCOMPARE(blank.width, -1);
        QCOMPARE(blank.height, -1);
    }

    // The container's duration, also for names that look like a protocol.
    void probeDuration()
    {
        QVERIFY(std::abs(ZKVideoDecoderBase::probeDuration(fixture("indexed.mkv")) - 2.4) < 0.05);
        // The copy is named like a protocol prefix and is opened by a relative path from the
        // scratch folder, so it must still be read as a plain file.
        QVERIFY(QFile::copy(fixture("indexed.mkv"), fixture("pipe:1.mkv")));
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(m_dir);
        const double relative = ZKVideoDecoderBase::probeDuration(QStringLiteral("pipe:1.mkv"));
        QList<ZKStreamInfo> streams;
        ZKVideoDecoderBase::probeStreams(QStringLiteral("pipe:1.mkv"), streams);
        // The working folder is restored before any check, since a failing check returns early and
        // would leave it changed.
        QDir::setCurrent(cwd);
        QVERIFY(std::abs(relative - 2.4) < 0.05);
        // indexed.mkv holds a single video stream.
        QCOMPARE(streams.size(), 1);
        // Names beyond ASCII.
        const QString unicode = fixture(QStringLiteral("vid\u00e9o \u00fc\u4e2d.mkv"));
        QVERIFY(QFile::copy(fixture("indexed.mkv"), unicode));
        QVERIFY(std::abs(ZKVideoDecoderBase::probeDuration(unicode) - 2.4) < 0.05);
        ZKVideoDecoderBase::probeStreams(unicode, streams);
        QCOMPARE(streams.size(), 1);
        RecordingDecoder decoder;
        // A full run must also open the non-ASCII name, not only the probe functions.
        QVERIFY(runToEnd(decoder, unicode));
        QCOMPARE(decoder.videoFrames.size(), 60);
    }
};

// A non-GUI application object is enough, since these tests use no widgets.
QTEST_GUILESS_MAIN(TestZKVideoDecoderBase)
#include "tst_zkvideodecoderbase.moc"
