/*
 * Tests ZKVolumeSlider in four ways: how it maps volume to y, how it reacts to a table of actions,
 * and how it looks with and without its percent scale. The helpers build QMouseEvent and
 * QWheelEvent objects and deliver them straight to the slider with QCoreApplication::sendEvent, so
 * presses reach the slider itself, not its check box. In edgeCases each row sets a start volume
 * and audio state, then connects to volumeChanged and audioToggled so only the action's emissions
 * are recorded, as strings in order. The look tests grab the widget as an ARGB32 image and check
 * single pixels against white, Qt::gray and given alpha values.
 */
#include <QtTest>

#include "zkgrabkeeper.h"
#include "zkvolumeslider.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>

namespace {

// In Qt's convention, button is the button that changed in this event and buttons is the set still
// held after it, so a release passes NoButton as buttons and a move passes NoButton as button.
void sendMouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void sendWheel(QWidget *w, int angleDeltaY)
{
    // The wheel is aimed at the centre of the widget with an empty pixel delta. Only angleDelta's
    // y is set, where 120 is one standard notch, which the table expects to move the volume by
    // 0.1.
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, angleDeltaY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

bool isWhite(QRgb c)
{
    // Each colour channel only has to be above 240, so antialiased edges of the marker still count
    // as white, but any translucent pixel does not.
    return qAlpha(c) == 255 && qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240;
}

// What one row of the table does to the slider.
enum Action {
    SetVolume,              // setVolume(argument)
    SetVolumeWhileDragging, // left press on the track at y = argument, then setVolume(1.0)
    AudioOff,
    AudioOn,
    WheelUp,
    WheelDown,
    WheelZero,
    PressTrack,             // left press and release on the track at y = argument
    RightPressTrack,
    PressLeftOfBox,         // left press in the check box's rows, left of the box
    ClickBox,               // a real click on the check box
    DragBelowTrack,         // press at y = argument, drag far below the slider
};

} // namespace

class TestZKVolumeSlider : public QObject
{
    Q_OBJECT

    // The slider of the popup: 25 x 150 with its check box.
    static void setUp(ZKVolumeSlider &slider)
    {
        // At this size, geometry() shows the check box at (8, 133, 15, 15) and a track span of 125
        // from y 5 to y 130, which the rows of edgeCases depend on.
        slider.resize(25, 150);
        slider.setAudioCheckBoxVisible(true);
    }

private slots:
    // The check box sits 2 pixels in from the bottom-right corner: 8 + 15 = 25 - 2 and 133 + 15 =
    // 150 - 2, and the same holds at 65 x 200. Showing it takes 15 pixels from the span (140 to
    // 125). Volume 1.0, half the maximum of 2.0, lands at 67, between 5 and 130.
    void geometry()
    {
        ZKVolumeSlider slider;
        QCOMPARE(slider.volume(), 1.0);
        QCOMPARE(slider.maximum(), 2.0);
        QVERIFY(slider.isAudioEnabled());
        QVERIFY(!slider.isAudioCheckBoxVisible());
        slider.resize(25, 150);
        QCOMPARE(slider.checkBoxRect(), QRect());
        QCOMPARE(slider.trackSpan(), 140);
        QCOMPARE(slider.yAtVolume(2.0), 5);
        QCOMPARE(slider.yAtVolume(0.0), 145);
        slider.setAudioCheckBoxVisible(true);
        QCOMPARE(slider.checkBoxRect(), QRect(8, 133, 15, 15)); // centre (15, 140)
        QCOMPARE(slider.checkBox()->geometry(), slider.checkBoxRect());
        QCOMPARE(slider.trackSpan(), 125);
        QCOMPARE(slider.yAtVolume(2.0), 5);
        QCOMPARE(slider.yAtVolume(1.0), 67);
        QCOMPARE(slider.yAtVolume(0.0), 130);
        QCOMPARE(slider.valueAtY(5), 2.0);
        QCOMPARE(slider.valueAtY(130), 0.0);
        slider.show();
        slider.resize(65, 200);
        QCOMPARE(slider.checkBoxRect(), QRect(48, 183, 15, 15));
        QCOMPARE(slider.checkBox()->geometry(), slider.checkBoxRect());
        // Popup mode is expected to make the slider's background translucent.
        slider.setPopupMode(true);
        QVERIFY(slider.testAttribute(Qt::WA_TranslucentBackground));
    }

