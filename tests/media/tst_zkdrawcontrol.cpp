/*
 * Tests the drawing control widget. It covers the default colour and brush size, the hidden enable
 * check box, the clear buttons' icons and signal order, which colour or size a left click at a
 * given point selects, and the pixels the widget paints. Geometry recomputes the layout from the
 * UI scale and the widget height alone, so the click and paint tests check the widget against
 * coordinates not read from it. Each test that clicks or grabs first shows the widget and waits
 * until it is exposed.
 */
#include <QtTest>

#include "zkappinfo.h"
#include "zkdrawcontrol.h"
#include "zkgrab.h"

#include <QCheckBox>
#include <QSet>
#include <QToolButton>

namespace {

// Geometry worked out from the unit (int)(uiScale x 15), independently of the widget.
struct Geometry
{
    // The unit u is one colour cell's side. The 8 x 2 colour grid starts one unit in from the left
    // and is centred vertically in a band of 2u. The size cells have side b = 1.5u and start one
    // unit after a nine-column area: eight colour columns plus the transparent cell. Example: with
    // uiScale 1 and height 80, u = 15, left = 15, top = 25, b = 22, sizesLeft = 15 + 135 + 15 =
    // 165, sizesTop = 25 + 4 = 29.
    explicit Geometry(int height)
    {
        u = int(uiScale() * 15);
        left = u;
        top = (height - 2 * u) / 2;
        b = int(u * 1.5);
        sizesLeft = left + 9 * u + u;
        sizesTop = top + (2 * u - b) / 2;
    }
    QPoint colorCellCentre(int index) const
    {
        // Index runs row-major over 8 columns, so index 9 is column 1 of row 1. With u = 15, left
        // = 15 and top = 25, that gives (15 + 15 + 7, 25 + 15 + 7) = (37, 47).
        return QPoint(left + (index % 8) * u + u / 2, top + (index / 8) * u + u / 2);
    }
    // Size cells lie in one row, b apart. With the numbers above, index 2 gives (165 + 44 + 11, 29
    // + 11) = (220, 40).
    QPoint sizeCellCentre(int index) const { return QPoint(sizesLeft + index * b + b / 2, sizesTop + b / 2); }

    int u = 0;
    int left = 0;
    int top = 0;
    int b = 0;
    int sizesLeft = 0;
    int sizesTop = 0;
};

} // namespace

class TestZKDrawControl : public QObject
{
    Q_OBJECT

private slots:
    // The check box exists but starts hidden, and setDrawingEnabled(false) must also uncheck it,
    // so the getter and the box stay in step.
    void defaults()
    {
        ZKDrawControl control;
        QVERIFY(control.isDrawingEnabled());
        QCOMPARE(control.currentColor(), 1);
        QCOMPARE(control.currentBrushSize(), 2);
        auto *checkBox = control.findChild<QCheckBox *>(QStringLiteral("checkBox"));
        QVERIFY(checkBox);
        QVERIFY(checkBox->isHidden());
        QCOMPARE(checkBox->text(), QStringLiteral("Drawing\nEnabled"));
        control.setDrawingEnabled(false);
        QVERIFY(!control.isDrawingEnabled());
        QVERIFY(!checkBox->isChecked());
        control.setDrawingEnabled(true);
        QVERIFY(control.isDrawingEnabled());
    }

