/*
 * Drives a ZKTimeScaleWidget through its public API and through synthesized mouse and wheel
 * events, checking clamping, the pixel mapping, dragging, wheel steps and painting. The widget is
 * a logarithmic control over 0.1 to 100. At a width of 100 it keeps a 5-pixel margin, which leaves
 * 90 pixels for three decades, so each decade spans 30 pixels. The free helpers build events at a
 * fixed height and send them straight to the widget, while a QSignalSpy on valueChanged counts the
 * emissions. Most tests resize the widget before mapping, since positions depend on the current
 * width.
 */
#include <QtTest>

#include "zktimescalewidget.h"

#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

// Sends one mouse event synchronously at height 10, the middle of the 20-pixel-tall widgets used
// here, so only x varies; the global position is derived from the local one through mapToGlobal.
void sendMouse(QWidget *widget, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local(x, 10);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A press passes its button as the held-buttons state too, as a real press reports it.
void press(QWidget *widget, int x, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(widget, QEvent::MouseButtonPress, x, button, button);
}

// A move has no triggering button; the held buttons are passed separately so a test can move with
// or without a button down.
void move(QWidget *widget, int x, Qt::MouseButtons buttons = Qt::LeftButton)
{
    sendMouse(widget, QEvent::MouseMove, x, Qt::NoButton, buttons);
}

// After a release no button is held any more, so the buttons state is NoButton.
void release(QWidget *widget, int x, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(widget, QEvent::MouseButtonRelease, x, button, Qt::NoButton);
}

// Every wheel event lands at (50, 10) with an empty pixel delta, so only angleDelta carries the
// step; the trailing false means the delta is not inverted.
void wheel(QWidget *widget, const QPoint &angleDelta)
{
    const QPointF local(50, 10);
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

// Reads the first argument of the most recent emission; callers check the count first because the
// spy must not be empty.
double lastEmitted(const QSignalSpy &spy)
{
    return spy.last().at(0).toDouble();
}

// One wheel step multiplies or divides by 10^0.15, about 1.4125, so 20 steps span the 10^3 ratio
// between 0.1 and 100.
const double kStep = std::pow(10.0, 0.15);

} // namespace

class TstZKTimeScaleWidget : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void setValueClampsAndAlwaysEmits_data();
    void setValueClampsAndAlwaysEmits();
    void positionOfValue_data();
    void positionOfValue();
    void valueAtX_data();
    void valueAtX();
    void roundTrips();
    void narrowWidget();
    void pressDragRelease();
    void anyButtonDrags();
    void moveWithoutPressDoesNothing();
    void wheel_data();
    void wheel();
    void twentyWheelStepsCrossTheRange();
    void paintsRampAndMarker_data();
    void paintsRampAndMarker();
};

// At 100 by 20 pixels the content rect is inset 5 pixels on every side, which leaves 90 by 10.
void TstZKTimeScaleWidget::defaults()
{
    ZKTimeScaleWidget widget;
    QCOMPARE(widget.value(), 0.1);
    QCOMPARE(widget.minimum(), 0.1);
    QCOMPARE(widget.maximum(), 100.0);
    QVERIFY(!widget.isDragging());
    QCOMPARE(widget.wheelFactor(), kStep);
    widget.resize(100, 20);
    QCOMPARE(widget.contentRect(), QRect(5, 5, 90, 10));
}

void TstZKTimeScaleWidget::setValueClampsAndAlwaysEmits_data()
{
    QTest::addColumn<double>("initial");
    QTest::addColumn<double>("argument");
    QTest::addColumn<double>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Rows pair a starting value with an argument; zero, negative and NaN arguments all end at the
    // minimum, while infinity clamps to the maximum.
    QTest::newRow("inside") << 0.1 << 5.0 << 5.0;
    QTest::newRow("above the maximum") << 0.1 << 1000.0 << 100.0;
    QTest::newRow("below the minimum") << 50.0 << 0.01 << 0.1;
    QTest::newRow("the minimum") << 50.0 << 0.1 << 0.1;
    QTest::newRow("the maximum") << 0.1 << 100.0 << 100.0;
    QTest::newRow("unchanged still emits") << 7.0 << 7.0 << 7.0;
    QTest::newRow("unchanged minimum still emits") << 0.1 << 0.1 << 0.1;
    QTest::newRow("zero") << 5.0 << 0.0 << 0.1;
    QTest::newRow("negative") << 5.0 << -3.0 << 0.1;
    QTest::newRow("infinity") << 5.0 << inf << 100.0;
    QTest::newRow("not a number") << 5.0 << nan << 0.1;
}

