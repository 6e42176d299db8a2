/*
 * Tests the speed popup on its own. It covers the window flags, the mapping between speed and
 * height, how setSpeed clamps, snaps and emits, how presses, drags and wheel events change the
 * speed, and how the popup is painted. Mouse and wheel events are built by the helpers and
 * delivered at once with sendEvent to a popup that is never shown, sized 60 x 150. Each data row
 * gives a start speed, an input and the expected stored value and signals. Every row creates a
 * fresh popup, so rows share no state.
 */
#include <QtTest>

#include "zkgrabkeeper.h"
#include "zkspeedpopup.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>

namespace {

void sendMouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void sendWheel(QWidget *w, QPoint angleDelta)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    // The pixel delta is left empty and the event is not inverted, so only the row's angle delta
    // reaches the popup.
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

QList<double> emitted(const QSignalSpy &spy)
{
    QList<double> values;
    for (const QList<QVariant> &arguments : spy)
        values << arguments.at(0).toDouble();
    return values;
}

bool isWhite(QRgb c)
{
    // A small margin below pure white lets antialiased marker edges still count.
    return qAlpha(c) == 255 && qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240;
}

bool isGrey(QRgb c)
{
    const QColor grey(Qt::gray);
    // Each channel may differ from Qt::gray by up to 3.
    return qAlpha(c) == 255 && qAbs(qRed(c) - grey.red()) < 4 && qAbs(qGreen(c) - grey.green()) < 4
           && qAbs(qBlue(c) - grey.blue()) < 4;
}

// Mouse steps of one row: a press, a move with the left button held, a
// release, a right-button press.
enum Step { Press, Drag, Release, RightPress };

} // namespace


