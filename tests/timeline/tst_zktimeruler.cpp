/*
 * Tests for ZKTimeRuler, a painted time ruler with a black band of labels on top and grid lines
 * and dashed sub-ticks below it. Each test builds a ruler through its setters, paints it with a
 * QPainter onto a white image, and reads single pixel columns back against exact colours. Some
 * tests check the step table, step choice, first label time and label text directly. Label
 * placement is checked by painting a reference band with the expected text and comparing regions,
 * so the reference must use the same pen and font as the ruler.
 */
#include <QtTest>

#include "zkappinfo.h"
#include "zktimeruler.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSet>

namespace {

// Colours compared exactly: band fill black, band bottom line light grey, grid lines grey,
// sub-ticks grey 200; antialiased pixels match none of them.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGrid = QColor(Qt::gray).rgb();
const QRgb kSubTick = qRgb(200, 200, 200);
const QRgb kBandLine = QColor(Qt::lightGray).rgb();

// RGB32 keeps alpha at 0xff, so pixel() values compare equal to the qRgb constants.
QImage whiteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

// The image is usually larger than rect, so any ink outside rect can be detected.
QImage paintRuler(const ZKTimeRuler &ruler, const QSize &imageSize, const QRect &rect)
{
    QImage image = whiteImage(imageSize.width(), imageSize.height());
    QPainter painter(&image);
    ruler.paint(&painter, rect);
    return image;
}

// The default height of 15 matches the ruler's default, so callers that omit it get the band the
// edge tests assume at row 15.
ZKTimeRuler makeRuler(double pixelsPerSecond, double offsetS, double durationS, int heightPx = 15)
{
    ZKTimeRuler ruler;
    ruler.setPixelsPerSecond(pixelsPerSecond);
    ruler.setOffset(offsetS);
    ruler.setDuration(durationS);
    ruler.setHeight(heightPx);
    return ruler;
}

// Both row bounds are inclusive; only pixels of exactly this colour count.
int countInColumn(const QImage &image, int x, int y0, int y1, QRgb color)
{
    int count = 0;
    for (int y = y0; y <= y1; ++y)
        count += image.pixel(x, y) == color ? 1 : 0;
    return count;
}

// Columns of the rows y0..y1 holding any pixel that is not white.
QList<int> inkedColumns(const QImage &image, int y0, int y1)
{
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = y0; y <= y1; ++y) {
            if (image.pixel(x, y) != kWhite) {
                columns.append(x);
                break;
            }
        }
    }
    return columns;
}

// Band as the ruler paints it before its labels, with one text drawn in it.
QImage referenceBand(const QSize &imageSize, const QRect &rect, int bandHeight, const QRect &textRect, int flags,
                     const QString &text)
{
    QImage image = whiteImage(imageSize.width(), imageSize.height());
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(rect.left(), rect.top()), QPoint(rect.right(), rect.top() + bandHeight - 1)),
                     Qt::black);
    painter.setPen(QPen(Qt::lightGray, 1));
    painter.drawLine(rect.left(), rect.top() + bandHeight - 1, rect.right(), rect.top() + bandHeight - 1);
    painter.setPen(QPen(QBrush(QColor(200, 200, 200)), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawText(textRect, flags, text);
    return image;
}

// Columns are clamped to the width of a, but rows are not, so y0..y1 must lie inside both images
// and b must be at least as wide as a.
bool sameRegion(const QImage &a, const QImage &b, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y <= y1; ++y) {
        for (int x = qMax(0, x0); x <= qMin(x1, a.width() - 1); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
        }
    }
    return true;
}

// Measures with the font a fresh QPainter on an image starts with, the same font the test painters
// use.
int textWidth(const QString &text)
{
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter painter(&probe);
    return painter.fontMetrics().boundingRect(text).width();
}

} // namespace

// QTest runs the private slots in order; each xxx_data slot supplies the rows for the slot of the
// same name.
class TstZKTimeRuler : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void minimumSpacingFollowsScale();
    void stepChoice_data();
    void stepChoice();
    void firstLabel_data();
    void firstLabel();
    void labelTexts_data();
    void labelTexts();
    void gridAndSubTicks_data();
    void gridAndSubTicks();
    void subTicksNearTheEdges_data();
    void subTicksNearTheEdges();
    void band();
    void staysInsideItsRectangle();
    void narrowRectangleBeforeTheFirstLabel_data();
    void narrowRectangleBeforeTheFirstLabel();
    void tooFarOutPaintsNothing();
    void centredLabel_data();
    void centredLabel();
    void labelAtTheLeftEdge();
    void leavesItsPenSet();
};

