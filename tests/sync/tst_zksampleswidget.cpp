/*
 * Qt Test suite for ZKSamplesWidget that builds mono tracks at 22050 Hz, either a full-scale 440
 * Hz sine or silence, and checks the widget's zoom, scrolling, marker handling, mouse signals and
 * painted pixels. Most tests wrap the widget in View, which loads a track, sizes the widget to 600
 * x 150 and shows it, so that synthetic wheel and mouse events and grab() use real geometry.
 * QSignalSpy counts emissions, so each test also checks which interactions stay silent. Pixel
 * tests read colours from grab() images and write them as PNGs only when KELVANE_GRAB_DIR is set.
 */
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include "zksamples.h"
#include "zksampleswidget.h"

#include <cmath>
#include <functional>

namespace {

// Sample rate of every generated track; seconds times this gives the sample count, e.g. 50 s gives
// 1,102,500 samples.
const int kRate = 22050;
// At the 10 px/s that View shows, 600 px span 60 s, the figure behind the offset limits below.
const int kWidth = 600;
const int kHeight = 150;

// Allocates seconds * kRate samples, truncating any fraction, and fills each one from the callback
// by index; a failed resize aborts the whole run through qFatal.
ZKSamples makeTrack(double seconds, const std::function<qint16(qint64)> &sample)
{
    ZKSamples track;
    track.channels = 1;
    track.sampleRate = kRate;
    if (!track.resize(qint64(seconds * kRate)))
        qFatal("out of memory");
    for (qint64 i = 0; i < track.count; ++i)
        track.data[i] = sample(i);
    return track;
}

ZKSamples fullScaleSine(double seconds)
{
    // Amplitude 32767 rounded to the nearest integer; one period is about 50 samples, so each 10
    // px/s column, 2205 samples wide, holds about 44 periods and reaches both peaks.
    return makeTrack(seconds, [](qint64 i) { return qint16(std::lround(32767.0 * std::sin(2 * M_PI * 440.0 * i / kRate))); });
}

// Markers default to label "A" and a black colour, so that red pixels in the grabs come from
// elsewhere in the painting.
ZKSamplesWidget::Marker marker(const QString &name, double time, const QString &label = QStringLiteral("A"))
{
    ZKSamplesWidget::Marker m;
    m.name = name;
    m.label = label;
    m.color = Qt::black;
    m.time = time;
    return m;
}

// A shown view of the track, 600 x 150, at 10 pixels per second from 0 s.
struct View
{
    ZKSamplesWidget widget;

