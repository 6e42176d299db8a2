/*
 * Tests a speed button widget by sending it synthetic mouse, enter and leave events and comparing
 * grabbed images with a reference painted the same way. The helpers below build the events and
 * deliver them at once with sendEvent, so no real pointer is involved. Each test makes its own
 * widget, so tests share no state. Only the popup-placement test shows a window, because the
 * popup's expected place depends on the button's global position.
 */
#include <QtTest>

#include "zkgrabkeeper.h"
#include "zkspeedcontrol.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

namespace {

void press(QWidget *w, Qt::MouseButton button)
{
    // Events go to the widget's centre, and the global position is mapped from that point so both
    // coordinates agree. The same button is passed as the cause and as the held set, as in a real
    // press.
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void enter(QWidget *w)
{
    const QPointF pos(2, 2);
    QEnterEvent event(pos, pos, w->mapToGlobal(pos));
    QCoreApplication::sendEvent(w, &event);
}

void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

// The button as it should look: the fill inside a grey outline, the text
// centred in grey.
QImage expectedButton(const QWidget &button, const QColor &fill, const QString &text)
{
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(button.font());
    // The frame is one pixel narrower and shorter than the widget. drawRect with the one-pixel pen
    // also covers the column and row just past it, so a 40 x 20 button gets its outline on columns
    // 0 and 39 and on rows 0 and 19.
    const QRect frame(QPoint(0, 0), QPoint(button.width() - 2, button.height() - 2));
    painter.fillRect(frame, fill);
    painter.setPen(Qt::gray);
    painter.drawRect(frame);
    painter.drawText(QRect(QPoint(0, 0), button.size()), Qt::AlignCenter, text);
    return image;
}

QImage grabbed(QWidget &w)
{
    // Converting to the same format as expectedButton lets QCOMPARE match the two images pixel by
    // pixel.
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

int countColour(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour.rgb() ? 1 : 0;
    return n;
}

} // namespace

class TestZKSpeedControl : public QObject
{
    Q_OBJECT

private slots:
    // Two decimals, rounded, in grey on black.
    void showsTheSpeedWithTwoDecimals_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.333") << 1.333 << QStringLiteral("1.33");
        QTest::newRow("0.5") << 0.5 << QStringLiteral("0.50");
        QTest::newRow("1.0") << 1.0 << QStringLiteral("1.00");
        // 1.996 shows as 2.00, so the label is rounded, not truncated.
        QTest::newRow("1.996") << 1.996 << QStringLiteral("2.00");
    }
    void showsTheSpeedWithTwoDecimals()
    {
        QFETCH(double, speed);
        QFETCH(QString, text);
        ZKSpeedControl button;
        button.resize(40, 20);
        button.setSpeed(speed);
        const QImage image = grabbed(button);
        ZKTest::keepGrab(image, QStringLiteral("speedbutton_") + text);
        QCOMPARE(image, expectedButton(button, Qt::black, text));
        QVERIFY(countColour(image, Qt::gray) > 40); // outline and text
        // (3, 3) lies inside the outline, so it shows the fill colour.
        QCOMPARE(image.pixel(3, 3), QColor(Qt::black).rgb());
        // Another reading would look different.
        QVERIFY(image != expectedButton(button, Qt::black, QStringLiteral("1.34")));
    }

    void darkBlueWhileHovered()
    {
        ZKSpeedControl button;
        button.resize(40, 20);
        button.setSpeed(1.333);
        QVERIFY(!button.isHovered());
        enter(&button);
        QVERIFY(button.isHovered());
        QImage image = grabbed(button);
        ZKTest::keepGrab(image, QStringLiteral("speedbutton_hovered"));
        QCOMPARE(image, expectedButton(button, Qt::darkBlue, QStringLiteral("1.33")));
        QCOMPARE(image.pixel(3, 3), QColor(Qt::darkBlue).rgb());
        // Leave is a plain QEvent with no position, so the hover state must end on the event type
        // alone.
        leave(&button);
        QVERIFY(!button.isHovered());
        image = grabbed(button);
        QCOMPARE(image.pixel(3, 3), QColor(Qt::black).rgb());
    }

    // Every settled speed of the popup is re-emitted and repainted.
    void forwardsThePopupsSpeed()
    {
        ZKSpeedControl button;
        button.resize(40, 20);
        QSignalSpy spy(&button, &ZKSpeedControl::speedChanged);
        button.popup()->setSpeed(1.5);
        button.setSpeed(0.96);
        button.setSpeed(1.0);
        // Exactly two emissions are expected, 1.5 from the popup and then 1.0, so only one of the
        // two calls on the button produces a signal.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toDouble(), 1.5);
        QCOMPARE(spy.at(1).at(0).toDouble(), 1.0);
        QCOMPARE(button.speed(), 1.0);
        // The popup has no parent widget, so it is a separate top-level window.
        QCOMPARE(button.popup()->parentWidget(), nullptr);
    }

    // A left press opens the popup just above the button, 60 x 150, its
    // right edge one pixel right of the button's; other buttons do nothing.
    void leftPressOpensThePopupAbove()
    {
        QWidget window;
        window.resize(300, 400);
        auto *button = new ZKSpeedControl(&window);
        button->setGeometry(200, 300, 40, 20);
        window.show();
        // The window must be shown and exposed so that mapToGlobal returns the real screen
        // position the popup is placed from.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        press(button, Qt::RightButton);
        QVERIFY(!button->popup()->isVisible());
        press(button, Qt::LeftButton);
        QVERIFY(button->popup()->isVisible());
        const QPoint corner = button->mapToGlobal(QPoint(0, 0));
        // With the button's corner at (cx, cy), the popup spans x from cx - 19 to cx + 40 and y
        // from cy - 151 to cy - 2. Its last column is one past the button's last column, cx + 39,
        // and one free row is left above the button.
        QCOMPARE(button->popup()->geometry(), QRect(corner.x() + 40 - 59, corner.y() - 151, 60, 150));
        const QImage image = button->popup()->grab().toImage();
        ZKTest::keepGrab(image, QStringLiteral("speedpopup_shown"));
        QCOMPARE(image.size(), QSize(60, 150));
        button->popup()->close();
    }
};

QTEST_MAIN(TestZKSpeedControl)
#include "tst_zkspeedcontrol.moc"