    // The expected values are worked from the 25 x 150 layout. A press at y 30 gives 2.0 * (130 -
    // 30) / 125 = 1.6, and a press at y 105 gives 2.0 * 25 / 125 = 0.4. With the audio off,
    // volume() reads 0 while storedVolume() keeps the last value, and that value comes back when
    // the audio is switched on again.
    void edgeCases_data()
    {
        QTest::addColumn<double>("startVolume");
        QTest::addColumn<bool>("startAudio");
        QTest::addColumn<int>("action");
        QTest::addColumn<double>("argument");
        QTest::addColumn<double>("volume");  // volume() afterwards
        QTest::addColumn<double>("stored");  // storedVolume() afterwards
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QStringList>("emissions"); // "v<volume>" and "a<0|1>" in order

        // 3.0 is above the maximum, so both volume and stored volume clamp to 2.0, and 2.0 is what
        // is emitted.
        QTest::newRow("setVolume 3.0 stores 2.0") << 1.0 << true << int(SetVolume) << 3.0 << 2.0 << 2.0 << true
                                                  << QStringList{"v2"};
        QTest::newRow("setVolume -1 stores 0") << 1.0 << true << int(SetVolume) << -1.0 << 0.0 << 0.0 << true
                                               << QStringList{"v0"};
        QTest::newRow("setVolume of the same value emits nothing")
            << 1.5 << true << int(SetVolume) << 1.5 << 1.5 << 1.5 << true << QStringList{};
        // The press at y 105 sets 0.4. The button is still held, so the later setVolume(1.0) must
        // leave it unchanged and emit nothing more.
        QTest::newRow("setVolume while the user drags changes nothing")
            << 2.0 << true << int(SetVolumeWhileDragging) << 105.0 << 0.4 << 0.4 << true << QStringList{"v0.4"};
        QTest::newRow("setVolume with the audio off keeps reading 0")
            << 1.0 << false << int(SetVolume) << 1.5 << 0.0 << 1.5 << false << QStringList{"v1.5"};
        // The volume signal comes before the switch signal, in both directions.
        QTest::newRow("audio off emits 0, then the switch")
            << 1.3 << true << int(AudioOff) << 0.0 << 0.0 << 1.3 << false << QStringList{"v0", "a0"};
        QTest::newRow("audio on again emits the stored volume")
            << 1.3 << false << int(AudioOn) << 0.0 << 1.3 << 1.3 << true << QStringList{"v1.3", "a1"};
        QTest::newRow("audio on while on emits nothing")
            << 1.3 << true << int(AudioOn) << 0.0 << 1.3 << 1.3 << true << QStringList{};
        QTest::newRow("wheel up") << 1.0 << true << int(WheelUp) << 0.0 << 1.1 << 1.1 << true << QStringList{"v1.1"};
        QTest::newRow("wheel down") << 1.0 << true << int(WheelDown) << 0.0 << 0.9 << 0.9 << true
                                    << QStringList{"v0.9"};
        QTest::newRow("wheel up at 2.0 stays") << 2.0 << true << int(WheelUp) << 0.0 << 2.0 << 2.0 << true
                                               << QStringList{"v2"};
        QTest::newRow("wheel over a slider at 0 leaves it at 0")
            << 0.0 << true << int(WheelUp) << 0.0 << 0.0 << 0.0 << true << QStringList{};
        QTest::newRow("wheel with the audio off does nothing")
            << 1.0 << false << int(WheelUp) << 0.0 << 0.0 << 1.0 << false << QStringList{};
        QTest::newRow("wheel without a vertical delta does nothing")
            << 1.0 << true << int(WheelZero) << 0.0 << 1.0 << 1.0 << true << QStringList{};
        QTest::newRow("press on the track") << 1.0 << true << int(PressTrack) << 30.0 << 1.6 << 1.6 << true
                                            << QStringList{"v1.6"};
        QTest::newRow("right press on the track") << 1.0 << true << int(RightPressTrack) << 30.0 << 1.0 << 1.0
                                                  << true << QStringList{};
        QTest::newRow("press with the audio off") << 1.0 << false << int(PressTrack) << 30.0 << 0.0 << 1.0 << false
                                                  << QStringList{};
        // The press emits 1.6. The move to y 400, far below the widget, clamps to 0 instead of
        // going negative.
        QTest::newRow("drag below the track clamps to 0")
            << 1.0 << true << int(DragBelowTrack) << 30.0 << 0.0 << 0.0 << true << QStringList{"v1.6", "v0"};
        QTest::newRow("press in the box's rows left of the box")
            << 1.0 << true << int(PressLeftOfBox) << 0.0 << 1.0 << 1.0 << true << QStringList{};
        QTest::newRow("click on the box switches the audio off")
            << 1.0 << true << int(ClickBox) << 0.0 << 0.0 << 1.0 << false << QStringList{"v0", "a0"};
        QTest::newRow("click on the box switches the audio on")
            << 0.7 << false << int(ClickBox) << 0.0 << 0.7 << 0.7 << true << QStringList{"v0.7", "a1"};
    }
    // setVolume runs before setAudioEnabled so that a row starting with the audio off still has
    // its stored volume set. The recording lambdas are connected only after this setup, so its own
    // emissions never show up in seen.
    void edgeCases()
    {
        QFETCH(double, startVolume);
        QFETCH(bool, startAudio);
        QFETCH(int, action);
        QFETCH(double, argument);
        QFETCH(double, volume);
        QFETCH(double, stored);
        QFETCH(bool, audio);
        QFETCH(QStringList, emissions);

        ZKVolumeSlider slider;
        setUp(slider);
        slider.show();
        // The window must be exposed, or QTest::mouseClick on the check box would not give a real
        // click.
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        slider.setVolume(startVolume);
        slider.setAudioEnabled(startAudio);
        QCOMPARE(slider.checkBox()->isChecked(), startAudio);

        QStringList seen;
        connect(&slider, &ZKVolumeSlider::volumeChanged, &slider,
                [&](double v) { seen << QStringLiteral("v") + QString::number(v); });
        connect(&slider, &ZKVolumeSlider::audioToggled, &slider,
                [&](bool on) { seen << QStringLiteral("a") + QString::number(int(on)); });

        // x = 12 lies within the 25-pixel width and inside the track's columns. Only the y of each
        // press decides the value.
        const int x = 12;
        switch (Action(action)) {
        case SetVolume:
            slider.setVolume(argument);
            break;
        case SetVolumeWhileDragging:
            sendMouse(&slider, QEvent::MouseButtonPress, QPointF(x, argument), Qt::LeftButton, Qt::LeftButton);
            slider.setVolume(1.0);
            break;
        case AudioOff:
            slider.setAudioEnabled(false);
            break;
        case AudioOn:
            slider.setAudioEnabled(true);
            break;
        case WheelUp:
            sendWheel(&slider, 120);
            break;
        case WheelDown:
            sendWheel(&slider, -120);
            break;
        case WheelZero:
            sendWheel(&slider, 0);
            break;
        case PressTrack:
            sendMouse(&slider, QEvent::MouseButtonPress, QPointF(x, argument), Qt::LeftButton,
                      Qt::LeftButton);
            sendMouse(&slider, QEvent::MouseButtonRelease, QPointF(x, argument), Qt::LeftButton,
                      Qt::NoButton);
            break;
        case RightPressTrack:
            sendMouse(&slider, QEvent::MouseButtonPress, QPointF(x, argument), Qt::RightButton,
                      Qt::RightButton);
            break;
        case PressLeftOfBox:
            // Ensures that x = 2 really falls left of the box, so the press lands on the slider
            // and not on the check box.
            QVERIFY(slider.checkBoxRect().left() > 3);
            sendMouse(&slider, QEvent::MouseButtonPress, QPointF(2, slider.checkBoxRect().center().y()),
                      Qt::LeftButton, Qt::LeftButton);
            sendMouse(&slider, QEvent::MouseButtonRelease, QPointF(2, slider.checkBoxRect().center().y()),
                      Qt::LeftButton, Qt::NoButton);
            break;
        case ClickBox:
            // The click goes to the check box widget itself, so the slider only learns of it
            // through the box's toggling.
            QTest::mouseClick(slider.checkBox(), Qt::LeftButton, Qt::NoModifier,
                              slider.checkBox()->rect().center());
            break;
        case DragBelowTrack:
            sendMouse(&slider, QEvent::MouseButtonPress, QPointF(x, argument), Qt::LeftButton,
                      Qt::LeftButton);
            // The move keeps LeftButton held, which is what makes it a drag and not a hover.
            sendMouse(&slider, QEvent::MouseMove, QPointF(x, 400), Qt::NoButton, Qt::LeftButton);
            sendMouse(&slider, QEvent::MouseButtonRelease, QPointF(x, 400), Qt::LeftButton, Qt::NoButton);
            break;
        }

        // A tolerance is used because values such as 1.6 come from floating-point division. On
        // failure the message prints the actual value.
        QVERIFY2(qAbs(slider.volume() - volume) < 1e-9, qPrintable(QString::number(slider.volume())));
        QVERIFY2(qAbs(slider.storedVolume() - stored) < 1e-9, qPrintable(QString::number(slider.storedVolume())));
        QCOMPARE(slider.isAudioEnabled(), audio);
        QCOMPARE(slider.checkBox()->isChecked(), audio);
        QCOMPARE(seen, emissions);
    }

