#include <QtTest>

#include "zkmediafixtures.h"
#include "zkmediaprobe.h"
#include "zkshellscript.h"
#include "zktempfiles.h"
#include "zktestutils.h"
#include "zkutils.h"
#include "zkvideosplitter.h"
#include "zkwritelimit.h"

#include <csignal>

#include <sys/stat.h>

namespace {

using Segment = ZKVideoSplitter::Segment;

QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Every Qt message is kept for later matching and still passed on to the earlier handler, so
    // it also reaches the usual output.
    g_log << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

// Streams of a probed media by a short code, one letter per stream in file
// order: v video, a audio, c a cover picture.
QList<ZKStreamInfo> streamsOf(const QString &code)
{
    // Any letter other than v or a becomes Other. For example, "ca" gives index 0 Other and index
    // 1 Audio.
    QList<ZKStreamInfo> streams;
    for (int i = 0; i < code.size(); ++i) {
        ZKStreamInfo info;
        info.index = i;
        info.type = code.at(i) == QLatin1Char('v')   ? ZKStreamInfo::Video
                    : code.at(i) == QLatin1Char('a') ? ZKStreamInfo::Audio
                                                     : ZKStreamInfo::Other;
        streams << info;
    }
    return streams;
}

QStringList codecArguments(const QString &length, const QString &clipFile)
{
    // This is the shared tail of every expected clip command: VP8 video, mono 44100 Hz Vorbis at
    // 64k, the clip length as -t, then the clip file as written by fileArgument.
    return {"-codec:v", "libvpx", "-codec:a", "libvorbis", "-threads", "4", "-cpu-used", "16", "-qmin", "0",
            "-qmax", "20", "-qcomp", "1", "-b:v", "1M", "-pix_fmt", "yuv420p", "-b:a", "64k", "-ac", "1",
            "-ar", "44100", "-t", length, PWFFmpegWrapper::fileArgument(clipFile)};
}

QString scaleAndPad(int width, int height)
{
    // Scales to fit inside width x height while keeping the aspect ratio, then pads to centre the
    // result. The commas inside min() are escaped so ffmpeg does not read them as filter
    // separators. For example, 400 x 100 into 640 x 480 scales by min(1.6, 4.8) = 1.6 to 640 x
    // 160, then pads 160 above.
    return QStringLiteral("scale=iw*min(%1/iw\\,%2/ih):ih*min(%1/iw\\,%2/ih),"
                          "pad=%1:%2:(%1-iw*min(%1/iw\\,%2/ih))/2:(%2-ih*min(%1/iw\\,%2/ih))/2")
        .arg(width)
        .arg(height);
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are included, so dot-prefixed temporary names count as leftovers. Names are
    // sorted.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Mean luma of a rectangle of an RGB picture.
double meanLuma(const QImage &image, const QRect &rect)
{
    double sum = 0;
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor color = image.pixelColor(x, y);
            // Uses the BT.601 luma weights. An empty rectangle gives -1.
            sum += 0.299 * color.red() + 0.587 * color.green() + 0.114 * color.blue();
            ++count;
        }
    }
    return count ? sum / count : -1;
}

} // namespace

class TestZKVideoSplitter : public QObject
{
    Q_OBJECT

    QString m_indexed; // 12 s, 25 fps, frame numbers in the pixels, no sound
    QString m_white;   // 6 s white 320 x 240 with sound
    QString m_coverMp3;
    // A blue 320 x 240 JPEG.
    QString m_still;

