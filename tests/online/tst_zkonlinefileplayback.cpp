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

protected:
    void handleVideoFrame(AVFrame *frame, AVStream *) override
    {
        frames << ZKMediaFixtures::frameIndexFromLuma(frame->data[0], frame->linesize[0], frame->width,
                                                      frame->height);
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

private:
    ZKServiceStandIn m_standIn;
    QString m_video;
};

void TestZKOnlineFilePlayback::initTestCase()
{
    QVERIFY2(m_standIn.start(), qPrintable(m_standIn.errorString()));
    m_standIn.trustCertificateAuthority();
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

QTEST_GUILESS_MAIN(TestZKOnlineFilePlayback)
#include "tst_zkonlinefileplayback.moc"
