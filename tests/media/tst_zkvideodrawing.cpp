/*
 * Qt Test suite that pins down ZKVideoDrawing: how seconds map to frame keys at 20 per second, and
 * how fractional positions land on a grid 320 units wide. It also covers how points, clear markers
 * and the pixel limit are stored, how the gzip byte form is written and read back, and how frames
 * are painted up to a given time. Most tests build a Drawing, feed it addPoint and clearFrame
 * calls, then check frames(), pointCount() or pixels taken from renderAt. The byte tests compare
 * against a hand-written stream and against gzip made by a Python helper, so they depend on
 * ZKTest::runPython succeeding. pointsInFrames is used throughout to check that pointCount()
 * agrees with the stored frames after every kind of change.
 */
#include <QtTest>

#include "zkcompress.h"
#include "zktestpython.h"
#include "zkvideodrawing.h"

#include <QPainter>

#include <cmath>
#include <limits>

namespace {

using Keys = QList<qint64>;

// Opaque 0xAARRGGBB colours; kRed equals palette entry 5 (#ff0000) and kWhite entry 1, which is
// how render tests recognise what was painted.
const QRgb kRed = 0xffff0000;
const QRgb kBlack = 0xff000000;
const QRgb kWhite = 0xffffffff;

// A drawing on a 320 x 180 grid (16:9).
struct Drawing : ZKVideoDrawing
{
    // The grid height is 320 divided by the aspect ratio, so 16:9 gives 180 rows; addPointGrid
    // shows 1.0 landing on y 180, and renderScaledAndAspect shows 4:3 giving 240.
    Drawing() { setAspectRatio(16.0 / 9.0); }
};

// The stream of the reference drawing below, written out by hand.
const char kReferenceStream[] =
    "00000002" "00000003"
    "00000019" "00000002" "00a0005a050a" "005000b41002"
    "0000003c" "00000001" "000000000000"
    "000007d0" "00000001" "014000000104";

// Frame 25: (160, 90) red size 10 and (80, 180) colour 16 size 2; a clear
// marker in frame 60; frame 2000: (320, 0) white size 4.
void drawReference(ZKVideoDrawing &drawing)
{
    // Each call turns seconds into a key at 20 per second and fractions into grid units: 1.26 s is
    // key 25 (0x19), and (0.5, 0.5) is (160, 90), stored in kReferenceStream as 00a0 005a with
    // colour 05 and size 0a.
    drawing.addPoint(1.26, 0.5f, 0.5f, 5, 10);
    drawing.addPoint(1.27, 0.25f, 1.0f, 16, 2);
    // clearFrame stores one all-zero point as its marker, which appears in the stream as frame
    // 0x3c (60) holding the single point 000000000000.
    drawing.clearFrame(3.0);
    // 100 s is key 2000 (0x7d0); x 1.0 becomes 320, one past the last image column, which
    // renderEdges shows is stored but not drawn.
    drawing.addPoint(100.0, 1.0f, 0.0f, 1, 4);
}

// The gzip (level 9) Python makes of the bytes given in hexadecimal.
QByteArray pythonGzip(const QByteArray &hex)
{
    QByteArray out;
    QString errors;
    // wbits=31 makes zlib write a gzip header and trailer around the level 9 deflate data; the
    // result comes back as hex on standard output and is decoded below.
    const bool ok = ZKTest::runPython(
        QStringLiteral("import sys,zlib; sys.stdout.write(zlib.compress(bytes.fromhex(sys.argv[1]), 9, wbits=31).hex())"),
        {QString::fromLatin1(hex)}, &out, &errors);
    // On failure only a warning is logged, so callers such as storedBytes must check for an empty
    // result themselves.
    if (!ok)
        qWarning() << "python failed:" << errors;
    return QByteArray::fromHex(out);
}

// Counts the points actually held in frames(), so tests can check that pointCount() agrees with
// them after every add, clear, compaction and read.
qint64 pointsInFrames(const ZKVideoDrawing &drawing)
{
    qint64 count = 0;
    for (const auto &points : drawing.frames())
        count += points.size();
    return count;
}

// Paints the drawing at the given time over a filled background, using the whole image as the
// target. The default 320 x 180 size equals the 16:9 grid, so one grid unit is one pixel and grid
// coordinates can be checked directly. A default ZKDrawingCursor draws nothing, as renderCursor
// shows.
QImage renderAt(ZKVideoDrawing &drawing, double time, QRgb background = kBlack,
                const ZKDrawingCursor &cursor = ZKDrawingCursor(), const QSize &size = QSize(320, 180))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    drawing.render(time, &painter, image.rect(), cursor);
    // Ending the painter before the image is returned makes sure nothing is still being painted on
    // it.
    painter.end();
    return image;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies rows to the slot of the same
// name, which reads them with QFETCH.
class TestZKVideoDrawing : public QObject
{
    Q_OBJECT

private slots:
    void frameKey_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("key");
        // Keys count 50 ms frames and are truncated: 1.26 x 20 = 25.2 gives 25, while 1.2499 x 20
        // = 24.998 gives 24.
        QTest::newRow("1.26 s") << 1.26 << qint64(25);
        QTest::newRow("1.2499 s") << 1.2499 << qint64(24);
        QTest::newRow("zero") << 0.0 << qint64(0);
        QTest::newRow("one frame") << 0.05 << qint64(1);
        QTest::newRow("just under one frame") << 0.0499 << qint64(0);
        QTest::newRow("an hour") << 3600.0 << qint64(72000);
        // Negative and NaN times fall to key 0, and a key past 32 bits (1e12 x 20) is held at
        // 0xFFFFFFFF.
        QTest::newRow("negative") << -1.0 << qint64(0);
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        QTest::newRow("beyond 32 bits") << 1e12 << qint64(0xFFFFFFFFll);
    }
    void frameKey()
    {
        QFETCH(double, seconds);
        QFETCH(qint64, key);
        QCOMPARE(drawingFrameKey(seconds), key);
    }

