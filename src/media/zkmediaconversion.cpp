/*
 * Free functions with no state: each maps its arguments to a result, so any thread may call them.
 */
#include "zkmediaconversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZKMediaConversion {

QSize outputSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QSize(std::max(width, 0), std::max(height, 0));
    if (width <= kMaxOutputWidth && height <= kMaxOutputHeight)
        return QSize(width, height);
    // Integer division picks the factor: 4000x2000 gives max(3, 2, 1) = 3, hence 1333x667; 1333 is
    // not a multiple of 4, so the width becomes 1332 and the height 666 (667 * 1332 / 1333,
    // truncated).
    const int factor = std::max({width / kMaxOutputWidth, height / kMaxOutputHeight, 1});
    int outWidth = static_cast<int>(std::lround(double(width) / factor));
    int outHeight = static_cast<int>(std::lround(double(height) / factor));
    if (outWidth % 4 != 0) {
        const int roundedWidth = outWidth - outWidth % 4;
        outHeight = static_cast<int>(double(roundedWidth) / outWidth * outHeight);
        outWidth = roundedWidth;
    }
    return QSize(outWidth, outHeight);
}

int rgbStride(int width)
{
    // Example: width 5 is 15 bytes, padded to 16.
    return (std::max(width, 0) * 3 + 3) & ~3;
}

int slotStride(int width)
{
    // Example: width 1000 becomes 1024 pixels, 3072 bytes; width 5 becomes 32 pixels, 96 bytes,
    // rounded up to 128.
    const int pixels = (std::max(width, 0) + 31) & ~31;
    return (pixels * 3 + 63) & ~63;
}

int videoRingCapacity(double frameRate)
{
    double rate = frameRate;
    if (!std::isfinite(rate) || rate < 10.0)
        rate = 100.0;
    rate = std::min(rate, 120.0);
    // Two seconds at the rate, times 1.5: 30 fps gives 90 slots, 5 fps 300, 200 fps 360.
    return static_cast<int>(rate * 2 * 1.5);
}

void stretchSamples(qint16 *dst, int dstCount, const qint16 *src, int srcCount, int channels)
{
    if (dstCount <= 0)
        return;
    if (channels <= 0 || srcCount <= 0) {
        std::memset(dst, 0, sizeof(qint16) * static_cast<size_t>(dstCount));
        return;
    }
    if (dstCount == srcCount) {
        std::memcpy(dst, src, sizeof(qint16) * static_cast<size_t>(srcCount));
        return;
    }
    const qint64 inFrames = srcCount / channels;
    const qint64 outFrames = dstCount / channels;
    // A count that is not a multiple of the channels leaves a partial frame.
    for (int i = static_cast<int>(outFrames * channels); i < dstCount; ++i)
        dst[i] = 0;
    if (inFrames == 0) {
        std::memset(dst, 0, sizeof(qint16) * static_cast<size_t>(outFrames * channels));
        return;
    }
    // Input frame f lands on output frame f * outFrames / inFrames; output frames skipped between
    // two landings repeat the earlier one, and frames after the last landing repeat the last
    // input. For example 2 input frames to 4: they land on 0 and 2, frame 1 copies 0, frame 3
    // copies input 1. When shrinking, several inputs land on one output and the last of them wins.
    for (int c = 0; c < channels; ++c) {
        qint64 previous = -1;
        for (qint64 f = 0; f < inFrames; ++f) {
            const qint64 k = f * outFrames / inFrames;
            const qint16 value = src[f * channels + c];
            for (qint64 gap = previous + 1; previous >= 0 && gap < k; ++gap)
                dst[gap * channels + c] = dst[previous * channels + c];
            if (k < outFrames)
                dst[k * channels + c] = value;
            previous = k;
        }
        const qint16 last = src[(inFrames - 1) * channels + c];
        for (qint64 k = previous + 1; k < outFrames; ++k)
            dst[k * channels + c] = last;
    }
}

double displayRotation(const qint32 matrix[9])
{
    const double m0 = matrix[0] / 65536.0;
    const double m1 = matrix[1] / 65536.0;
    const double m3 = matrix[3] / 65536.0;
    const double m4 = matrix[4] / 65536.0;
    const double s0 = std::hypot(m0, m3);
    const double s1 = std::hypot(m1, m4);
    // Each column is divided by its length, so a scaled matrix yields the same angle as a pure
    // rotation.
    if (s0 == 0.0 || s1 == 0.0)
        return std::nan("");
    return std::atan2(m1 / s1, m0 / s0) * 180.0 / M_PI;
}

double gainForVolume(double volume)
{
    const double v = std::max(volume, 0.0);
    // Linear up to 79 at volume 1, then 30 more per unit up to 2, truncated and read as hundredths
    // of a radian: volume 1 gives tan(0.79) ≈ 1.01, 0.5 gives tan(0.39) ≈ 0.41, 2 gives tan(1.09)
    // ≈ 1.92.
    const double a = v <= 1.0 ? 79.0 * v : 79.0 + 30.0 * (std::min(v, 2.0) - 1.0);
    return std::tan(std::trunc(a) / 100.0);
}

int sampleLimit(double gain)
{
    // Gain 2 gives 16383, since 16383 * 2 still fits in 16 bits; gains up to 1 cannot push a
    // sample past full scale.
    if (gain > 1.0)
        return static_cast<int>(32767.0 / gain);
    return 32767;
}

} // namespace ZKMediaConversion