    // A stand-in program: runs the real ffmpeg, except for the run given,
    // which fails; every call's arguments are appended to calls.txt.
    QString writeFailingAt(int failingRun, const QString &name)
    {
        // The folder is wiped first, so the run counter starts again at 1 for each test that uses
        // it.
        const QString dir = scratch(name);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        // The failing run prints "fake failure" and exits 1; the tests expect that text in the
        // splitter's error message. Every other run is replaced by the real ffmpeg with the same
        // arguments.
        const QByteArray body = "n=$(($(cat '" + dir.toUtf8() + "/count' 2>/dev/null || echo 0) + 1))\n"
                                "echo $n > '" + dir.toUtf8() + "/count'\n"
                                "echo \"$*\" >> '" + dir.toUtf8() + "/calls.txt'\n"
                                "if [ $n -eq " + QByteArray::number(failingRun) + " ]; then echo 'fake failure'; exit 1; fi\n"
                                "exec '" + ZKTest::ffmpegProgram().toUtf8() + "' \"$@\"\n";
        return ZKTest::writeShellScript(dir + QStringLiteral("/ffmpeg"), body);
    }

    // A stand-in that writes a little into its output file, notes its pid and waits.
    QString writeSleeper(const QString &name)
    {
        const QString dir = scratch(name);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        // The loop leaves the last argument, the output file, in last. The file: prefix that
        // fileArgument adds is stripped before writing. exec keeps the recorded pid as the
        // sleeping process.
        const QByteArray body = "echo $$ > '" + dir.toUtf8() + "/pid'\n"
                                "for last; do :; done\n"
                                "printf 'partial' > \"${last#file:}\"\n"
                                "exec sleep 60\n";
        return ZKTest::writeShellScript(dir + QStringLiteral("/ffmpeg"), body);
    }

private slots:
    void initTestCase()
    {
        // The earlier handler is saved so cleanupTestCase can restore it.
        g_previousHandler = qInstallMessageHandler(captureMessage);
        qRegisterMetaType<PWFFmpegWrapper::ErrorCode>();
        QString log;
        m_indexed = scratch("indexed.mkv");
        // Each fixture's build log is shown if making it fails.
        QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(m_indexed, 300, 25, &log), qPrintable(log));
        m_white = scratch("white.mp4");
        QVERIFY2(ZKMediaFixtures::makeColorVideo(m_white, 6, "white", 320, 240, true, &log), qPrintable(log));
        m_coverMp3 = scratch("cover.mp3");
        QVERIFY2(ZKMediaFixtures::makeCoverArtMp3(m_coverMp3, 5, &log), qPrintable(log));
        m_still = scratch("still.jpg");
        QVERIFY2(ZKMediaFixtures::makeStillImage(m_still, "blue", 320, 240, &log), qPrintable(log));
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    // Each test must start with nothing in the temporary folder, so a leftover from an earlier
    // test fails here.
    void init() { QVERIFY(filesIn(tempDir()).isEmpty()); }

    void segmentDefaults()
    {
        // The three-argument constructor sets only times and input path. Every other member keeps
        // the default checked below.
        const Segment clip(1.5, 4.0, "media.mp4");
        QVERIFY(clip.id.isEmpty());
        QCOMPARE(clip.start, 1.5);
        QCOMPARE(clip.end, 4.0);
        QVERIFY(clip.imagePath.isEmpty());
        QCOMPARE(clip.inputPath, QString("media.mp4"));
        QCOMPARE(clip.size, QSize(-1, -1));
        QVERIFY(clip.caption.isEmpty());
        QCOMPARE(clip.overlayStart, -1.0);
        QCOMPARE(clip.overlayEnd, -1.0);
    }