// The table holds 12 steps in seconds; subStep is the sub-tick spacing in seconds and 0 means
// none, e.g. 5 s steps get a sub-tick each second.
void TstZKTimeRuler::defaults()
{
    const ZKTimeRuler ruler;
    QCOMPARE(ruler.height(), 15);
    QCOMPARE(ruler.pixelsPerSecond(), 10.0);
    QCOMPARE(ruler.offset(), 0.0);
    QCOMPARE(ruler.duration(), 0.0);
    const QList<QPair<int, int>> expected{{5, 1},   {10, 2},  {15, 0},  {20, 0},  {30, 0},   {60, 0},
                                          {120, 0}, {300, 0}, {600, 0}, {900, 0}, {1200, 0}, {3600, 0}};
    QCOMPARE(ruler.steps().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(ruler.steps().at(i).step, expected.at(i).first);
        QCOMPARE(ruler.steps().at(i).subStep, expected.at(i).second);
    }
}

// The product is truncated, so a scale of 1.25 gives 187.
void TstZKTimeRuler::minimumSpacingFollowsScale()
{
    QCOMPARE(ZKTimeRuler::minimumLabelSpacing(), static_cast<int>(150 * uiScale()));
}

void TstZKTimeRuler::stepChoice_data()
{
    QTest::addColumn<double>("pixelsPerSecond");
    QTest::addColumn<int>("minSpacing");
    QTest::addColumn<int>("expectedStep"); // 0: none

    QTest::newRow("10 pps: 15 s gives exactly 150") << 10.0 << 150 << 20;
    QTest::newRow("40 pps: 5 s") << 40.0 << 150 << 5;
    QTest::newRow("30 pps: 5 s gives exactly 150") << 30.0 << 150 << 10;
    QTest::newRow("30.01 pps") << 30.01 << 150 << 5;
    QTest::newRow("100 pps") << 100.0 << 150 << 5;
    QTest::newRow("12 pps") << 12.0 << 150 << 15;
    QTest::newRow("6 pps") << 6.0 << 150 << 30;
    QTest::newRow("5 pps: 30 s gives exactly 150") << 5.0 << 150 << 60;
    QTest::newRow("2 pps") << 2.0 << 150 << 120;
    QTest::newRow("1 pps: 120 s gives 120") << 1.0 << 150 << 300;
    QTest::newRow("0.3 pps") << 0.3 << 150 << 600;
    QTest::newRow("0.2 pps") << 0.2 << 150 << 900;
    QTest::newRow("0.15 pps") << 0.15 << 150 << 1200;
    QTest::newRow("0.1 pps: 1200 s gives 120") << 0.1 << 150 << 3600;
    QTest::newRow("0.0417 pps") << 0.0417 << 150 << 3600;
    QTest::newRow("0.0416 pps") << 0.0416 << 150 << 0;
    QTest::newRow("0.03 pps") << 0.03 << 150 << 0;
    QTest::newRow("0 pps") << 0.0 << 150 << 0;
    QTest::newRow("negative pps") << -10.0 << 150 << 0;
    // A minSpacing of 300 stands for a scale factor of 2: 30 s at 10 pps gives exactly 300, so 60
    // s is chosen.
    QTest::newRow("10 pps at scale 2: 30 s gives exactly 300") << 10.0 << 300 << 60;
    QTest::newRow("40 pps at scale 2") << 40.0 << 300 << 10;
}

void TstZKTimeRuler::stepChoice()
{
    QFETCH(double, pixelsPerSecond);
    QFETCH(int, minSpacing);
    QFETCH(int, expectedStep);
    ZKTimeRuler ruler;
    ruler.setPixelsPerSecond(pixelsPerSecond);
    // A negative index means no step fits; it is mapped to 0 to match the data's "none".
    const int index = ruler.stepIndex(minSpacing);
    QCOMPARE(index >= 0 ? ruler.steps().at(index).step : 0, expectedStep);
}

