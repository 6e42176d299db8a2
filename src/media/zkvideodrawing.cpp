/*
 * Keeps freehand strokes drawn over a video in a sorted map from 50 ms frame keys to point lists,
 * and paints them into a 320-pixel-wide indexed image whose height follows the aspect ratio.
 * addPoint and the clear calls edit m_frames and m_pointCount, then restart a 100 ms single-shot
 * timer, so changed() fires once after a burst of edits. render replays frames from the last key
 * it painted up to the current time, and rebuilds from a blank image when time moves back or the
 * image was wiped. toByteArray and fromByteArray write and read a big-endian stream that gCompress
 * and gUncompress wrap.
 */
#include "zkvideodrawing.h"

#include "zkcompress.h"

#include <QPainter>

#include <cmath>

namespace {

const quint32 kStreamVersion = 2;
// Two bytes x, two bytes y, one byte colour, one byte size.
const int kPointBytes = 6;
const int kLargestPresetRadius = 99;
const double kBrushFactor = 1.08;
// Every colour-table entry outside the palette: fully transparent.
const QRgb kTransparentEntry = 0x00000013;

// Big-endian reader over bytes: a value that would run past the end reads as
// 0 and leaves the position where it was.
class BigEndianReader
{
public:
    // Holds a reference, so the array must outlive the reader.
    explicit BigEndianReader(const QByteArray &data) : m_data(data) {}

    bool atEnd() const { return m_pos >= m_data.size(); }
    qint64 remaining() const { return atEnd() ? 0 : m_data.size() - m_pos; }

    quint32 readUInt32() { return quint32(read(4)); }
    quint16 readUInt16() { return quint16(read(2)); }
    quint8 readUInt8() { return quint8(read(1)); }

private:
    quint64 read(int bytes)
    {
        // A short tail leaves m_pos unchanged, so every later read also returns 0 and a truncated
        // stream ends as a zero count.
        if (m_pos + bytes > m_data.size())
            return 0;
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(m_data.at(m_pos + i));
        m_pos += bytes;
        return value;
    }

    const QByteArray &m_data;
    qint64 m_pos = 0;
};

void appendUInt32(QByteArray &out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void appendUInt16(QByteArray &out, quint16 value)
{
    const char bytes[2] = {char(value >> 8), char(value)};
    out.append(bytes, 2);
}

// A grid coordinate truncated toward zero and kept in 16 bits.
quint16 gridCoordinate(double value)
{
    // Written as a negated comparison so that NaN also maps to 0.
    if (!(value > 0.0))
        return 0;
    if (value >= 65535.0)
        return 65535;
    return quint16(int(value));
}

} // namespace

qint64 drawingFrameKey(const double &seconds)
{
    // Example: 1.234 s gives 24.68, truncated to key 24.
    const double scaled = seconds * 20.0;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 4294967295.0)
        return 0xFFFFFFFFll;
    return qint64(scaled);
}

QBitArray circleBrushMask(int r, double factor)
{
    if (r < 0)
        return QBitArray();
    const int d = 2 * r + 1;
    QBitArray mask(d * d);
    // Example: for r = 1 the limit is 1.08, so the four corners (1 + 1 = 2) fall outside and the
    // mask is a 5-bit plus shape.
    const double limit = double(r) * double(r) * factor;
    int bit = 0;
    for (int j = -r; j <= r; ++j) {
        for (int k = -r; k <= r; ++k) {
            if (double(j * j + k * k) <= limit)
                mask.setBit(bit);
            ++bit;
        }
    }
    return mask;
}

ZKVideoDrawing::ZKVideoDrawing(QObject *parent) : QObject(parent)
{
    m_palette = standardDrawingPalette();
    m_width = 320;
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(100);
    m_changeTimer.setTimerType(Qt::PreciseTimer); // never early: callers rely on the quiet time
    connect(&m_changeTimer, &QTimer::timeout, this, &ZKVideoDrawing::changed);
    createBrushMasks();
}

