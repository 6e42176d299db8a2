/*
 * Qt Test cases for ZKVolumeControl, the button that opens a ZKVolumePopup of per-stream sliders.
 * They check that both icon resources are built in and that the icon is the crossed one exactly
 * when every slider reads 0. They also check the hover fill, that a slider's change is forwarded
 * as the button's volumeChanged, when setStreamCount rebuilds the popup, and where a left press
 * places the popup. Rendering checks compare a grab pixel for pixel with an image drawn by
 * expectedButton, so any change to the button's painting must be repeated there; grabs are also
 * passed to ZKTest::keepGrab.
 */
#include <QtTest>

#include "zkgrabkeeper.h"
#include "zkvolumecontrol.h"
#include "zkvolumeslider.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

namespace {

// Sends only a press, with no release, at the centre; the pressed button is also the only one
// reported as held, and the popup test looks at the result right after the press.
void press(QWidget *w, Qt::MouseButton button)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// The button as it should look with the given image.
QImage expectedButton(const QSize &size, const QColor &fill, const QString &iconPath)
{
    // Same format as grabbed() produces, because QImage comparison also takes the format into
    // account.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The frame is one pixel short in each direction because a stroked QRect is drawn one pen
    // width larger; for a 40x20 button the fill covers 39x19 and the grey outline reaches the last
    // column and row.
    const QRect frame(QPoint(0, 0), QPoint(size.width() - 2, size.height() - 2));
    painter.fillRect(frame, fill);
    painter.setPen(Qt::gray);
    painter.drawRect(frame);
    // The icon is fitted into size minus one pixel, keeping its aspect ratio, and centred with
    // integer division; for 40x20 that box is 39x19.
    const QPixmap icon = QPixmap(iconPath).scaled(QSize(size.width() - 1, size.height() - 1), Qt::KeepAspectRatio,
                                                  Qt::SmoothTransformation);
    painter.drawPixmap((size.width() - icon.width()) / 2, (size.height() - icon.height()) / 2, icon);
    return image;
}

// Converted so that it compares equal to expectedButton's image when the pixels match.
QImage grabbed(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestZKVolumeControl : public QObject
{
    Q_OBJECT

private slots:
    // Both images must load, carry alpha and differ, or the icon checks below could not tell the
    // two states apart.
    void imagesAreCompiledIn()
    {
        for (const char *name : {":/volume_medium.png", ":/volume_off.png"}) {
            const QImage image(QString::fromLatin1(name));
            QVERIFY2(!image.isNull(), name);
            QVERIFY(image.hasAlphaChannel());
        }
        QVERIFY(QImage(":/volume_medium.png") != QImage(":/volume_off.png"));
    }

    // The crossed speaker exactly when every slider reads 0, including when
    // every stream's audio is off and when there is no stream.
    void iconFollowsTheVolumes_data()
    {
        // volumes and audio need one entry per stream; silent is the expected icon state.
        QTest::addColumn<int>("streams");
        QTest::addColumn<QList<double>>("volumes");
        QTest::addColumn<QList<bool>>("audio");
        QTest::addColumn<bool>("silent");
        QTest::newRow("one stream at 1.0") << 1 << QList<double>{1.0} << QList<bool>{true} << false;
        QTest::newRow("one stream at 0") << 1 << QList<double>{0.0} << QList<bool>{true} << true;
        QTest::newRow("all sliders at 0") << 3 << QList<double>{0.0, 0.0, 0.0} << QList<bool>{true, true, true}
                                          << true;
        QTest::newRow("every stream's audio off") << 2 << QList<double>{1.0, 1.5} << QList<bool>{false, false}
                                                  << true;
        QTest::newRow("one audible stream of three") << 3 << QList<double>{0.0, 0.4, 1.0}
                                                     << QList<bool>{true, true, false} << false;
        // With no stream there is no audible slider, so the button counts as silent.
        QTest::newRow("no stream") << 0 << QList<double>{} << QList<bool>{} << true;
    }
    void iconFollowsTheVolumes()
    {
        QFETCH(int, streams);
        QFETCH(QList<double>, volumes);
        QFETCH(QList<bool>, audio);
        QFETCH(bool, silent);
        ZKVolumeControl button;
        button.resize(40, 20);
        // The count must be set before the per-stream calls, which index up to streams - 1.
        button.setStreamCount(streams);
        QCOMPARE(button.streamCount(), streams);
        for (int i = 0; i < streams; ++i) {
            button.setVolume(i, volumes.at(i));
            button.setAudioEnabled(i, audio.at(i));
        }
        // Switching a stream back on at 0 brings it to the last volume; the
        // rows set their own volumes afterwards.
        for (int i = 0; i < streams; ++i)
            if (audio.at(i))
                button.setVolume(i, volumes.at(i));
        // The reported path, the painted image and the mismatch with the other icon must all
        // agree.
        const QString path = silent ? QStringLiteral(":/volume_off.png") : QStringLiteral(":/volume_medium.png");
        QCOMPARE(button.iconPath(), path);
        const QImage image = grabbed(button);
        QCOMPARE(image, expectedButton(button.size(), Qt::black, path));
        const QString other = silent ? QStringLiteral(":/volume_medium.png") : QStringLiteral(":/volume_off.png");
        QVERIFY(image != expectedButton(button.size(), Qt::black, other));
        ZKTest::keepGrab(image, silent ? QStringLiteral("volumebutton_off") : QStringLiteral("volumebutton_on"));
    }

    // Entering turns the fill dark blue and leaving restores black; a slider change then reaches
    // the button's signal, and the popup stays a top-level window.
    void hoverAndForwarding()
    {
        ZKVolumeControl button;
        button.resize(40, 20);
        QSignalSpy spy(&button, &ZKVolumeControl::volumeChanged);
        const QPointF pos(2, 2);
        QEnterEvent enter(pos, pos, button.mapToGlobal(pos));
        QCoreApplication::sendEvent(&button, &enter);
        QVERIFY(button.isHovered());
        QImage image = grabbed(button);
        ZKTest::keepGrab(image, QStringLiteral("volumebutton_hovered"));
        QCOMPARE(image, expectedButton(button.size(), Qt::darkBlue, QStringLiteral(":/volume_medium.png")));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &leave);
        QVERIFY(!button.isHovered());
        QCOMPARE(grabbed(button).pixel(3, 3), QColor(Qt::black).rgb());

        // The volume is set on the popup's slider directly, so the count of 1 shows the button
        // forwarding it.
        button.popup()->slider(0)->setVolume(0.5);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(button.volume(0), 0.5);
        QCOMPARE(button.popup()->parentWidget(), nullptr);
    }

    // A different count rebuilds the popup; the same count keeps its sliders.
    void setStreamCountRebuildsOnlyOnChange()
    {
        // A fresh control starts with one stream.
        ZKVolumeControl button;
        QCOMPARE(button.streamCount(), 1);
        button.setVolume(0, 1.5);
        QPointer<ZKVolumeSlider> first(button.popup()->slider(0));
        button.setStreamCount(1);
        QCOMPARE(button.popup()->slider(0), first.data());
        QCOMPARE(button.volume(0), 1.5);
        // A new count replaces the slider, and the volume falls back to its default of 1.0.
        button.setStreamCount(2);
        QVERIFY(first.isNull());
        QCOMPARE(button.volume(0), 1.0);
        QCOMPARE(button.streamCount(), 2);
    }

    // A left press shows the popup with its bottom right corner just above
    // the button's top right corner.
    void leftPressOpensThePopupAbove()
    {
        QWidget window;
        window.resize(300, 400);
        auto *button = new ZKVolumeControl(&window);
        button->setGeometry(200, 300, 40, 20);
        button->setStreamCount(2);
        // The window must be shown so that mapToGlobal gives the screen position the popup is
        // placed against.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A right press must leave the popup closed.
        press(button, Qt::RightButton);
        QVERIFY(!button->popup()->isVisible());
        press(button, Qt::LeftButton);
        QVERIFY(button->popup()->isVisible());
        const QPoint topRight = button->mapToGlobal(QPoint(button->width(), 0));
        const QRect geometry = button->popup()->geometry();
        // Popup position = (button's global right edge - popup width, button's global top - popup
        // height).
        QCOMPARE(geometry.topLeft(), QPoint(topRight.x() - geometry.width(), topRight.y() - geometry.height()));
        QCOMPARE(geometry.height(), 150);
        const QImage image = button->popup()->grab().toImage();
        ZKTest::keepGrab(image, QStringLiteral("volumepopup_shown"));
        // Closed so that the popup does not outlive the test.
        button->popup()->close();
    }
};

QTEST_MAIN(TestZKVolumeControl)
#include "tst_zkvolumecontrol.moc"