// The first label is the smallest multiple of the step strictly after the offset, e.g. 10.5 with
// step 5 gives 15 and exactly 10 gives 15; an offset of zero or below gives 0.
void TstZKTimeRuler::firstLabel_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("expected");

    QTest::newRow("zero") << 0.0 << 5 << 0.0;
    QTest::newRow("negative") << -7.5 << 5 << 0.0;
    QTest::newRow("exact multiple starts one step later") << 10.0 << 5 << 15.0;
    QTest::newRow("inside a step") << 10.5 << 5 << 15.0;
    QTest::newRow("just below a multiple") << 9.99 << 5 << 10.0;
    QTest::newRow("tiny") << 0.001 << 20 << 20.0;
    QTest::newRow("hour") << 3600.0 << 3600 << 7200.0;
    QTest::newRow("large offset") << 59999.5 << 20 << 60000.0;
}

void TstZKTimeRuler::firstLabel()
{
    QFETCH(double, offset);
    QFETCH(int, step);
    QFETCH(double, expected);
    ZKTimeRuler ruler;
    ruler.setOffset(offset);
    QCOMPARE(ruler.firstLabelTime(step), expected);
}

// Hours are shown when the duration is zero or below or at least 3600 s; otherwise mm:ss is used
// with minutes within the hour, so 3600 s reads 00:00 and 125 s reads 02:05.
void TstZKTimeRuler::labelTexts_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("time");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no media keeps hours") << 0.0 << 20.0 << "00:00:20";
    QTest::newRow("negative duration keeps hours") << -1.0 << 20.0 << "00:00:20";
    QTest::newRow("exactly an hour keeps hours") << 3600.0 << 20.0 << "00:00:20";
    QTest::newRow("just under an hour") << 3599.5 << 20.0 << "00:20";
    QTest::newRow("short media") << 100.0 << 15.0 << "00:15";
    QTest::newRow("minutes") << 100.0 << 125.0 << "02:05";
    QTest::newRow("50 minutes viewed past the end") << 3000.0 << 3600.0 << "00:00";
    QTest::newRow("long media") << 7200.0 << 3725.0 << "01:02:05";
    QTest::newRow("zero") << 60.0 << 0.0 << "00:00";
}

void TstZKTimeRuler::labelTexts()
{
    QFETCH(double, duration);
    QFETCH(double, time);
    QFETCH(QString, expected);
    ZKTimeRuler ruler;
    ruler.setDuration(duration);
    QCOMPARE(ruler.labelText(time), expected);
}

// Columns are (time - offset) * pps: at 40 pps with offset 10.9375 the 15 s label lands at 162.5,
// drawn at 162, and the 11 s sub-tick at 2.5 is dropped as too close to the left edge. Sub-ticks
// of the step before the first label (12 to 14 s) are still drawn.
void TstZKTimeRuler::gridAndSubTicks_data()
{
    QTest::addColumn<double>("pixelsPerSecond");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("rectWidth");
    QTest::addColumn<QList<int>>("ticks");
    QTest::addColumn<QList<int>>("subTicks");

    QTest::newRow("10 pps: every 20 s, no sub-ticks") << 10.0 << 0.0 << 700 << QList<int>{0, 200, 400, 600}
                                                      << QList<int>{};
    QTest::newRow("40 pps: every 5 s, sub-tick every second")
        << 40.0 << 0.0 << 700 << QList<int>{0, 200, 400, 600}
        << QList<int>{40, 80, 120, 160, 240, 280, 320, 360, 440, 480, 520, 560, 640, 680};
    QTest::newRow("offset 10: first label at 15 s")
        << 40.0 << 10.0 << 700 << QList<int>{200, 400, 600}
        << QList<int>{40, 80, 120, 160, 240, 280, 320, 360, 440, 480, 520, 560, 640, 680};
    QTest::newRow("offset 10.9375: sub-tick at x 2 left out")
        << 40.0 << 10.9375 << 700 << QList<int>{162, 362, 562}
        << QList<int>{42, 82, 122, 202, 242, 282, 322, 402, 442, 482, 522, 602, 642, 682};
    QTest::newRow("20 pps: every 10 s, sub-tick every 2 s")
        << 20.0 << 0.0 << 500 << QList<int>{0, 200, 400} << QList<int>{40, 80, 120, 160, 240, 280, 320, 360, 440, 480};
    // A width of 601 puts rect.right() at 600, so the 60 s tick fits; with 600 it falls one pixel
    // outside.
    QTest::newRow("tick exactly at the right edge") << 10.0 << 0.0 << 601 << QList<int>{0, 200, 400, 600}
                                                    << QList<int>{};
    QTest::newRow("tick one pixel past the right edge") << 10.0 << 0.0 << 600 << QList<int>{0, 200, 400}
                                                        << QList<int>{};
}