ZKVideoDrawing::~ZKVideoDrawing() = default;

bool ZKVideoDrawing::isClearMarker(const QList<Point> &points)
{
    return points.size() == 1 && points.first().size == 0;
}

void ZKVideoDrawing::createBrushMasks()
{
    // Sizes 2 to 199 halve into these radii, so most strokes never build a mask while drawing.
    for (int r = 1; r <= kLargestPresetRadius; ++r)
        m_brushMasks.insert(r, circleBrushMask(r, kBrushFactor));
}

const QBitArray &ZKVideoDrawing::brushMask(int radius)
{
    // Stored bytes may hold sizes above the preset masks (up to 255): their
    // masks are made when first needed.
    auto it = m_brushMasks.find(radius);
    if (it == m_brushMasks.end())
        it = m_brushMasks.insert(radius, circleBrushMask(radius, kBrushFactor));
    // The reference stays valid only until the next insert into m_brushMasks.
    return it.value();
}

void ZKVideoDrawing::setAspectRatio(double aspectRatio)
{
    if (std::isfinite(aspectRatio) && aspectRatio > 0.0)
        m_aspectRatio = aspectRatio;
}

void ZKVideoDrawing::addPoint(const double &time, float x, float y, quint8 colour, quint8 size)
{
    if (m_readOnly)
        return;
    // The negated tests also reject NaN coordinates.
    if (!(x >= 0.0f && x <= 1.0f) || !(y >= 0.0f && y <= 1.0f))
        return;
    // At the limit the point is dropped and only the signal is emitted.
    if (m_maximumPointCount != 0 && m_pointCount >= m_maximumPointCount) {
        emit maximumPixelCountReached();
        return;
    }
    const qint64 key = drawingFrameKey(time);
    Point point;
    point.x = gridCoordinate(float(m_width) * x);
    // Example: x = y = 0.5 at 16:9 gives grid point (160, 90).
    point.y = gridCoordinate(float(m_width) * y / m_aspectRatio);
    point.colour = colour;
    point.size = size;
    m_frames[key].append(point);
    ++m_pointCount;
    // Moving the mark before this frame makes the next render walk the frame from its first point
    // rather than skip the points it counted as painted.
    if (m_lastRenderedKey == key)
        m_lastRenderedKey = key - 1;
    m_changeTimer.start();
}

void ZKVideoDrawing::clearFrame(double start, double end)
{
    if (end == -1)
        end = start;
    const qint64 s = drawingFrameKey(start);
    const qint64 e = drawingFrameKey(end);

    // operator[] creates the frame if missing; its points, whatever their number, become one clear
    // marker.
    QList<Point> &first = m_frames[s];
    m_pointCount = qMax<qint64>(0, m_pointCount - first.size());
    first.clear();
    first.append(Point());
    ++m_pointCount;
    // A null image has the wrong size, so the next render starts over from key 0.
    wipeRenderImage();

    // Example: clearFrame(1.0, 2.0) marks key 20 and erases keys 21 to 40; an end before the start
    // erases nothing.
    auto it = m_frames.upperBound(s);
    while (it != m_frames.end() && it.key() <= e) {
        m_pointCount = qMax<qint64>(0, m_pointCount - it.value().size());
        it = m_frames.erase(it);
    }
    m_changeTimer.start();
}

void ZKVideoDrawing::clearAll()
{
    m_frames.clear();
    m_pointCount = 0;
    wipeRenderImage();
    m_changeTimer.start();
}

void ZKVideoDrawing::compactClearMarkers()
{
    // Starting as true drops markers ahead of any drawing. Example: a marker at 10, drawing at 20,
    // markers at 30 and 40 leaves 20 and 30.
    bool cleared = true;
    auto it = m_frames.begin();
    while (it != m_frames.end()) {
        if (!isClearMarker(it.value())) {
            cleared = false;
            ++it;
        } else if (cleared) {
            m_pointCount = qMax<qint64>(0, m_pointCount - it.value().size());
            it = m_frames.erase(it);
        } else {
            cleared = true;
            ++it;
        }
    }
}

