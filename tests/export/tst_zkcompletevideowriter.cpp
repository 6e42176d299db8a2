/*
 * Tests ZKCompleteVideoWriter. Fixtures are made once with ffmpeg in the scratch folder; each test
 * runs the writer until its QThread::finished signal, then checks the result code and message. It
 * also checks the output's streams, frames and durations through the ffprobe helpers, the file
 * mode, and whether an older file and the scratch folder stay free of hidden leftovers.
 */
#include <QtTest>

#include "zkcompletevideowriter.h"
#include "zkmediafixtures.h"
#include "zkmediaprobe.h"
#include "zktestutils.h"
#include "zkutils.h"
#include "zkwritelimit.h"

#include <sys/stat.h>

namespace {

QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

QStringList partialFiles()
{
    // Lists the dot-named files of the scratch folder. The tests expect none after a run, so a
    // hidden temporary file left by the writer shows up here.
    return QDir(ZKTest::scratchDir()).entryList({".*"}, QDir::Files | QDir::Hidden);
}

bool runToEnd(ZKCompleteVideoWriter &writer, const QString &media, const QString &output)
{
    // The spy exists before startWriting, so a fast finish is not missed. wait returns false after
    // 240 s.
    QSignalSpy finished(&writer, &QThread::finished);
    writer.startWriting(media, output);
    return finished.wait(240000);
}

} // namespace

class TestZKCompleteVideoWriter : public QObject
{
    Q_OBJECT

