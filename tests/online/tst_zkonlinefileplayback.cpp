// The player's decoder reads an online video through the online media reader.

#include <QtTest>

#include "zkmediafixtures.h"
#include "zkonlinefilesocket.h"
#include "zkservicestandin.h"
#include "zktestutils.h"
#include "zkvideodecoderbase.h"

#include <QJsonArray>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Records the frame numbers the decoder hands over.
class FrameRecorder : public ZKVideoDecoderBase
{
public:
    ~FrameRecorder() override
    {
        stop();
        wait();
    }
    void startRun()
    {
        clearStopFlag();
        start();
    }
    QList<int> frames; // read after the run
    // When the frame of this index arrives, the demuxer moves to the time.
    int seekAtFrame = -1;
    double seekToSeconds = 0;
    QList<ZKByteRange> segmentsAtSeek;

protected:
    void handleVideoFrame(AVFrame *frame, AVStream *) override
    {
        const int index = ZKMediaFixtures::frameIndexFromLuma(frame->data[0], frame->linesize[0], frame->width,
                                                              frame->height);
        frames << index;
        if (index == seekAtFrame) {
            seekAtFrame = -1;
            segmentsAtSeek = segments();
            av_seek_frame(formatContext(), -1, int64_t(seekToSeconds * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
            flushDecoders();
        }
    }
    void handleAudioFrame(AVFrame *, AVStream *) override {}
    ZK::Error initOutput(AVStream *, QList<AVStream *>) override { return ZK::Error(); }
    ZK::Error closeOutput() override { return ZK::Error(); }
    void drainAtEnd() override {}
    double clock() override { return 0; }
};

} // namespace

class TestZKOnlineFilePlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void playsFromTheService();
    void seekIntoAnUncachedRegion();
    void failedOpenHidesTheSignature();

private:
    ZKServiceStandIn m_standIn;
    QString m_video;
};

void TestZKOnlineFilePlayback::initTestCase()
{
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    m_video = ZKTest::scratchDir() + QStringLiteral("/indexed.mkv");
    QString log;
    QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(m_video, 120, 25, &log), qPrintable(log));
    ZKonlineFileSocket::registerWithDecoder();
}

void TestZKOnlineFilePlayback::cleanupTestCase()
{
    ZKVideoDecoderBase::setOnlineFileFactory(nullptr);
}

// Every frame once and in order, first from the service, then again from
// the complete cache without a request.
void TestZKOnlineFilePlayback::playsFromTheService()
{
    const QJsonObject reply = m_standIn.seed(
        QJsonObject{{"videos", QJsonArray{QJsonObject{{"owner", "Ann"}, {"media", QJsonObject{{"file", m_video}}}}}}});
    const int videoId = reply.value(QStringLiteral("videos")).toArray().first().toInt();
    const QUrl url(m_standIn.mediaUrl(videoId, 1, 1800, ZKServiceStandIn::Scheme::Https));
    const QString cacheDir = ZKTest::scratchDir() + QStringLiteral("/cache");
    QVERIFY(QDir().mkpath(cacheDir));
    QList<int> expected;
    for (int i = 0; i < 120; ++i)
        expected << i;

    for (int pass = 0; pass < 2; ++pass) {
        const int mark = m_standIn.requestCount();
        FrameRecorder decoder;
        decoder.setCacheDir(cacheDir);
        QSignalSpy cached(&decoder, &ZKVideoDecoderBase::completelyCached);
        decoder.setSource(ZKVideoSource(url, videoId));
        decoder.startRun();
        QVERIFY(decoder.wait(60000));
        QVERIFY2(decoder.lastError().code == 0, qPrintable(decoder.lastError().message));
        QCOMPARE(decoder.frames, expected);
        QTRY_COMPARE_WITH_TIMEOUT(cached.count(), 1, 60000);
        QVERIFY(QFileInfo(cached.first().first().toString()).absolutePath() == QFileInfo(cacheDir).absoluteFilePath());
        if (pass == 1)
            QCOMPARE(m_standIn.requestCount(), mark);
    }
}