void TstZKTimeScaleWidget::setValueClampsAndAlwaysEmits()
{
    QFETCH(double, initial);
    QFETCH(double, argument);
    QFETCH(double, expected);
    ZKTimeScaleWidget widget;
    // The initial value is set before the spy exists, so only the call under test is counted.
    widget.setValue(initial);
    QSignalSpy spy(&widget, &ZKTimeScaleWidget::valueChanged);
    widget.setValue(argument);
    QCOMPARE(widget.value(), expected);
    // Exactly one emission is expected even when the value does not change, as in the 7.0 and
    // minimum rows.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(lastEmitted(spy), expected);
}

void TstZKTimeScaleWidget::positionOfValue_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");

    // Positions follow 5 + 90 * log10(v / 0.1) / 3, so 1 lands at 35, 10 at 65, and sqrt(10),
    // which is 1.5 decades in, at 50.
    QTest::newRow("100: minimum") << 100 << 0.1 << 5;
    QTest::newRow("100: 1") << 100 << 1.0 << 35;
    QTest::newRow("100: 10") << 100 << 10.0 << 65;
    QTest::newRow("100: maximum") << 100 << 100.0 << 95;
    QTest::newRow("100: square root of 10") << 100 << std::sqrt(10.0) << 50;
    // For 2, log10(20) is about 1.301, which gives 5 + 39.03; the fraction is dropped rather than
    // rounded.
    QTest::newRow("100: 2 truncates") << 100 << 2.0 << 44; // 44.03
    QTest::newRow("100: zero taken as the minimum") << 100 << 0.0 << 5;
    QTest::newRow("100: above the maximum") << 100 << 1000.0 << 95;
    // At width 40 the content is 30 pixels wide, 10 per decade, so 1 maps to 15 and 100 maps to
    // 35.
    QTest::newRow("40: 1") << 40 << 1.0 << 15;
    QTest::newRow("40: maximum") << 40 << 100.0 << 35;
}

void TstZKTimeScaleWidget::positionOfValue()
{
    QFETCH(int, width);
    QFETCH(double, value);
    QFETCH(int, expected);
    ZKTimeScaleWidget widget;
    widget.resize(width, 20);
    QCOMPARE(widget.positionOfValue(value), expected);
}

void TstZKTimeScaleWidget::valueAtX_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<double>("expected");

    // valueAtX inverts the mapping as 0.1 * 10^(3 * (x - 5) / 90) at width 100, and an x outside
    // 5..95 is clamped to the ends of the range.
    QTest::newRow("left of the content") << 3 << 0.1;
    QTest::newRow("far left") << -50 << 0.1;
    QTest::newRow("content start") << 5 << 0.1;
    QTest::newRow("a third") << 35 << 1.0;
    QTest::newRow("two thirds") << 65 << 10.0;
    QTest::newRow("half") << 50 << std::sqrt(10.0);
    QTest::newRow("content end") << 95 << 100.0;
    QTest::newRow("width - 2") << 98 << 100.0;
    QTest::newRow("far right") << 500 << 100.0;
}

void TstZKTimeScaleWidget::valueAtX()
{
    QFETCH(int, x);
    QFETCH(double, expected);
    ZKTimeScaleWidget widget;
    widget.resize(100, 20);
    // The powers are compared fuzzily, and the actual value is printed on failure.
    QVERIFY2(qFuzzyCompare(widget.valueAtX(x), expected), qPrintable(QString::number(widget.valueAtX(x))));
}

void TstZKTimeScaleWidget::roundTrips()
{
    ZKTimeScaleWidget widget;
    for (int width : {20, 100, 333}) {
        widget.resize(width, 20);
        // This is the factor between the values of two neighbouring pixels; at width 100 it is
        // 10^(1/30), about 1.08.
        const double onePixel = std::pow(10.0, 3.0 / (width - 10));
        for (int x = 5; x <= width - 5; ++x) {
            const double value = widget.valueAtX(x);
            QVERIFY(value >= 0.1 * (1 - 1e-12) && value <= 100.0 * (1 + 1e-12));
            const int position = widget.positionOfValue(value);
            // The truncation in positionOfValue can land one pixel left of x when the value comes
            // out a hair below the exact pixel value, so x - 1 is accepted too.
            QVERIFY2(position == x || position == x - 1,
                     qPrintable(QStringLiteral("width %1 x %2 -> %3").arg(width).arg(x).arg(position)));
        }
        // Stepping by 7 percent samples the whole range. Mapping to a pixel and back must not
        // exceed the value, and must fall short of it by less than one pixel's factor.
        for (double value = 0.1; value <= 100.0; value *= 1.07) {
            const double back = widget.valueAtX(widget.positionOfValue(value));
            QVERIFY(back <= value * (1 + 1e-12));
            QVERIFY(back * onePixel >= value * (1 - 1e-12));
        }
    }
}