    // The marker: white rows at the volume's height; none while the audio is
    // off, when the track is drawn at half opacity.
    void look()
    {
        // Checks a 5-row by 11-column white marker centred on y 67, with no white 4 rows above or
        // below it. Column 10 is opaque Qt::gray track, and column 20 at row 100 has alpha 150.
        ZKVolumeSlider slider;
        setUp(slider);
        slider.setPopupMode(true);
        QImage image = slider.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ZKTest::keepGrab(image, QStringLiteral("volumeslider_on"));
        const int y = slider.yAtVolume(1.0);
        QCOMPARE(y, 67);
        for (int row = y - 2; row <= y + 2; ++row)
            for (int x = 10; x <= 20; ++x)
                QVERIFY2(isWhite(image.pixel(x, row)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(row)));
        QVERIFY(!isWhite(image.pixel(15, y + 4)));
        QVERIFY(!isWhite(image.pixel(15, y - 4)));
        const QRgb track = image.pixel(10, 100);
        QCOMPARE(qAlpha(track), 255);
        QCOMPARE(QColor(track), QColor(Qt::gray));
        const QRgb fill = image.pixel(20, 100);
        QCOMPARE(qAlpha(fill), 150);

        slider.setAudioEnabled(false);
        image = slider.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ZKTest::keepGrab(image, QStringLiteral("volumeslider_off"));
        // The scan stops 20 rows above the bottom, so the check box, at rows 133 to 147, is left
        // out.
        for (int row = 0; row < image.height() - 20; ++row)
            for (int x = 0; x < image.width(); ++x)
                QVERIFY2(!isWhite(image.pixel(x, row)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(row)));
        // Grey at half opacity over the translucent black.
        const QRgb dimmed = image.pixel(10, 100);
        // With the audio off, the track must be at least 30 grey levels darker than the opaque
        // track, yet still above 20, so it is dimmed but visible.
        QVERIFY(qGray(dimmed) < qGray(track) - 30);
        QVERIFY(qGray(dimmed) > 20);
    }

