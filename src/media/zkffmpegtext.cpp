#include "zkffmpegtext.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

QString ffmpegErrorText(int code)
{
    char buffer[1024] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

QString ffmpegTimestampText(qint64 ts, AVRational timeBase)
{
    if (ts == AV_NOPTS_VALUE)
        return QStringLiteral("NOPTS");
    return QString::asprintf("%.6g", av_q2d(timeBase) * double(ts));
}