    void outputPath_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        // Relative names are resolved against the current folder.
        const QString dir = QDir::currentPath();
        // The rows show .webm being added unless the name already ends in webm, in any case, with
        // or without a dot. Another extension gets .webm after it.
        QTest::newRow("no extension") << "movie" << dir + "/movie.webm";
        QTest::newRow("upper case") << "movie.WEBM" << dir + "/movie.WEBM";
        QTest::newRow("ending without dot") << "moviewebm" << dir + "/moviewebm";
        QTest::newRow("other extension") << "/x/movie.mp4" << "/x/movie.mp4.webm";
    }

    void outputPath()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        QCOMPARE(ZKVideoSplitter::outputPathFor(output), expected);
    }

    void clipArguments_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<QString>("imagePath");
        QTest::addColumn<bool>("withCaption");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("streams");
        QTest::addColumn<QStringList>("expected");

        // 65.9 s is written as 00:01:05.900. The length 75.4 − 65.9 = 9.5 s is written as
        // 00:00:09.500.
        const QString media = "/m/media.mp4";
        const QString clip = "/t/clip.webm";
        const QString caption = "/t/caption.png";
        const QString missing = scratch("missing.jpg");
        const QStringList tail = codecArguments("00:00:09.500", clip);
        // -ss comes before the media's -i, so it seeks that input only.
        const QStringList head{"-y", "-ss", "00:01:05.900", "-i", PWFFmpegWrapper::fileArgument(media)};
        const QString image = PWFFmpegWrapper::fileArgument(m_still);
        // %1 is the caption's input index. The caption is laid at 10,10 from 0 to 2.5 s of the
        // clip.
        const QString overlay = " [tmp]; [tmp][%1:v]  overlay=10:10:enable='between(t,0,2.5)'[v]";

        QTest::newRow("plain: media video and sound, -ss and -t with milliseconds")
            << 65.9 << 75.4 << false << QString() << false << QSize(-1, -1) << "va"
            << (head + QStringList{"-map", "0:0", "-map", "0:1"} + tail);
        QTest::newRow("scaled with caption")
            << 65.9 << 75.4 << false << QString() << true << QSize(640, 480) << "va"
            << (head
                + QStringList{"-i", PWFFmpegWrapper::fileArgument(caption), "-filter_complex",
                              "[0:0]" + scaleAndPad(640, 480) + overlay.arg(1), "-map", "[v]", "-map", "0:1"}
                + tail);
        // The looped still is input 0, the media is input 1 and the caption is input 2. The
        // media's stream 1 is its audio, because stream 0 is the cover picture.
        QTest::newRow("still, caption and 640x480 over an MP3 with a cover picture")
            << 65.9 << 75.4 << true << m_still << true << QSize(640, 480) << "ca"
            << (QStringList{"-y", "-loop", "1", "-i", image, "-ss", "00:01:05.900", "-i",
                            PWFFmpegWrapper::fileArgument(media), "-i", PWFFmpegWrapper::fileArgument(caption),
                            "-filter_complex", "[0:0]" + scaleAndPad(640, 480) + overlay.arg(2), "-map", "[v]",
                            "-map", "1:1"}
                + tail);
        // A still path that does not exist is treated as no still, so the media stays input 0.
        QTest::newRow("missing still: no loop part, caption is input 1")
            << 65.9 << 75.4 << true << missing << true << QSize(640, 480) << "va"
            << (head
                + QStringList{"-i", PWFFmpegWrapper::fileArgument(caption), "-filter_complex",
                              "[0:0]" + scaleAndPad(640, 480) + overlay.arg(1), "-map", "[v]", "-map", "0:1"}
                + tail);
        // A silent 44100 Hz mono source becomes input 1, so every clip carries a sound stream.
        QTest::newRow("video without sound gets a silent input")
            << 65.9 << 75.4 << false << QString() << false << QSize(-1, -1) << "v"
            << (head + QStringList{"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-map", "0:0", "-map", "1:0"}
                + tail);
        // 641 x 481 is rounded down to 640 x 480. With no caption, the scale filter ends straight
        // in [v].
        QTest::newRow("odd size rounded down to even")
            << 65.9 << 75.4 << false << QString() << false << QSize(641, 481) << "va"
            << (head + QStringList{"-filter_complex", "[0:0]" + scaleAndPad(640, 480) + "[v]", "-map", "[v]", "-map", "0:1"}
                + tail);
        // Without a size no filter is used. The still's stream 0:0 is the video, and the media's
        // only stream 1:0 is the audio.
        QTest::newRow("still without size over sound only")
            << 65.9 << 75.4 << true << m_still << false << QSize(-1, -1) << "a"
            << (QStringList{"-y", "-loop", "1", "-i", image, "-ss", "00:01:05.900", "-i",
                            PWFFmpegWrapper::fileArgument(media), "-map", "0:0", "-map", "1:0"}
                + tail);
        // A start of 0.25 s gives 00:00:00.250 and a length of 1.75 s.
        QTest::newRow("start below a second, length with milliseconds")
            << 0.25 << 2.0 << false << QString() << false << QSize(-1, -1) << "va"
            << (QStringList{"-y", "-ss", "00:00:00.250", "-i", PWFFmpegWrapper::fileArgument(media), "-map", "0:0",
                            "-map", "0:1"}
                + codecArguments("00:00:01.750", clip));
    }

    void clipArguments()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, withImage);
        QFETCH(QString, imagePath);
        QFETCH(bool, withCaption);
        QFETCH(QSize, size);
        QFETCH(QString, streams);
        QFETCH(QStringList, expected);

        // The segment's own input path is left empty; the media path is passed to clipArguments
        // separately.
        Segment clip(start, end, QString());
        if (withImage)
            clip.imagePath = imagePath;
        clip.size = size;
        if (withCaption) {
            clip.caption = "Caption";
            clip.overlayStart = 0;
            clip.overlayEnd = 2.5;
        }
        const QStringList args = ZKVideoSplitter::clipArguments(
            clip, "/m/media.mp4", withCaption ? "/t/caption.png" : QString(), streamsOf(streams), "/t/clip.webm");
        QCOMPARE(args, expected);
    }

    void concatListAndJoin()
    {
        // Only base names are written. ffmpeg's concat list resolves them against the list's
        // folder, so the list must sit beside the clips.
        QCOMPARE(ZKVideoSplitter::concatList({"/tmp/x/a1.webm", "/tmp/x/b2.webm"}),
                 QString("file 'a1.webm'\nfile 'b2.webm'\n"));
        QCOMPARE(ZKVideoSplitter::concatList({}), QString());
        // The clips are copied without re-encoding. -f webm is given because the .part name tells
        // ffmpeg no format.
        QCOMPARE(ZKVideoSplitter::joinArguments("/t/list.tmp", "/o/.movie.webm.part"),
                 (QStringList{"-y", "-f", "concat", "-i", "file:/t/list.tmp", "-map", "0", "-codec", "copy", "-f",
                              "webm", "file:/o/.movie.webm.part"}));
    }

    void captionImage()
    {
        const QImage image = ZKVideoSplitter::captionImage("A caption", QSize(640, 480));
        QCOMPARE(image.size(), QSize(640, 480));
        QVERIFY(image.hasAlphaChannel());
        // Transparent above the text and in the 15-pixel margin.
        QCOMPARE(qAlpha(image.pixel(320, 100)), 0);
        // The 15-pixel margin keeps the bottom row at y = 470 clear.
        QCOMPARE(qAlpha(image.pixel(5, 470)), 0);
        // The half-transparent black box at the bottom left, white text on it.
        int boxPixels = 0;
        int textPixels = 0;
        for (int y = 400; y < 465; ++y) {
            for (int x = 15; x < 100; ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 150 && qRed(pixel) == 0)
                    ++boxPixels;
                else if (qAlpha(pixel) == 255 && qRed(pixel) == 255)
                    ++textPixels;
            }
        }
        QVERIFY(boxPixels > 100);
        QVERIFY(textPixels > 20);
        // The box starts at the margin and reaches at least y = 463, just inside the bottom
        // margin.
        QCOMPARE(qAlpha(image.pixel(15, 463)), 150);
        // A size of -1 x -1 gives a null image.
        QVERIFY(ZKVideoSplitter::captionImage("x", QSize(-1, -1)).isNull());
    }

    // Three clips: without sound first, sound only with a still and a caption,
    // then with sound and a caption, all at 640 x 480, and a clip of no length
    // that is left out.
    void realExport()
    {
        const QString output = scratch("movie");
        QFile::remove(output + ".webm");

        QList<Segment> clips;
        // 5.92 s × 25 fps = frame 148, which the decoded start of the movie checks.
        Segment first(5.92, 7.92, m_indexed);
        first.size = QSize(640, 480);
        clips << first;
        // A clip of no length is left out, so three clips are expected.
        clips << Segment(3.0, 3.0, m_white);
        Segment second(1.0, 3.0, m_coverMp3);
        second.imagePath = m_still;
        second.caption = "Sound only";
        second.overlayStart = 0;
        second.overlayEnd = 1;
        second.size = QSize(640, 480);
        clips << second;
        // An empty input path makes the clip use m_white, the media passed to start.
        Segment third(1.0, 4.0, QString());
        third.caption = "A caption over the white video";
        third.overlayStart = 0;
        third.overlayEnd = 2;
        third.size = QSize(640, 480);
        clips << third;

        ZKVideoSplitter splitter;
        QSignalSpy finished(&splitter, &ZKVideoSplitter::finished);
        QStringList seenClips;
        QList<double> clipLengths;
        // This relies on a clip's file already existing when its progressChanged arrives. Each new
        // .webm is measured once.
        connect(&splitter, &ZKVideoSplitter::progressChanged, this, [&]() {
            // The clip file just made is the newest WebM of the temporary folder.
            for (const QString &name : filesIn(tempDir())) {
                if (name.endsWith(".webm") && !seenClips.contains(name)) {
                    seenClips << name;
                    clipLengths << ZKTest::ffprobeDuration(tempDir() + "/" + name);
                }
            }
        });
        QList<double> progress;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&]() { progress << splitter.progress(); });

        splitter.start(m_white, clips, output);
        QVERIFY(splitter.isRunning());
        // start sets a progress of 0.01 at once, before any clip has run.
        QCOMPARE(splitter.progress(), 0.01);
        sampler.start(20);
        QVERIFY(finished.wait(240000));
        sampler.stop();
        // The wait lets any late signal arrive before finished is counted.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QVERIFY2(splitter.error().code == 0, qPrintable(splitter.error().message));
        QVERIFY(!splitter.isRunning());
        QCOMPARE(splitter.progress(), 1.0);
        QVERIFY(!progress.isEmpty());
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY2(progress.at(i) >= progress.at(i - 1), qPrintable(QString::number(i)));

        // Every temporary file is gone; the movie has its name.
        QVERIFY(filesIn(tempDir()).isEmpty());
        QCOMPARE(filesIn(ZKTest::scratchDir()).filter(".part"), QStringList());
        const QString movie = output + ".webm";
        QCOMPARE(splitter.outputPath(), movie);

        const QList<QJsonObject> video = ZKTest::ffprobeStreams(movie, "video");
        const QList<QJsonObject> audio = ZKTest::ffprobeStreams(movie, "audio");
        QCOMPARE(video.size(), 1);
        QCOMPARE(audio.size(), 1);
        QCOMPARE(ZKTest::ffprobe(movie).value("format").toObject().value("nb_streams").toInt(), 2);
        QCOMPARE(video.first().value("codec_name").toString(), QString("vp8"));
        QCOMPARE(video.first().value("pix_fmt").toString(), QString("yuv420p"));
        QCOMPARE(video.first().value("width").toInt(), 640);
        QCOMPARE(video.first().value("height").toInt(), 480);
        QCOMPARE(audio.first().value("codec_name").toString(), QString("vorbis"));
        QCOMPARE(audio.first().value("channels").toInt(), 1);
        QCOMPARE(audio.first().value("sample_rate").toString(), QString("44100"));

        // Each clip within one frame of its length, the whole within one frame per clip.
        const double frame = 1.0 / 25;
        // The clips are 2, 2 and 3 s, 7 s in all.
        const QList<double> expectedLengths{2.0, 2.0, 3.0};
        QCOMPARE(clipLengths.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(qAbs(clipLengths.at(i) - expectedLengths.at(i)) <= frame + 1e-6,
                     qPrintable(QString("clip %1: %2").arg(i).arg(clipLengths.at(i))));
        const double total = ZKTest::ffprobeDuration(movie);
        QVERIFY2(qAbs(total - 7.0) <= 3 * frame + 1e-6, qPrintable(QString::number(total)));

        // The first clip begins where it was asked to, to the frame.
        const QList<int> indexes = ZKTest::decodedFrameIndexes(movie, 0, 3);
        // The first three frames of the movie show the first clip starts at frame 148.
        QCOMPARE(indexes, (QList<int>{148, 149, 150}));

        // The caption box is dark at 0.5 s into the third clip and gone at 2.5 s.
        const QRect captionArea(30, 452, 80, 18);
        // The third clip starts at 4 s in the movie. So 4.5 s is 0.5 s in, while its caption
        // shows, and 6.5 s is 2.5 s in, after the 2 s caption ends.
        const QImage shown = ZKTest::decodedFrameAt(movie, 4.5);
        const QImage gone = ZKTest::decodedFrameAt(movie, 6.5);
        QCOMPARE(shown.size(), QSize(640, 480));
        QVERIFY2(meanLuma(shown, captionArea) < 190, qPrintable(QString::number(meanLuma(shown, captionArea))));
        QVERIFY2(meanLuma(gone, captionArea) > 240, qPrintable(QString::number(meanLuma(gone, captionArea))));
        QVERIFY(meanLuma(shown, QRect(200, 100, 200, 100)) > 240);
        // The still image (blue) fills the second clip's pictures.
        const QImage still = ZKTest::decodedFrameAt(movie, 3.0);
        const QColor middle = still.pixelColor(320, 200);
        QVERIFY2(middle.blue() > 200 && middle.red() < 60, qPrintable(middle.name()));
    }

    // ffmpeg ends well on a clip past the media's end and writes a file
    // without content; the export fails naming the clip.
    void clipPastTheEndFails_data()
    {
        QTest::addColumn<bool>("withSound");
        QTest::newRow("media without sound") << false;
        QTest::newRow("media with sound") << true;
    }

    void clipPastTheEndFails()
    {
        QFETCH(bool, withSound);
        const QString media = withSound ? m_white : m_indexed;
        const QString output = scratch("past-end.webm");
        QFile::remove(output);
        ZKVideoSplitter splitter;
        QSignalSpy finished(&splitter, &ZKVideoSplitter::finished);
        // The media is 12 s or 6 s long, so the clip at 100 to 102 s lies past the end. The error
        // message names its times and the media path.
        splitter.start(QString(), {Segment(0, 1, media), Segment(100, 102, media)}, output);
        QVERIFY(finished.wait(120000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(splitter.error().code, -1);
        QVERIFY2(splitter.error().message.contains("00:01:40.000 - 00:01:42.000"), qPrintable(splitter.error().message));
        QVERIFY(splitter.error().message.contains(media));
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(filesIn(tempDir()).isEmpty());
        QCOMPARE(filesIn(ZKTest::scratchDir()).filter(".part"), QStringList());
    }

    void emptyListFails()
    {
        ZKVideoSplitter splitter;
        QSignalSpy finished(&splitter, &ZKVideoSplitter::finished);
        // Even an empty clip list sets progress to 0.01 before failing.
        splitter.start(m_white, {}, scratch("empty"));
        QCOMPARE(splitter.progress(), 0.01);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(splitter.error().code, -1);
        QVERIFY(splitter.error().message.startsWith("Problem with ffmpeg\nFFMpeg error occured\n"));
        QVERIFY(filesIn(tempDir()).isEmpty());
    }

    // The second of three clips fails: the third and the join never run, one
    // finished(), every temporary file gone, an older output untouched. The
    // same splitter then makes a movie from a cleared state.
    void failureInSecondClip()
    {
        const QString program = writeFailingAt(2, "fail-second");
        const QString output = scratch("kept.webm");
        QVERIFY(writeFile(output, "older movie"));

        ZKVideoSplitter splitter;
        splitter.setProgramPath(program);
        QSignalSpy finished(&splitter, &ZKVideoSplitter::finished);
        QSignalSpy progressChanged(&splitter, &ZKVideoSplitter::progressChanged);
        splitter.start(m_white, {Segment(0, 1, QString()), Segment(1, 2, QString()), Segment(2, 3, QString())}, output);
        QVERIFY(finished.wait(120000));
        QTest::qWait(300);
        QCOMPARE(finished.count(), 1);
        // Only the first clip finished, so progress changed exactly once.
        QCOMPARE(progressChanged.count(), 1);
        QCOMPARE(splitter.error().code, -1);
        QVERIFY(splitter.error().message.startsWith("Problem with ffmpeg\nFFMpeg error occured\n"));
        QVERIFY(splitter.error().message.contains("fake failure"));
        QByteArray calls;
        QVERIFY(readFile(scratch("fail-second/calls.txt"), calls));
        // calls.txt has two lines, so only two runs happened: neither the third clip nor the join
        // started.
        QCOMPARE(calls.count('\n'), 2);
        QVERIFY(filesIn(tempDir()).isEmpty());
        QByteArray kept;
        QVERIFY(readFile(output, kept));
        QCOMPARE(kept, QByteArray("older movie"));
        QCOMPARE(filesIn(ZKTest::scratchDir()).filter(".part"), QStringList());

        // The next start begins from a cleared state; the older file is replaced.
        finished.clear();
        // The real program is set back, and the same splitter is used again.
        splitter.setProgramPath(ZKTest::ffmpegProgram());
        splitter.start(m_white, {Segment(0, 1, QString())}, output);
        QVERIFY(finished.wait(120000));
        QCOMPARE(splitter.error().code, 0);
        QVERIFY(qAbs(ZKTest::ffprobeDuration(output) - 1.0) <= 0.05);
    }

    // The disk fills while the clips are joined (ffmpeg itself ends with
    // exit code 0 then): the export fails with ffmpeg's reason, the older
    // movie stays as it was and no part of the new one is left.
    void fullDiskKeepsOlderMovie()
    {
        const QList<Segment> clips{Segment(0, 2, QString()), Segment(4, 6, QString())};
        const QString output = scratch("full.webm");
        QFile::remove(output);
        ZKVideoSplitter splitter;
        QSignalSpy finished(&splitter, &ZKVideoSplitter::finished);
        splitter.start(m_indexed, clips, output);
        QVERIFY(finished.wait(120000));
        QCOMPARE(splitter.error().code, 0);
        // Each clip takes about half of the movie: the clips fit under the
        // limit, the joined movie does not.
        const qint64 limitBytes = QFileInfo(output).size() * 3 / 4;
        QVERIFY(limitBytes > 10000);

        QVERIFY(writeFile(output, "older movie"));
        finished.clear();
        {
            // The limit lives only inside these braces, so the later reads and checks run without
            // it.
            ZKTest::WriteLimit limit(limitBytes);
            QVERIFY(limit.isActive());
            splitter.start(m_indexed, clips, output);
            QVERIFY(finished.wait(120000));
        }
        QCOMPARE(finished.count(), 1);
        QCOMPARE(splitter.error().code, -1);
        QVERIFY2(splitter.error().message.startsWith("Problem with ffmpeg\nFFMpeg error occured\n"),
                 qPrintable(splitter.error().message));
        QVERIFY2(splitter.error().message.contains("File too large"), qPrintable(splitter.error().message));
        QByteArray kept;
        QVERIFY(readFile(output, kept));
        QCOMPARE(kept, QByteArray("older movie"));
        QVERIFY(filesIn(tempDir()).isEmpty());
        QCOMPARE(filesIn(ZKTest::scratchDir()).filter(".part"), QStringList());
    }

    // The movie is written under a private temporary name; the finished file
    // gets the mode of any newly created file, 0666 less the umask.
    void movieModeFollowsUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("022") << 022;
        QTest::newRow("002") << 002;
        QTest::newRow("077") << 077;
    }

    void movieModeFollowsUmask()
    {
        QFETCH(int, mask);
        // The mask is written as three octal digits, e.g. mode022.webm.
        const QString output = scratch(QStringLiteral("mode%1.webm").arg(mask, 3, 8, QLatin1Char('0')));
        QFile::remove(output);
        const mode_t previous = ::umask(static_cast<mode_t>(mask));
        ZKVideoSplitter splitter;
        splitter.setProgramPath(ZKTest::ffmpegProgram());
        QSignalSpy finished(&splitter, &ZKVideoSplitter::finished);
        splitter.start(m_white, {Segment(0, 1, QString())}, output);
        const bool done = finished.wait(120000);
        ::umask(previous);
        QVERIFY(done);
        QCOMPARE(splitter.error().code, 0);
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(output).constData(), &info), 0);
        // For example, 0666 & ~022 gives 0644.
        QCOMPARE(int(info.st_mode & 07777), 0666 & ~mask);
    }

    // Stop during a clip: finished() once, at once, with code 1; the killed
    // run's end only cleans up; nothing is left behind.
    void stopDuringClip()
    {
        const QString program = writeSleeper("sleeper");
        const QString output = scratch("stopped.webm");
        QFile::remove(output);
        ZKVideoSplitter splitter;
        splitter.setProgramPath(program);
        QSignalSpy finished(&splitter, &ZKVideoSplitter::finished);
        splitter.stop(); // idle: nothing happens
        QCOMPARE(finished.count(), 0);

        splitter.start(m_white, {Segment(0, 1, QString()), Segment(1, 2, QString())}, output);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(scratch("sleeper/pid")), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(filesIn(tempDir()).filter(".webm").size(), 1, 30000);
        // Cleared so the log line matched below can only come from after stop.
        g_log.clear();
        splitter.stop();
        // finished() has already arrived when stop returns.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(splitter.error().code, 1);
        QCOMPARE(splitter.error().message, QString("Stopped by user"));
        QVERIFY(!splitter.isRunning());
        // The killed run's end is logged. The checks after the wait confirm that its end emitted
        // no second finished() and changed no error code.
        QTRY_VERIFY_WITH_TIMEOUT(!g_log.filter("Splitter - finished with error code:4").isEmpty(), 30000);
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(splitter.error().code, 1);
        QVERIFY(filesIn(tempDir()).isEmpty());
        QVERIFY(!QFileInfo::exists(output));
        QCOMPARE(filesIn(ZKTest::scratchDir()).filter(".part"), QStringList());
        splitter.stop(); // idle again
        QCOMPARE(finished.count(), 1);
    }

    void destructorKillsAndCleansUp()
    {
        const QString program = writeSleeper("sleeper-destroyed");
        auto *splitter = new ZKVideoSplitter;
        splitter->setProgramPath(program);
        splitter->start(m_white, {Segment(0, 1, QString())}, scratch("destroyed.webm"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(scratch("sleeper-destroyed/pid")), 30000);
        QByteArray pidText;
        QTRY_VERIFY_WITH_TIMEOUT(readFile(scratch("sleeper-destroyed/pid"), pidText) && !pidText.trimmed().isEmpty(),
                                 30000);
        const pid_t pid = pid_t(pidText.trimmed().toLongLong());
        delete splitter;
        // Signal 0 only probes for the process. A failure here means it is gone, so deleting the
        // splitter ended the run before returning.
        QVERIFY(::kill(pid, 0) != 0);
        QVERIFY(filesIn(tempDir()).isEmpty());
        QCOMPARE(filesIn(ZKTest::scratchDir()).filter(".part"), QStringList());
    }
};

QTEST_MAIN(TestZKVideoSplitter)
#include "tst_zkvideosplitter.moc"