void TstZKTimeScaleWidget::narrowWidget()
{
    ZKTimeScaleWidget widget;
    // At width 10 the content has no width and valueAtX still yields the minimum. At width 4 the
    // margins exceed the width, and a press still emits the minimum once.
    widget.resize(10, 20);
    QCOMPARE(widget.valueAtX(5), 0.1);
    widget.resize(4, 20);
    QCOMPARE(widget.valueAtX(2), 0.1);
    QSignalSpy spy(&widget, &ZKTimeScaleWidget::valueChanged);
    press(&widget, 3);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(lastEmitted(spy), 0.1);
}

void TstZKTimeScaleWidget::pressDragRelease()
{
    ZKTimeScaleWidget widget;
    widget.resize(100, 20);
    widget.setValue(10.0);
    QSignalSpy spy(&widget, &ZKTimeScaleWidget::valueChanged);

    // x = 3 lies left of the content, so the press jumps to the minimum and begins a drag.
    press(&widget, 3);
    QVERIFY(widget.isDragging());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(lastEmitted(spy), 0.1);
    QCOMPARE(widget.value(), 0.1);

    // Each move during a drag emits the value under the cursor; x 65 is two decades in, which
    // gives 10.
    move(&widget, 65);
    QCOMPARE(spy.count(), 2);
    QVERIFY(qFuzzyCompare(lastEmitted(spy), 10.0));
    QCOMPARE(lastEmitted(spy), widget.value());

    move(&widget, 98); // width - 2
    QCOMPARE(spy.count(), 3);
    QCOMPARE(lastEmitted(spy), 100.0);

    move(&widget, 98); // same place still emits
    QCOMPARE(spy.count(), 4);

    // Release ends the drag without emitting again, and later moves leave the value alone.
    release(&widget, 98);
    QVERIFY(!widget.isDragging());
    QCOMPARE(spy.count(), 4);

    move(&widget, 35);
    QCOMPARE(spy.count(), 4);
    QCOMPARE(widget.value(), 100.0);
}

void TstZKTimeScaleWidget::anyButtonDrags()
{
    // The right and middle buttons each start a drag, just as the left one does.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        ZKTimeScaleWidget widget;
        widget.resize(100, 20);
        QSignalSpy spy(&widget, &ZKTimeScaleWidget::valueChanged);
        press(&widget, 98, button);
        QVERIFY(widget.isDragging());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(widget.value(), 100.0);
        release(&widget, 98, button);
        QVERIFY(!widget.isDragging());
    }
}

void TstZKTimeScaleWidget::moveWithoutPressDoesNothing()
{
    ZKTimeScaleWidget widget;
    widget.resize(100, 20);
    widget.setValue(3.0);
    QSignalSpy spy(&widget, &ZKTimeScaleWidget::valueChanged);
    // A move with no button does not start a drag, and neither does a move with the left button
    // held that was never pressed on the widget; the stray release emits nothing either.
    move(&widget, 95, Qt::NoButton);
    move(&widget, 95, Qt::LeftButton);
    release(&widget, 95);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(widget.value(), 3.0);
}

void TstZKTimeScaleWidget::wheel_data()
{
    QTest::addColumn<double>("initial");
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<double>("expected");

    // A positive dominant component multiplies by kStep however small it is, and a zero or
    // negative one divides.
    QTest::newRow("up zooms in") << 1.0 << QPoint(0, 120) << kStep;
    QTest::newRow("small positive step zooms in one step") << 1.0 << QPoint(0, 1) << kStep;
    QTest::newRow("down zooms out") << 1.0 << QPoint(0, -120) << 1.0 / kStep;
    QTest::newRow("zero zooms out") << 1.0 << QPoint(0, 0) << 1.0 / kStep;
    QTest::newRow("horizontal wheel") << 1.0 << QPoint(120, 0) << kStep;
    // Horizontal -120 outweighs vertical 30, so the sign of x decides and the value is divided.
    QTest::newRow("dominant direction decides") << 1.0 << QPoint(-120, 30) << 1.0 / kStep;
    // 90 * 1.4125 is about 127, which clamps to 100; a step taken at 100 still emits once.
    QTest::newRow("clamped at the maximum") << 90.0 << QPoint(0, 120) << 100.0;
    QTest::newRow("at the maximum still emits") << 100.0 << QPoint(0, 120) << 100.0;
    // 0.12 / 1.4125 is about 0.085, which clamps to 0.1.
    QTest::newRow("clamped at the minimum") << 0.12 << QPoint(0, -120) << 0.1;
}

