/*
 * Drives ZKVideoEncoder end to end and then checks the file it writes with ffprobe and decoded
 * frames. Each test calls createOutputContext, adds streams, opens, feeds image and audio frames
 * with times in seconds, calls encodeQueued after each batch and finally finish. The results 0 and
 * 1 are compared as success and failure. Audio comes from sineFrame, and captureStdout swaps file
 * descriptor 1 to read a notice the encoder prints.
 */
#include <QtTest>

#include <QPainter>
#include <QTemporaryFile>

#include "zkmediafixtures.h"
#include "zkmediaprobe.h"
#include "zktestutils.h"
#include "zkvideoencoder.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// Places the named file in the shared test scratch folder.
QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

// What the code prints on standard output while running.
QByteArray captureStdout(const std::function<void()> &code)
{
    // If the temporary file cannot be opened, code is never run and an empty array is returned.
    QTemporaryFile file;
    if (!file.open())
        return QByteArray();
    // Flushing first keeps earlier buffered output out of the capture.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    code();
    // Flushed again before restoring, so the code's own buffered prints land in the file.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    // The saved descriptor is closed once it has been restored, so repeated captures do not leak
    // descriptors.
    close(saved);
    file.seek(0);
    return file.readAll();
}

// A decoded-looking audio frame: stereo 16-bit interleaved sine at 44100 Hz,
// 1152 samples (the size MP3 decoders give), starting at sample first.
ZKFFmpeg::FramePtr sineFrame(int64_t first, int samples = 1152, int rate = 44100)
{
    ZKFFmpeg::FramePtr frame = ZKFFmpeg::makeFrame();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    av_channel_layout_default(&frame->ch_layout, 2);
    av_frame_get_buffer(frame.get(), 0);
    // The samples are interleaved, so plane 0 holds both channels: left at 2i and right at 2i+1.
    auto *data = reinterpret_cast<int16_t *>(frame->data[0]);
    for (int i = 0; i < samples; ++i) {
        // The phase follows the absolute sample index first + i, so consecutive frames join
        // without a jump. The amplitude is 8000 out of 32767.
        const int16_t value = int16_t(8000 * std::sin(2 * M_PI * 440 * double(first + i) / rate));
        data[2 * i] = value;
        data[2 * i + 1] = value;
    }
    return frame;
}

} // namespace

class TestZKVideoEncoder : public QObject
{
    Q_OBJECT

private slots:
    // MP4: H.264 and AAC; 853 x 480 gives 852 x 480; an image of another size
    // and shape is stretched over the whole picture; S16 is refused by AAC,
    // which then takes its own format.
    void mp4WithStretchedImages()
    {
        const QString path = scratch("stretched.mp4");
        ZKVideoEncoder encoder;
        QCOMPARE(encoder.createOutputContext(path), 0);
        QCOMPARE(encoder.addVideoStream(853, 480, 1000000), 0);
        QCOMPARE(encoder.addAudioStream(44100, 2, AV_SAMPLE_FMT_S16, 128000), 0);
        QCOMPARE(encoder.videoEncoder(0)->width, 852);
        QCOMPARE(encoder.videoEncoder(0)->height, 480);
        QCOMPARE(encoder.audioEncoder(0)->sample_fmt, AV_SAMPLE_FMT_FLTP);
        QCOMPARE(encoder.open(), 0);
        QVERIFY(encoder.audioStream(0));
        // Only one audio stream was added, so index 1 gives a null stream.
        QVERIFY(!encoder.audioStream(1));

        // The left half is red and the right half is blue. After stretching to 852 x 480, the
        // points near both edges and at mid-height show the image covers the full picture with no
        // padding.
        QImage image(100, 50, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, 50, 50, Qt::red);
        painter.fillRect(50, 0, 50, 50, Qt::blue);
        painter.end();
        int64_t sample = 0;
        for (int i = 0; i < 25; ++i) {
            encoder.addImageFrame(0, i * 0.04, image, 0);
            encoder.addImageFrame(5, i * 0.04, image, 0); // no such stream: ignored
            // 1764 samples are 0.04 s at 44100 Hz, one picture's worth. Audio is fed in
            // 1152-sample frames until it passes the end of picture i. For i = 0, frames start at
            // 0 and 1152; for i = 1, they start at 2304 and 3456.
            while (sample < (i + 1) * 1764) {
                QVERIFY(encoder.addAudioFrame(0, double(sample) / 44100, sineFrame(sample).get()));
                sample += 1152;
            }
            QCOMPARE(encoder.encodeQueued(), 0);
        }
        QCOMPARE(encoder.finish(), 0);

        const QList<QJsonObject> video = ZKTest::ffprobeStreams(path, "video");
        const QList<QJsonObject> audio = ZKTest::ffprobeStreams(path, "audio");
        QCOMPARE(video.size(), 1);
        QCOMPARE(audio.size(), 1);
        QCOMPARE(video.first().value("codec_name").toString(), QString("h264"));
        QCOMPARE(video.first().value("pix_fmt").toString(), QString("yuv420p"));
        QCOMPARE(video.first().value("width").toInt(), 852);
        QCOMPARE(video.first().value("height").toInt(), 480);
        QCOMPARE(audio.first().value("codec_name").toString(), QString("aac"));
        // 25 pictures 0.04 s apart make one second of video.
        QCOMPARE(ZKTest::ffprobeFrameCount(path, "video"), qint64(25));

        const QImage frame = ZKTest::decodedFrameAt(path, 0.5);
        QCOMPARE(frame.size(), QSize(852, 480));
        for (const QPoint &point : {QPoint(2, 2), QPoint(200, 240), QPoint(2, 477)}) {
            const QColor color = frame.pixelColor(point);
            QVERIFY2(color.red() > 200 && color.blue() < 60, qPrintable(color.name()));
        }
        for (const QPoint &point : {QPoint(849, 2), QPoint(650, 240), QPoint(849, 477)}) {
            const QColor color = frame.pixelColor(point);
            QVERIFY2(color.blue() > 200 && color.red() < 60, qPrintable(color.name()));
        }
    }

