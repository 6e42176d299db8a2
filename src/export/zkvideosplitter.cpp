#include "zkvideosplitter.h"

#include "zklogstream.h"
#include "zktempfiles.h"
#include "zkffmpeg.h"
#include "zkutils.h"
#include "zkvideodecoderbase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>

namespace {

// Scales the picture to fit W x H with its proportions kept and centres it on
// a padded canvas of exactly that size. The backslash-commas keep the commas
// inside the expressions from separating filters.
const char kScaleAndPad[] =
    "scale=iw*min($width/iw\\,$height/ih):ih*min($width/iw\\,$height/ih),"
    "pad=$width:$height:($width-iw*min($width/iw\\,$height/ih))/2:($height-ih*min($width/iw\\,$height/ih))/2";

// A silent mono input for clips whose media has no sound: every clip then has
// an audio stream, which the join needs (it takes the first file's streams).
const char kSilence[] = "anullsrc=r=44100:cl=mono";

int firstStreamOfType(const QList<ZKStreamInfo> &streams, int type)
{
    for (const ZKStreamInfo &stream : streams) {
        if (stream.type == type)
            return stream.index;
    }
    return -1;
}

// What a written clip file holds, read packet by packet.
struct ClipContent
{
    bool readable = false;
    int videoPackets = 0;
    int audioPackets = 0;
    double durationS = 0;
};

ClipContent readClip(const QString &path)
{
    ClipContent content;
    AVFormatContext *raw = nullptr;
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    if (avformat_open_input(&raw, url.constData(), nullptr, nullptr) < 0)
        return content;
    ZKFFmpeg::FormatContextPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return content;
    ZKFFmpeg::PacketPtr packet = ZKFFmpeg::makePacket();
    if (!packet)
        return content;
    content.readable = true;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        content.durationS = double(format->duration) / AV_TIME_BASE;
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        const AVStream *stream = format->streams[packet->stream_index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            ++content.videoPackets;
        else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++content.audioPackets;
        av_packet_unref(packet.get());
    }
    return content;
}

} // namespace

void ZKVideoSplitter::TempFiles::takeFrom(TempFiles &other)
{
    m_paths << other.m_paths;
    other.m_paths.clear();
}

void ZKVideoSplitter::TempFiles::removeFiles() const
{
    // Failures are ignored: what stays behind is in the temporary folder,
    // which is emptied when the program ends.
    for (const QString &path : m_paths) {
        if (QFileInfo::exists(path) && !removeTempFile(path))
            QFile::remove(path);
    }
}

ZKVideoSplitter::ZKVideoSplitter(QObject *parent) : QObject(parent)
{
    m_wrapper.setProgramPath(ffmpegPath());
    connect(&m_wrapper, &PWFFmpegWrapper::finished, this, &ZKVideoSplitter::onFfmpegFinished);
    connect(&m_wrapper, &PWFFmpegWrapper::progress, this, &ZKVideoSplitter::onFfmpegProgress);
}

ZKVideoSplitter::~ZKVideoSplitter()
{
    // The runner's end must not reach a half-destroyed splitter; the runner
    // kills its process as it is destroyed, then the temporary files go.
    m_wrapper.disconnect(this);
}

void ZKVideoSplitter::setProgramPath(const QString &path)
{
    m_wrapper.setProgramPath(path);
}

QString ZKVideoSplitter::outputPathFor(const QString &output)
{
    QString path = QFileInfo(output).absoluteFilePath();
    if (!path.endsWith(QLatin1String("webm"), Qt::CaseInsensitive))
        path += QStringLiteral(".webm");
    return path;
}

QSize ZKVideoSplitter::evenSize(const QSize &size)
{
    // libvpx takes 4:2:0 pictures, whose sides pad cannot make odd.
    return QSize(size.width() > 0 ? size.width() & ~1 : size.width(),
                 size.height() > 0 ? size.height() & ~1 : size.height());
}