void TstZKTimeScaleWidget::wheel()
{
    QFETCH(double, initial);
    QFETCH(QPoint, angleDelta);
    QFETCH(double, expected);
    ZKTimeScaleWidget widget;
    widget.resize(100, 20);
    widget.setValue(initial);
    QSignalSpy spy(&widget, &ZKTimeScaleWidget::valueChanged);
    ::wheel(&widget, angleDelta);
    QCOMPARE(spy.count(), 1);
    QVERIFY2(qFuzzyCompare(widget.value(), expected), qPrintable(QString::number(widget.value())));
    QCOMPARE(lastEmitted(spy), widget.value());
    // Wheel steps never start a drag.
    QVERIFY(!widget.isDragging());
}

void TstZKTimeScaleWidget::twentyWheelStepsCrossTheRange()
{
    ZKTimeScaleWidget widget;
    widget.resize(100, 20);
    QSignalSpy spy(&widget, &ZKTimeScaleWidget::valueChanged);
    // From the default of 0.1, twenty up-steps reach 100 within fuzzy tolerance, and twenty
    // down-steps return to 0.1.
    for (int i = 0; i < 20; ++i)
        ::wheel(&widget, QPoint(0, 120));
    QCOMPARE(spy.count(), 20);
    QVERIFY(qFuzzyCompare(widget.value(), 100.0));
    for (int i = 0; i < 20; ++i)
        ::wheel(&widget, QPoint(0, -120));
    QVERIFY(qFuzzyCompare(widget.value(), 0.1));
}

void TstZKTimeScaleWidget::paintsRampAndMarker_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("minimum") << 0.1;
    QTest::newRow("1") << 1.0;
    QTest::newRow("maximum") << 100.0;
}

void TstZKTimeScaleWidget::paintsRampAndMarker()
{
    QFETCH(double, value);
    const int w = 100;
    const int h = 20;
    ZKTimeScaleWidget widget;
    widget.resize(w, h);
    widget.setValue(value);
    // Grabbing renders the widget into a pixmap; converting to RGB32 gives opaque pixel values
    // that compare directly with qRgb.
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(w, h));
    const QRgb black = qRgb(0, 0, 0);
    const QRgb gray = QColor(Qt::gray).rgb();

    // The marker: 5 columns centred on the value's position, rows 5 to h - 6.
    const int position = widget.positionOfValue(value);
    // With a height of 20, the marker covers rows 5 to 14, the full height of the content rect.
    for (int x = position - 2; x <= position + 2; ++x) {
        for (int y = 5; y <= h - 6; ++y)
            QCOMPARE(image.pixel(x, y), black);
    }
    // The columns just outside the marker must not be black at row 12; columns close to either
    // edge are skipped.
    for (int x : {position - 3, position + 3}) {
        if (x > 6 && x < w - 7)
            QVERIFY(image.pixel(x, h - 8) != black);
    }
    // Rows 4 and 15, just outside the content rect, stay non-black in the marker's column.
    QVERIFY(image.pixel(position, 4) != black);
    QVERIFY(image.pixel(position, h - 5) != black);

    // The ramp rises to the right: grey inside near the lower right, background above the slope.
    if (value != 100.0)
        QCOMPARE(image.pixel(w - 10, h - 8), gray);
    // Point (40, 12) is checked only for values above 1, whose marker sits right of x 35.
    if (value > 1.0)
        QCOMPARE(image.pixel(40, h - 8), gray);
    // The corner pixel is taken as the background, and (60, 6), near the top of the content and
    // above the slope, must match it.
    const QRgb background = image.pixel(1, 1);
    QCOMPARE(image.pixel(w - 40, 6), background);
    QVERIFY(background != gray && background != black);
    // Outlined with the default pen: its antialiased right edge at x w - 6
    // darkens the grey column next to it by half.
    if (value != 100.0)
        QCOMPARE(qGray(image.pixel(w - 7, h / 2)), qGray(gray) / 2);
}

// QTEST_MAIN creates the application object the widgets need and runs every private slot as a
// test.
QTEST_MAIN(TstZKTimeScaleWidget)
#include "tst_zktimescalewidget.moc"