void TstZKTimeRuler::gridAndSubTicks()
{
    QFETCH(double, pixelsPerSecond);
    QFETCH(double, offset);
    QFETCH(int, rectWidth);
    QFETCH(QList<int>, ticks);
    QFETCH(QList<int>, subTicks);
    // The rows assume labels 200 px apart; a spacing of 200 or more would force larger steps.
    QVERIFY2(ZKTimeRuler::minimumLabelSpacing() < 200, "rows assume a scale factor below 1.33");

    // Rows below the band start at y 15; the band's own pixels are black and are not checked here.
    const int band = 15;
    const QRect rect(0, 0, rectWidth, 80);
    const QImage image = paintRuler(makeRuler(pixelsPerSecond, offset, 100.0, band), QSize(rectWidth + 20, 90),
                                    rect);
    const int y0 = band;
    const int y1 = rect.bottom();

    for (int x : ticks) {
        // Grid pixels must cover over a third of the 64-row span but not all of it, which shows
        // the line is dashed and not solid.
        QVERIFY2(countInColumn(image, x, y0, y1, kGrid) > (y1 - y0) / 3, qPrintable(QString::number(x)));
        QVERIFY2(countInColumn(image, x, y0, y1, kGrid) < y1 - y0, "grid lines are dashed");
    }
    for (int x : subTicks) {
        QVERIFY2(countInColumn(image, x, y0, y1, kSubTick) > (y1 - y0) / 3, qPrintable(QString::number(x)));
        QVERIFY2(countInColumn(image, x, y0, y1, kSubTick) < y1 - y0, "sub-ticks are dashed");
    }
    // Below the band nothing else: a grid line of width 1.5 may touch a neighbour column.
    QSet<int> allowed(subTicks.cbegin(), subTicks.cend());
    for (int x : ticks) {
        allowed.insert(x);
        allowed.insert(x - 1);
        allowed.insert(x + 1);
    }
    // Scans down to the image bottom, so ink below rect also fails.
    for (int x : inkedColumns(image, y0, image.height() - 1))
        QVERIFY2(allowed.contains(x), qPrintable(QStringLiteral("unexpected line at x %1").arg(x)));
}

// At 40 pps and offset 10.921875, 11 s falls at x 3.125, so it is 3 px in and not drawn; at
// 10.8984375 it falls at 4.0625 and is drawn. Width 684 gives right edge 683, 3 px from x 680;
// width 685 gives 4 px, so sub-ticks need at least 4 px to each edge.
void TstZKTimeRuler::subTicksNearTheEdges_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("rectWidth");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("drawn");

    // 40 pps, 5 s spacing, sub-tick at 11 s.
    QTest::newRow("3 px from the left edge") << 10.921875 << 700 << 3 << false;
    QTest::newRow("4 px from the left edge") << 10.8984375 << 700 << 4 << true;
    // Sub-tick at 17 s after the last label at 15 s: x 680.
    QTest::newRow("3 px from the right edge") << 0.0 << 684 << 680 << false;
    QTest::newRow("4 px from the right edge") << 0.0 << 685 << 680 << true;
}

void TstZKTimeRuler::subTicksNearTheEdges()
{
    QFETCH(double, offset);
    QFETCH(int, rectWidth);
    QFETCH(int, column);
    QFETCH(bool, drawn);
    const QRect rect(0, 0, rectWidth, 80);
    const QImage image = paintRuler(makeRuler(40.0, offset, 100.0), QSize(rectWidth + 20, 90), rect);
    QCOMPARE(countInColumn(image, column, 15, rect.bottom(), kSubTick) > 0, drawn);
}