    void brushMasks()
    {
        // Radius 1: a plus of five pixels.
        QBitArray plus(9);
        // The mask is row-major over (2r + 1) squared cells, so of nine bits, bit 4 is the centre
        // and bits 1, 3, 5 and 7 are its four neighbours.
        for (int bit : {1, 3, 4, 5, 7})
            plus.setBit(bit);
        QCOMPARE(circleBrushMask(1, 1.08), plus);
        // Radius 2: a diamond of thirteen, the corners (+-2, +-1) left out.
        QBitArray diamond(25);
        // Bit 12 is the centre of the 5 x 5 grid; the set cells are those with j^2 + k^2 <= 4, so
        // (+-2, 0) is in while (+-1, +-2) and the corners are out.
        for (int bit : {2, 6, 7, 8, 10, 11, 12, 13, 14, 16, 17, 18, 22})
            diamond.setBit(bit);
        QCOMPARE(circleBrushMask(2, 1.08), diamond);
        // Radius 5: j^2 + k^2 <= 27.
        const QBitArray disc = circleBrushMask(5, 1.08);
        // 11 x 11 = 121 bits for radius 5; only the number of set bits is compared, counted with
        // the same rule.
        QCOMPARE(disc.size(), 121);
        int expected = 0;
        for (int j = -5; j <= 5; ++j)
            for (int k = -5; k <= 5; ++k)
                expected += (j * j + k * k <= 27) ? 1 : 0;
        QCOMPARE(disc.count(true), qsizetype(expected));
    }