    // With the scale: the percent labels and a separator line left of the
    // track; the marker stays inside the outline of the 65-pixel slider.
    void lookWithScale()
    {
        // At 65 pixels wide there is room for the labels left of the track. The outline is
        // expected in Qt::gray at column 64.
        ZKVolumeSlider slider;
        slider.resize(65, 150);
        slider.setAudioCheckBoxVisible(true);
        slider.setPopupMode(true);
        slider.setShowScale(true);
        const QImage image = slider.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ZKTest::keepGrab(image, QStringLiteral("volumeslider_scale"));
        const int y = slider.yAtVolume(1.0);
        // The marker: eleven white pixels ending before the right outline.
        int first = -1;
        int last = -1;
        // Records the first and last white pixel on the marker's row. This assumes the marker is
        // the only white run on that row.
        for (int x = 0; x < image.width(); ++x) {
            if (isWhite(image.pixel(x, y))) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        QVERIFY(first > 30);
        QVERIFY(last - first >= 10);
        QVERIFY2(last <= 62, qPrintable(QString::number(last)));
        QCOMPARE(QColor(image.pixel(64, y)), QColor(Qt::gray));
        // At a row away from the marker: the separator, then ten pixels on
        // the three-pixel track, both grey.
        QList<int> greys;
        // Row 100 is away from the marker. There, exactly four grey pixels must appear: the
        // separator, then the three-pixel track at separator + 9 to separator + 11.
        for (int x = 1; x < 64; ++x)
            if (QColor(image.pixel(x, 100)) == QColor(Qt::gray))
                greys << x;
        QCOMPARE(greys.size(), 4);
        const int separator = greys.at(0);
        QCOMPARE(greys.mid(1), (QList<int>{separator + 9, separator + 10, separator + 11}));
        // The marker starts 7 or 8 pixels right of the separator, so it begins just left of the
        // track and its 11 pixels reach past it.
        QVERIFY(first >= separator + 7 && first <= separator + 8);
        // Labels left of the separator.
        int ink = 0;
        // Counts pixels brighter than grey level 60 between column 10 and two pixels left of the
        // separator. More than 40 of them shows that label text was drawn.
        for (int row = 0; row < 150; ++row)
            for (int x = 10; x < separator - 2; ++x)
                ink += qGray(image.pixel(x, row)) > 60 ? 1 : 0;
        QVERIFY(ink > 40);
    }
};

// QTEST_MAIN creates the application object and runs each private slot as a test, feeding
// edgeCases one row of edgeCases_data at a time.
QTEST_MAIN(TestZKVolumeSlider)
#include "tst_zkvolumeslider.moc"
