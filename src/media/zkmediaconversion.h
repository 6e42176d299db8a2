#pragma once

#include <QSize>
#include <QtGlobal>

// Pure arithmetic of the player's output side: picture size and layout, ring
// sizes, sample stretching and the volume curve.
namespace ZKMediaConversion {

// Largest picture that enters the video ring.
constexpr int kMaxOutputWidth = 1280;
constexpr int kMaxOutputHeight = 720;

// Size of the converted picture for a decoded picture of the given size: a
// picture over the limits is divided by an integer factor, and a width that is
// then not a multiple of 4 is rounded down to one with the height following.
QSize outputSize(int width, int height);

// Bytes per line of a 24-bit RGB picture of that width, padded to 4 bytes.
int rgbStride(int width);

// Bytes per line of a 24-bit RGB picture in a video ring slot: room for a
// multiple of 32 pixels, rounded up to 64 bytes. The scaler converts straight
// into the slot and its vector code works on whole groups of pixels: on a
// tighter line it leaves the last pixels of a line unconverted or writes past
// the line. A multiple of 4, so the slot reads as a QImage of that stride.
int slotStride(int width);

// Slots of the video ring for a stream's frame rate: three seconds of pictures;
// 100 frames per second assumed for rates below 10 or not finite, and rates
// above 120 counted as 120.
int videoRingCapacity(double frameRate);

// Changes the length of interleaved samples from srcCount to dstCount samples
// (channels interleaved) by nearest neighbour, per channel.
void stretchSamples(qint16 *dst, int dstCount, const qint16 *src, int srcCount, int channels);

// Rotation in degrees given by a 3x3 display matrix (16.16 fixed point);
// NaN when the matrix has no scale.
double displayRotation(const qint32 matrix[9]);

// Output gain of a stream volume (0 to 2; 1 is normal).
double gainForVolume(double volume);

// Largest sample magnitude that the gain does not push past full scale.
int sampleLimit(double gain);

// One sample through the gain, saturated at +-32767.
inline int applyGain(int sample, double gain, int limit)
{
    if (sample > limit)
        return 32767;
    if (sample < -limit)
        return -32767;
    return static_cast<int>(sample * gain);
}

} // namespace ZKMediaConversion