void ZKVideoDrawing::wipeRenderImage()
{
    m_renderImage = QImage();
}

void ZKVideoDrawing::plot(const Point &point)
{
    const int w = m_renderImage.width();
    const int h = m_renderImage.height();
    const int x = point.x;
    const int y = point.y;
    // Coordinates are unsigned, so only the far edges need checking.
    if (x >= w || y >= h)
        return;
    if (point.size <= 1) {
        m_renderImage.scanLine(y)[x] = point.colour;
        return;
    }
    // Example: size 5 gives r = 2 and a 5 x 5 mask centred on the point; size 4 also gives r = 2.
    const int r = point.size / 2;
    const int d = 2 * r + 1;
    const QBitArray &mask = brushMask(r);
    for (int j = 0; j < d; ++j) {
        const int py = y - r + j;
        if (py < 0 || py >= h)
            continue;
        uchar *line = m_renderImage.scanLine(py);
        for (int i = 0; i < d; ++i) {
            const int px = x - r + i;
            if (px < 0 || px >= w || !mask.testBit(j * d + i))
                continue;
            line[px] = point.colour;
        }
    }
}

void ZKVideoDrawing::render(const double &time, QPainter *painter, const QRect &target,
                            const ZKDrawingCursor &cursor)
{
    // At 16:9 this is 320 x 180; an aspect above 320 gives height 0 and a null image, so only the
    // cursor is painted.
    const QSize wanted(m_width, int(m_width / m_aspectRatio));
    if (m_renderImage.size() != wanted) {
        m_lastRenderedKey = 0;
        m_renderImage = QImage(wanted, QImage::Format_Indexed8);
    }
    const qint64 k = drawingFrameKey(time);

    if (!m_renderImage.isNull()) {
        // A key of 0 means nothing is painted yet; a key above k means time went back, and since
        // clears cannot be undone incrementally the image is rebuilt from the start.
        if (m_lastRenderedKey == 0 || m_lastRenderedKey > k) {
            QList<QRgb> table(256, kTransparentEntry);
            for (auto it = m_palette.cbegin(); it != m_palette.cend(); ++it)
                table[it.key()] = it.value().rgb();
            m_renderImage.setColorTable(table);
            m_renderImage.fill(0);
            m_lastRenderedKey = 0;
            // Nothing of any frame is on the fresh image.
            m_lastRenderedCount = 0;
        }

        const qint64 from = m_lastRenderedKey;
        int n = 0;
        // lowerBound includes the frame at from, whose first m_lastRenderedCount points are
        // already on the image.
        for (auto it = m_frames.lowerBound(from); it != m_frames.cend() && it.key() <= k; ++it) {
            // After the loop n holds the count of the last frame walked, which is the frame at k
            // or before it.
            n = 0;
            const QList<Point> &points = it.value();
            if (isClearMarker(points)) {
                m_renderImage.fill(0);
                n = 1;
                continue;
            }
            for (const Point &point : points) {
                ++n;
                if (it.key() == from && n <= m_lastRenderedCount)
                    continue;
                // A frame cleared and then drawn in again starts with its clear point.
                if (n == 1 && point.size == 0)
                    m_renderImage.fill(0);
                else
                    plot(point);
            }
        }
        // When no frame lies in range, n is 0 and the next call walks from k with nothing skipped.
        m_lastRenderedKey = k;
        m_lastRenderedCount = n;

        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(target, m_renderImage);
    }

    // A cursor at (0, 0) counts as no cursor.
    if (cursor.position != QPointF(0.0, 0.0)) {
        // Scales grid pixels to target pixels: brush size 10 on a 1280-pixel target gives a
        // 40-pixel circle.
        const int d = cursor.brushSize * target.width() / m_width;
        const int cx = int(cursor.position.x() * target.width() + target.left());
        const int cy = int(cursor.position.y() * target.height() + target.top());
        painter->save();
        // Difference mode keeps the outline visible over light and dark video.
        painter->setCompositionMode(QPainter::CompositionMode_Difference);
        painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
        painter->setPen(QPen(Qt::black));
        painter->drawEllipse(QRectF(cx - d / 2.0, cy - d / 2.0, d, d));
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->restore();
    }
}

