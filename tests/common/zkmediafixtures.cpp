/*
 * Builds test media by assembling ffmpeg command lines from lavfi sources and running them through
 * ZKTest::runFfmpeg, and reads frame numbers back from decoded pixels. The indexed videos and
 * indexedImage draw the same band pattern, and readBands samples it at each band's centre, so
 * writers and readers must share kIndexBits. The makers differ mainly in the inputs, stream maps
 * and codec options they put before the output path, which always comes last. Each maker returns
 * runFfmpeg's result and passes the log pointer through.
 */
#include "zkmediafixtures.h"

#include "zktestutils.h"

#include <QFile>
#include <QFileInfo>

namespace ZKMediaFixtures {

namespace {

// format=yuv420p comes first so that geq works on planar YUV. floor(X*bits/W) is the band k of
// column X, and mod(floor(N/2^k),2) is bit k of frame number N, which gives luma 16 or 235. For
// example, frame 5 at W=160 has band 0 (X 0..15) and band 2 (X 32..47) white. cb=cr=128 keeps the
// chroma neutral.
QString indexFilter()
{
    return QStringLiteral("format=yuv420p,geq=lum='16+219*mod(floor(N/pow(2,floor(X*%1/W))),2)':cb=128:cr=128")
        .arg(kIndexBits);
}

// A grey colour source at the fixed index size and rate; it has no duration, so makeIndexedVideo
// bounds it with frameLimit.
QStringList indexedInput(int fps)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=c=gray:s=%1x%2:r=%3").arg(kIndexWidth).arg(kIndexHeight).arg(fps)};
}

QStringList frameLimit(int frameCount)
{
    return {QStringLiteral("-frames:v"), QString::number(frameCount)};
}

QString sine(double seconds, int rate, int frequency)
{
    return QStringLiteral("sine=f=%1:r=%2:d=%3").arg(frequency).arg(rate).arg(seconds);
}

// Reads bits from samples at the centre of each band, thresholded at mid grey.
template <typename Sample>
int readBands(int width, int height, Sample sample)
{
    // Sampling the middle of each band, away from its borders, avoids blurred edges. With width
    // 160 and 10 bits, band 0 is sampled at x 8 and band 9 at x 152. The threshold 128 lies
    // between the levels 16 and 235.
    int index = 0;
    const int y = height / 2;
    for (int bit = 0; bit < kIndexBits; ++bit) {
        const int x = (2 * bit + 1) * width / (2 * kIndexBits);
        if (sample(x, y) >= 128)
            index |= 1 << bit;
    }
    return index;
}

} // namespace

// A failed ffmpeg run counts as a missing encoder, so callers take their fallback. Each call
// starts a new ffmpeg process.
bool hasEncoder(const QString &name)
{
    QString output;
    if (!ZKTest::runFfmpeg({QStringLiteral("-encoders")}, &output))
        return false;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // After simplified() collapses the spacing, a line such as " V....D libx264  ..." splits
        // into flags, name and description, so the name is field 1.
        const QStringList parts = line.simplified().split(QLatin1Char(' '));
        if (parts.size() >= 2 && parts.at(1) == name)
            return true;
    }
    return false;
}

bool makeIndexedVideo(const QString &path, int frameCount, int fps, const QStringList &codecArguments,
                      QString *log)
{
    QStringList args = indexedInput(fps);
    // -frames:v placed after the input is an output option and cuts the endless source at
    // frameCount frames, numbered 0 to frameCount-1. Only 10 bits are drawn, so frame 1024 reads
    // back as 0.
    args << frameLimit(frameCount) << QStringLiteral("-vf") << indexFilter() << codecArguments << path;
    return ZKTest::runFfmpeg(args, log);
}

bool makeIndexedLosslessVideo(const QString &path, int frameCount, int fps, QString *log)
{
    return makeIndexedVideo(path, frameCount, fps, {QStringLiteral("-c:v"), QStringLiteral("ffv1")}, log);
}

