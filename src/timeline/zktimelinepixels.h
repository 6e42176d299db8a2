#pragma once

#include <cmath>

namespace ZKTimelinePixels {

// (int)value, kept within a range that painting and QRect arithmetic handle,
// so far-off times stay defined.
inline int toPixel(double value)
{
    constexpr double limit = 1 << 24;
    if (std::isnan(value) || value <= -limit)
        return -static_cast<int>(limit);
    if (value >= limit)
        return static_cast<int>(limit);
    return static_cast<int>(value);
}

} // namespace ZKTimelinePixels