QStringList ZKVideoSplitter::clipArguments(const Segment &clip, const QString &mediaPath, const QString &captionFile,
                                           const QList<ZKStreamInfo> &mediaStreams, const QString &clipFile)
{
    QStringList args{QStringLiteral("-y")};
    int inputCount = 0;

    const bool hasImage = !clip.imagePath.isEmpty() && QFileInfo(clip.imagePath).isFile();
    int imageInput = -1;
    if (hasImage) {
        args << QStringLiteral("-loop") << QStringLiteral("1") << QStringLiteral("-i")
             << PWFFmpegWrapper::fileArgument(clip.imagePath);
        imageInput = inputCount++;
    }

    // Seeking in the input: the clip's own times then start at 0. With
    // milliseconds, so that the cut begins where the clip does.
    args << QStringLiteral("-ss") << formatTime(clip.start, true) << QStringLiteral("-i")
         << PWFFmpegWrapper::fileArgument(mediaPath);
    const int mediaInput = inputCount++;

    int captionInput = -1;
    if (!captionFile.isEmpty()) {
        args << QStringLiteral("-i") << PWFFmpegWrapper::fileArgument(captionFile);
        captionInput = inputCount++;
    }

    const int audioStream = firstStreamOfType(mediaStreams, ZKStreamInfo::Audio);
    int silenceInput = -1;
    if (audioStream < 0) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << QString::fromLatin1(kSilence);
        silenceInput = inputCount++;
    }

    // The pictures: the still image, else the media's own video (never a cover picture).
    QString pictureSource;
    if (imageInput >= 0) {
        pictureSource = QStringLiteral("%1:0").arg(imageInput);
    } else {
        const int videoStream = firstStreamOfType(mediaStreams, ZKStreamInfo::Video);
        if (videoStream >= 0)
            pictureSource = QStringLiteral("%1:%2").arg(mediaInput).arg(videoStream);
    }

    const QSize size = evenSize(clip.size);
    if (size.width() > 0 && !pictureSource.isEmpty()) {
        QString filter = QLatin1Char('[') + pictureSource + QLatin1Char(']') + QString::fromLatin1(kScaleAndPad);
        if (captionInput >= 0) {
            filter += QStringLiteral(" [tmp]; [tmp][%1:v]  overlay=10:10:enable='between(t,%2,%3)'")
                          .arg(captionInput)
                          .arg(QString::number(clip.overlayStart, 'g', 6), QString::number(clip.overlayEnd, 'g', 6));
        }
        filter += QStringLiteral("[v]");
        filter.replace(QLatin1String("$width"), QString::number(size.width()));
        filter.replace(QLatin1String("$height"), QString::number(size.height()));
        args << QStringLiteral("-filter_complex") << filter << QStringLiteral("-map") << QStringLiteral("[v]");
    } else if (!pictureSource.isEmpty()) {
        args << QStringLiteral("-map") << pictureSource;
    }

    if (audioStream >= 0)
        args << QStringLiteral("-map") << QStringLiteral("%1:%2").arg(mediaInput).arg(audioStream);
    else
        args << QStringLiteral("-map") << QStringLiteral("%1:0").arg(silenceInput);

    // A video bit rate keeps libvpx's default quality inside -qmin/-qmax;
    // yuv420p keeps it from choosing an alpha format for PNG or JPEG stills.
    args << QStringLiteral("-codec:v") << QStringLiteral("libvpx") << QStringLiteral("-codec:a")
         << QStringLiteral("libvorbis") << QStringLiteral("-threads") << QStringLiteral("4")
         << QStringLiteral("-cpu-used") << QStringLiteral("16") << QStringLiteral("-qmin") << QStringLiteral("0")
         << QStringLiteral("-qmax") << QStringLiteral("20") << QStringLiteral("-qcomp") << QStringLiteral("1")
         << QStringLiteral("-b:v") << QStringLiteral("1M") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-b:a") << QStringLiteral("64k") << QStringLiteral("-ac") << QStringLiteral("1")
         << QStringLiteral("-ar") << QStringLiteral("44100");
    args << QStringLiteral("-t") << formatTime(clip.end - clip.start, true) << PWFFmpegWrapper::fileArgument(clipFile);
    return args;
}

QString ZKVideoSplitter::concatList(const QStringList &clipFiles)
{
    QString text;
    for (const QString &file : clipFiles)
        text += QStringLiteral("file '%1'\n").arg(QFileInfo(file).fileName());
    return text;
}

QStringList ZKVideoSplitter::joinArguments(const QString &listFile, const QString &outputFile)
{
    // The output is named by the caller (a temporary name), so its format is given.
    return {QStringLiteral("-y"),    QStringLiteral("-f"),    QStringLiteral("concat"),
            QStringLiteral("-i"),    PWFFmpegWrapper::fileArgument(listFile),
            QStringLiteral("-map"),  QStringLiteral("0"),     QStringLiteral("-codec"),
            QStringLiteral("copy"),  QStringLiteral("-f"),    QStringLiteral("webm"),
            PWFFmpegWrapper::fileArgument(outputFile)};
}

QImage ZKVideoSplitter::captionImage(const QString &caption, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Arial"), 20, QFont::Bold));
    QRect textRect = image.rect().adjusted(0, 0, -30, -30);
    textRect.moveCenter(image.rect().center());
    const int flags = Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap;
    const QRect box = painter.boundingRect(textRect, flags, caption);
    painter.fillRect(box, QColor(0, 0, 0, 150));
    painter.drawText(textRect, flags, caption);
    return image;
}

