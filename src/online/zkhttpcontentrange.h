#pragma once

#include <QtGlobal>

// Byte positions of a reply's "Content-Range" (or "Range") field as the server
// wrote them; end is inclusive, total the complete length.
struct ZKHttpContentRange
{
    qint64 start = 0;
    qint64 end = 0;
    qint64 total = -1;
};
