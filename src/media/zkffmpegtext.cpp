/*
 * Turns FFmpeg error codes, timestamps and sample format numbers into QStrings for display.
 */
#include "zkffmpegtext.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

QString ffmpegErrorText(int code)
{
    // Zeroed so the buffer holds a terminated string even before av_strerror writes into it.
    char buffer[1024] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

QString ffmpegTimestampText(qint64 ts, AVRational timeBase)
{
    if (ts == AV_NOPTS_VALUE)
        return QStringLiteral("NOPTS");
    // With ts 180000 and time base 1/90000 the result is "2"; %.6g keeps six significant digits.
    return QString::asprintf("%.6g", av_q2d(timeBase) * double(ts));
}

QString ffmpegSampleFormatName(int format)
{
    // av_get_sample_fmt_name checks the range itself; a negative number is
    // AV_SAMPLE_FMT_NONE or worse.
    if (format < 0)
        return QString();
    const char *name = av_get_sample_fmt_name(AVSampleFormat(format));
    return name ? QString::fromLatin1(name) : QString();
}
