#pragma once

#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

// The text av_strerror gives for an FFmpeg error code (at most 1023
// characters). Safe to call from several threads at once.
QString ffmpegErrorText(int code);

// "NOPTS" for AV_NOPTS_VALUE, else ts times the time base with "%.6g".
QString ffmpegTimestampText(qint64 ts, AVRational timeBase);

// The name FFmpeg gives a sample format number (e.g. "fltp"); empty for a
// number FFmpeg knows no name for.
QString ffmpegSampleFormatName(int format);