    // The track is only a local copy; showing the widget after resize makes later events and grabs
    // use the 600 x 150 size.
    explicit View(double seconds, bool silent = false)
    {
        const ZKSamples track = silent ? makeTrack(seconds, [](qint64) { return qint16(0); }) : fullScaleSine(seconds);
        widget.setSamples(track, 100);
        widget.resize(kWidth, kHeight);
        widget.show();
    }
};

// Sends a wheel event at y 50 with only a vertical angle delta and no pixel delta; 120 is one
// standard wheel notch.
void sendWheel(QWidget *widget, int x, int deltaY, Qt::KeyboardModifiers modifiers)
{
    const QPointF pos(x, 50);
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, deltaY), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// Writes nothing unless the variable is set, so a normal run leaves no files behind.
void saveGrab(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("KELVANE_GRAB_DIR");
    if (!folder.isEmpty())
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Loose thresholds accept red that antialiasing or blending has softened.
bool isRed(const QColor &color)
{
    return color.red() > 150 && color.green() < 100 && color.blue() < 100;
}

} // namespace

class TestZKSamplesWidget : public QObject
{
    Q_OBJECT

private slots:
    void tickSteps_data();
    void tickSteps();
    void shortTrackKeepsOffsetZero();
    void ctrlWheel_data();
    void ctrlWheel();
    void plainWheelScrolls();
    void dragLimits_data();
    void dragLimits();
    void rightPress_data();
    void rightPress();
    void doubleClick();
    void panAndOverview();
    void zoomControl();
    void markerBeforeAfter_data();
    void markerBeforeAfter();
    void markerStore();
    void cursorStaysAtLastPlayTime();
    void waveformFillsBetweenRows();
    void markerLineAndLabel();
    void trackEndShowsCentreLine();
    void messageAndTitle();
};

// Each row gives a zoom and the step tickStep() must report after the widget has painted at that
// zoom.
void TestZKSamplesWidget::tickSteps_data()
{
    QTest::addColumn<double>("pps");
    QTest::addColumn<int>("step");
    QTest::newRow("10 px/s") << 10.0 << 30;
    QTest::newRow("100 px/s") << 100.0 << 5;
    QTest::newRow("0.2 px/s") << 0.2 << 1200;
    QTest::newRow("40 px/s") << 40.0 << 10;
}

void TestZKSamplesWidget::tickSteps()
{
    QFETCH(double, pps);
    QFETCH(int, step);
    View view(60.0);
    // Before any paint the step reads -1; the grab() below paints, and only after it is the value
    // checked.
    QCOMPARE(view.widget.tickStep(), -1);
    view.widget.setPps(pps);
    view.widget.grab();
    QCOMPARE(view.widget.tickStep(), step);
}

void TestZKSamplesWidget::shortTrackKeepsOffsetZero()
{
    // 600 px at 10 px/s show 60 s; a 50 s track is shorter than 90 % of that.
    View view(50.0);
    // Every request below is clamped to 0, which is the current offset, so no offsetChanged may be
    // emitted.
    QSignalSpy offsetSpy(&view.widget, &ZKSamplesWidget::offsetChanged);
    for (const double asked : {5.0, 49.0, 1000.0, -3.0}) {
        view.widget.setOffset(asked);
        QCOMPARE(view.widget.offset(), 0.0);
    }
    QCOMPARE(offsetSpy.size(), 0);

    // A longer track scrolls up to its duration minus 0.9 of the span.
    View longer(100.0);
    longer.widget.setOffset(1000.0);
    // The limit is 100 - 54 = 46 s.
    QCOMPARE(longer.widget.offset(), 100.0 - 0.9 * 60.0);
}

void TestZKSamplesWidget::ctrlWheel_data()
{
    QTest::addColumn<double>("startPps");
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("expectedPps");
    // Wheel up doubles pps and wheel down halves it, clamped to 0.2..100; at a limit nothing
    // changes, and 80 x 2 = 160 clamps to 100.
    QTest::newRow("up at the maximum") << 100.0 << 120 << 100.0;
    QTest::newRow("down at the minimum") << 0.2 << -120 << 0.2;
    QTest::newRow("up doubles") << 10.0 << 120 << 20.0;
    QTest::newRow("down halves") << 100.0 << -120 << 50.0;
    QTest::newRow("up near the maximum") << 80.0 << 120 << 100.0;
}

// For the 10 px/s row the time under x 300 is 100 + 300 / 10 = 130 s; after zooming to 20 px/s the
// offset must become 130 - 15 = 115 s to keep it there.
void TestZKSamplesWidget::ctrlWheel()
{
    QFETCH(double, startPps);
    QFETCH(int, delta);
    QFETCH(double, expectedPps);
    View view(600.0);
    view.widget.setPps(startPps);
    view.widget.setOffset(100.0);
    const double offsetBefore = view.widget.offset();
    const int x = 300;
    const double timeUnder = view.widget.timeAt(x);
    QSignalSpy ppsSpy(&view.widget, &ZKSamplesWidget::ppsChanged);
    QSignalSpy offsetSpy(&view.widget, &ZKSamplesWidget::offsetChanged);
    sendWheel(&view.widget, x, delta, Qt::ControlModifier);
    QCOMPARE(view.widget.pps(), expectedPps);
    // A wheel step that leaves pps unchanged must emit neither signal and must leave the offset
    // alone.
    if (expectedPps == startPps) {
        QCOMPARE(view.widget.offset(), offsetBefore);
        QCOMPARE(ppsSpy.size(), 0);
        QCOMPARE(offsetSpy.size(), 0);
    } else {
        QCOMPARE(ppsSpy.size(), 1);
        // The time under the pointer stays in place.
        QVERIFY(std::abs(view.widget.timeAt(x) - timeUnder) < 1e-9);
    }
}

void TestZKSamplesWidget::plainWheelScrolls()
{
    View view(600.0);
    view.widget.setOffset(100.0);
    // A negative delta scrolls towards the start and a positive one scrolls back by the same
    // amount.
    sendWheel(&view.widget, 300, -120, Qt::NoModifier);
    QCOMPARE(view.widget.offset(), 95.0); // 50 px at 10 px/s
    sendWheel(&view.widget, 300, 120, Qt::NoModifier);
    QCOMPARE(view.widget.offset(), 100.0);
}

void TestZKSamplesWidget::dragLimits_data()
{
    QTest::addColumn<double>("dragged");
    QTest::addColumn<double>("neighbour");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("expected");
    // A neighbour 3 s before: the lower limit is the marker's own time.
    QTest::newRow("neighbour 3 s before, left") << 10.0 << 7.0 << 8.0 << 10.0;
    // A move away from the same neighbour is not held back.
    QTest::newRow("neighbour 3 s before, right") << 10.0 << 7.0 << 14.5 << 14.5;
    // Two markers 8 s apart: each moves to within 5 s of the other.
    QTest::newRow("8 s apart, first to the right") << 10.0 << 18.0 << 17.0 << 13.0;
    QTest::newRow("8 s apart, second to the left") << 18.0 << 10.0 << 11.0 << 15.0;
    // A free move to the left stops at 1 s, not at 0.
    QTest::newRow("8 s apart, first to the left") << 10.0 << 18.0 << 0.5 << 1.0;
    // In the 50 s track the end limit is 50 - 1 = 49 s; the target at column 599 lies past the
    // track's end.
    QTest::newRow("alone, to the end") << 10.0 << -1.0 << 59.9 << 49.0;
}

void TestZKSamplesWidget::dragLimits()
{
    QFETCH(double, dragged);
    QFETCH(double, neighbour);
    QFETCH(double, target);
    QFETCH(double, expected);
    View view(50.0);
    view.widget.setMarker(marker(QStringLiteral("dragged"), dragged));
    if (neighbour >= 0)
        view.widget.setMarker(marker(QStringLiteral("other"), neighbour));
    // A press on the marker's own column at y 60, above the overview strip, grabs the marker
    // instead of starting a pan.
    QTest::mousePress(&view.widget, Qt::LeftButton, Qt::NoModifier, QPoint(view.widget.xAt(dragged), 60));
    // Target seconds become pixels at 10 px/s, e.g. 14.5 s gives column 145.
    QTest::mouseMove(&view.widget, QPoint(int(std::lround(target * 10)), 60));
    QTest::mouseRelease(&view.widget, Qt::LeftButton, Qt::NoModifier, QPoint(int(std::lround(target * 10)), 60));
    QVERIFY(std::abs(view.widget.marker(QStringLiteral("dragged"))->time - expected) < 1e-9);
    if (neighbour >= 0)
        QCOMPARE(view.widget.marker(QStringLiteral("other"))->time, neighbour);
    QCOMPARE(view.widget.offset(), 0.0); // a marker drag does not pan
}

void TestZKSamplesWidget::rightPress_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<double>("time");
    QTest::addColumn<QString>("name");
    // At 10 px/s column 250 is 25 s; no marker is there, so the name is empty.
    QTest::newRow("empty track") << QPoint(250, 60) << 1 << 25.0 << QString();
    // Column 101 is 1 px from the marker at column 100 and still hits it, yet the reported time is
    // the pointer's 10.1 s, not the marker's 10 s.
    QTest::newRow("on a marker") << QPoint(101, 60) << 1 << 10.1 << QStringLiteral("m");
    // y 147 lies in the overview strip, where a right press emits nothing.
    QTest::newRow("overview strip") << QPoint(250, kHeight - 3) << 0 << 0.0 << QString();
    // Column 550 is 55 s, past the 50 s track, so nothing is emitted.
    QTest::newRow("past the track's end") << QPoint(550, 60) << 0 << 0.0 << QString();
}