    void palette()
    {
        const QMap<quint8, QColor> palette = standardDrawingPalette();
        const QStringList names = {"#ffffff", "#c0c0c0", "#808080", "#000000", "#ff0000", "#800000",
                                   "#ffff00", "#808000", "#00ff00", "#008000", "#00ffff", "#008080",
                                   "#0000ff", "#000080", "#ff00ff", "#800080"};
        // Keys run from 1 to 16 with no entry 0; colour 0 paints transparent
        // (renderEraserAndMarker), and the render tests rely on 3 being grey, 5 red, 9 green and
        // 13 blue.
        QCOMPARE(palette.keys(), (QList<quint8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
        for (int i = 0; i < 16; ++i)
            QCOMPARE(palette.value(quint8(i + 1)).name(), names.at(i));
    }

    void addPointGrid()
    {
        Drawing drawing;
        drawing.addPoint(1.26, 0.5f, 0.5f, 5, 10);
        drawing.addPoint(1.2499, 1.0f, 1.0f, 3, 4);
        drawing.addPoint(1.26, 0.0f, 0.0f, 0, 2);
        // frames() lists keys in ascending order whatever order the points came in: the 1.2499 s
        // point (key 24) was added second but comes first.
        QCOMPARE(drawing.frames().keys(), (Keys{24, 25}));
        const auto &frame = drawing.frames().value(25);
        QCOMPARE(frame.size(), 2);
        QCOMPARE(frame.at(0).x, quint16(160));
        QCOMPARE(frame.at(0).y, quint16(90));
        QCOMPARE(frame.at(0).colour, quint8(5));
        QCOMPARE(frame.at(0).size, quint8(10));
        // Points in a frame keep the order they were added in, and colour 0 is stored like any
        // other colour.
        QCOMPARE(frame.at(1).colour, quint8(0));
        const ZKVideoDrawing::Point corner = drawing.frames().value(24).first();
        // 1.0 maps to 320 and 180, so the grid includes its far edges.
        QCOMPARE(corner.x, quint16(320));
        QCOMPARE(corner.y, quint16(180));
        QCOMPARE(drawing.pointCount(), qint64(3));

        // Truncated toward zero.
        Drawing square;
        square.setAspectRatio(1.0);
        // On a square grid the height is also 320: 0.999 x 320 = 319.68 gives 319, and 0.3337 x
        // 320 = 106.78 gives 106.
        square.addPoint(0.0, 0.999f, 0.3337f, 1, 2);
        QCOMPARE(square.frames().value(0).first().x, quint16(319));
        QCOMPARE(square.frames().value(0).first().y, quint16(106));
    }

    void addPointRefused_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("x below 0") << -0.01f << 0.5f << false;
        QTest::newRow("x above 1") << 1.01f << 0.5f << false;
        QTest::newRow("y below 0") << 0.5f << -0.01f << false;
        QTest::newRow("y above 1") << 0.5f << 1.5f << false;
        QTest::newRow("x not a number") << std::numeric_limits<float>::quiet_NaN() << 0.5f << false;
        QTest::newRow("read-only") << 0.5f << 0.5f << true;
    }
    void addPointRefused()
    {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(bool, readOnly);
        Drawing drawing;
        drawing.setReadOnly(readOnly);
        QCOMPARE(drawing.isReadOnly(), readOnly);
        QSignalSpy changed(&drawing, &ZKVideoDrawing::changed);
        QSignalSpy full(&drawing, &ZKVideoDrawing::maximumPixelCountReached);
        // A coordinate outside 0 to 1, a NaN, or a read-only drawing makes addPoint do nothing: no
        // frame is created and no signal fires.
        drawing.addPoint(2.0, x, y, 1, 2);
        QVERIFY(drawing.frames().isEmpty());
        QCOMPARE(drawing.pointCount(), qint64(0));
        // Waiting 200 ms outlasts the 100 ms delay of changed(), so a pending emission would have
        // shown up.
        QTest::qWait(200);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(full.count(), 0);
    }

    void maximumPointCount()
    {
        Drawing drawing;
        // Zero is the default and means no limit, as the last add after setting it back to 0
        // shows.
        QCOMPARE(drawing.maximumPixelCount(), qint64(0));
        drawing.setMaximumPixelCount(2);
        QSignalSpy full(&drawing, &ZKVideoDrawing::maximumPixelCountReached);
        drawing.addPoint(1.0, 0.1f, 0.1f, 1, 2);
        drawing.addPoint(1.0, 0.2f, 0.1f, 1, 2);
        QCOMPARE(full.count(), 0);
        // With the limit at 2, each refused add emits maximumPixelCountReached again, so two
        // refusals give two signals; the refused point at 2.0 does not even create frame 40.
        drawing.addPoint(1.0, 0.3f, 0.1f, 1, 2);
        drawing.addPoint(2.0, 0.3f, 0.1f, 1, 2);
        QCOMPARE(full.count(), 2);
        QCOMPARE(drawing.pointCount(), qint64(2));
        QCOMPARE(drawing.frames().keys(), (Keys{20}));
        drawing.setMaximumPixelCount(0);
        drawing.addPoint(2.0, 0.3f, 0.1f, 1, 2);
        QCOMPARE(drawing.pointCount(), qint64(3));
    }

    // changed() comes once, 100 ms after the last of a burst; compaction and accessors say nothing.
    void changedAfterBurst()
    {
        Drawing drawing;
        QSignalSpy changed(&drawing, &ZKVideoDrawing::changed);
        QElapsedTimer clock;
        clock.start();
        // Three edits 60 ms apart each restart the wait, so only one changed() follows, at least
        // 100 ms after the last edit; the check allows 95 ms for timer granularity.
        drawing.addPoint(1.0, 0.1f, 0.1f, 1, 2);
        QTest::qWait(60);
        drawing.clearFrame(2.0);
        QTest::qWait(60);
        drawing.addPoint(3.0, 0.1f, 0.1f, 1, 2);
        const qint64 lastCallMs = clock.elapsed();
        QVERIFY(changed.wait(1000));
        QVERIFY(clock.elapsed() - lastCallMs >= 95);
        QTest::qWait(200);
        QCOMPARE(changed.count(), 1);

        // Compaction keeps the marker at frame 40 here, because frame 20, which holds a point,
        // comes before it.
        drawing.compactClearMarkers();
        drawing.setAspectRatio(1.0);
        drawing.setReadOnly(false);
        drawing.setMaximumPixelCount(5);
        QTest::qWait(200);
        QCOMPARE(changed.count(), 1);

        drawing.clearAll();
        QVERIFY(changed.wait(1000));
        // After clearAll the drawing writes an empty array, which fromByteArray refuses, yet the
        // read still emits changed(), giving the third signal.
        QVERIFY(drawing.fromByteArray(drawing.toByteArray()) == false);
        QVERIFY(changed.wait(1000));
        QCOMPARE(changed.count(), 3);
    }

    void clearFrameRange()
    {
        Drawing drawing;
        for (double t : {9.9, 10.0, 10.05, 10.3, 10.5, 10.55}) {
            drawing.addPoint(t, 0.1f, 0.1f, 1, 2);
            drawing.addPoint(t, 0.2f, 0.1f, 1, 2);
        }
        // 9.9 s is key 198, 10.05 s is 201, 10.3 s is 206 and 10.55 s is 211; each frame holds two
        // points.
        QCOMPARE(drawing.frames().keys(), (Keys{198, 200, 201, 206, 210, 211}));
        QCOMPARE(drawing.pointCount(), qint64(12));
        // The range covers frames 200 to 210 inclusive: frames 200, 201, 206 and 210 are removed,
        // and a single all-zero marker point takes their place in frame 200, the start of the
        // range.
        drawing.clearFrame(10.0, 10.5);
        QCOMPARE(drawing.frames().keys(), (Keys{198, 200, 211}));
        const auto &marker = drawing.frames().value(200);
        QCOMPARE(marker.size(), 1);
        QCOMPARE(marker.first().x, quint16(0));
        QCOMPARE(marker.first().y, quint16(0));
        QCOMPARE(marker.first().colour, quint8(0));
        QCOMPARE(marker.first().size, quint8(0));
        // 12 - 8 removed + 1 marker.
        QCOMPARE(drawing.pointCount(), qint64(5));

        // One frame only; a missing frame is made.
        drawing.clearFrame(20.0);
        QCOMPARE(drawing.frames().keys(), (Keys{198, 200, 211, 400}));
        QCOMPARE(drawing.pointCount(), qint64(6));
        QCOMPARE(pointsInFrames(drawing), drawing.pointCount());

        drawing.clearAll();
        QVERIFY(drawing.frames().isEmpty());
        QCOMPARE(drawing.pointCount(), qint64(0));
    }

    void compactClearMarkers_data()
    {
        // Frames by time; a negative time means a clear marker at its absolute value.
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<Keys>("kept");
        QTest::newRow("marker before any drawing") << QList<double>{-1.0, 2.0} << Keys{40};
        QTest::newRow("two markers in a row") << QList<double>{1.0, -2.0, -3.0, 4.0} << Keys{20, 40, 80};
        QTest::newRow("three markers in a row") << QList<double>{1.0, -2.0, -3.0, -3.5, 4.0, -5.0} << Keys{20, 40, 80, 100};
        QTest::newRow("alternating") << QList<double>{1.0, -2.0, 3.0, -4.0} << Keys{20, 40, 60, 80};
        QTest::newRow("only markers") << QList<double>{-1.0, -2.0} << Keys{};
    }
    void compactClearMarkers()
    {
        QFETCH(QList<double>, times);
        QFETCH(Keys, kept);
        Drawing drawing;
        for (double t : times) {
            if (t < 0)
                drawing.clearFrame(-t);
            else
                drawing.addPoint(t, 0.5f, 0.5f, 1, 2);
        }
        // A marker survives only when the frame just before it holds drawing; leading markers and
        // every marker after the first in a run are removed. In the three-in-a-row row, frames 60
        // and 70 go while 40 and the trailing 100 stay.
        drawing.compactClearMarkers();
        QCOMPARE(drawing.frames().keys(), kept);
        QCOMPARE(drawing.pointCount(), pointsInFrames(drawing));
    }

    void intervals_data()
    {
        QTest::addColumn<QList<double>>("times"); // negative: clear marker
        QTest::addColumn<double>("end");
        QTest::addColumn<QList<double>>("expected"); // start, end, start, end ...
        // An interval starts at a drawing frame and ends at the next marker; the next interval is
        // merged in when the gap from that marker is below 2 s (3.0 to 4.5), and an interval with
        // no closing marker runs to end.
        QTest::newRow("gap below 2 s merges") << QList<double>{1.0, -3.0, 4.5} << 10.0 << QList<double>{1.0, 10.0};
        QTest::newRow("gap of 2.5 s") << QList<double>{1.0, -3.0, 5.5} << 10.0 << QList<double>{1.0, 3.0, 5.5, 10.0};
        QTest::newRow("closed") << QList<double>{1.0, 1.5, -3.0} << 10.0 << QList<double>{1.0, 3.0};
        // A leading marker closes nothing, so the first interval begins at the drawing at 4.0.
        QTest::newRow("marker first") << QList<double>{-1.0, 4.0, -6.0} << 10.0 << QList<double>{4.0, 6.0};
        // A gap of exactly 2 s (3.0 to 5.0) does not merge, so the bound is strict.
        QTest::newRow("gap of exactly 2 s") << QList<double>{1.0, -3.0, 5.0, -6.0} << 10.0 << QList<double>{1.0, 3.0, 5.0, 6.0};
        QTest::newRow("empty") << QList<double>{} << 10.0 << QList<double>{};
    }
    void intervals()
    {
        QFETCH(QList<double>, times);
        QFETCH(double, end);
        QFETCH(QList<double>, expected);
        Drawing drawing;
        for (double t : times) {
            if (t < 0)
                drawing.clearFrame(-t);
            else
                drawing.addPoint(t, 0.5f, 0.5f, 1, 2);
        }
        const QList<ZKVideoDrawing::Interval> intervals = drawing.drawingIntervals(end);
        QList<double> got;
        for (const auto &interval : intervals) {
            // Starts and ends are in seconds, matching the times passed to addPoint and
            // clearFrame.
            QVERIFY(interval.isValid());
            got << interval.start << interval.end;
        }
        QCOMPARE(got, expected);
    }

    void intervalValidity()
    {
        QVERIFY(!ZKVideoDrawing::Interval().isValid());
        // A zero-length interval is valid; a negative start, or a start after the end, is not.
        QVERIFY((ZKVideoDrawing::Interval{1.0, 1.0}).isValid());
        QVERIFY(!(ZKVideoDrawing::Interval{2.0, 1.0}).isValid());
        QVERIFY(!(ZKVideoDrawing::Interval{-1.0, 1.0}).isValid());
    }

    // The stored bytes are exactly the gzip Python makes of the stream written out by hand.
    void storedBytes()
    {
        Drawing drawing;
        drawReference(drawing);
        const QByteArray stored = drawing.toByteArray();
        // The plain stream is a big-endian 4-byte version (2) and frame count, then for each frame
        // a 4-byte key, a 4-byte point count and 6 bytes per point: 2 for x, 2 for y, 1 for colour
        // and 1 for size.
        QCOMPARE(gUncompress(stored).toHex(), QByteArray(kReferenceStream));
        const QByteArray expected = pythonGzip(kReferenceStream);
        QVERIFY(!expected.isEmpty());
        // Byte-for-byte equality means toByteArray must produce exactly the gzip zlib makes at
        // level 9, header and trailer included.
        QCOMPARE(stored.toHex(), expected.toHex());

        // A drawing with no frames writes an empty array rather than a stream with zero frames,
        // which reading refuses (readDamaged, no frames).
        QVERIFY(Drawing().toByteArray().isEmpty());
    }

    // Bytes made by Python read back into the same frames, and write back unchanged.
    void readPythonBytes()
    {
        const QByteArray fromPython = pythonGzip(kReferenceStream);
        Drawing drawing;
        QVERIFY(drawing.fromByteArray(fromPython));
        QCOMPARE(drawing.frames().keys(), (Keys{25, 60, 2000}));
        QCOMPARE(drawing.pointCount(), qint64(4));
        // The second point of frame 25 sits on the bottom edge, y 180, with colour 16, the highest
        // palette entry.
        const ZKVideoDrawing::Point second = drawing.frames().value(25).at(1);
        QCOMPARE(second.x, quint16(80));
        QCOMPARE(second.y, quint16(180));
        QCOMPARE(second.colour, quint8(16));
        QCOMPARE(second.size, quint8(2));
        QCOMPARE(gUncompress(drawing.toByteArray()).toHex(), QByteArray(kReferenceStream));

        // Reading replaces what was there.
        Drawing other;
        // Frame 1000 from this point is gone after the read.
        other.addPoint(50.0, 0.1f, 0.1f, 1, 2);
        QVERIFY(other.fromByteArray(fromPython));
        QCOMPARE(other.frames().keys(), (Keys{25, 60, 2000}));
    }

    void readDamaged_data()
    {
        QTest::addColumn<QByteArray>("stream"); // hexadecimal, compressed before reading
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<qint64>("points");
        const QByteArray frame25 = "00000019" "00000001" "00a0005a050a";
        // Only version 2 is accepted.
        QTest::newRow("version 1") << QByteArray("00000001" "00000001") + frame25 << false << Keys{} << qint64(0);
        QTest::newRow("version 3") << QByteArray("00000003" "00000001") + frame25 << false << Keys{} << qint64(0);
        QTest::newRow("no frames") << QByteArray("00000002" "00000000") << false << Keys{} << qint64(0);
        QTest::newRow("only the version") << QByteArray("00000002") << false << Keys{} << qint64(0);
        // When reading fails partway, frames completed before the fault stay and the faulty frame
        // is dropped whole; a frame with zero points counts as a fault.
        QTest::newRow("zero points in the second frame")
            << QByteArray("00000002" "00000002") + frame25 + "0000001e00000000" << false << Keys{25} << qint64(1);
        // The second frame's first point is complete, yet frame 30 (0x1e) is not kept at all.
        QTest::newRow("cut in the second frame's points")
            << QByteArray("00000002" "00000002") + frame25 + "0000001e00000002" "00a0005a050a" "00a000"
            << false << Keys{25} << qint64(1);
        QTest::newRow("cut in the second frame's header")
            << QByteArray("00000002" "00000002") + frame25 + "0000001e00" << false << Keys{25} << qint64(1);
        QTest::newRow("cut after the first frame")
            << QByteArray("00000002" "00000002") + frame25 << false << Keys{25} << qint64(1);
        // A frame count larger than the data fails once the data runs out, keeping frame 25.
        QTest::newRow("huge frame count")
            << QByteArray("00000002" "ffffffff") + frame25 << false << Keys{25} << qint64(1);
        // A point count of 0xffffffff fails with nothing kept, even though two whole points follow
        // it.
        QTest::newRow("huge point count")
            << QByteArray("00000002" "00000001" "00000019" "ffffffff" "00a0005a050a" "00a0005a050a") << false
            << Keys{} << qint64(0);
        // Bytes after the counted frames are ignored, and the read still succeeds.
        QTest::newRow("bytes after the last frame")
            << QByteArray("00000002" "00000001") + frame25 + "deadbeef" << true << Keys{25} << qint64(1);
        // The second frame keyed 25 replaces the first, so one point remains, not three.
        QTest::newRow("a key given twice")
            << QByteArray("00000002" "00000002" "00000019" "00000002" "00a0005a050a" "00a0005a050a") + frame25
            << true << Keys{25} << qint64(1);
        // Keys need not ascend in the stream; frames() still lists 25 before 100.
        QTest::newRow("keys out of order")
            << QByteArray("00000002" "00000002" "00000064" "00000001" "000100010102") + frame25 << true
            << Keys{25, 100} << qint64(2);
    }
    void readDamaged()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, ok);
        QFETCH(Keys, keys);
        QFETCH(qint64, points);
        Drawing drawing;
        // The point at 7.0 (frame 140) appears in no expected row, so every read, failed or not,
        // first drops what was there.
        drawing.addPoint(7.0, 0.5f, 0.5f, 1, 2);
        // Rows are written uncompressed in hex and gzipped here with gCompress, so each row
        // exercises the stream parser behind an intact gzip layer.
        QCOMPARE(drawing.fromByteArray(gCompress(QByteArray::fromHex(stream), 9)), ok);
        QCOMPARE(drawing.frames().keys(), keys);
        QCOMPARE(drawing.pointCount(), points);
        QCOMPARE(pointsInFrames(drawing), points);
    }

    void readNotCompressed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        Drawing drawing;
        drawReference(drawing);
        QByteArray crcFlipped = drawing.toByteArray();
        // A gzip member ends with 8 bytes of CRC-32 and input length, so flipping a bit at size -
        // 8 spoils only the check sum while the deflate data stays intact.
        crcFlipped[crcFlipped.size() - 8] = char(crcFlipped.at(crcFlipped.size() - 8) ^ 0x01);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("plain stream") << QByteArray::fromHex(kReferenceStream);
        QTest::newRow("text") << QByteArray("hello, this is no gzip");
        QTest::newRow("check sum flipped") << crcFlipped;
        // The first 10 bytes are the fixed gzip header, with no compressed data after them.
        QTest::newRow("gzip header only") << drawing.toByteArray().left(10);
    }
    void readNotCompressed()
    {
        QFETCH(QByteArray, bytes);
        Drawing drawing;
        drawing.addPoint(7.0, 0.5f, 0.5f, 1, 2);
        // A bad check sum fails the whole read with no frames kept even though all the data
        // inflates, unlike the cut streams in readCutGzip, which keep their complete frames.
        QVERIFY(!drawing.fromByteArray(bytes));
        QVERIFY(drawing.frames().isEmpty());
        QCOMPARE(drawing.pointCount(), qint64(0));
    }

    // A cut compressed attachment keeps the frames inflated in full before the cut.
    void readCutGzip()
    {
        Drawing source;
        // Times step by 0.05 s, about one frame each, with varied positions, colours 0 to 16 and
        // sizes 0 to 10.
        for (int i = 0; i < 400; ++i)
            source.addPoint(i * 0.05, float(i % 97) / 97.0f, float(i % 89) / 89.0f, quint8(i % 17), quint8(i % 11));
        const QByteArray stored = source.toByteArray();
        // The cuts fall inside the 8-byte trailer, at two thirds and at one third of the data.
        for (int cut : {int(stored.size()) - 4, int(stored.size()) * 2 / 3, int(stored.size()) / 3}) {
            Drawing drawing;
            const bool ok = drawing.fromByteArray(stored.left(cut));
            // Success is allowed only for the cut inside the trailer; the two earlier cuts must
            // report failure.
            QVERIFY(!ok || cut >= stored.size() - 8);
            // The cut past half must yield frames; for the cut at one third an empty result is
            // also accepted.
            QVERIFY(!drawing.frames().isEmpty() || cut < stored.size() / 2);
            for (auto it = drawing.frames().cbegin(); it != drawing.frames().cend(); ++it) {
                QVERIFY(source.frames().contains(it.key()));
                const auto &original = source.frames().value(it.key());
                // Every kept frame must match the source in point count and in each point's x and
                // size, so no frame is cut short.
                QCOMPARE(it.value().size(), original.size());
                for (int p = 0; p < original.size(); ++p) {
                    QCOMPARE(it.value().at(p).x, original.at(p).x);
                    QCOMPARE(it.value().at(p).size, original.at(p).size);
                }
            }
            QCOMPARE(drawing.pointCount(), pointsInFrames(drawing));
        }
    }

    // -------------------------------------------------------------- rendering

    void renderDisc()
    {
        Drawing drawing;
        drawing.addPoint(1.0, 0.5f, 0.5f, 5, 10);
        QImage before = renderAt(drawing, 0.99);
        // At 0.99 s the key is 19, before the point's frame 20, so nothing is drawn yet.
        QCOMPARE(before.pixel(160, 90), kBlack);
        Drawing later;
        later.addPoint(1.0, 0.5f, 0.5f, 5, 10);
        const QImage image = renderAt(later, 1.0);
        // Size 10 covers the disc of radius 5 (j^2 + k^2 <= 27).
        QCOMPARE(image.pixel(160, 90), kRed);
        QCOMPARE(image.pixel(165, 90), kRed);
        QCOMPARE(image.pixel(155, 91), kRed);
        QCOMPARE(image.pixel(164, 93), kRed);
        // (166, 90) is at squared distance 36 and (165, 92) at 29, both beyond 27, so they stay
        // black.
        QCOMPARE(image.pixel(166, 90), kBlack);
        QCOMPARE(image.pixel(165, 92), kBlack);
        QCOMPARE(image.pixel(160, 96), kBlack);
        // Drawings stay visible from their time on.
        QCOMPARE(renderAt(later, 500.0).pixel(160, 90), kRed);
    }

    void renderPointSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("covered"); // red pixels
        // Only a frame's leading size-0 point wipes; later ones paint one pixel.
        QTest::newRow("size 0 in a frame with others") << 0 << 1;
        // Size s gives a brush of radius s / 2 rounded down: 1 paints one pixel, 2 and 3 the
        // five-pixel plus, and 4 the thirteen-pixel diamond from brushMasks.
        QTest::newRow("size 1") << 1 << 1;
        QTest::newRow("size 2") << 2 << 5;
        QTest::newRow("size 3") << 3 << 5;
        QTest::newRow("size 4") << 4 << 13;
        QTest::newRow("size 255") << 255 << -1;
    }
    void renderPointSizes()
    {
        QFETCH(int, size);
        QFETCH(int, covered);
        Drawing drawing;
        drawing.addPoint(1.0, 0.5f, 0.5f, 3, 1); // grey, so the frame is no clear marker
        // The red point lies on top of the grey one, so the red count is exactly the brush area.
        drawing.addPoint(1.0, 0.5f, 0.5f, 5, quint8(size));
        const QImage image = renderAt(drawing, 1.0);
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                red += image.pixel(x, y) == kRed ? 1 : 0;
        if (covered >= 0) {
            QCOMPARE(red, covered);
        } else {
            // No preset mask above radius 99: the disc of radius 127 is still drawn, cut at the edges.
            QCOMPARE(image.pixel(40, 90), kRed);
            // Radius 127 from x 160 reaches x 33 but not 32, and vertically it runs past both
            // image edges from y 90.
            QCOMPARE(image.pixel(33, 90), kRed);
            QCOMPARE(image.pixel(32, 90), kBlack);
            QCOMPARE(image.pixel(160, 0), kRed);
            QCOMPARE(image.pixel(160, 179), kRed);
        }
    }

    void renderEdges()
    {
        Drawing drawing;
        // x = 320 lies outside the image: not drawn at all, not even the part of the disc inside.
        drawing.addPoint(1.0, 1.0f, 0.5f, 5, 10);
        // A disc at the corner is cut at the edges.
        drawing.addPoint(1.0, 0.0f, 0.0f, 5, 4);
        const QImage image = renderAt(drawing, 2.0);
        // Only the disc at x 320 could reach (319, 90), and that pixel stays black.
        QCOMPARE(image.pixel(319, 90), kBlack);
        QCOMPARE(image.pixel(0, 0), kRed);
        // Size 4 means radius 2 from the corner, so (2, 0) is inside and (3, 0) is not.
        QCOMPARE(image.pixel(2, 0), kRed);
        QCOMPARE(image.pixel(3, 0), kBlack);
    }

    void renderEraserAndMarker()
    {
        Drawing drawing;
        drawing.addPoint(1.0, 0.5f, 0.5f, 5, 10);
        drawing.addPoint(2.0, 0.5f, 0.5f, 0, 2); // erases a plus in the middle
        drawing.addPoint(2.5, 0.25f, 0.5f, 13, 4);
        drawing.clearFrame(3.0);
        drawing.addPoint(4.0, 0.75f, 0.5f, 9, 4);

        // Rendering over white shows that erased and cleared pixels are left transparent rather
        // than painted black.
        const QImage at2 = renderAt(drawing, 2.0, kWhite);
        QCOMPARE(at2.pixel(160, 90), kWhite); // transparent: the background shows
        QCOMPARE(at2.pixel(161, 90), kWhite);
        // Colour 0 at size 2 clears the five-pixel plus around (160, 90); (162, 90) is two pixels
        // off, outside the plus, and stays red.
        QCOMPARE(at2.pixel(162, 90), kRed);
        const QImage at4 = renderAt(drawing, 4.0, kWhite);
        // The marker at 3.0 (frame 60) removes everything before it, including the blue disc from
        // 2.5, while the green disc from 4.0 is drawn.
        QCOMPARE(at4.pixel(162, 90), kWhite); // wiped by the marker at 3.0
        QCOMPARE(at4.pixel(80, 90), kWhite);
        QCOMPARE(at4.pixel(240, 90), 0xff00ff00);
    }

    // One drawing rendered again and again, as the canvas does, always shows what is due.
    void renderIncremental()
    {
        Drawing drawing;
        drawing.addPoint(1.0, 0.25f, 0.5f, 5, 4);
        drawing.addPoint(3.0, 0.75f, 0.5f, 13, 4);
        QImage image = renderAt(drawing, 1.0);
        QCOMPARE(image.pixel(80, 90), kRed);
        QCOMPARE(image.pixel(240, 90), kBlack);
        // A second render at the same time must give the same image.
        image = renderAt(drawing, 1.0);
        QCOMPARE(image.pixel(80, 90), kRed);
        image = renderAt(drawing, 3.0);
        QCOMPARE(image.pixel(80, 90), kRed);
        QCOMPARE(image.pixel(240, 90), 0xff0000ff);

        // A point added to the frame the last render ended on is drawn by the next one.
        drawing.addPoint(3.0, 0.5f, 0.25f, 9, 4);
        image = renderAt(drawing, 3.0);
        QCOMPARE(image.pixel(160, 45), 0xff00ff00);
        QCOMPARE(image.pixel(240, 90), 0xff0000ff);

        // Back in time: drawn afresh up to that time.
        image = renderAt(drawing, 2.0);
        QCOMPARE(image.pixel(80, 90), kRed);
        QCOMPARE(image.pixel(240, 90), kBlack);
        // The point added to frame 60 is gone as well, so nothing from after 2.0 is left.
        QCOMPARE(image.pixel(160, 45), kBlack);

        // A clear resets the render image.
        drawing.clearFrame(2.0);
        // The new marker lands in frame 40 and wipes the red disc from frame 20.
        image = renderAt(drawing, 2.0);
        QCOMPARE(image.pixel(80, 90), kBlack);
        drawing.clearAll();
        image = renderAt(drawing, 5.0);
        QCOMPARE(image.pixel(240, 90), kBlack);
    }

    // Drawings in the first 50 ms survive repeated renders and renders after going back.
    void renderFirstFrame()
    {
        Drawing drawing;
        // 0.01 s and 0.02 s both fall in frame 0, since 0.2 and 0.4 truncate to 0.
        drawing.addPoint(0.01, 0.25f, 0.5f, 5, 4);
        drawing.addPoint(0.02, 0.25f, 0.75f, 5, 4);
        drawing.addPoint(3.0, 0.75f, 0.5f, 13, 4);
        drawing.addPoint(3.0, 0.75f, 0.25f, 13, 4);
        drawing.addPoint(3.0, 0.75f, 0.75f, 13, 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(renderAt(drawing, 0.03).pixel(80, 90), kRed);
        QCOMPARE(renderAt(drawing, 3.0).pixel(240, 90), 0xff0000ff);
        const QImage back = renderAt(drawing, 1.0);
        QCOMPARE(back.pixel(80, 90), kRed);
        QCOMPARE(back.pixel(80, 135), kRed);
    }

    // Drawing again in a frame that was just cleared keeps the clear.
    void renderDrawAfterClearInSameFrame()
    {
        Drawing drawing;
        drawing.addPoint(1.0, 0.25f, 0.5f, 5, 4);
        drawing.clearFrame(2.0);
        drawing.addPoint(2.0, 0.75f, 0.5f, 13, 4);
        // Frame 40 holds the marker point first and the blue point after it, so the leading size-0
        // point still wipes before the blue one is painted.
        QCOMPARE(drawing.frames().value(40).size(), 2);
        QImage image = renderAt(drawing, 2.0);
        QCOMPARE(image.pixel(80, 90), kBlack);
        QCOMPARE(image.pixel(240, 90), 0xff0000ff);
        drawing.addPoint(2.0, 0.5f, 0.5f, 9, 4);
        image = renderAt(drawing, 2.0);
        QCOMPARE(image.pixel(240, 90), 0xff0000ff);
        QCOMPARE(image.pixel(160, 90), 0xff00ff00);
        // At 1.5 s the marker in frame 40 is not yet due, so the red disc shows.
        QCOMPARE(renderAt(drawing, 1.5).pixel(80, 90), kRed);
    }

    // The render image is 320 wide and scaled into the target.
    void renderScaledAndAspect()
    {
        Drawing drawing;
        drawing.setAspectRatio(4.0 / 3.0);
        drawing.addPoint(1.0, 0.5f, 1.0f, 5, 1);
        // 4:3 gives a grid 240 high, so y 1.0 becomes 240; the 320 x 240 grid is then scaled by 2
        // into the 640 x 480 target.
        QCOMPARE(drawing.frames().value(20).first().y, quint16(240));
        drawing.addPoint(1.0, 0.5f, 0.5f, 5, 10);
        const QImage image = renderAt(drawing, 1.0, kBlack, ZKDrawingCursor(), QSize(640, 480));
        QCOMPARE(image.pixel(320, 240), kRed);
        // Scaled by 2, the radius-5 disc from grid (160, 120) spans about 10 target pixels on each
        // side of (320, 240): 9 off is red and 16 off is black.
        QCOMPARE(image.pixel(329, 240), kRed);
        QCOMPARE(image.pixel(336, 240), kBlack);
    }

    void renderCursor()
    {
        Drawing drawing;
        ZKDrawingCursor cursor;
        cursor.position = QPointF(0.5, 0.5);
        cursor.brushSize = 10;
        // 640 wide target: d = 10 x 640 / 320 = 20, centred at (320, 180).
        const QImage image = renderAt(drawing, 1.0, kWhite, cursor, QSize(640, 360));
        QCOMPARE(image.pixel(320, 180), kBlack); // white disc in Difference mode inverts
        QCOMPARE(image.pixel(314, 180), kBlack);
        // (335, 180) is 15 pixels from the centre, beyond the radius of 10, so it stays white.
        QCOMPARE(image.pixel(335, 180), kWhite);
        QCOMPARE(image.pixel(320, 195), kWhite);
        QCOMPARE(image.pixel(10, 10), kWhite);

        // No cursor without a position.
        const QImage none = renderAt(drawing, 1.0, kWhite, ZKDrawingCursor(), QSize(640, 360));
        QCOMPARE(none.pixel(320, 180), kWhite);
    }

    void aspectRatioIgnoresNonsense()
    {
        Drawing drawing;
        // Zero, negative, infinite and NaN ratios are each ignored, leaving the 16:9 set by the
        // constructor.
        for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
            drawing.setAspectRatio(bad);
        QCOMPARE(drawing.aspectRatio(), 16.0 / 9.0);
        // A plain ZKVideoDrawing also starts at 16:9, so Drawing's constructor does not change its
        // default.
        ZKVideoDrawing fresh;
        QCOMPARE(fresh.aspectRatio(), 16.0 / 9.0);
    }
};

// QTEST_MAIN creates the application object that the signal and timer tests need, then runs every
// test slot in order.
QTEST_MAIN(TestZKVideoDrawing)
#include "tst_zkvideodrawing.moc"