QString ZKVideoSplitter::makePartialOutputName() const
{
    const QFileInfo info(m_outputPath);
    QTemporaryFile reserved(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                            + QStringLiteral(".XXXXXX.part"));
    reserved.setAutoRemove(false);
    if (reserved.open())
        return reserved.fileName();
    // The folder cannot be written: the join fails on this name and says so.
    return m_outputPath + QStringLiteral(".part");
}

void ZKVideoSplitter::start(const QString &input, const QList<Segment> &segments, const QString &output)
{
    if (m_running)
        stop();

    // A cleared state: nothing of an earlier export carries over.
    m_commands.clear();
    m_error.clear();
    m_currentProgress = 0;
    m_doneCount = 0;
    m_commandCount = 0;
    m_running = true;
    m_wrapper.setWorkingDirectory(QString());

    ZKLOG(0) << "ZKVideoSplitter::start\n\tInput:" << input << "\n\tOutput:" << output;

    m_inputPath = input.trimmed().isEmpty() ? QString() : QFileInfo(input).absoluteFilePath();
    m_outputPath = outputPathFor(output);
    m_partialOutputPath = makePartialOutputName();
    m_tempFiles.add(m_partialOutputPath);

    QStringList clipFiles;
    double totalS = 0;
    QHash<QString, QList<ZKStreamInfo>> probed; // clips often share their media
    for (const Segment &clip : segments) {
        const double lengthS = clip.end - clip.start;
        if (!(lengthS > 0)) {
            ZKLOG(0) << "Splitter - leaving out a clip of no length at" << clip.start;
            continue;
        }
        const QString clipFile = getTempFileName(QString(), QStringLiteral("webm"));
        m_tempFiles.add(clipFile);
        const QString media = clip.inputPath.isEmpty() ? m_inputPath : clip.inputPath;

        QString captionFile;
        if (!clip.caption.isEmpty()) {
            captionFile = getTempFileName(QString(), QStringLiteral("png"));
            captionImage(clip.caption, evenSize(clip.size)).save(captionFile);
            m_tempFiles.add(captionFile);
        }

        if (!probed.contains(media))
            ZKVideoDecoderBase::probeStreams(media, probed[media]);
        const QList<ZKStreamInfo> streams = probed.value(media);

        Command command;
        command.arguments = clipArguments(clip, media, captionFile, streams, clipFile);
        command.expectedDurationS = lengthS;
        command.clipFile = clipFile;
        command.clipHasPictures = (!clip.imagePath.isEmpty() && QFileInfo(clip.imagePath).isFile())
                                  || firstStreamOfType(streams, ZKStreamInfo::Video) >= 0;
        command.clipDescription = tr("%1 - %2 of \"%3\"")
                                      .arg(formatTime(clip.start, true), formatTime(clip.end, true), media);
        m_commands << command;
        clipFiles << clipFile;
        totalS += lengthS;
    }

    const QString listFile = getTempFileName(QString(), QString());
    writeTextFile(listFile, concatList(clipFiles));
    m_tempFiles.add(listFile);

    Command join;
    join.arguments = joinArguments(listFile, m_partialOutputPath);
    join.expectedDurationS = totalS > 0 ? totalS : -1;
    m_commands << join;

    m_commandCount = int(m_commands.size());

    // A killed run of a stopped export may still be ending; its end starts this one.
    if (!m_commandInFlight)
        runNext();

    QByteArray pending;
    for (const Command &command : std::as_const(m_commands))
        pending += "\n\t" + PWFFmpegWrapper::commandLine(m_wrapper.programPath(), command.arguments).toUtf8();
    ZKLOG(0) << "Split commands:" << pending.constData();
}

void ZKVideoSplitter::startWithDefaults(const QList<Segment> &segments, const QString &output)
{
    start(QString(), segments, output);
}

double ZKVideoSplitter::progress() const
{
    if (m_commandCount <= 0)
        return 0;
    // At least the 0.01 reported before anything was done, so that the
    // first small fraction of a run does not move the progress back.
    const double value = (m_doneCount + m_currentProgress) / m_commandCount;
    return qMax(value, 0.01);
}

void ZKVideoSplitter::runNext()
{
    if (m_commands.isEmpty())
        return;
    m_currentCommand = m_commands.takeFirst();
    ZKLOG(0) << "Splitter - executing: "
             << PWFFmpegWrapper::commandLine(m_wrapper.programPath(), m_currentCommand.arguments).toUtf8().constData();
    m_currentProgress = 0;
    m_commandInFlight = true;
    m_wrapper.start(m_currentCommand.arguments, m_currentCommand.expectedDurationS);
}