void TestZKSamplesWidget::rightPress()
{
    QFETCH(QPoint, pos);
    QFETCH(int, emitted);
    QFETCH(double, time);
    QFETCH(QString, name);
    View view(50.0);
    view.widget.setMarker(marker(QStringLiteral("m"), 10.0));
    QSignalSpy spy(&view.widget, &ZKSamplesWidget::rightClicked);
    QTest::mousePress(&view.widget, Qt::RightButton, Qt::NoModifier, pos);
    QTest::mouseRelease(&view.widget, Qt::RightButton, Qt::NoModifier, pos);
    QCOMPARE(spy.size(), emitted);
    if (emitted) {
        // The signal carries the time first and the marker name second.
        QVERIFY(std::abs(spy.first().at(0).toDouble() - time) < 1e-9);
        QCOMPARE(spy.first().at(1).toString(), name);
    }
}

void TestZKSamplesWidget::doubleClick()
{
    View view(50.0);
    view.widget.setMarker(marker(QStringLiteral("m"), 20.0));
    QSignalSpy spy(&view.widget, &ZKSamplesWidget::doubleClicked);
    // Column 199 is 1 px from the marker at column 200, so the first emission names it; column 300
    // gives 30 s with no name, and column 590 is past the end and emits nothing.
    QTest::mouseDClick(&view.widget, Qt::LeftButton, Qt::NoModifier, QPoint(199, 60));
    QTest::mouseDClick(&view.widget, Qt::LeftButton, Qt::NoModifier, QPoint(300, 60));
    QTest::mouseDClick(&view.widget, Qt::LeftButton, Qt::NoModifier, QPoint(590, 60)); // past the end
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("m"));
    QCOMPARE(spy.at(1).at(0).toDouble(), 30.0);
    QCOMPARE(spy.at(1).at(1).toString(), QString());
}

