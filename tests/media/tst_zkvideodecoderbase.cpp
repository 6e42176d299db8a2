#include <QtTest>

#include "zkfileinterface.h"
#include "zkmediafixtures.h"
#include "zktestutils.h"
#include "zkvideodecoderbase.h"

#include <QMutex>
#include <QProcess>

#include <atomic>
#include <cmath>

namespace {

// A decoder that records what it is handed.
class RecordingDecoder : public ZKVideoDecoderBase
{
public:
    struct VideoFrame
    {
        int index = -1;  // read from the pixels
        double seconds = 0;
    };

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
    int closeCalls = 0;
    int drainCalls = 0;
    bool drainAfterVideoFinished = false;

    // Test hooks.
    ZK::Error initResult;
    std::atomic<int> frameDelayMs{0};
    std::atomic<int> handled{0};
    std::function<void(AVFrame *, AVStream *)> onAudio;

    void startRun()
    {
        clearStopFlag();
        start();
    }

protected:
    void handleVideoFrame(AVFrame *frame, AVStream *stream) override
    {
        VideoFrame entry;
        entry.index = ZKMediaFixtures::frameIndexFromLuma(frame->data[0], frame->linesize[0], frame->width,
                                                          frame->height);
        const int64_t ts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        entry.seconds = double(ts) * av_q2d(stream->time_base) - startTime();
        videoFrames << entry;
        ++handled;
        if (frameDelayMs.load() > 0)
            QThread::msleep(frameDelayMs.load());
    }
    void handleAudioFrame(AVFrame *frame, AVStream *stream) override
    {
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
        drainAfterVideoFinished = false;
    }
    double clock() override { return 0; }

public:
    using ZKVideoDecoderBase::codecContext;
    using ZKVideoDecoderBase::flushDecoders;
    using ZKVideoDecoderBase::formatContext;
};

// Runs the decoder on a file until its thread ends.
bool runToEnd(RecordingDecoder &decoder, const QString &path, int timeoutMs = 60000)
{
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

} // namespace

class TestZKVideoDecoderBase : public QObject
{
    Q_OBJECT

private:
    QString m_dir;
    QString fixture(const QString &name) const { return m_dir + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        m_dir = ZKTest::scratchDir();
        QString log;
        QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(fixture("indexed.mkv"), 60, 25, &log), qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeIndexedBFrameVideo(fixture("bframes.mp4"), 50, 25, &log), qPrintable(log));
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
        QCOMPARE(init.at(0).at(0).toInt(), 0);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(decoder.videoGiven);
        QCOMPARE(decoder.videoFrames.size(), frames);
        for (int i = 0; i < frames; ++i) {
            QCOMPARE(decoder.videoFrames.at(i).index, i);
            QVERIFY2(std::abs(decoder.videoFrames.at(i).seconds - i / 25.0) < 0.002,
                     qPrintable(QStringLiteral("frame %1 at %2").arg(i).arg(decoder.videoFrames.at(i).seconds)));
        }
        QCOMPARE(decoder.drainCalls, 1);
        QCOMPARE(decoder.closeCalls, 1);
        QVERIFY(decoder.isAtEnd());
        QVERIFY(!decoder.isDecoding());
        QCOMPARE(decoder.lastError().code, 0);
        QVERIFY(std::abs(decoder.duration() - frames / 25.0) < 0.05);
    }
};

QTEST_GUILESS_MAIN(TestZKVideoDecoderBase)
#include "tst_zkvideodecoderbase.moc"