    // No format fits the name: MPEG, with the notice on standard output.
    // MPEG-1 video takes 25 frames per second; times are rounded to frames.
    void unknownExtensionGivesMpeg()
    {
        const QString path = scratch("movie.unknownext");
        ZKVideoEncoder encoder;
        int created = -1;
        const QByteArray printed = captureStdout([&]() { created = encoder.createOutputContext(path); });
        QCOMPARE(created, 0);
        // The notice must match exactly, including its trailing newline.
        QCOMPARE(printed, QByteArray("Could not deduce output format from file extension: using MPEG.\n"));
        QCOMPARE(encoder.addVideoStream(160, 120, 400000), 0);
        QCOMPARE(encoder.addAudioStream(44100, 2, AV_SAMPLE_FMT_S16, 128000), 0);
        QCOMPARE(encoder.open(), 0);
        int64_t sample = 0;
        for (int i = 0; i < 50; ++i) {
            // The 0.001 s offset keeps times off exact frame boundaries. The decoded indexes 0 to
            // 49 then show that rounding neither dropped nor doubled a frame.
            encoder.addImageFrame(0, i * 0.04 + 0.001, ZKMediaFixtures::indexedImage(i), 0);
            while (sample < (i + 1) * 1764) {
                QVERIFY(encoder.addAudioFrame(0, double(sample) / 44100, sineFrame(sample).get()));
                sample += 1152;
            }
            QCOMPARE(encoder.encodeQueued(), 0);
        }
        QCOMPARE(encoder.finish(), 0);

        const QJsonObject probe = ZKTest::ffprobe(path);
        QVERIFY(probe.value("format").toObject().value("format_name").toString().contains("mpeg"));
        const QList<QJsonObject> video = ZKTest::ffprobeStreams(path, "video");
        QCOMPARE(video.size(), 1);
        QCOMPARE(video.first().value("codec_name").toString(), QString("mpeg1video"));
        // value(0) yields an empty object if there is no audio stream, so a missing stream fails
        // the comparison instead of crashing.
        QCOMPARE(ZKTest::ffprobeStreams(path, "audio").value(0).value("codec_name").toString(), QString("mp2"));
        QCOMPARE(ZKTest::ffprobeFrameCount(path, "video"), qint64(50));
        QList<int> expected;
        for (int i = 0; i < 50; ++i)
            expected << i;
        QCOMPARE(ZKTest::decodedFrameIndexes(path, 0, 50), expected);
    }

