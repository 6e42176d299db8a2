#pragma once

#include "zkdrawingcursor.h"
#include "zkdrawingpalette.h"

#include <QBitArray>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QTimer>

class QPainter;

// Frame key of a media time: seconds x 20 truncated toward zero (one frame per
// 50 ms). Negative and undefined times give 0; keys stop at 0xFFFFFFFF, the
// largest the stored form holds.
qint64 drawingFrameKey(const double &seconds);

// Disc of radius r: (2r + 1)^2 bits row by row, rows j and columns k from -r
// to r, set where j^2 + k^2 <= r^2 x factor.
QBitArray circleBrushMask(int r, double factor);

// Freehand drawing over the video of one timeline, kept per 50 ms frame of
// media time. Everything drawn stays visible from its time on until a clear
// marker wipes it. Renders incrementally into a small indexed image and is
// stored as a compressed big-endian byte form (toByteArray / fromByteArray).
class ZKVideoDrawing : public QObject
{
    Q_OBJECT

public:
    struct Point
    {
        quint16 x = 0;     // column on the grid, 0 to 320
        quint16 y = 0;     // row on the grid, 0 to 320 / aspect ratio
        quint8 colour = 0; // palette index 1 to 16; 0 erases
        quint8 size = 0;   // brush diameter in grid pixels; 0 marks a clear
    };

    struct Interval
    {
        double start = -1.0; // seconds
        double end = -1.0;
        bool isValid() const { return start >= 0.0 && end >= 0.0 && start <= end; }
    };

    explicit ZKVideoDrawing(QObject *parent = nullptr);
    ~ZKVideoDrawing() override;

    // x and y normalised to the picture (0 to 1). Adds nothing while read-only.
    void addPoint(const double &time, float x, float y, quint8 colour, quint8 size);
    // Puts a clear marker in the frame of start and removes the frames after it
    // up to the frame of end (end -1 means start).
    void clearFrame(double start, double end = -1);
    void clearAll();
    // Drops clear markers that come first or directly follow another one.
    void compactClearMarkers();

    // Paints the drawing as it stands at the time, scaled into target, and the
    // brush cursor when the cursor has a position.
    void render(const double &time, QPainter *painter, const QRect &target, const ZKDrawingCursor &cursor);

    // Stretches of media time that show a drawing; intervals less than 2 s
    // apart are merged. One still open at the last frame ends at end.
    QList<Interval> drawingIntervals(double end) const;

    // Empty for an empty drawing, else the gzip (level 9) of the stream.
    QByteArray toByteArray() const;
    // Replaces the drawing with the stored bytes; false on damaged bytes, in
    // which case the frames read before the damage stay.
    bool fromByteArray(const QByteArray &bytes);

    // Width / height of the picture shown; fixes the grid height. Values that
    // are not finite and positive are ignored.
    void setAspectRatio(double aspectRatio);
    double aspectRatio() const { return m_aspectRatio; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    // 0 means no limit.
    void setMaximumPixelCount(qint64 count) { m_maximumPointCount = count; }
    qint64 maximumPixelCount() const { return m_maximumPointCount; }
    // Stored points, clear markers included.
    qint64 pointCount() const { return m_pointCount; }

    // The points of every frame by key, in the order drawn.
    const QMap<qint64, QList<Point>> &frames() const { return m_frames; }

signals:
    void changed();
    void maximumPixelCountReached();

private:
    static bool isClearMarker(const QList<Point> &points);
    void createBrushMasks();
    const QBitArray &brushMask(int radius);
    void plot(const Point &point);
    void wipeRenderImage();

    QMap<qint64, QList<Point>> m_frames;
    bool m_readOnly = false;
    double m_aspectRatio = 16.0 / 9.0;
    int m_width = 320;
    QMap<quint8, QColor> m_palette;
    QImage m_renderImage;
    qint64 m_lastRenderedKey = 0;
    int m_lastRenderedCount = 0;
    QTimer m_changeTimer;
    QHash<int, QBitArray> m_brushMasks;
    qint64 m_pointCount = 0;
    qint64 m_maximumPointCount = 0;
};
