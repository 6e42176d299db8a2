/*
 * Checks that the thumbnail widget keeps the image it is given, paints it stretched over its whole
 * rectangle, and leaves its background alone when the image is null. Each test builds a widget,
 * sets an image or a palette, and inspects the pixels of a grab of it.
 */
#include <QtTest>

#include "zkthumbnailwidget.h"

#include <QPainter>

class TestZKThumbnailWidget : public QObject
{
    Q_OBJECT

private slots:
    void storesImage();
    void paintsScaledIntoWholeRect();
    void nullImagePaintsNothing();
};

void TestZKThumbnailWidget::storesImage()
{
    ZKThumbnailWidget widget;
    QVERIFY(widget.image().isNull());
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    widget.setImage(image);
    QCOMPARE(widget.image(), image);
    // A null image replaces the stored one instead of being ignored.
    widget.setImage(QImage());
    QVERIFY(widget.image().isNull());
}

void TestZKThumbnailWidget::paintsScaledIntoWholeRect()
{
    // Four quadrants of a 2 x 2 picture stretched over 120 x 60 pixels.
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    image.setPixel(1, 1, qRgb(255, 255, 255));

    ZKThumbnailWidget widget;
    widget.resize(120, 60);
    widget.setImage(image);
    const QImage shot = widget.grab().toImage();
    QCOMPARE(shot.size(), QSize(120, 60));
    // Each pixel of the 2 x 2 image covers a 60 x 30 block of the 120 x 60 widget, so points 5
    // pixels in from each corner fall well inside that corner's block.
    QCOMPARE(QColor(shot.pixel(5, 5)), QColor(255, 0, 0));
    QCOMPARE(QColor(shot.pixel(114, 5)), QColor(0, 255, 0));
    QCOMPARE(QColor(shot.pixel(5, 54)), QColor(0, 0, 255));
    QCOMPARE(QColor(shot.pixel(114, 54)), QColor(255, 255, 255));
    // These two points are the centres of the top-left and bottom-right blocks.
    QCOMPARE(QColor(shot.pixel(30, 15)), QColor(255, 0, 0));
    QCOMPARE(QColor(shot.pixel(90, 45)), QColor(255, 255, 255));
}

void TestZKThumbnailWidget::nullImagePaintsNothing()
{
    ZKThumbnailWidget widget;
    widget.resize(40, 30);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    widget.setPalette(palette);
    // With auto fill on, the grab shows the palette's Window colour wherever the widget itself
    // paints nothing.
    widget.setAutoFillBackground(true);
    const QImage shot = widget.grab().toImage();
    QCOMPARE(QColor(shot.pixel(20, 15)), QColor(10, 20, 30));
}

// QTEST_MAIN gives a GUI application object, which grabbing a widget needs.
QTEST_MAIN(TestZKThumbnailWidget)
#include "tst_zkthumbnailwidget.moc"