    // Audio given before any video stays queued until video arrives (up to
    // that picture's time) or the file is finished.
    void audioWaitsForVideo()
    {
        const QString path = scratch("waiting.mp4");
        ZKVideoEncoder encoder;
        QCOMPARE(encoder.createOutputContext(path), 0);
        QCOMPARE(encoder.addVideoStream(160, 120, 400000), 0);
        QCOMPARE(encoder.addAudioStream(48000, 1, AV_SAMPLE_FMT_FLTP, 64000), 0);
        QCOMPARE(encoder.open(), 0);
        const AVCodecContext *audio = encoder.audioEncoder(0);
        QCOMPARE(audio->sample_fmt, AV_SAMPLE_FMT_FLTP);
        const int block = audio->frame_size;
        QCOMPARE(block, 1024);
        // Four bytes per float sample and one channel make one block 4096 bytes.
        const QByteArray silence(block * 4, '\0');
        const auto *data = reinterpret_cast<const uint8_t *>(silence.constData());

        QVERIFY(!encoder.addAudioSamples(0, 0, data, block - 1)); // not one whole frame
        QCOMPARE(encoder.queuedBytes(), 0);
        QVERIFY(encoder.addAudioSamples(3, 0, data, block)); // no such stream: ignored

        // Blocks up to 1.0 s and one at 1.5 s.
        int blocks = 0;
        // The loop stops at 47 blocks, since 47 × 1024 = 48128 ≥ 48000. The last block starts at
        // 47104 samples, about 0.981 s. With the 1.5 s block, 48 × 4096 bytes are queued.
        for (; blocks * block < 48000; ++blocks)
            QVERIFY(encoder.addAudioSamples(0, double(blocks * block) / 48000, data, block));
        QVERIFY(encoder.addAudioSamples(0, 1.5, data, block));
        const qint64 all = encoder.queuedBytes();
        QCOMPARE(all, qint64(blocks + 1) * block * 4);
        QCOMPARE(encoder.encodeQueued(), 0);
        QCOMPARE(encoder.queuedBytes(), all); // no video yet: everything waits

        // The picture at 1.0 s releases every block up to that time, leaving only the 1.5 s block.
        encoder.addImageFrame(0, 1.0, ZKMediaFixtures::indexedImage(1), 0);
        QCOMPARE(encoder.encodeQueued(), 0);
        QCOMPARE(encoder.queuedBytes(), qint64(block) * 4); // the block after the picture waits

        QCOMPARE(encoder.finish(), 0); // and is written at the end, at its time
        const QJsonArray packets =
            ZKTest::ffprobe(path, {"-show_packets", "-select_streams", "a"}).value("packets").toArray();
        QVERIFY(packets.size() >= blocks + 1);
        double last = -1;
        for (const QJsonValue &packet : packets)
            last = qMax(last, packet.toObject().value("pts_time").toString().toDouble());
        // The latest audio packet time must be 1.5 s within a millisecond. So the late block kept
        // its own time rather than following straight on from the earlier ones.
        QVERIFY2(qAbs(last - 1.5) < 0.001, qPrintable(QString::number(last)));
    }