// With rect.left() at 10 and 20 s steps at 10 pps, labels sit at x 10, 210, 410 and 610.
void TstZKTimeRuler::band()
{
    const int band = 20;
    const QRect rect(10, 5, 650, 60);
    const QImage image = paintRuler(makeRuler(10.0, 0.0, 0.0, band), QSize(700, 80), rect);
    // Midway between the labels at 10, 210, 410 and 610.
    for (int x : {110, 310, 510}) {
        // Rows top to top + band - 2 are black fill; the last band row is the light grey line and
        // the next row is white.
        for (int y = rect.top(); y < rect.top() + band - 1; ++y)
            QCOMPARE(image.pixel(x, y), kBlack);
        QCOMPARE(image.pixel(x, rect.top() + band - 1), kBandLine);
        QCOMPARE(image.pixel(x, rect.top() + band), kWhite);
    }
    // Both band fill and line reach rect.right() inclusive.
    QCOMPARE(image.pixel(rect.right(), rect.top()), kBlack);
    QCOMPARE(image.pixel(rect.right(), rect.top() + band - 1), kBandLine);
}

void TstZKTimeRuler::staysInsideItsRectangle()
{
    // Offset 10 at 40 pps puts the 15 s label 200 px right of rect.left(), where the grid column
    // is probed.
    const QRect rect(50, 20, 640, 60);
    const QImage image = paintRuler(makeRuler(40.0, 10.0, 100.0, 15), QSize(760, 110), rect);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!rect.contains(x, y) && image.pixel(x, y) != kWhite)
                QFAIL(qPrintable(QStringLiteral("painted outside at %1,%2").arg(x).arg(y)));
        }
    }
    // The grid runs down to the bottom row and no further.
    QVERIFY(countInColumn(image, rect.left() + 200, rect.bottom() - 9, rect.bottom(), kGrid) > 0);
    // Every row below rect in that column must be white.
    QCOMPARE(countInColumn(image, rect.left() + 200, rect.bottom() + 1, image.height() - 1, kWhite),
             image.height() - 1 - rect.bottom());
}

// Columns are rect.left() + (time - offset) * 40: at offset 12.5 the 15 s label lands at x 150,
// one past rect.right() at 149.
void TstZKTimeRuler::narrowRectangleBeforeTheFirstLabel_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<QList<int>>("columns");

    // 40 pps, rectangle x 50 to 149: the first label (15 s) lies right of it,
    // so only the band and the sub-ticks of the step before are painted.
    QTest::newRow("offset 12.5: 11 and 12 s fall left of the rectangle") << 12.5 << QList<int>{70, 110};
    // At offset 11.95, 12 s is 0.05 s in, 2 px, giving x 52; 13 and 14 s follow at 92 and 132.
    QTest::newRow("offset 11.95: 12 s lies 2 px inside the left edge") << 11.95 << QList<int>{52, 92, 132};
}

void TstZKTimeRuler::narrowRectangleBeforeTheFirstLabel()
{
    QFETCH(double, offset);
    QFETCH(QList<int>, columns);
    const QRect rect(50, 0, 100, 60);
    const QImage image = paintRuler(makeRuler(40.0, offset, 100.0), QSize(200, 70), rect);
    QCOMPARE(inkedColumns(image, 15, image.height() - 1), columns);
    // No label pen was set yet: they take the band line's pen.
    QVERIFY(countInColumn(image, columns.first(), 15, rect.bottom(), kBandLine) > 0);
    // The band starts at rect.left() and leaves the column at x 30 white.
    QCOMPARE(image.pixel(30, 0), kWhite);
    QCOMPARE(image.pixel(rect.left(), 0), kBlack);
}

// When no step fits, not even the band is painted, so the image stays identical to a blank one.
void TstZKTimeRuler::tooFarOutPaintsNothing()
{
    const int spacing = ZKTimeRuler::minimumLabelSpacing();
    const QImage blank = whiteImage(400, 60);
    QCOMPARE(paintRuler(makeRuler(0.03, 0.0, 0.0), blank.size(), QRect(0, 0, 400, 60)), blank);
    // 3600 s giving exactly the spacing is not enough.
    QCOMPARE(paintRuler(makeRuler(spacing / 3600.0, 0.0, 0.0), blank.size(), QRect(0, 0, 400, 60)), blank);
    QVERIFY(paintRuler(makeRuler(spacing / 3600.0 * 1.001, 0.0, 0.0), blank.size(), QRect(0, 0, 400, 60))
            != blank);
}

