/*
 * Qt Test cases for ZKVolumePopup, a frameless translucent popup with one ZKVolumeSlider per audio
 * stream. Besides each slider's volume and each stream's audio flag, the popup keeps lastVolume,
 * the last non-zero volume; a stream switched on again at 0 returns to it. The cases check the
 * defaults and the fixed size derived from the stream count and uiScale. They also run scripted
 * sequences of drags, direct sets and check-box clicks, and confirm that indices outside the list
 * are ignored. QPointer guards show that rebuildSliders deletes the old sliders.
 */
#include <QtTest>

#include "zkappinfo.h"
#include "zkgrabkeeper.h"
#include "zkvolumepopup.h"
#include "zkvolumeslider.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

// A press at fromY, a drag to toY and the release.
void dragTo(ZKVolumeSlider *slider, double fromY, double toY)
{
    // Events go straight to the slider at x = 12, without passing through the window system.
    const auto send = [slider](QEvent::Type type, double y, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF pos(12, y);
        QMouseEvent event(type, pos, slider->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &event);
    };
    send(QEvent::MouseButtonPress, fromY, Qt::LeftButton, Qt::LeftButton);
    // The move reports the left button as held, which is what makes it a drag.
    send(QEvent::MouseMove, toY, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, toY, Qt::LeftButton, Qt::NoButton);
}

} // namespace