void ZKVideoSplitter::onFfmpegProgress(qreal fraction, quint64 remainingMs)
{
    Q_UNUSED(remainingMs)
    if (m_running && !m_stopPending)
        m_currentProgress = qBound(0.0, double(fraction), 1.0);
}

void ZKVideoSplitter::onFfmpegFinished(PWFFmpegWrapper::ErrorCode code)
{
    ZKLOG(0) << "Splitter - finished with error code:" << int(code);
    m_commandInFlight = false;

    if (m_stopPending) {
        // The killed run of a stopped export: its end only cleans up. An
        // export started meanwhile goes on from here.
        m_stopPending = false;
        m_leftoverFiles.removeFiles();
        m_leftoverFiles.clear();
        if (m_running)
            runNext();
        return;
    }
    if (!m_running)
        return;

    if (code != PWFFmpegWrapper::NoError) {
        const QString output = QString::fromLocal8Bit(m_wrapper.output());
        ZKLOG(0) << "FFMPEG output:\n" << output;
        fail(ZK::Error(tr("Problem with ffmpeg\n") + PWFFmpegWrapper::errorString(code)
                           + QLatin1Char('\n') + output,
                       -1));
        return;
    }

    if (!m_currentCommand.clipFile.isEmpty()) {
        const ZK::Error check = checkClip(m_currentCommand);
        if (check.isError()) {
            fail(check);
            return;
        }
    }

    ++m_doneCount;
    m_currentProgress = 0;
    emit progressChanged();
    if (m_commands.isEmpty()) {
        succeed();
        return;
    }
    // From the second command on, runs happen in the temporary folder, where
    // the list file names its clip files.
    m_wrapper.setWorkingDirectory(tempDir());
    runNext();
}

ZK::Error ZKVideoSplitter::checkClip(const Command &command) const
{
    // ffmpeg ends well after writing a clip it found nothing for (a start past
    // the media's end), and the join would then stop at that clip: each clip
    // is read back before the export goes on.
    const ClipContent content = readClip(command.clipFile);
    QString reason;
    if (!content.readable)
        reason = tr("the clip file cannot be read");
    else if (command.clipHasPictures && content.videoPackets == 0)
        reason = tr("the clip file has no pictures");
    else if (content.audioPackets == 0)
        reason = tr("the clip file has no sound");
    else if (!(content.durationS > 0))
        reason = tr("the clip file is empty");
    if (reason.isEmpty())
        return ZK::Error();
    ZKLOG(0) << "Splitter - clip check failed:" << command.clipDescription << reason;
    return ZK::Error(tr("Failed to cut the clip %1:\n%2").arg(command.clipDescription, reason), -1);
}

void ZKVideoSplitter::succeed()
{
    // Only a complete movie takes the output's name; rename() replaces an
    // older file in one step.
    // The reserved name was created for this process alone (0600); the movie
    // gets the mode of any new file.
    // Only a movie complete on the disk takes the output's name.
    if (!syncFileToDisk(m_partialOutputPath) || !setNewFilePermissions(m_partialOutputPath)
        || std::rename(QFile::encodeName(m_partialOutputPath).constData(), QFile::encodeName(m_outputPath).constData())
               != 0) {
        const QString reason = qt_error_string(errno);
        ZKLOG(0) << "Splitter - cannot move the movie to" << m_outputPath << reason;
        fail(ZK::Error(tr("Failed to write the output file:\n%1").arg(m_outputPath) + QStringLiteral("\n\n") + reason,
                       -1));
        return;
    }
    m_commands.clear();
    m_tempFiles.removeFiles();
    m_tempFiles.clear();
    m_running = false;
    emit finished();
}

void ZKVideoSplitter::fail(const ZK::Error &error)
{
    m_commands.clear();
    m_error = error;
    m_running = false;
    m_tempFiles.removeFiles();
    m_tempFiles.clear();
    emit finished();
}

void ZKVideoSplitter::stop()
{
    if (!m_running)
        return;
    if (m_commandInFlight) {
        m_stopPending = true;
        m_wrapper.stopConversion();
    }
    m_error = ZK::Error(tr("Stopped by user"), 1);
    m_commands.clear();
    m_running = false;
    // Removed now, and again when the killed run has ended (it may still be
    // closing its file).
    m_tempFiles.removeFiles();
    if (m_stopPending)
        m_leftoverFiles.takeFrom(m_tempFiles);
    m_tempFiles.clear();
    emit finished();
}