// At 40 pps with offset 10, 15 s lies at x 200 and 20 s at 400. At 10 pps with offset 3590, the
// first 20 s label is 3600 s at x 100, shown as 00:00 because 3000 s of media drop the hours.
void TstZKTimeRuler::centredLabel_data()
{
    QTest::addColumn<double>("pixelsPerSecond");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("duration");
    QTest::addColumn<int>("tickX");
    QTest::addColumn<QString>("text");

    QTest::newRow("short media, offset 10") << 40.0 << 10.0 << 100.0 << 200 << "00:15";
    QTest::newRow("short media, next label") << 40.0 << 10.0 << 100.0 << 400 << "00:20";
    QTest::newRow("no media keeps hours") << 10.0 << 0.0 << 0.0 << 200 << "00:00:20";
    QTest::newRow("hour media keeps hours") << 10.0 << 0.0 << 3600.0 << 400 << "00:00:40";
    QTest::newRow("50 minutes past the end") << 10.0 << 3590.0 << 3000.0 << 100 << "00:00";
}

void TstZKTimeRuler::centredLabel()
{
    QFETCH(double, pixelsPerSecond);
    QFETCH(double, offset);
    QFETCH(double, duration);
    QFETCH(int, tickX);
    QFETCH(QString, text);

    const int band = 20;
    const QSize size(700, 60);
    const QRect rect(0, 0, 700, 60);
    const QImage image = paintRuler(makeRuler(pixelsPerSecond, offset, duration, band), size, rect);

    // The label's box is twice the text's width, centred on the tick. The
    // band's bottom row is left out: the grid line's cap reaches into it.
    const int halfWidth = textWidth(text);
    bool found = false;
    // Shifts of one pixel either way allow for rounding of the box position; the first matching
    // shift ends the loop.
    for (int shift = -1; shift <= 1 && !found; ++shift) {
        const QRect box(tickX - halfWidth + shift, rect.top(), 2 * halfWidth, band);
        const QImage reference = referenceBand(size, rect, band, box, Qt::AlignCenter, text);
        // The compared columns span twice the box on each side of the tick, so any stray ink
        // beside the label also fails.
        found = sameRegion(image, reference, tickX - 2 * halfWidth, tickX + 2 * halfWidth, rect.top(),
                           rect.top() + band - 2);
    }
    QVERIFY2(found, qPrintable(QStringLiteral("no label \"%1\" centred on x %2").arg(text).arg(tickX)));
}

void TstZKTimeRuler::labelAtTheLeftEdge()
{
    const int band = 20;
    const QSize size(700, 60);
    // The 0 s label falls on rect.left() at x 30, where a centred box would cross the edge; it is
    // instead drawn left-aligned with two leading blanks in a box of twice the text width starting
    // at the edge.
    const QRect rect(30, 0, 650, 60);
    const QImage image = paintRuler(makeRuler(10.0, 0.0, 100.0, band), size, rect);

    const QString text = QStringLiteral("00:00");
    const int width = 2 * textWidth(text);
    const QRect box(rect.left(), rect.top(), width, band);
    const QImage reference =
        referenceBand(size, rect, band, box, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("  ") + text);
    // The columns start at 0, so the white area left of rect is compared as well.
    QVERIFY(sameRegion(image, reference, 0, rect.left() + width + 20, rect.top(), rect.top() + band - 2));
    // The blanks push the text off the edge.
    for (int y = rect.top(); y < rect.top() + band - 1; ++y)
        QCOMPARE(image.pixel(rect.left() + 1, y), kBlack);
}

// Even with 20 s steps that have no sub-ticks, the painter ends with the dashed grey sub-tick pen;
// referenceBand sets this pen before drawing its text, so reference labels get the same colour.
void TstZKTimeRuler::leavesItsPenSet()
{
    QImage image = whiteImage(700, 60);
    QPainter painter(&image);
    makeRuler(10.0, 0.0, 0.0).paint(&painter, QRect(0, 0, 700, 60));
    const QPen pen = painter.pen();
    QCOMPARE(pen.color(), QColor(200, 200, 200));
    QCOMPARE(pen.widthF(), 1.0);
    QCOMPARE(pen.style(), Qt::DashLine);
    QCOMPARE(pen.capStyle(), Qt::SquareCap);
    QCOMPARE(pen.joinStyle(), Qt::BevelJoin);
}

// QTEST_MAIN supplies main() and runs every slot; the moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(TstZKTimeRuler)
#include "tst_zktimeruler.moc"