// A raw video of 13.8 MB that arrives slowly: a seek from frame 5
// to frame 400 lands in bytes that are not cached yet; the frames from there
// arrive once and in order.
void TestZKOnlineFilePlayback::seekIntoAnUncachedRegion()
{
    constexpr int kFrames = 480;
    constexpr int kFps = 25;
    constexpr int kSeekFrom = 5;
    constexpr int kSeekTo = 400;
    const QString video = ZKTest::scratchDir() + QStringLiteral("/indexed-raw.mkv");
    QString log;
    QVERIFY2(ZKMediaFixtures::makeIndexedVideo(video, kFrames, kFps,
                                               {QStringLiteral("-c:v"), QStringLiteral("rawvideo"),
                                                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
                                               &log),
             qPrintable(log));
    const qint64 videoBytes = QFileInfo(video).size();
    QVERIFY(videoBytes > 12 << 20);
    QVERIFY(m_standIn.reset());
    const QJsonObject reply = m_standIn.seed(
        QJsonObject{{"videos", QJsonArray{QJsonObject{{"owner", "Ann"}, {"media", QJsonObject{{"file", video}}}}}}});
    const int videoId = reply.value(QStringLiteral("videos")).toArray().first().toInt();
    // The probe passes; every download sends 64 KiB every 50 ms, so the
    // file is far from complete when the seek is made.
    QVERIFY(m_standIn.addFault({{"path", "/media"}, {"count", 1}, {"headers", QJsonObject{}}}));
    QVERIFY(m_standIn.addFault({{"path", "/media"}, {"count", -1}, {"drip", 65536}, {"drip_ms", 50}}));
    const QUrl url(m_standIn.mediaUrl(videoId, 1, 1800, ZKServiceStandIn::Scheme::Https));
    const QString cacheDir = ZKTest::scratchDir() + QStringLiteral("/cache-seek");
    QVERIFY(QDir(cacheDir).removeRecursively());
    QVERIFY(QDir().mkpath(cacheDir));

    FrameRecorder decoder;
    decoder.setCacheDir(cacheDir);
    decoder.seekAtFrame = kSeekFrom;
    decoder.seekToSeconds = double(kSeekTo) / kFps;
    decoder.setSource(ZKVideoSource(url, videoId));
    decoder.startRun();
    QVERIFY(decoder.wait(120000));
    QVERIFY2(decoder.lastError().code == 0, qPrintable(decoder.lastError().message));
    QList<int> expected;
    for (int i = 0; i <= kSeekFrom; ++i)
        expected << i;
    for (int i = kSeekTo; i < kFrames; ++i)
        expected << i;
    QCOMPARE(decoder.frames, expected);
    // The place of frame 400 was not cached when the seek was made.
    const qint64 seekBytes = videoBytes * kSeekTo / kFrames;
    for (const ZKByteRange &range : decoder.segmentsAtSeek)
        QVERIFY2(range.end < seekBytes - (1 << 20) || range.start > seekBytes + (1 << 20),
                 qPrintable(QStringLiteral("%1-%2").arg(range.start).arg(range.end)));
    QVERIFY(m_standIn.clearFaults());
}

// The signature in the URL's query reaches neither the decoder's error text
// nor the reader's.
void TestZKOnlineFilePlayback::failedOpenHidesTheSignature()
{
    const QUrl url(m_standIn.refusedUrl(QStringLiteral("/media/1/1?sig=topsecret&e=9")));
    FrameRecorder decoder;
    decoder.setCacheDir(ZKTest::scratchDir() + QStringLiteral("/cache-refused"));
    decoder.setSource(ZKVideoSource(url, 7));
    decoder.startRun();
    QVERIFY(decoder.wait(60000));
    QCOMPARE(decoder.lastError().message,
             QStringLiteral("Failed to open source:URL: %1   VideoId: 7").arg(url.adjusted(QUrl::RemoveQuery).toString()));
    QVERIFY(!decoder.lastError().message.contains(QStringLiteral("topsecret")));
    QVERIFY(decoder.frames.isEmpty());
}

QTEST_GUILESS_MAIN(TestZKOnlineFilePlayback)
#include "tst_zkonlinefileplayback.moc"
