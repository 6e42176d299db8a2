#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// Media files for tests, made with the ffmpeg program's lavfi sources.
//
// Indexed videos carry their frame number in their pixels: the picture is
// split into kIndexBits vertical bands, band k is white when bit k of the
// frame number is set and black otherwise (grey chroma). The bands survive
// lossy coding, scaling and conversion to RGB, so the number can be read back
// from a decoded YUV picture or from a converted RGB one.
namespace ZKMediaFixtures {

constexpr int kIndexBits = 10; // frame numbers 0 to 1023
constexpr int kIndexWidth = 160;
constexpr int kIndexHeight = 120;

// Whether the ffmpeg program has the encoder (e.g. "libx264").
bool hasEncoder(const QString &name);

// A video of frameCount frames at fps, 160 x 120, frame number in its pixels,
// coded with the given codec arguments (e.g. {"-c:v", "ffv1"}); the container
// follows from the file name. Returns false (with ffmpeg's output in *log)
// when ffmpeg fails.
bool makeIndexedVideo(const QString &path, int frameCount, int fps, const QStringList &codecArguments,
                      QString *log = nullptr);
// Lossless: ffv1 in the given container (mkv or nut).
bool makeIndexedLosslessVideo(const QString &path, int frameCount, int fps, QString *log = nullptr);
// H.264 with B-frames (libx264 -bf 2), or MPEG-4 part 2 with -bf 2 when
// libx264 is missing; the decoder holds frames back, so a missing drain at the
// end loses the last ones. mp4 or mkv by the file name.
bool makeIndexedBFrameVideo(const QString &path, int frameCount, int fps, QString *log = nullptr);

// A picture carrying the frame number in its bands as the indexed videos do.
QImage indexedImage(int index, int width = kIndexWidth, int height = kIndexHeight);

// Reads the frame number from a luma plane (any planar YUV or grey picture).
// Both readers give -1 for a missing picture (null pixels, or a size too small
// to hold the bands), so a test compares and fails instead of crashing.
int frameIndexFromLuma(const uint8_t *plane, int lineSize, int width, int height);
// Reads the frame number from packed 24-bit RGB pixels.
int frameIndexFromRgb24(const uint8_t *data, int stride, int width, int height);

// A video (indexed, ffv1, 25 fps) with two audio streams: the first stereo at
// rateA, the second mono at rateB (PCM, in mkv); seconds long.
bool makeVideoWithTwoAudioStreams(const QString &path, double seconds, int rateA, int rateB,
                                  QString *log = nullptr);
// Two audio streams and no video: stereo at rateA, mono at rateB (PCM, mkv).
bool makeTwoAudioStreams(const QString &path, double seconds, int rateA, int rateB, QString *log = nullptr);
// One audio stream per frequency (a sine tone, mono at sampleRate), after a
// grey video stream when withVideo is set; extraArguments go before the
// output (codecs, "-timecode", ...); the container follows from the file name.
bool makeTones(const QString &path, double seconds, const QList<int> &frequencies, int sampleRate, bool withVideo,
               const QStringList &extraArguments = {}, QString *log = nullptr);
// A sine tone: the codec and container follow from the file name (wav, mp3, m4a, ...).
bool makeAudio(const QString &path, double seconds, int sampleRate, int channels, QString *log = nullptr);
// An MP3 with a cover picture (an attached PNG video stream).
bool makeCoverArtMp3(const QString &path, double seconds, QString *log = nullptr);
// An indexed video (as makeIndexedVideo) of seconds at fps with a sine tone at
// sampleRate (stereo) lasting as long; the codec arguments name both codecs
// (e.g. {"-c:v", "libx264", "-c:a", "aac"}).
bool makeIndexedVideoWithAudio(const QString &path, double seconds, int fps, int sampleRate,
                               const QStringList &codecArguments, QString *log = nullptr);
// A moving test picture with a 440 Hz sine tone, as the main window's tests
// play: video and tone last as long; the codecs are those of a camera's file
// when h264 is wanted and ffmpeg has libx264, a plain fallback otherwise.
struct ToneVideo
{
    QString pattern = QStringLiteral("testsrc"); // lavfi source, e.g. "testsrc2"
    int width = 320;
    int height = 240;
    double seconds = 8.0;
    bool h264 = true;
    QStringList h264Options; // after "-c:v libx264", e.g. {"-preset", "veryfast"}
    QStringList mpeg4Options; // after "-c:v mpeg4", e.g. {"-q:v", "4"}
    int timeoutMs = 120000;
};
// Makes the video at pathWithoutSuffix plus ".mp4" (H.264, yuv420p, AAC) or
// ".mkv" (MPEG-4 part 2, PCM) at 25 fps; *madePath gets the path.
bool makeToneVideo(const QString &pathWithoutSuffix, const ToneVideo &video, QString *madePath,
                   QString *log = nullptr);
// A plain picture of one colour (a lavfi colour name such as "white"), 25 fps,
// with a sine tone (mono, 44100 Hz) when withSound; codecs by the file name.
bool makeColorVideo(const QString &path, double seconds, const QString &color, int width, int height,
                    bool withSound, QString *log = nullptr);
// One still picture of a colour; the format follows from the name (jpg, png).
bool makeStillImage(const QString &path, const QString &color, int width, int height, QString *log = nullptr);
// A Matroska file holding only a subtitle stream.
bool makeSubtitleOnly(const QString &path, QString *log = nullptr);

} // namespace ZKMediaFixtures