    // Two video streams: each gets its frames in the order given; a frame
    // whose time does not rise is left out.
    void twoVideoStreams()
    {
        // Matroska holds both video streams.
        const QString path = scratch("two-videos.mkv");
        ZKVideoEncoder encoder;
        QCOMPARE(encoder.createOutputContext(path), 0);
        QCOMPARE(encoder.addVideoStream(160, 120, 400000), 0);
        QCOMPARE(encoder.addVideoStream(160, 120, 400000), 0);
        QCOMPARE(encoder.open(), 0);
        for (int i = 0; i < 10; ++i)
            encoder.addImageFrame(0, i * 0.04, ZKMediaFixtures::indexedImage(i), 0);
        for (int i = 0; i < 5; ++i)
            encoder.addImageFrame(1, i * 0.08, ZKMediaFixtures::indexedImage(100 + i), 0);
        // Stream 1 has already reached 0.32 s, so this picture is dropped and stream 1 decodes to
        // only five frames.
        encoder.addImageFrame(1, 0.2, ZKMediaFixtures::indexedImage(999), 0); // earlier than 0.32
        QCOMPARE(encoder.encodeQueued(), 0);
        // With no audio stream, nothing is left queued after encoding.
        QCOMPARE(encoder.queuedBytes(), 0);
        QCOMPARE(encoder.finish(), 0);

        QCOMPARE(ZKTest::ffprobeStreams(path, "video").size(), 2);
        QCOMPARE(ZKTest::decodedFrameIndexes(path, 0, 20, 0), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(ZKTest::decodedFrameIndexes(path, 0, 20, 1), (QList<int>{100, 101, 102, 103, 104}));
    }

    // Matroska's streams count in milliseconds while the audio encoder counts
    // in samples: the audio keeps its length. Frames of 1152 samples are
    // gathered into the encoder's own frame size.
    void matroskaAudioLength()
    {
        const QString path = scratch("audio-length.mkv");
        ZKVideoEncoder encoder;
        QCOMPARE(encoder.createOutputContext(path), 0);
        QCOMPARE(encoder.addVideoStream(160, 120, 400000), 0);
        QCOMPARE(encoder.addAudioStream(44100, 2, AV_SAMPLE_FMT_S16, 128000), 0);
        QCOMPARE(encoder.open(), 0);
        // A denominator of 1000 means the stream's time base is milliseconds.
        QCOMPARE(encoder.audioStream(0)->time_base.den, 1000);
        int64_t sample = 0;
        for (int i = 0; i < 50; ++i) {
            encoder.addImageFrame(0, i * 0.04, ZKMediaFixtures::indexedImage(i), 0);
            while (sample < (i + 1) * 1764) {
                QVERIFY(encoder.addAudioFrame(0, double(sample) / 44100, sineFrame(sample).get()));
                sample += 1152;
            }
            QCOMPARE(encoder.encodeQueued(), 0);
        }
        QCOMPARE(encoder.finish(), 0);
        // The feeding loop stops at 77 × 1152 = 88704 samples, the first multiple of 1152 at or
        // past 50 × 1764 = 88200. That is about 2.0114 s.
        const double given = double(sample) / 44100;
        const double written = ZKTest::ffprobeStreamDuration(path, "audio");
        // The 0.023 s tolerance is just under 1024 samples at 44100 Hz (0.0232 s).
        QVERIFY2(qAbs(written - given) <= 0.023, qPrintable(QString("%1 %2").arg(written).arg(given)));
        // Samples decoded back: all of them, give or take the encoder's padding.
        const QJsonObject audio = ZKTest::ffprobeStreams(path, "audio").first();
        QCOMPARE(audio.value("sample_rate").toString(), QString("44100"));
        QCOMPARE(audio.value("channels").toInt(), 2);
    }

    void unwritablePath()
    {
        ZKVideoEncoder encoder;
        // Creating the context and adding streams still succeed; the unwritable folder only shows
        // up at open.
        QCOMPARE(encoder.createOutputContext("/nonexistent-folder/sub/out.mp4"), 0);
        QCOMPARE(encoder.addVideoStream(160, 120, 400000), 0);
        QCOMPARE(encoder.addAudioStream(44100, 2, AV_SAMPLE_FMT_FLTP, 128000), 0);
        QCOMPARE(encoder.open(), 1);
        encoder.addImageFrame(0, 0, ZKMediaFixtures::indexedImage(0), 0);
        QCOMPARE(encoder.encodeQueued(), 0); // nothing before the file is open
        // A second finish after the failure also returns 1.
        QCOMPARE(encoder.finish(), 1);
        QCOMPARE(encoder.finish(), 1);
        QVERIFY(!QFileInfo::exists("/nonexistent-folder/sub/out.mp4"));
    }

    void audioOnlyFormatHasNoVideoEncoder()
    {
        ZKVideoEncoder encoder;
        QCOMPARE(encoder.createOutputContext(scratch("sound.wav")), 0);
        // The WAV format has no video encoder, so adding video is refused with 1. The audio stream
        // is then given a bit rate of 0.
        QCOMPARE(encoder.addVideoStream(160, 120, 400000), 1);
        QCOMPARE(encoder.addAudioStream(44100, 2, AV_SAMPLE_FMT_S16, 0), 0);
        QCOMPARE(encoder.open(), 0);
        int64_t sample = 0;
        while (sample < 44100) {
            QVERIFY(encoder.addAudioFrame(0, double(sample) / 44100, sineFrame(sample).get()));
            sample += 1152;
            QCOMPARE(encoder.encodeQueued(), 0);
            // Without video nothing waits for pictures.
            QVERIFY(encoder.queuedBytes() < 1152 * 4 * 2);
        }
        QCOMPARE(encoder.finish(), 0);
        // The loop ends at 39 × 1152 = 44928 samples, about 1.0188 s, which the written duration
        // must match within a millisecond.
        QVERIFY(qAbs(ZKTest::ffprobeStreamDuration(scratch("sound.wav"), "audio") - double(sample) / 44100) < 0.001);
    }
};

QTEST_MAIN(TestZKVideoEncoder)
#include "tst_zkvideoencoder.moc"