void TestZKSamplesWidget::panAndOverview()
{
    // A 300 s track is longer than the 60 s span, so the offset can move.
    View view(300.0);
    QSignalSpy offsetSpy(&view.widget, &ZKSamplesWidget::offsetChanged);
    // Pan: the pressed time stays under the pointer.
    QTest::mousePress(&view.widget, Qt::LeftButton, Qt::NoModifier, QPoint(300, 60));
    QTest::mouseMove(&view.widget, QPoint(200, 60));
    QTest::mouseRelease(&view.widget, Qt::LeftButton, Qt::NoModifier, QPoint(200, 60));
    // Dragging 100 px to the left at 10 px/s moves the offset forward 10 s, from 0 to 10, in a
    // single offsetChanged.
    QCOMPARE(view.widget.offset(), 10.0);
    QCOMPARE(offsetSpy.size(), 1);
    QTest::mouseMove(&view.widget, QPoint(100, 60)); // released: no more panning
    QCOMPARE(view.widget.offset(), 10.0);

    // A press in the strip outside the visible part centres it there.
    const int stripY = kHeight - 2;
    QTest::mousePress(&view.widget, Qt::LeftButton, Qt::NoModifier, QPoint(400, stripY));
    QCOMPARE(view.widget.offset(), 200.0 - 30.0); // 400 / 600 x 300 s, minus half of 60 s
    // Dragging the strip moves by the track time under the pointer.
    QTest::mouseMove(&view.widget, QPoint(420, stripY));
    // In the strip 600 px stand for 300 s, so 20 px are 10 s and the offset goes from 170 to 180.
    QCOMPARE(view.widget.offset(), 180.0);
    QTest::mouseRelease(&view.widget, Qt::LeftButton, Qt::NoModifier, QPoint(420, stripY));
}