    void form()
    {
        ZKDrawControl control;
        QCOMPARE(control.objectName(), QStringLiteral("ZKDrawControl"));
        // The widget size is expected to be fixed whatever uiScale is, while the icon side scales
        // with it.
        QCOMPARE(control.size(), QSize(706, 80));
        const int side = int(uiScale() * 24);
        auto *clearFrame = control.findChild<QToolButton *>(QStringLiteral("btn_clear1"));
        auto *clearAll = control.findChild<QToolButton *>(QStringLiteral("btn_clearAll"));
        QVERIFY(clearFrame && clearAll);
        QCOMPARE(clearFrame->toolTip(), QStringLiteral("Clear Current Frame"));
        QCOMPARE(clearAll->toolTip(), QStringLiteral("Clear Complete Drawing"));
        for (QToolButton *button : {clearFrame, clearAll}) {
            QVERIFY(button->autoRaise());
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            QCOMPARE(button->iconSize(), QSize(side, side));
            QVERIFY(!button->icon().isNull());
        }
        // The clear-all icon is tinted red, the clear-frame icon white.
        const QImage red = clearAll->icon().pixmap(48, 48).toImage();
        // Only fully opaque pixels are checked, so partly transparent edge pixels of the rendered
        // icons are skipped.
        const QImage white = clearFrame->icon().pixmap(48, 48).toImage();
        bool sawRed = false, sawWhite = false;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                const QRgb r = red.pixel(x, y), w = white.pixel(x, y);
                if (qAlpha(r) == 255) {
                    QCOMPARE(r & 0xffffff, 0xff0000u);
                    sawRed = true;
                }
                if (qAlpha(w) == 255) {
                    QCOMPARE(w & 0xffffff, 0xffffffu);
                    sawWhite = true;
                }
            }
        }
        // Requiring at least one opaque pixel in each icon stops an empty icon from passing the
        // colour checks with nothing compared.
        QVERIFY(sawRed && sawWhite);
    }

    // The expected colour is the 1-based colour cell index, or 0 for the transparent cell. Brush
    // sizes 4 and 10 belong to size cells 1 and 2. The default of 2 is size cell 0, which
    // painting() shows selected. Clicks outside every cell must leave the defaults unchanged.
    void clicks_data()
    {
        QTest::addColumn<QString>("where"); // "colour N", "transparent", "size N", "outside N"
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("brushSize");
        QTest::newRow("transparent cell") << "transparent" << 0 << 2;
        QTest::newRow("first colour") << "colour 0" << 1 << 2;
        QTest::newRow("eighth colour") << "colour 7" << 8 << 2;
        QTest::newRow("ninth colour, second row") << "colour 8" << 9 << 2;
        QTest::newRow("last colour") << "colour 15" << 16 << 2;
        QTest::newRow("second size") << "size 1" << 1 << 4;
        QTest::newRow("third size") << "size 2" << 1 << 10;
        QTest::newRow("outside, top left") << "outside 0" << 1 << 2;
        QTest::newRow("outside, right of the sizes") << "outside 1" << 1 << 2;
        QTest::newRow("outside, between the areas") << "outside 2" << 1 << 2;
    }
    void clicks()
    {
        QFETCH(QString, where);
        QFETCH(int, colour);
        QFETCH(int, brushSize);
        ZKDrawControl control;
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        const Geometry g(control.height());
        // Takes the text after the space. A bare word such as "transparent" gives an empty
        // section, which toInt() turns into 0.
        const int n = where.section(QLatin1Char(' '), 1).toInt();
        QPoint p;
        // The transparent cell is the ninth column, and it is hit at the vertical middle of both
        // rows. For the outside cases, n = 0 is in the margin, n = 1 is two pixels past the third
        // size cell, and n = 2 is in the gap column between the colour area and the sizes.
        if (where == QLatin1String("transparent"))
            p = QPoint(g.left + 8 * g.u + g.u / 2, g.top + g.u);
        else if (where.startsWith(QLatin1String("colour")))
            p = g.colorCellCentre(n);
        else if (where.startsWith(QLatin1String("size")))
            p = g.sizeCellCentre(n);
        else if (n == 0)
            p = QPoint(2, 2);
        else if (n == 1)
            p = QPoint(g.sizesLeft + 3 * g.b + 2, g.sizesTop + g.b / 2);
        else
            p = QPoint(g.left + 9 * g.u + g.u / 2, g.top + g.u);
        QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier, p);
        QCOMPARE(control.currentColor(), colour);
        QCOMPARE(control.currentBrushSize(), brushSize);
    }

    // Pressed, then at the release released() followed by clicked().
    void clearFrameSignals()
    {
        ZKDrawControl control;
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        QStringList order;
        connect(&control, &ZKDrawControl::clearCurrentFramePressed, this, [&] { order << "pressed"; });
        connect(&control, &ZKDrawControl::clearCurrentFrameReleased, this, [&] { order << "released"; });
        connect(&control, &ZKDrawControl::clearCurrentFrame, this, [&] { order << "frame"; });
        connect(&control, &ZKDrawControl::clearAll, this, [&] { order << "all"; });
        auto *clearFrame = control.findChild<QToolButton *>(QStringLiteral("btn_clear1"));
        QTest::mousePress(clearFrame, Qt::LeftButton);
        QCOMPARE(order, QStringList{"pressed"});
        QTest::mouseRelease(clearFrame, Qt::LeftButton);
        QCOMPARE(order, (QStringList{"pressed", "released", "frame"}));
        order.clear();
        // Clear-all emits only clearAll and none of the clear-frame signals.
        QTest::mouseClick(control.findChild<QToolButton *>(QStringLiteral("btn_clearAll")), Qt::LeftButton);
        QCOMPARE(order, QStringList{"all"});
    }

    // Samples fixed points of the grab against the Geometry layout. It checks the background at
    // the margin, every colour cell, the transparent cell's checkerboard and the size cells, then
    // repeats key checks after the transparent cell is chosen.
    void painting()
    {
        ZKDrawControl control;
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        const Geometry g(control.height());
        // Converting to RGB32 makes pixel() return opaque values that compare directly with
        // qRgb().
        QImage image = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), control.size());
        QCOMPARE(image.pixel(2, 2), qRgb(70, 70, 70));
        // Cells in key order, first row 1 to 8, second row 9 to 16; sampled off the mark.
        const QList<QRgb> colours = {qRgb(0xff, 0xff, 0xff), qRgb(0xc0, 0xc0, 0xc0), qRgb(0x80, 0x80, 0x80),
                                     qRgb(0, 0, 0), qRgb(0xff, 0, 0), qRgb(0x80, 0, 0), qRgb(0xff, 0xff, 0),
                                     qRgb(0x80, 0x80, 0), qRgb(0, 0xff, 0), qRgb(0, 0x80, 0), qRgb(0, 0xff, 0xff),
                                     qRgb(0, 0x80, 0x80), qRgb(0, 0, 0xff), qRgb(0, 0, 0x80), qRgb(0xff, 0, 0xff),
                                     qRgb(0x80, 0, 0x80)};
        // An offset of u/2 - 1 back from the centre lands one pixel inside the cell's top-left
        // corner, clear of the mark. For example, with u = 15 the centre (22, 32) is sampled at
        // (16, 26).
        for (int i = 0; i < 16; ++i)
            QCOMPARE(image.pixel(g.colorCellCentre(i) - QPoint(g.u / 2 - 1, g.u / 2 - 1)), colours.at(i));
        // The mark on colour 1: a black disc at the cell's centre.
        QCOMPARE(image.pixel(g.colorCellCentre(0)), qRgb(0, 0, 0));
        // The transparent cell shows a light checkerboard inside its red frame, never a black fill.
        const QPoint transparentCentre(g.left + 9 * g.u - 1 - (g.u - 2) / 2, g.top + g.u / 2);
        // The rectangle stays a few pixels in from the cell edges, so the red frame is excluded
        // and only the two checkerboard shades may appear.
        const QRect transparentInside(QPoint(g.left + 8 * g.u + 4, g.top + 2),
                                      QPoint(g.left + 9 * g.u - 3, g.top + 2 * g.u - 3));
        QSet<QRgb> checker;
        for (int y = transparentInside.top(); y <= transparentInside.bottom(); ++y)
            for (int x = transparentInside.left(); x <= transparentInside.right(); ++x)
                checker.insert(image.pixel(x, y));
        QCOMPARE(checker, (QSet<QRgb>{qRgb(255, 255, 255), qRgb(204, 204, 204)}));
        // Selected size: dark grey cell with a red disc; the others on the background.
        QCOMPARE(image.pixel(g.sizesLeft + 1, g.sizesTop + 1), QColor(Qt::darkGray).rgb());
        QCOMPARE(image.pixel(g.sizeCellCentre(0)), qRgb(255, 0, 0));
        // Cell 1's corner shows the background rather than dark grey, so only the selected cell is
        // filled. Cell 2's centre is red as well.
        QCOMPARE(image.pixel(g.sizesLeft + g.b + 1, g.sizesTop + 1), qRgb(70, 70, 70));
        QCOMPARE(image.pixel(g.sizeCellCentre(2)), qRgb(255, 0, 0));

        // Colour 0: the transparent cell is left unfilled and carries the mark.
        QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier, QPoint(g.left + 8 * g.u + g.u / 2, g.top + g.u));
        image = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // With the transparent cell selected, colour 1's centre shows its own white fill because
        // the mark has moved away.
        QCOMPARE(image.pixel(g.colorCellCentre(0)), qRgb(0xff, 0xff, 0xff));
        // A point low in the transparent cell, below the mark, must still show a checkerboard
        // shade, which proves the cell is not filled. Its centre column at mid-height carries the
        // black mark.
        const QRgb low = image.pixel(transparentCentre.x(), g.top + 2 * g.u - 6);
        QVERIFY(low == qRgb(255, 255, 255) || low == qRgb(204, 204, 204));
        QCOMPARE(image.pixel(transparentCentre.x(), g.top + g.u), qRgb(0, 0, 0));
        ZKTest::grabWidget(&control, QStringLiteral("drawcontrol_transparent_selected"));
    }
};

QTEST_MAIN(TestZKDrawControl)
#include "tst_zkdrawcontrol.moc"