bool makeIndexedBFrameVideo(const QString &path, int frameCount, int fps, QString *log)
{
    // -bf 2 allows up to two consecutive B-frames and -g 12 caps the keyframe interval. The mpeg4
    // fallback keeps -bf 2 and uses fixed quality -q:v 3.
    if (hasEncoder(QStringLiteral("libx264")))
        return makeIndexedVideo(path, frameCount, fps,
                                {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"),
                                 QStringLiteral("2"), QStringLiteral("-g"), QStringLiteral("12"),
                                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
                                log);
    return makeIndexedVideo(path, frameCount, fps,
                            {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-bf"),
                             QStringLiteral("2"), QStringLiteral("-q:v"), QStringLiteral("3")},
                            log);
}

// Column x falls in band x*bits/width, the same integer split as the filter's floor(X*bits/W), and
// the grey levels 235 and 16 are the filter's luma levels, so readBands reads the index back. For
// example, index 3 at width 160 lights x 0..31. Only the low kIndexBits bits are drawn.
QImage indexedImage(int index, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const int bit = x * kIndexBits / width;
        const QRgb color = (index >> bit) & 1 ? qRgb(235, 235, 235) : qRgb(16, 16, 16);
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, color);
    }
    return image;
}

int frameIndexFromLuma(const uint8_t *plane, int lineSize, int width, int height)
{
    // Every band needs at least one column and each row must hold width bytes; otherwise the
    // result is -1 instead of an out-of-range read.
    if (!plane || width < kIndexBits || height <= 0 || lineSize < width)
        return -1;
    return readBands(width, height, [&](int x, int y) { return int(plane[y * lineSize + x]); });
}

int frameIndexFromRgb24(const uint8_t *data, int stride, int width, int height)
{
    if (!data || width < kIndexBits || height <= 0 || stride < 3 * width)
        return -1;
    // The green byte (offset 1) of each RGB triple is sampled; the bands are grey, so any channel
    // follows their brightness.
    return readBands(width, height, [&](int x, int y) { return int(data[y * stride + 3 * x + 1]); });
}

bool makeVideoWithTwoAudioStreams(const QString &path, double seconds, int rateA, int rateB, QString *log)
{
    const int fps = 25;
    // Every stream lasts the whole time (no frame limit that cuts the sound).
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=gray:s=%1x%2:r=%3:d=%4").arg(kIndexWidth).arg(kIndexHeight).arg(fps).arg(seconds)};
    // filter_complex indexes input 0 and forces input 1 to stereo and input 2 to mono. Mapping the
    // labels [v], [a], [b] in that order fixes the stream order: video, stereo, mono.
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << sine(seconds, rateA, 440)
         << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << sine(seconds, rateB, 880)
         << QStringLiteral("-filter_complex")
         << QStringLiteral("[0:v]%1[v];[1:a]aformat=channel_layouts=stereo[a];[2:a]aformat=channel_layouts=mono[b]")
                .arg(indexFilter())
         << QStringLiteral("-map") << QStringLiteral("[v]") << QStringLiteral("-map") << QStringLiteral("[a]")
         << QStringLiteral("-map") << QStringLiteral("[b]") << QStringLiteral("-c:v") << QStringLiteral("ffv1")
         << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le") << path;
    return ZKTest::runFfmpeg(args, log);
}

bool makeTwoAudioStreams(const QString &path, double seconds, int rateA, int rateB, QString *log)
{
    // Input 0 becomes stream 0 (stereo at rateA) and input 1 becomes stream 1 (mono at rateB),
    // both coded as 16-bit PCM.
    const QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine(seconds, rateA, 440),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine(seconds, rateB, 880),
                           QStringLiteral("-filter_complex"),
                           QStringLiteral("[0:a]aformat=channel_layouts=stereo[a];[1:a]aformat=channel_layouts=mono[b]"),
                           QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-map"), QStringLiteral("[b]"),
                           QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), path};
    return ZKTest::runFfmpeg(args, log);
}

// Inputs are numbered in the order they appear, so the video, when present, takes input 0. For
// example, withVideo and {440, 880} give -map 0 -map 1 -map 2. The maps are gathered separately
// and appended after every -i because -map is an output option.
bool makeTones(const QString &path, double seconds, const QList<int> &frequencies, int sampleRate, bool withVideo,
               const QStringList &extraArguments, QString *log)
{
    QStringList args;
    QStringList maps;
    int input = 0;
    if (withVideo) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("color=c=gray:s=%1x%2:r=25:d=%3").arg(kIndexWidth).arg(kIndexHeight).arg(seconds);
        maps << QStringLiteral("-map") << QString::number(input++);
    }
    for (const int frequency : frequencies) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << sine(seconds, sampleRate, frequency);
        maps << QStringLiteral("-map") << QString::number(input++);
    }
    args << maps << extraArguments << path;
    return ZKTest::runFfmpeg(args, log);
}

bool makeAudio(const QString &path, double seconds, int sampleRate, int channels, QString *log)
{
    // -ac sets the output channel count, so the mono sine is spread to the requested number of
    // channels.
    const QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           sine(seconds, sampleRate, 440), QStringLiteral("-ac"), QString::number(channels), path};
    return ZKTest::runFfmpeg(args, log);
}