void TestZKSamplesWidget::zoomControl()
{
    View view(300.0);
    // The control is 100 px wide, ends 5 px before the right edge and sits 2 px inside the title
    // bar at top and bottom.
    const QRect zoom = view.widget.zoomRect();
    QCOMPARE(zoom, QRect(kWidth - 105, 2, 100, view.widget.titleHeight() - 4));
    QSignalSpy ppsSpy(&view.widget, &ZKSamplesWidget::ppsChanged);
    QTest::mousePress(&view.widget, Qt::LeftButton, Qt::NoModifier, QPoint(zoom.left() + 50, zoom.center().y()));
    // pps maps linearly across the control: the middle gives 0.2 + 0.5 x 99.8 = 50.1.
    QVERIFY(std::abs(view.widget.pps() - (0.2 + 0.5 * 99.8)) < 1e-9);
    QTest::mouseMove(&view.widget, QPoint(zoom.left() - 30, zoom.center().y()));
    // While the button is held, the drag follows the pointer even outside the control and clamps
    // at either end.
    QCOMPARE(view.widget.pps(), 0.2);
    QTest::mouseMove(&view.widget, QPoint(zoom.right() + 40, zoom.center().y()));
    QCOMPARE(view.widget.pps(), 100.0);
    QTest::mouseRelease(&view.widget, Qt::LeftButton, Qt::NoModifier, QPoint(zoom.right() + 40, 5));
    // The press and the two moves give three emissions; the release adds none.
    QCOMPARE(ppsSpy.size(), 3);
    QTest::mouseMove(&view.widget, QPoint(zoom.left() + 10, zoom.center().y()));
    QCOMPARE(view.widget.pps(), 100.0);
}

void TestZKSamplesWidget::markerBeforeAfter_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Markers a at 10 s and b at 20 s.
    QTest::newRow("at a, exclusive") << 10.0 << false << QString() << QStringLiteral("b");
    QTest::newRow("at a, inclusive") << 10.0 << true << QStringLiteral("a") << QStringLiteral("a");
    // The exclusive search uses plain comparison: 5e-9 past a already puts a before t.
    QTest::newRow("just past a, exclusive") << 10.0 + 5e-9 << false << QStringLiteral("a") << QStringLiteral("b");
    QTest::newRow("just past a, inclusive") << 10.0 + 5e-9 << true << QStringLiteral("a") << QStringLiteral("a");
    QTest::newRow("2e-8 past a, inclusive") << 10.0 + 2e-8 << true << QStringLiteral("a") << QStringLiteral("b");
    QTest::newRow("2e-8 before b, inclusive") << 20.0 - 2e-8 << true << QStringLiteral("a") << QStringLiteral("b");
    QTest::newRow("between") << 15.0 << false << QStringLiteral("a") << QStringLiteral("b");
    QTest::newRow("after b") << 25.0 << true << QStringLiteral("b") << QString();
    QTest::newRow("before a") << 5.0 << true << QString() << QStringLiteral("a");
}

void TestZKSamplesWidget::markerBeforeAfter()
{
    QFETCH(double, t);
    QFETCH(bool, inclusive);
    QFETCH(QString, before);
    QFETCH(QString, after);
    // The widget is never shown and has no track; the markers are added out of time order, so the
    // lookups cannot depend on insertion order.
    ZKSamplesWidget widget;
    widget.setMarker(marker(QStringLiteral("b"), 20.0));
    widget.setMarker(marker(QStringLiteral("a"), 10.0));
    const ZKSamplesWidget::Marker *foundBefore = widget.markerBefore(t, inclusive);
    const ZKSamplesWidget::Marker *foundAfter = widget.markerAfter(t, inclusive);
    QCOMPARE(foundBefore ? foundBefore->name : QString(), before);
    QCOMPARE(foundAfter ? foundAfter->name : QString(), after);
}

