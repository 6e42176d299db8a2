#pragma once

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Reads media files the way an outside program sees them, with ffprobe and the
// ffmpeg program (never through the program's own decoder), so that tests
// check what was written independently of the code that wrote it.
namespace ZKTest {

QString ffprobeProgram();

// ffprobe's JSON of the file ("streams" and "format"; -show_streams
// -show_format, plus the extra arguments). Empty when ffprobe fails.
QJsonObject ffprobe(const QString &path, const QStringList &extraArguments = {});

// The streams of the file of one codec_type ("video", "audio"), in file order.
QList<QJsonObject> ffprobeStreams(const QString &path, const QString &codecType);

// The container's duration in seconds; -1 when unknown or unreadable.
double ffprobeDuration(const QString &path);

// The length of the first stream of the type in seconds: its duration, or
// Matroska's DURATION tag; -1 when unknown.
double ffprobeStreamDuration(const QString &path, const QString &codecType);

// The number of frames ffprobe decodes from the first stream of the type
// (-count_frames); -1 when unreadable.
qint64 ffprobeFrameCount(const QString &path, const QString &codecType);

// The presentation times (seconds) of every decoded frame of the first video stream.
QList<double> ffprobeVideoFrameTimes(const QString &path);

// The picture the ffmpeg program decodes at the time (accurate seek), as RGB.
// Null when none.
QImage decodedFrameAt(const QString &path, double seconds);

// The frame numbers of the first count pictures from the time on, read from
// the pixels of an indexed fixture (see ZKMediaFixtures). Fewer when the
// file ends; each decoded picture once (no frames repeated or dropped to
// keep a rate). videoStream picks the n-th video stream.
QList<int> decodedFrameIndexes(const QString &path, double seconds, int count, int videoStream = 0);

} // namespace ZKTest