QList<ZKVideoDrawing::Interval> ZKVideoDrawing::drawingIntervals(double end) const
{
    QList<Interval> raw;
    bool open = false;
    double start = 0.0;
    for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it) {
        // Keys convert back to seconds at 20 per second.
        const double t = double(it.key()) / 20.0;
        const bool marker = isClearMarker(it.value());
        if (!open && !marker) {
            open = true;
            start = t;
        } else if (open && marker) {
            open = false;
            raw.append(Interval{start, t});
        }
    }
    if (open)
        raw.append(Interval{start, end});

    QList<Interval> merged;
    for (const Interval &interval : raw) {
        // Example: [1, 3] and [4.5, 6] are 1.5 s apart and become [1, 6].
        if (!merged.isEmpty() && interval.start - merged.last().end < 2.0)
            merged.last().end = interval.end;
        else
            merged.append(interval);
    }
    return merged;
}

QByteArray ZKVideoDrawing::toByteArray() const
{
    if (m_frames.isEmpty())
        return QByteArray();
    QByteArray stream;
    // Layout: version, frame count, then per frame key, point count and 6-byte points. One frame
    // of two points is 28 bytes before compression; the reserve is capped at 16 MiB.
    stream.reserve(8 + int(qMin<qint64>(m_pointCount * kPointBytes + m_frames.size() * 8, 1 << 24)));
    appendUInt32(stream, kStreamVersion);
    appendUInt32(stream, quint32(m_frames.size()));
    for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it) {
        appendUInt32(stream, quint32(it.key()));
        appendUInt32(stream, quint32(it.value().size()));
        for (const Point &point : it.value()) {
            appendUInt16(stream, point.x);
            appendUInt16(stream, point.y);
            stream.append(char(point.colour));
            stream.append(char(point.size));
        }
    }
    return gCompress(stream, 9);
}

bool ZKVideoDrawing::fromByteArray(const QByteArray &bytes)
{
    // Cleared first, so a failed read leaves only what was read before the damage.
    clearAll();
    const QByteArray data = gUncompress(bytes);
    BigEndianReader reader(data);

    if (reader.readUInt32() != kStreamVersion)
        return false;
    const quint32 frameCount = reader.readUInt32();
    if (frameCount == 0)
        return false;

    bool complete = true;
    for (quint32 f = 0; f < frameCount; ++f) {
        const qint64 key = reader.readUInt32();
        const quint32 count = reader.readUInt32();
        // A zero count also appears when the stream ends early, because the reader then returns 0.
        if (count == 0) {
            complete = false;
            break;
        }
        // Grows with the bytes actually there, never with the stated count.
        QList<Point> points;
        // Bounded by the bytes left, so a huge stated count cannot allocate past the data.
        while (quint32(points.size()) < count && reader.remaining() >= kPointBytes) {
            Point point;
            point.x = reader.readUInt16();
            point.y = reader.readUInt16();
            point.colour = reader.readUInt8();
            point.size = reader.readUInt8();
            points.append(point);
        }
        if (quint32(points.size()) < count) {
            complete = false;
            break;
        }
        // A key given twice: the later frame replaces the earlier one.
        auto existing = m_frames.find(key);
        if (existing != m_frames.end())
            m_pointCount -= existing.value().size();
        m_frames.insert(key, points);
        // Here count equals points.size(), because a shorter list has already left the loop.
        m_pointCount += count;
    }
    m_changeTimer.start();
    return complete;
}
