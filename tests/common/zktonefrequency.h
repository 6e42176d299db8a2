#pragma once

#include <QtGlobal>

namespace ZKTest {

// The frequency of a steady tone, from its rising zero crossings; 0 for
// fewer than two samples or no rate.
inline double toneFrequency(const qint16 *samples, qint64 count, int sampleRate)
{
    if (!samples || count < 2 || sampleRate <= 0)
        return 0.0;
    qint64 crossings = 0;
    for (qint64 i = 1; i < count; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    }
    return double(crossings) * sampleRate / double(count);
}

} // namespace ZKTest
