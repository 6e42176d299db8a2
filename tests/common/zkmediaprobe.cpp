/*
 * Inspects media files by running ffprobe and ffmpeg as child processes and parsing what they
 * print: ffprobe's JSON for streams and durations, its CSV for frame counts and times, and
 * ffmpeg's PNG or raw RGB output for pictures and frame numbers. A failed run yields empty output,
 * which every reader turns into an empty object, an empty list, a null image or -1, so a test
 * compares and fails instead of crashing.
 */
#include "zkmediaprobe.h"

#include "zkmediafixtures.h"
#include "zktestutils.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace ZKTest {

namespace {

// Standard output of a program run with the arguments (no shell); empty on failure.
QByteArray runForOutput(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    // Separate channels keep stderr out of the returned stdout, which carries JSON, CSV or binary
    // picture data.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return QByteArray();
    // A run that passes timeoutMs is killed and waited for before returning empty. A crash or a
    // nonzero exit also returns empty, discarding any partial output.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QByteArray();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

} // namespace

QString ffprobeProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    // When ffprobe is not on the search path, the bare name is used, and a failed start then gives
    // empty output.
    return found.isEmpty() ? QStringLiteral("ffprobe") : found;
}

QJsonObject ffprobe(const QString &path, const QStringList &extraArguments)
{
    // -show_streams and -show_format produce the "streams" array and the "format" object that the
    // helpers below read. Empty or invalid output parses to an empty object.
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json"),
                     QStringLiteral("-show_streams"), QStringLiteral("-show_format")};
    args << extraArguments << path;
    return QJsonDocument::fromJson(runForOutput(ffprobeProgram(), args)).object();
}

QList<QJsonObject> ffprobeStreams(const QString &path, const QString &codecType)
{
    QList<QJsonObject> result;
    const QJsonArray streams = ffprobe(path).value(QStringLiteral("streams")).toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() == codecType)
            result << stream;
    }
    return result;
}

double ffprobeDuration(const QString &path)
{
    const QJsonObject format = ffprobe(path).value(QStringLiteral("format")).toObject();
    bool ok = false;
    // ffprobe's JSON prints durations as strings, so the value is read as text and parsed; a
    // missing key gives -1.
    const double seconds = format.value(QStringLiteral("duration")).toString().toDouble(&ok);
    return ok ? seconds : -1;
}

double ffprobeStreamDuration(const QString &path, const QString &codecType)
{
    const QList<QJsonObject> streams = ffprobeStreams(path, codecType);
    if (streams.isEmpty())
        return -1;
    bool ok = false;
    const double seconds = streams.first().value(QStringLiteral("duration")).toString().toDouble(&ok);
    if (ok)
        return seconds;
    // Only the first stream of the type is used. Without a duration field it falls back to a
    // DURATION tag in H:M:S form. For example, "00:01:02.5" gives 0*3600 + 1*60 + 62.5 = 62.5 s.
    const QString tag = streams.first().value(QStringLiteral("tags")).toObject().value(QStringLiteral("DURATION")).toString();
    const QStringList parts = tag.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    return parts.at(0).toDouble() * 3600 + parts.at(1).toDouble() * 60 + parts.at(2).toDouble();
}

qint64 ffprobeFrameCount(const QString &path, const QString &codecType)
{
    // Only "audio" selects a:0; any other codecType counts the first video stream. -count_frames
    // decodes the whole stream, and csv=p=0 prints the bare nb_read_frames number.
    const QString selector = codecType == QLatin1String("audio") ? QStringLiteral("a:0") : QStringLiteral("v:0");
    const QByteArray out = runForOutput(ffprobeProgram(),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                         QStringLiteral("-select_streams"), selector, QStringLiteral("-show_entries"),
                                         QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"),
                                         QStringLiteral("csv=p=0"), path});
    bool ok = false;
    const qint64 count = QString::fromLatin1(out).trimmed().toLongLong(&ok);
    return ok ? count : -1;
}

QList<double> ffprobeVideoFrameTimes(const QString &path)
{
    const QByteArray out = runForOutput(ffprobeProgram(),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                         QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                         QStringLiteral("frame=pts_time,best_effort_timestamp_time"),
                                         QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    QList<double> times;
    // For each line, the first field that parses as a number is kept, so an N/A field is skipped
    // in favour of the other timestamp. Lines with no number, such as the empty last line, add
    // nothing.
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        for (const QByteArray &field : fields) {
            bool ok = false;
            const double seconds = field.toDouble(&ok);
            if (ok) {
                times << seconds;
                break;
            }
        }
    }
    return times;
}

QImage decodedFrameAt(const QString &path, double seconds)
{
    // -ss before -i seeks the input, with seconds given to the millisecond (0.04 becomes "0.040").
    // One frame is written as PNG to stdout.
    const QByteArray png = runForOutput(ffmpegProgram(),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                                         QStringLiteral("-ss"), QString::number(seconds, 'f', 3), QStringLiteral("-i"),
                                         path, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                                         QStringLiteral("image2pipe"), QStringLiteral("-c:v"), QStringLiteral("png"),
                                         QStringLiteral("-")});
    QImage image = QImage::fromData(png, "PNG");
    // The conversion to RGB888 gives packed 24-bit pixels, the layout frameIndexFromRgb24 reads.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB888);
}

QList<int> decodedFrameIndexes(const QString &path, double seconds, int count, int videoStream)
{
    const QList<QJsonObject> streams = ffprobeStreams(path, QStringLiteral("video"));
    // Raw RGB output has no header, so the frame size comes from ffprobe. QList::value past the
    // end gives an empty object, so a missing stream has width 0 and yields an empty list.
    const QJsonObject video = streams.value(videoStream);
    const int width = video.value(QStringLiteral("width")).toInt();
    const int height = video.value(QStringLiteral("height")).toInt();
    QList<int> indexes;
    if (width <= 0 || height <= 0)
        return indexes;
    // -fps_mode passthrough stops ffmpeg from duplicating or dropping frames to reach a constant
    // rate, so each decoded frame appears exactly once.
    const QByteArray raw = runForOutput(ffmpegProgram(),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                                         QStringLiteral("-ss"), QString::number(seconds, 'f', 3), QStringLiteral("-i"),
                                         path, QStringLiteral("-map"), QStringLiteral("0:v:%1").arg(videoStream),
                                         QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-frames:v"),
                                         QString::number(count), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                                         QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    // The stream is split into frames of width*height*3 bytes, computed in qsizetype, and a
    // trailing partial frame is ignored. For example, at 160x120 a frame is 57600 bytes, so 172800
    // bytes give three indexes.
    const qsizetype frameBytes = qsizetype(width) * height * 3;
    for (qsizetype at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        indexes << ZKMediaFixtures::frameIndexFromRgb24(reinterpret_cast<const uint8_t *>(raw.constData() + at),
                                                        width * 3, width, height);
    }
    return indexes;
}

} // namespace ZKTest