void TestZKSamplesWidget::markerStore()
{
    ZKSamplesWidget widget;
    // A marker with an empty name is refused and not stored.
    QVERIFY(!widget.setMarker(marker(QString(), 1.0)));
    QCOMPARE(widget.markerCount(), 0);
    QVERIFY(widget.setMarker(marker(QStringLiteral("x"), 30.0, QStringLiteral("C"))));
    QVERIFY(widget.setMarker(marker(QStringLiteral("y"), 10.0, QStringLiteral("A"))));
    QVERIFY(widget.setMarker(marker(QStringLiteral("z"), 20.0, QStringLiteral("A"))));
    // Reusing a name replaces that marker, time and label alike, so the count stays 3.
    QVERIFY(widget.setMarker(marker(QStringLiteral("x"), 5.0, QStringLiteral("B")))); // replaces
    QCOMPARE(widget.markerCount(), 3);
    QCOMPARE(widget.markerNames(true), (QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));
    QCOMPARE(widget.marker(QStringLiteral("x"))->label, QStringLiteral("B"));
    QCOMPARE(widget.markersWithLabel(QStringLiteral("A")).size(), 2);
    // Both ends count: y at 10 s and z at 20 s are both returned.
    QCOMPARE(widget.markersBetween(10.0, 20.0).size(), 2);
    QCOMPARE(widget.markerIn(4.0, 6.0)->name, QStringLiteral("x"));
    QVERIFY(!widget.markerIn(6.0, 9.0));
    // removeMarker returns how many markers it removed: 1 at first, 0 once y is gone.
    QCOMPARE(widget.removeMarker(QStringLiteral("y")), 1);
    QCOMPARE(widget.removeMarker(QStringLiteral("y")), 0);
    QVERIFY(!widget.marker(QStringLiteral("y")));
    widget.clearMarkers();
    QCOMPARE(widget.markerCount(), 0);
}

void TestZKSamplesWidget::cursorStaysAtLastPlayTime()
{
    View view(50.0);
    view.widget.setPlayPosition(12.0);
    view.widget.setPlayPosition(31.0);
    // -1 clears the current play position but keeps the last real one; a second -1 does not
    // overwrite it.
    view.widget.setPlayPosition(-1.0);
    QCOMPARE(view.widget.playPosition(), -1.0);
    QCOMPARE(view.widget.lastPlayPosition(), 31.0);
    view.widget.setPlayPosition(-1.0);
    QCOMPARE(view.widget.lastPlayPosition(), 31.0);
    const QImage image = view.widget.grab().toImage();
    saveGrab(image, QStringLiteral("sampleswidget_cursor"));
    // The red cursor from y 10 to H - 10 at 31 s (column 310), where the
    // waveform would otherwise be black.
    QVERIFY(isRed(image.pixelColor(310, 40)));
    QVERIFY(isRed(image.pixelColor(310, kHeight - 30)));
    QVERIFY(!isRed(image.pixelColor(311, 40)));
    // Its mark in the overview strip: 31 / 50 of the width.
    QVERIFY(isRed(image.pixelColor(372, kHeight - 4)));
}

void TestZKSamplesWidget::waveformFillsBetweenRows()
{
    View view(100.0);
    const QImage image = view.widget.grab().toImage();
    saveGrab(image, QStringLiteral("sampleswidget_sine"));
    // A full-scale sine reaches from H / 2 - (H - 20) / 2 to H / 2 + (H - 20) / 2.
    const int top = kHeight / 2 - (kHeight - 20) / 2;
    const int bottom = kHeight / 2 + (kHeight - 20) / 2;
    for (const int x : {17, 123, 456}) {
        for (int y = top; y <= bottom - 20; ++y)
            QCOMPARE(image.pixelColor(x, y), QColor(Qt::black));
        QCOMPARE(image.pixelColor(x, top - 3), QColor(Qt::white));
    }
}