    QString m_aacMp4;  // 10 s indexed H.264 with B-frames, AAC 48 kHz
    QString m_mp3Mkv;  // 10 s indexed MPEG-4, MP3 44.1 kHz
    QString m_long;    // 20 s 640 x 480 with sound, for stopping

private slots:
    void initTestCase()
    {
        QString log;
        m_aacMp4 = scratch("indexed-aac.mp4");
        // 10 s at 25 pictures per second gives the 250 frames checked in writesMp4.
        QVERIFY2(ZKMediaFixtures::makeIndexedVideoWithAudio(
                     m_aacMp4, 10, 25, 48000,
                     {"-c:v", "libx264", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "aac"}, &log),
                 qPrintable(log));
        m_mp3Mkv = scratch("indexed-mp3.mkv");
        QVERIFY2(ZKMediaFixtures::makeIndexedVideoWithAudio(m_mp3Mkv, 10, 25, 44100,
                                                            {"-c:v", "mpeg4", "-q:v", "3", "-c:a", "libmp3lame"}, &log),
                 qPrintable(log));
        m_long = scratch("long.mkv");
        // 20 s of video with uncompressed PCM sound, long enough to stop part-way through.
        QVERIFY2(ZKTest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x480:r=25:d=20", "-f", "lavfi", "-i",
                                    "sine=d=20", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "pcm_s16le", m_long},
                                   &log),
                 qPrintable(log));
    }

    // The whole media again as MP4: H.264 and AAC, every picture in order
    // (a missing drain loses the encoder's look-ahead), the sound as long as
    // the input's (dropped audio frames shorten it).
    void writesMp4_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<int>("sampleRate");
        QTest::newRow("AAC at 48 kHz") << m_aacMp4 << 48000;
        QTest::newRow("MP3 at 44.1 kHz") << m_mp3Mkv << 44100;
    }

    void writesMp4()
    {
        QFETCH(QString, media);
        QFETCH(int, sampleRate);
        const QString output = scratch("complete.mp4");
        // Both rows write the same name, so it is removed first and an older output cannot pass
        // the checks.
        QFile::remove(output);

        ZKCompleteVideoWriter writer;
        QVERIFY(runToEnd(writer, media, output));
        QVERIFY2(writer.result().code == 0, qPrintable(writer.result().message));
        QCOMPARE(writer.outputPath(), output);
        QCOMPARE(partialFiles(), QStringList());
        QVERIFY(writer.progress() > 0.95);

        const QList<QJsonObject> video = ZKTest::ffprobeStreams(output, "video");
        const QList<QJsonObject> audio = ZKTest::ffprobeStreams(output, "audio");
        QCOMPARE(video.size(), 1);
        QCOMPARE(audio.size(), 1);
        QCOMPARE(video.first().value("codec_name").toString(), QString("h264"));
        QCOMPARE(video.first().value("pix_fmt").toString(), QString("yuv420p"));
        QCOMPARE(video.first().value("width").toInt(), 160);
        QCOMPARE(audio.first().value("codec_name").toString(), QString("aac"));
        QCOMPARE(audio.first().value("sample_rate").toString(), QString::number(sampleRate));

        const qint64 frames = ZKTest::ffprobeFrameCount(media, "video");
        // 10 s × 25 fps = 250 pictures, and the output must have exactly as many.
        QCOMPARE(frames, qint64(250));
        QCOMPARE(ZKTest::ffprobeFrameCount(output, "video"), frames);
        QList<int> expected;
        for (int i = 0; i < 250; ++i)
            expected << i;
        // The list 0..249 means every picture came out once and in order, with none dropped or
        // repeated.
        QCOMPARE(ZKTest::decodedFrameIndexes(output, 0, 300), expected);

        const double videoIn = ZKTest::ffprobeStreamDuration(media, "video");
        const double videoOut = ZKTest::ffprobeStreamDuration(output, "video");
        // 0.04 s is one picture at 25 fps; 1e-6 absorbs floating-point rounding.
        QVERIFY2(qAbs(videoOut - videoIn) <= 0.04 + 1e-6, qPrintable(QString("%1 %2").arg(videoOut).arg(videoIn)));
        const double audioIn = ZKTest::ffprobeStreamDuration(media, "audio");
        const double audioOut = ZKTest::ffprobeStreamDuration(output, "audio");
        QVERIFY2(qAbs(audioOut - audioIn) <= 0.023, qPrintable(QString("%1 %2").arg(audioOut).arg(audioIn)));

        // The encoder's queues stay small: a few pictures and under a second of sound.
        QVERIFY2(writer.peakQueuedBytes() < 1024 * 1024, qPrintable(QString::number(writer.peakQueuedBytes())));
    }

    // Written under a private temporary name, the finished file gets the
    // mode of any newly created file, 0666 less the umask; this is so also
    // when it replaces an older file.
    void outputModeFollowsUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("older");
        QTest::newRow("022") << 022 << false;
        QTest::newRow("002") << 002 << false;
        QTest::newRow("077 over an older file") << 077 << true;
    }

    void outputModeFollowsUmask()
    {
        QFETCH(int, mask);
        QFETCH(bool, older);
        // The mask is written as three octal digits, so 022 gives "mode022.mp4" and 077 gives
        // "mode077.mp4".
        const QString output = scratch(QStringLiteral("mode%1.mp4").arg(mask, 3, 8, QLatin1Char('0')));
        QFile::remove(output);
        if (older)
            QVERIFY(writeFile(output, "older"));
        // umask affects the whole process, so it is changed only around the run and restored
        // before any QVERIFY can return early.
        const mode_t previous = ::umask(static_cast<mode_t>(mask));
        ZKCompleteVideoWriter writer;
        const bool done = runToEnd(writer, m_mp3Mkv, output);
        ::umask(previous);
        QVERIFY(done);
        QVERIFY2(writer.result().code == 0, qPrintable(writer.result().message));
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(output).constData(), &info), 0);
        // For example 0666 & ~022 = 0644. Over the older file with 077 the mode must be 0600, not
        // whatever the older file had.
        QCOMPARE(int(info.st_mode & 07777), 0666 & ~mask);
    }

    // Stopped half-way: code 1, no partial file, an older file untouched.
    void stopKeepsOlderFile()
    {
        const QString output = scratch("stopped.mp4");
        QVERIFY(writeFile(output, "older video"));
        ZKCompleteVideoWriter writer;
        QSignalSpy finished(&writer, &QThread::finished);
        writer.startWriting(m_long, output);
        // QTRY keeps the event loop running until some progress is made, so the stop lands
        // mid-export.
        QTRY_VERIFY_WITH_TIMEOUT(writer.progress() > 0.05, 120000);
        writer.stopWriting();
        // The spy only waits for a new emission. If finished came before wait started, isFinished
        // still lets the check pass.
        QVERIFY(finished.wait(60000) || writer.isFinished());
        QCOMPARE(writer.result().code, 1);
        QCOMPARE(writer.result().message, QString("Stopped by user"));
        QByteArray kept;
        QVERIFY(readFile(output, kept));
        QCOMPARE(kept, QByteArray("older video"));
        QCOMPARE(partialFiles(), QStringList());
    }

    // The disk fills during the export: the message names the output and the
    // reason, the older file stays as it was and no part is left.
    void fullDiskKeepsOlderFile()
    {
        const QString output = scratch("full.mp4");
        QVERIFY(writeFile(output, "older video"));
        ZKCompleteVideoWriter writer;
        {
            // The limit lives only in this block, so the later reads run without it. An early
            // return from a failed QVERIFY still restores it through the destructor.
            ZKTest::WriteLimit limit(20000);
            QVERIFY(limit.isActive());
            QVERIFY(runToEnd(writer, m_mp3Mkv, output));
        }
        QCOMPARE(writer.result().code, -1);
        // "File too large" is the system text for EFBIG, which a write past the limit returns.
        QCOMPARE(writer.result().message,
                 QStringLiteral("Failed to write the output file:\n%1\n\nFile too large").arg(output));
        QByteArray kept;
        QVERIFY(readFile(output, kept));
        QCOMPARE(kept, QByteArray("older video"));
        QCOMPARE(partialFiles(), QStringList());
    }

    void unreadableMedia()
    {
        const QString media = scratch("not-media.mp4");
        // A text file with a video name, so only its content makes it unreadable.
        QVERIFY(writeFile(media, "this is not a video"));
        const QString output = scratch("never.mp4");
        QFile::remove(output);
        ZKCompleteVideoWriter writer;
        QVERIFY(runToEnd(writer, media, output));
        QCOMPARE(writer.result().code, -1);
        QVERIFY(!writer.result().message.isEmpty());
        QVERIFY(!QFileInfo::exists(output));
        QCOMPARE(partialFiles(), QStringList());
    }

    void unknownOutputFolder()
    {
        ZKCompleteVideoWriter writer;
        // Any failure to open the folder must give code -1 without creating the file.
        QVERIFY(runToEnd(writer, m_aacMp4, "/nonexistent-folder/out.mp4"));
        QCOMPARE(writer.result().code, -1);
        QVERIFY(!QFileInfo::exists("/nonexistent-folder/out.mp4"));
    }
};

QTEST_MAIN(TestZKCompleteVideoWriter)
#include "tst_zkcompletevideowriter.moc"