class TestZKSpeedPopup : public QObject
{
    Q_OBJECT

private slots:
    void isAFramelessTranslucentPopup()
    {
        ZKSpeedPopup popup;
        QVERIFY(popup.windowFlags() & Qt::Popup);
        QVERIFY(popup.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(popup.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(popup.speed(), 1.0);
        QCOMPARE(popup.maximum(), 2.0);
        popup.resize(60, 150);
        // At height 150, 2.0 maps to y = 5, 1.0 to y = 75 and 0.5 to y = 145. Each half is linear
        // over 70 pixels, so 1.5 lands at 40 and 0.75 at 110, even though 1.0 is not the midpoint
        // of 0.5 and 2.0.
        QCOMPARE(popup.speedToY(2.0), 5);
        QCOMPARE(popup.speedToY(1.0), 75);
        QCOMPARE(popup.speedToY(0.5), 145);
        QCOMPARE(popup.speedToY(1.5), 40);
        QCOMPARE(popup.speedToY(0.75), 110);
        // yToSpeed inverts the same mapping at the three anchor rows.
        QCOMPARE(popup.yToSpeed(5), 2.0);
        QCOMPARE(popup.yToSpeed(75), 1.0);
        QCOMPARE(popup.yToSpeed(145), 0.5);
    }

    void setSpeed_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("emits");
        // 0.95 and 1.05 snap to 1.0 while 0.9 and 1.1 are kept, and values outside 0.5 to 2.0 are
        // clamped to the nearer end.
        QTest::newRow("0.95 snaps to 1.0") << 2.0 << 0.95 << 1.0 << true;
        QTest::newRow("1.05 snaps to 1.0") << 0.5 << 1.05 << 1.0 << true;
        QTest::newRow("0.9 stays") << 1.0 << 0.9 << 0.9 << true;
        QTest::newRow("1.1 stays") << 1.0 << 1.1 << 1.1 << true;
        QTest::newRow("3.0 becomes 2.0") << 1.0 << 3.0 << 2.0 << true;
        QTest::newRow("0.2 becomes 0.5") << 1.0 << 0.2 << 0.5 << true;
        // Emission depends on the input, not on the stored result. An input that differs from the
        // current speed emits even when snapping or clamping leaves the stored value unchanged;
        // only an input equal to the current speed is silent.
        QTest::newRow("snapped onto the current value still emits") << 1.0 << 1.05 << 1.0 << true;
        QTest::newRow("clamped onto the current value still emits") << 2.0 << 2.5 << 2.0 << true;
        QTest::newRow("the current value emits nothing") << 1.0 << 1.0 << 1.0 << false;
        QTest::newRow("the current value 1.5 emits nothing") << 1.5 << 1.5 << 1.5 << false;
    }
    void setSpeed()
    {
        QFETCH(double, start);
        QFETCH(double, input);
        QFETCH(double, stored);
        QFETCH(bool, emits);
        ZKSpeedPopup popup;
        // The start value is set before the spy exists, which keeps that first change out of the
        // count.
        popup.setSpeed(start);
        QCOMPARE(popup.speed(), start);
        QSignalSpy spy(&popup, &ZKSpeedPopup::speedChanged);
        popup.setSpeed(input);
        QCOMPARE(popup.speed(), stored);
        QCOMPARE(emitted(spy), emits ? QList<double>{stored} : QList<double>{});
    }

    void mouse_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<QList<int>>("steps"); // pairs of step and y
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("signalCount");
        QTest::newRow("press at y = 5") << 1.0 << QList<int>{Press, 5} << 2.0 << 1;
        QTest::newRow("press in the middle") << 0.5 << QList<int>{Press, 75} << 1.0 << 1;
        QTest::newRow("press at the bottom") << 1.0 << QList<int>{Press, 145} << 0.5 << 1;
        // Pressing at 75 with start 1.0 changes nothing and emits nothing, so the drag to -40,
        // clamped to 2.0, is the one emission. In the next row the press at 40 gives 1.5 and the
        // drag to 400 clamps to 0.5, so there are two.
        QTest::newRow("drag above the top") << 1.0 << QList<int>{Press, 75, Drag, -40} << 2.0 << 1;
        QTest::newRow("drag below the bottom") << 1.0 << QList<int>{Press, 40, Drag, 400} << 0.5 << 2;
        // After the release, the move with the button held is ignored and the press's 1.5 stays. A
        // move with no press at all is also ignored.
        QTest::newRow("move after the release") << 1.0 << QList<int>{Press, 40, Release, 40, Drag, 145} << 1.5 << 1;
        QTest::newRow("move without a press") << 1.0 << QList<int>{Drag, 5} << 1.0 << 0;
        QTest::newRow("right press") << 1.0 << QList<int>{RightPress, 5} << 1.0 << 0;
        // A press at y = 200, below the 150-pixel popup, is ignored rather than clamped as a drag
        // would be.
        QTest::newRow("press outside") << 1.0 << QList<int>{Press, 200} << 1.0 << 0;
    }
    void mouse()
    {
        QFETCH(double, start);
        QFETCH(QList<int>, steps);
        QFETCH(double, speed);
        QFETCH(int, signalCount);
        ZKSpeedPopup popup;
        popup.resize(60, 150);
        popup.setSpeed(start);
        QSignalSpy spy(&popup, &ZKSpeedPopup::speedChanged);
        // Steps are read in pairs of kind and y; the bound i + 1 < size skips an unpaired trailing
        // entry.
        for (int i = 0; i + 1 < steps.size(); i += 2) {
            const QPointF pos(30, steps.at(i + 1));
            switch (steps.at(i)) {
            case Press:
                sendMouse(&popup, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
                break;
            case Drag:
                // A move reports no triggering button but the left button as held, as during a
                // real drag.
                sendMouse(&popup, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
                break;
            case Release:
                sendMouse(&popup, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
                break;
            case RightPress:
                sendMouse(&popup, QEvent::MouseButtonPress, pos, Qt::RightButton, Qt::RightButton);
                break;
            }
        }
        QCOMPARE(popup.speed(), speed);
        QCOMPARE(spy.count(), signalCount);
    }

    // Qt 6 wheel events: the vertical angle delta steps the speed; an event
    // without one (a touchpad phase, a horizontal scroll) changes nothing.
    void wheel_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<QPoint>("angleDelta");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QList<double>>("emissions");
        // One notch of 120 moves 1.0 by 0.1 either way.
        QTest::newRow("up from 1.0") << 1.0 << QPoint(0, 120) << 1.1 << QList<double>{1.1};
        QTest::newRow("down from 1.0") << 1.0 << QPoint(0, -120) << 0.9 << QList<double>{0.9};
        // At the ends, a notch that would leave the range still emits the clamped value, unlike
        // setSpeed with the current value.
        QTest::newRow("down from 0.5 emits 0.5 again") << 0.5 << QPoint(0, -120) << 0.5 << QList<double>{0.5};
        QTest::newRow("up from 2.0 emits 2.0 again") << 2.0 << QPoint(0, 120) << 2.0 << QList<double>{2.0};
        QTest::newRow("small touchpad step up") << 1.5 << QPoint(0, 8) << 1.65 << QList<double>{1.65};
        QTest::newRow("zero delta") << 1.0 << QPoint(0, 0) << 1.0 << QList<double>{};
        QTest::newRow("horizontal scroll") << 1.5 << QPoint(120, 0) << 1.5 << QList<double>{};
    }
    void wheel()
    {
        QFETCH(double, start);
        QFETCH(QPoint, angleDelta);
        QFETCH(double, speed);
        QFETCH(QList<double>, emissions);
        ZKSpeedPopup popup;
        popup.resize(60, 150);
        popup.setSpeed(start);
        QSignalSpy spy(&popup, &ZKSpeedPopup::speedChanged);
        sendWheel(&popup, angleDelta);
        // Stepped values are not exact in binary, so the speed and the emissions are compared
        // fuzzily.
        QVERIFY(qFuzzyCompare(popup.speed(), speed));
        const QList<double> values = emitted(spy);
        QCOMPARE(values.size(), emissions.size());
        for (int i = 0; i < values.size(); ++i)
            QVERIFY(qFuzzyCompare(values.at(i), emissions.at(i)));
    }

    // The marker row follows the speed; the grey scale column and the
    // translucent black fill stay.
    void look_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("markerY");
        QTest::newRow("1.0") << 1.0 << 75;
        QTest::newRow("2.0") << 2.0 << 5;
    }
    void look()
    {
        QFETCH(double, speed);
        QFETCH(int, markerY);
        ZKSpeedPopup popup;
        popup.resize(60, 150);
        popup.setSpeed(speed);
        QCOMPARE(popup.speedToY(speed), markerY);
        // ARGB32 is not premultiplied, so the fill's alpha and its colour channels can be read
        // separately.
        const QImage image = popup.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ZKTest::keepGrab(image, QStringLiteral("speedpopup_%1").arg(speed, 0, 'f', 1));
        QCOMPARE(image.size(), QSize(60, 150));

        const QFontMetrics metrics(popup.font());
        const int wMax = qMax(metrics.horizontalAdvance(QStringLiteral("0.5")),
                              metrics.horizontalAdvance(QStringLiteral("2")));
        // The scale column sits 19 pixels right of the widest label, so the scale and marker
        // positions follow the font metrics. The check fails if the font is too wide for a
        // 60-pixel popup.
        const int scaleX = wMax + 19;
        QVERIFY2(scaleX + 5 < 60 - 5, "the scale fits the popup");

        // The marker: five white rows centred on markerY from the scale to w - 5.
        for (int y = markerY - 2; y <= markerY + 2; ++y) {
            // The marker runs from two pixels right of the scale to x = 55, five pixels in from
            // the right edge.
            for (int x = scaleX + 2; x <= 55; ++x)
                QVERIFY2(isWhite(image.pixel(x, y)), qPrintable(QStringLiteral("marker pixel %1,%2").arg(x).arg(y)));
        }
        // The marker must be absent four rows below its centre and at a distant row, so it is
        // exactly the expected band.
        QVERIFY(!isWhite(image.pixel(50, markerY + 4)));
        QVERIFY(!isWhite(image.pixel(50, markerY == 5 ? 40 : 110)));

        // The scale: three grey columns at scaleX from 0.5 to 2.0, away from the marker.
        const int clearY = markerY == 75 ? 110 : 75;
        for (int x = scaleX - 1; x <= scaleX + 1; ++x)
            QVERIFY2(isGrey(image.pixel(x, clearY)), qPrintable(QStringLiteral("scale pixel %1").arg(x)));
        QVERIFY(!isGrey(image.pixel(scaleX + 3, clearY)));
        QVERIFY(!isGrey(image.pixel(scaleX - 3, clearY)));

        // The fill: black at alpha 150 inside the outline.
        const QRgb fill = image.pixel(scaleX + 8, clearY);
        QCOMPARE(qAlpha(fill), 150);
        QCOMPARE(qRed(fill) + qGreen(fill) + qBlue(fill), 0);
        // The outline of the rectangle (0, 0) to (58, 148) runs along x = 0,
        // x = 59, y = 0 and y = 149.
        QVERIFY(isGrey(image.pixel(0, 60)));
        QVERIFY(isGrey(image.pixel(59, 60)));
        QVERIFY(isGrey(image.pixel(30, 0)));
        QVERIFY(isGrey(image.pixel(30, 149)));
        // Column 58 is still fill at alpha 150, so the right outline occupies column 59 only.
        QCOMPARE(qAlpha(image.pixel(58, 60)), 150);

        // Labels: something is drawn in the label column near each of 2.0, 1.0 and 0.5.
        const auto inked = [&](int top, int bottom) {
            // The label column spans x from 10 to wMax + 13, and any row range reaching past the
            // image is clamped to rows 0 through 149.
            for (int y = qMax(0, top); y <= qMin(149, bottom); ++y)
                for (int x = 10; x <= wMax + 13; ++x)
                    if (qAlpha(image.pixel(x, y)) == 255 && qGray(image.pixel(x, y)) > 60)
                        return true;
            return false;
        };
        // Labels are looked for just below row 5, around row 75 and just above row 145, the rows
        // of 2.0, 1.0 and 0.5. Opaque pixels brighter than grey level 60 count as ink, which the
        // black fill never is.
        QVERIFY(inked(5, 5 + metrics.height()));
        QVERIFY(inked(75 - metrics.height() / 2, 75 + metrics.height() / 2));
        QVERIFY(inked(145 - metrics.height(), 145));
    }
};

QTEST_MAIN(TestZKSpeedPopup)
#include "tst_zkspeedpopup.moc"