void TestZKSamplesWidget::markerLineAndLabel()
{
    // A silent track: the waveform is one line at the middle.
    View view(100.0, true);
    // Silence keeps the waveform to the middle row, so only the marker can colour the pixels
    // tested above it.
    view.widget.setMarker(marker(QStringLiteral("m"), 20.0, QStringLiteral("Q")));
    view.widget.setTitle(QStringLiteral("Primary audio stream : primary.mp4"));
    const QImage image = view.widget.grab().toImage();
    saveGrab(image, QStringLiteral("sampleswidget_marker"));
    const int x = view.widget.xAt(20.0);
    QCOMPARE(x, 200);
    // Below the title bar: 3 px of red with the black line in the middle.
    const int y = view.widget.titleHeight() + 10;
    // The sampled row must lie above the middle line, or the waveform would colour it.
    QVERIFY(y < kHeight / 2);
    QVERIFY(isRed(image.pixelColor(x - 1, y)));
    QVERIFY(isRed(image.pixelColor(x + 1, y)));
    QCOMPARE(image.pixelColor(x, y), QColor(Qt::black));
    QCOMPARE(image.pixelColor(x - 2, y), QColor(Qt::white));
    QCOMPARE(image.pixelColor(x + 2, y), QColor(Qt::white));
    // The label box: black, from x + 3, its bottom 12 px above the widget's
    // bottom, with the label in red inside.
    const int boxBottom = kHeight - 12;
    int red = 0;
    int black = 0;
    for (int bx = x + 3; bx < x + 20; ++bx) {
        for (int by = boxBottom - 12; by <= boxBottom; ++by) {
            const QColor c = image.pixelColor(bx, by);
            red += isRed(c) ? 1 : 0;
            black += c == QColor(Qt::black) ? 1 : 0;
        }
    }
    QVERIFY(red > 3);
    QVERIFY(black > 20);
    // Two rows below the box bottom the background is white again.
    QCOMPARE(image.pixelColor(x + 3, boxBottom + 2), QColor(Qt::white));
}

void TestZKSamplesWidget::trackEndShowsCentreLine()
{
    // Past column 200 there is no track, so the tests expect only a light grey centre line with
    // white above and below.
    View view(20.0); // ends at column 200
    const QImage image = view.widget.grab().toImage();
    saveGrab(image, QStringLiteral("sampleswidget_end"));
    const int middle = kHeight / 2;
    for (const int x : {210, 400, 590}) {
        QCOMPARE(image.pixelColor(x, middle), QColor(Qt::lightGray));
        QCOMPARE(image.pixelColor(x, middle - 10), QColor(Qt::white));
        QCOMPARE(image.pixelColor(x, middle + 10), QColor(Qt::white));
    }
    // Inside the track at column 150 the sine paints black 10 px above the middle.
    QCOMPARE(image.pixelColor(150, middle - 10), QColor(Qt::black));
}

void TestZKSamplesWidget::messageAndTitle()
{
    // No samples are set, so the duration is 0 and there is no zoom control.
    ZKSamplesWidget widget;
    widget.resize(kWidth, kHeight);
    QCOMPARE(widget.duration(), 0.0);
    widget.setTitle(QStringLiteral("Secondary track synchronized"));
    widget.setMessage(QStringLiteral(
        "Please use Auto-sync option or add markers, tune them and click \"Align Marker(s)\" button"));
    const QImage image = widget.grab().toImage();
    saveGrab(image, QStringLiteral("sampleswidget_message"));
    // Title bar: black at opacity 0.4 over white.
    const QColor bar = image.pixelColor(kWidth - 50, 2);
    // Black at 0.4 over white comes to about 255 x 0.6 = 153, hence the 130 to 175 range and an
    // equal red and green.
    QVERIFY(bar.red() > 130 && bar.red() < 175 && bar.red() == bar.green());
    // No zoom control without a track.
    QCOMPARE(image.pixelColor(kWidth - 10, widget.titleHeight() / 2), bar);
    // The message in grey somewhere in the middle.
    int grey = 0;
    for (int y = widget.titleHeight() + 1; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts non-white neutral pixels below the title bar as message text.
            grey += (c != QColor(Qt::white) && c.red() == c.green() && c.green() == c.blue()) ? 1 : 0;
        }
    }
    QVERIFY(grey > 10);
}

QTEST_MAIN(TestZKSamplesWidget)
#include "tst_zksampleswidget.moc"