class TestZKVolumePopup : public QObject
{
    Q_OBJECT

private slots:
    void oneSliderAtFirst()
    {
        ZKVolumePopup popup;
        QVERIFY(popup.windowFlags() & Qt::Popup);
        QVERIFY(popup.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(popup.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(popup.count(), 1);
        // lastVolume starts at 1.0, the same as a new slider.
        QCOMPARE(popup.lastVolume(), 1.0);
        QCOMPARE(popup.volume(0), 1.0);
        QVERIFY(popup.isAudioEnabled(0));
        QVERIFY(popup.slider(0)->showScale());
        QVERIFY(popup.slider(0)->isAudioCheckBoxVisible());
    }

    // Three streams: 65 + 25 + 25 pixels (times the interface scale) wide and
    // 150 high, the first with the scale, each with its tool tip.
    void threeStreams()
    {
        ZKVolumePopup popup;
        ZKVolumeSlider *old = popup.slider(0);
        QPointer<ZKVolumeSlider> guard(old);
        popup.rebuildSliders(3);
        // The old slider is already gone with no event loop run, so the rebuild deletes it at
        // once.
        QVERIFY(guard.isNull());
        QCOMPARE(popup.count(), 3);
        const double scale = uiScale();
        // int() truncates; with a scale of 1.5 the widths are 97 and 37, so the popup is 171 wide.
        const int first = int(65 * scale);
        const int other = int(25 * scale);
        // Equal minimum and maximum fix the width; the height is fixed at 150 whatever the scale.
        QCOMPARE(popup.minimumWidth(), first + 2 * other);
        QCOMPARE(popup.maximumWidth(), first + 2 * other);
        QCOMPARE(popup.minimumHeight(), 150);
        QCOMPARE(popup.maximumHeight(), 150);
        QStringList tips;
        for (int i = 0; i < 3; ++i) {
            ZKVolumeSlider *slider = popup.slider(i);
            QCOMPARE(slider->parentWidget(), &popup);
            QCOMPARE(slider->showScale(), i == 0);
            QVERIFY(slider->isAudioCheckBoxVisible());
            QCOMPARE(slider->width(), i == 0 ? first : other);
            tips << slider->toolTip();
        }
        // Tool tips number the streams from 1.
        QCOMPARE(tips, (QStringList{"Audio stream #1", "Audio stream #2", "Audio stream #3"}));
        // Switching stream 3 off only changes how the grabbed image looks.
        popup.setAudioEnabled(2, false);
        const QImage image = popup.grab().toImage();
        ZKTest::keepGrab(image, QStringLiteral("volumepopup_three"));
        QCOMPARE(image.size(), QSize(first + 2 * other, 150));
    }

    // Index checks and the return to the last non-zero volume.
    void edgeCases_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<double>("volume0");
        QTest::addColumn<bool>("audio0");
        QTest::addColumn<double>("lastVolume");
        // Script steps: "drag0" drags slider 0 from the bottom of its track
        // further down (0 throughout); "middrag0" presses slider 0 at 1.6 and
        // drags it below its track; "set1=0.7"
        // sets slider 1; "off0"/"on0" click slider 0's box; "enable0"/"disable0"
        // call the popup's setAudioEnabled.
        QTest::newRow("dragged to 0, off and on: back at 1.0")
            << "drag0 off0 on0" << 1.0 << true << 1.0;
        // Slider 1 at 0.7 is the last non-zero volume, so slider 0 comes back at 0.7 rather than
        // its own earlier 1.0.
        QTest::newRow("back at the last non-zero volume of any slider")
            << "set1=0.7 drag0 off0 on0" << 0.7 << true << 0.7;
        QTest::newRow("switched on through the popup: back at the last volume")
            << "set1=1.4 drag0 disable0 enable0" << 1.4 << true << 1.4;
        QTest::newRow("off and on at a non-zero volume keeps it")
            << "set0=1.2 set1=0.3 off0 on0" << 1.2 << true << 1.2;
        // The press at y = 30 sets 1.6, which is remembered before the drag takes the slider to 0.
        QTest::newRow("a drag from the middle to 0 remembers where it began")
            << "middrag0 off0 on0" << 1.6 << true << 1.6;
        // Off reads 0 while lastVolume keeps 1.2.
        QTest::newRow("off reads 0") << "set0=1.2 off0" << 0.0 << false << 1.2;
    }
    void edgeCases()
    {
        QFETCH(QString, script);
        QFETCH(double, volume0);
        QFETCH(bool, audio0);
        QFETCH(double, lastVolume);
        ZKVolumePopup popup;
        popup.rebuildSliders(2);
        popup.show();
        // The popup is shown and exposed so that clicks on the check box reach it.
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QSignalSpy changed(&popup, &ZKVolumePopup::volumeChanged);
        for (const QString &step : script.split(QLatin1Char(' '))) {
            if (step == QLatin1String("drag0")) {
                // From the bottom of the track (0) further down.
                ZKVolumeSlider *slider = popup.slider(0);
                // Starting exactly at the bottom of the track and going far below keeps the volume
                // at 0 for the whole drag.
                dragTo(slider, slider->yAtVolume(0.0), 1000);
                QCOMPARE(popup.volume(0), 0.0);
            } else if (step == QLatin1String("middrag0")) {
                ZKVolumeSlider *slider = popup.slider(0);
                dragTo(slider, 30, 1000); // the press sets 1.6
                QCOMPARE(popup.volume(0), 0.0);
            } else if (step.startsWith(QLatin1String("set"))) {
                // "set1=0.7" splits into index mid(3, 1) = 1 and value mid(5) = 0.7, so only
                // single-digit indices work.
                popup.setVolume(step.mid(3, 1).toInt(), step.mid(5).toDouble());
            } else if (step == QLatin1String("off0") || step == QLatin1String("on0")) {
                // The check box must be on before "off0" and off before "on0", so a script that
                // clicks in the wrong state fails here.
                QCOMPARE(popup.isAudioEnabled(0), step == QLatin1String("off0"));
                QTest::mouseClick(popup.slider(0)->checkBox(), Qt::LeftButton);
            } else if (step == QLatin1String("enable0")) {
                popup.setAudioEnabled(0, true);
            } else if (step == QLatin1String("disable0")) {
                popup.setAudioEnabled(0, false);
            } else {
                // An unknown step fails the row instead of being skipped.
                QFAIL(qPrintable(step));
            }
        }
        // Compared with a tolerance because values come from drags and scaled positions.
        QVERIFY(qAbs(popup.volume(0) - volume0) < 1e-9);
        QCOMPARE(popup.isAudioEnabled(0), audio0);
        QVERIFY(qAbs(popup.lastVolume() - lastVolume) < 1e-9);
        // Every script emits at least one volumeChanged.
        QVERIFY(changed.count() > 0);
        popup.close();
    }

    void indexesOutsideTheListAreIgnored()
    {
        ZKVolumePopup popup;
        popup.rebuildSliders(2);
        QSignalSpy changed(&popup, &ZKVolumePopup::volumeChanged);
        popup.setVolume(2, 0.5);
        popup.setVolume(-1, 0.5);
        popup.setAudioEnabled(5, false);
        QCOMPARE(changed.count(), 0);
        // Out-of-range indices read as volume 0 with audio off.
        QCOMPARE(popup.volume(2), 0.0);
        QCOMPARE(popup.volume(-1), 0.0);
        QVERIFY(!popup.isAudioEnabled(2));
        QVERIFY(!popup.isAudioEnabled(-1));
        QVERIFY(popup.isAudioEnabled(1));
        // A 0 from a slider is announced too but is not remembered.
        popup.setVolume(1, 0.0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(popup.lastVolume(), 1.0);
        // Rebuilding keeps the last volume and forgets the sliders' values.
        popup.setVolume(0, 1.7);
        // Unlike the control's setStreamCount, a rebuild with the same count still resets the
        // sliders to 1.0.
        popup.rebuildSliders(2);
        QCOMPARE(popup.lastVolume(), 1.7);
        QCOMPARE(popup.volume(0), 1.0);
        // Zero streams leave an empty popup whose minimum width is 0.
        popup.rebuildSliders(0);
        QCOMPARE(popup.count(), 0);
        QCOMPARE(popup.minimumWidth(), 0);
    }
};

QTEST_MAIN(TestZKVolumePopup)
#include "tst_zkvolumepopup.moc"
