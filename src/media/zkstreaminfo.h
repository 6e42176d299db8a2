#pragma once

#include <QtGlobal>

// One stream of a probed media file. Only the fields of the stream's kind
// carry meaning.
struct ZKStreamInfo
{
    enum Type { Other = -1, Video = 0, Audio = 1 };

    int index = -1;           // FFmpeg stream index
    int type = Other;         // Video, Audio or Other
    int codecId = 0;          // AVCodecID
    double duration = -1;     // seconds
    int width = -1;           // video
    int height = -1;          // video
    double frameRate = 0;     // video, frames per second (0 when unknown)
    int channels = 0;         // audio
    qint64 sampleRate = 0;    // audio, samples per second
    int sampleFormat = -1;    // audio, AVSampleFormat
};