bool makeCoverArtMp3(const QString &path, double seconds, QString *log)
{
    // Input 1 is a 64x64 red picture. -frames:v 1 keeps one frame of it, coded as PNG and flagged
    // attached_pic, so the file holds cover art rather than a playing video.
    const QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine(seconds, 44100, 440),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("color=c=red:s=64x64:d=1"), QStringLiteral("-map"), QStringLiteral("0"),
                           QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:a"),
                           QStringLiteral("libmp3lame"), QStringLiteral("-c:v"), QStringLiteral("png"),
                           QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-disposition:v"),
                           QStringLiteral("attached_pic"), path};
    return ZKTest::runFfmpeg(args, log);
}

bool makeIndexedVideoWithAudio(const QString &path, double seconds, int fps, int sampleRate,
                               const QStringList &codecArguments, QString *log)
{
    // Here the colour source carries d=seconds, so the video ends together with the tone instead
    // of being frame-limited. -ac 2 makes the tone stereo.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=gray:s=%1x%2:r=%3:d=%4").arg(kIndexWidth).arg(kIndexHeight).arg(fps).arg(seconds),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine(seconds, sampleRate, 440),
                     QStringLiteral("-vf"), indexFilter(), QStringLiteral("-ac"), QStringLiteral("2")};
    args << codecArguments << path;
    return ZKTest::runFfmpeg(args, log);
}

bool makeToneVideo(const QString &pathWithoutSuffix, const ToneVideo &video, QString *madePath, QString *log)
{
    // QString::number keeps up to six significant digits, so 8.0 becomes "8"; the same text sets
    // the duration of both sources.
    const QString duration = QString::number(video.seconds);
    QStringList args{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("%1=size=%2x%3:rate=25:duration=%4")
                         .arg(video.pattern)
                         .arg(video.width)
                         .arg(video.height)
                         .arg(duration),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:duration=") + duration};
    const bool h264 = video.h264 && hasEncoder(QStringLiteral("libx264"));
    // The suffix follows from the codec actually chosen. If h264 is wanted but libx264 is missing,
    // the file is pathWithoutSuffix + ".mkv" with mpeg4 and PCM, so callers should read *madePath.
    const QString path = pathWithoutSuffix + (h264 ? QStringLiteral(".mp4") : QStringLiteral(".mkv"));
    if (h264)
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << video.h264Options << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("aac");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << video.mpeg4Options << QStringLiteral("-c:a")
             << QStringLiteral("pcm_s16le");
    // -shortest ends the output with its shortest stream, so the picture and the tone stop
    // together.
    args << QStringLiteral("-shortest") << path;
    if (madePath)
        *madePath = path;
    return ZKTest::runFfmpeg(args, log, video.timeoutMs);
}

bool makeColorVideo(const QString &path, double seconds, const QString &color, int width, int height,
                    bool withSound, QString *log)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=%1:s=%2x%3:r=25:d=%4").arg(color).arg(width).arg(height).arg(seconds)};
    if (withSound)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << sine(seconds, 44100, 440)
             << QStringLiteral("-ac") << QStringLiteral("1");
    // -pix_fmt yuv420p fixes the video's pixel format whatever codec the file name selects.
    args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << path;
    return ZKTest::runFfmpeg(args, log);
}

bool makeStillImage(const QString &path, const QString &color, int width, int height, QString *log)
{
    // -frames:v 1 stops the endless colour source after one picture.
    const QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("color=c=%1:s=%2x%3").arg(color).arg(width).arg(height),
                           QStringLiteral("-frames:v"), QStringLiteral("1"), path};
    return ZKTest::runFfmpeg(args, log);
}

// Writes two SubRip cues to path + ".srt" and converts that file into path with the srt subtitle
// codec. The temporary file is then removed whether or not ffmpeg succeeded. If the file cannot be
// created, the function returns false without running ffmpeg or filling *log.
bool makeSubtitleOnly(const QString &path, QString *log)
{
    const QString srt = path + QStringLiteral(".srt");
    QFile file(srt);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,500 --> 00:00:02,500\nWorld\n\n");
    file.close();
    const QStringList args{QStringLiteral("-i"), srt, QStringLiteral("-c:s"), QStringLiteral("srt"), path};
    const bool ok = ZKTest::runFfmpeg(args, log);
    QFile::remove(srt);
    return ok;
}

} // namespace ZKMediaFixtures
