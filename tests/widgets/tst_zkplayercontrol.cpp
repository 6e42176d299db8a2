/*
 * Tests drive ZKPlayerControl, the frame that shows a ZKVideoPlayer through a canvas with a row of
 * play/pause, seek, volume and speed controls, using real media files that initTestCase writes to
 * a scratch directory. Rig shows a 480 by 360 frame attached to a Player, whose destructor stops
 * the player and waits for it. edgeCases runs one scenario for each row of edgeCases_data, chosen
 * through the Case enum; only the speed rows use the start and expected values. Mouse presses and
 * drag-and-drop are sent straight to widgets as events, and keepGrab keeps pictures of the frame
 * and its popups.
 */
#include <QtTest>

#include "zkappinfo.h"
#include "zkdrawcontrol.h"
#include "zkgrabkeeper.h"
#include "zkmediafixtures.h"
#include "zkmodalanswer.h"
#include "zkplayercanvas.h"
#include "zkplayercontrol.h"
#include "zkseekcontrol.h"
#include "zkspeedcontrol.h"
#include "zktestutils.h"
#include "zkvideodrawing.h"
#include "zkvideoplayer.h"
#include "zkvolumecontrol.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// A player of the test, stopped and waited for at the end.
struct Player : ZKVideoPlayer
{
    ~Player() override
    {
        // Stops the player and waits up to ten seconds for it before the base class is torn down,
        // so a test that fails mid-playback still ends with the player stopped.
        stop();
        wait(10000);
    }
    bool play(const QString &path)
    {
        setSource(ZKVideoSource(path));
        start(true);
        // Returns false if the player has not started decoding within 30 seconds, so callers can
        // QVERIFY the start of playback.
        return QTest::qWaitFor([this] { return isDecoding(); }, 30000);
    }
};

// The frame shown at 480 x 360 with a player attached.
struct Rig
{
    // Members are destroyed in reverse order of declaration, so the frame goes before the player
    // it points to and never outlives it.
    Player player;
    ZKPlayerControl frame;
    Rig()
    {
        frame.resize(480, 360);
        frame.setPlayer(&player);
        frame.show();
    }
};

void sendMouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The global position is derived from the same local point, so handlers see a consistent
    // location whichever they read.
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void click(QWidget *w)
{
    const QPointF centre(w->width() / 2.0, w->height() / 2.0);
    sendMouse(w, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    // After a release no button is held any more, hence NoButton as the button state.
    sendMouse(w, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
}

// Sends a drag entering the frame and then the drop of the files; returns
// whether each was accepted.
QPair<bool, bool> dragAndDrop(QWidget *w, const QStringList &paths)
{
    // The events keep a pointer to this data, which lives on the stack until both sends have
    // returned.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Qt events start out accepted, so the flag is cleared first; afterwards it shows only whether
    // the frame's handler accepted the event.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(w, &enter);
    QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(w, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

bool isBlue(QRgb c)
{
    // Strong blue with little red or green, used to find the seek bar's progress colour in a
    // grabbed image.
    return qBlue(c) > 200 && qRed(c) < 40 && qGreen(c) < 40;
}

// The one-table edge cases of the frame.
enum Case {
    NoSource,
    DropTextThenUpperCaseWav,
    DropSymlinkToMkv,
    DropNothingUsable,
    SpeedUp,
    SpeedDown,
    VolumeUpSecondStreamOff,
    ToggleAfterTheEnd,
    ControlsDisabled,
    StreamCountOneToThree,
};

} // namespace

class TestZKPlayerControl : public QObject
{
    Q_OBJECT

private:
    QString m_dir;
    QString fixture(const QString &name) const { return m_dir + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        // Every fixture path below is this directory joined with a file name by fixture.
        m_dir = ZKTest::scratchDir();
        QString log;
        QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(fixture("clip.mkv"), 250, 25, &log), qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(fixture("short.mkv"), 75, 25, &log), qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(fixture("two-audio.mkv"), 10.0, 48000, 22050, &log),
                 qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeAudio(fixture("one-audio.wav"), 10.0, 48000, 2, &log), qPrintable(log));
        // One gray video input and three sine inputs of ten seconds each, mapped into a single
        // file with ffv1 video and three PCM audio streams.
        QStringList three{"-f", "lavfi", "-i", "color=c=gray:s=160x120:r=25:d=10"};
        for (const int frequency : {440, 660, 880})
            three << "-f" << "lavfi" << "-i"
                  << QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=10").arg(frequency);
        three << "-map" << "0:v" << "-map" << "1:a" << "-map" << "2:a" << "-map" << "3:a" << "-c:v" << "ffv1"
              << "-c:a" << "pcm_s16le" << fixture("three-audio.mkv");
        QVERIFY2(ZKTest::runFfmpeg(three, &log), qPrintable(log));
        // A plain text file that the drop tests expect the frame to pass over as not media.
        QFile text(fixture("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not media\n");
        text.close();
        // The same WAV under an upper-case name; the drop test expects it to be accepted.
        QVERIFY(QFile::copy(fixture("one-audio.wav"), fixture("SOUND.WAV")));
        // A symbolic link whose drop must be reported as the path of the file it points to.
        QVERIFY(QFile::link(fixture("clip.mkv"), fixture("clip-link")));
        // Text content under a media name, used by playbackErrorIsShown to make playback fail.
        QVERIFY(QFile::copy(fixture("notes.txt"), fixture("broken.mkv")));
    }

    // Without a player only the black background shows and presses do nothing.
    void withoutPlayer()
    {
        ZKPlayerControl frame;
        frame.resize(480, 360);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // With no player attached the canvas and the whole control row stay hidden.
        QVERIFY(!frame.canvas()->isVisible());
        QVERIFY(!frame.seekControl()->isVisible());
        QVERIFY(!frame.pauseButton()->isVisible());
        QSignalSpy clicked(&frame, &ZKPlayerControl::emptyPlayerClicked);
        sendMouse(&frame, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
        // A press on a frame without a player must not emit emptyPlayerClicked.
        QCOMPARE(clicked.count(), 0);
        const QImage image = frame.grab().toImage();
        // Every seventh pixel in each direction is sampled, which is enough to show that nothing
        // but black is painted.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                QCOMPARE(QColor(image.pixel(x, y)), QColor(Qt::black));
        // Playback slots without a player do nothing.
        frame.togglePlayback();
        frame.speedUp();
        frame.seekForward();
        frame.volumeUp();
    }

    void buildsItsRowAndPlaceholder()
    {
        ZKPlayerControl frame;
        QVERIFY(frame.acceptDrops());
        QCOMPARE(frame.pauseButton()->text(), QStringLiteral("||"));
        QCOMPARE(frame.pauseButton()->focusPolicy(), Qt::NoFocus);
        // One row unit is 20 pixels times the UI scale: the seek bar is at least one unit high,
        // the pause button one unit square, speed and volume at most two units wide.
        const int t = int(20 * uiScale());
        QCOMPARE(frame.seekControl()->minimumHeight(), t);
        QCOMPARE(frame.pauseButton()->minimumSize(), QSize(t, t));
        QCOMPARE(frame.pauseButton()->maximumSize(), QSize(t, t));
        QCOMPARE(frame.speedControl()->maximumSize(), QSize(2 * t, t));
        QCOMPARE(frame.volumeControl()->maximumSize(), QSize(2 * t, t));

        const QImage placeholder = frame.placeholderImage();
        QCOMPARE(placeholder.size(), QSize(640, 360));
        QCOMPARE(placeholder.format(), QImage::Format_RGB888);
        // The canvas must show the very image the frame builds as its placeholder.
        QCOMPARE(frame.canvas()->placeholderImage(), placeholder);
        QCOMPARE(QColor(placeholder.pixel(5, 5)), QColor(Qt::black));
        // The logo, 324 pixels high in the middle, at 0.4 opacity: dimmed, never bright.
        int logoPixels = 0;
        for (int y = 0; y < 360; ++y) {
            for (int x = 0; x < 640; ++x) {
                const QColor c(placeholder.pixel(x, y));
                // At 0.4 opacity a full channel of 255 reaches about 102, so no channel may exceed
                // 103.
                QVERIFY(qMax(c.red(), qMax(c.green(), c.blue())) <= 103);
                if (c != QColor(Qt::black)) {
                    ++logoPixels;
                    // Any non-black pixel must lie in the centred 324 pixel square: (640 - 324) /
                    // 2 = 158 and (360 - 324) / 2 = 18.
                    QVERIFY(x >= 158 && x < 482 && y >= 18 && y < 342);
                }
            }
        }
        // More than 300 by 300 non-black pixels shows that the logo fills most of its square.
        QVERIFY(logoPixels > 300 * 300);
        ZKTest::keepGrab(placeholder, QStringLiteral("player_placeholder"));
    }

    void edgeCases_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("expected");
        QTest::newRow("no source: hint, hidden controls, left presses") << int(NoSource) << 0.0 << 0.0;
        QTest::newRow("drop: a text file, then a WAV in upper case") << int(DropTextThenUpperCaseWav) << 0.0 << 0.0;
        QTest::newRow("drop: a symbolic link to an MKV") << int(DropSymlinkToMkv) << 0.0 << 0.0;
        QTest::newRow("drop: nothing usable is refused") << int(DropNothingUsable) << 0.0 << 0.0;
        // The speed rows pin the results of one step: held at 2.0 and 0.5 at the limits, landing
        // exactly on 1.0 from 1.15 down or 0.85 up, and a plain 0.1 step from 1.2 to 1.3.
        QTest::newRow("speedUp at 1.95") << int(SpeedUp) << 1.95 << 2.0;
        QTest::newRow("speedUp at 2.0") << int(SpeedUp) << 2.0 << 2.0;
        QTest::newRow("speedDown at 0.55") << int(SpeedDown) << 0.55 << 0.5;
        QTest::newRow("speedDown from 1.15 lands at 1.0") << int(SpeedDown) << 1.15 << 1.0;
        QTest::newRow("speedUp from 0.85 lands at 1.0") << int(SpeedUp) << 0.85 << 1.0;
        QTest::newRow("speedUp at 1.2") << int(SpeedUp) << 1.2 << 1.3;
        QTest::newRow("volumeUp, second stream off") << int(VolumeUpSecondStreamOff) << 0.0 << 0.0;
        QTest::newRow("togglePlayback after the end") << int(ToggleAfterTheEnd) << 0.0 << 0.0;
        QTest::newRow("controls disabled: no toggling") << int(ControlsDisabled) << 0.0 << 0.0;
        QTest::newRow("stream count 1 to 3") << int(StreamCountOneToThree) << 0.0 << 0.0;
    }
    void edgeCases()
    {
        QFETCH(int, scenario);
        QFETCH(double, start);
        QFETCH(double, expected);
        // A fresh frame and player for each row, so no state passes from one scenario to the next.
        Rig rig;
        ZKPlayerControl &frame = rig.frame;
        Player &player = rig.player;
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Listening starts before the scenario runs, so every drop signal it causes is counted.
        QSignalSpy dropped(&frame, &ZKPlayerControl::fileDropped);

        switch (Case(scenario)) {
        case NoSource: {
            // With a player but no source every control and the canvas must still be hidden.
            for (QWidget *w : QList<QWidget *>{frame.canvas(), frame.seekControl(), frame.volumeControl(),
                                               frame.speedControl(), frame.pauseButton()})
                QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
            const QImage image = frame.grab().toImage();
            ZKTest::keepGrab(image, QStringLiteral("player_empty"));
            QCOMPARE(QColor(image.pixel(3, 3)), QColor(Qt::black));
            int white = 0;
            int dimmed = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c(image.pixel(x, y));
                    const int top = qMax(c.red(), qMax(c.green(), c.blue()));
                    white += top > 240 ? 1 : 0;
                    dimmed += (top > 20 && top < 110) ? 1 : 0;
                }
            }
            // Bright pixels come from the hint text and mid-range pixels from the dimmed logo; the
            // counts only require that both are present.
            QVERIFY2(white > 300, "the hint");
            QVERIFY2(dimmed > 10000, "the dimmed logo");
            QSignalSpy clicked(&frame, &ZKPlayerControl::emptyPlayerClicked);
            sendMouse(&frame, QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton, Qt::LeftButton);
            sendMouse(&frame, QEvent::MouseButtonRelease, QPointF(20, 20), Qt::LeftButton, Qt::NoButton);
            // One press and release of the left button gives one signal.
            QCOMPARE(clicked.count(), 1);
            sendMouse(&frame, QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton, Qt::LeftButton);
            sendMouse(&frame, QEvent::MouseButtonRelease, QPointF(20, 20), Qt::LeftButton, Qt::NoButton);
            QCOMPARE(clicked.count(), 2);
            sendMouse(&frame, QEvent::MouseButtonPress, QPointF(20, 20), Qt::RightButton, Qt::RightButton);
            // A right press with only the right button held does not count.
            QCOMPARE(clicked.count(), 2);
            // A right press while the left button is held counts.
            sendMouse(&frame, QEvent::MouseButtonPress, QPointF(20, 20), Qt::RightButton,
                      Qt::RightButton | Qt::LeftButton);
            QCOMPARE(clicked.count(), 3);
            // Toggling without media does nothing (no decoder is started).
            frame.togglePlayback();
            QVERIFY(!player.isRunning());
            break;
        }
        case DropTextThenUpperCaseWav:
            // The text file is passed over and only the WAV is reported, in a single signal
            // carrying its path.
            QCOMPARE(dragAndDrop(&frame, {fixture("notes.txt"), fixture("SOUND.WAV")}), qMakePair(true, true));
            QCOMPARE(dropped.count(), 1);
            QCOMPARE(dropped.at(0).at(0).toString(), fixture("SOUND.WAV"));
            break;
        case DropSymlinkToMkv:
            QVERIFY(QFileInfo(fixture("clip-link")).isSymLink());
            QCOMPARE(dragAndDrop(&frame, {fixture("clip-link")}), qMakePair(true, true));
            QCOMPARE(dropped.count(), 1);
            QCOMPARE(dropped.at(0).at(0).toString(), QFileInfo(fixture("clip.mkv")).absoluteFilePath());
            break;
        case DropNothingUsable:
            // Neither the text file nor a path that initTestCase never creates is usable, so the
            // drag enter and the drop are both refused and nothing is signalled.
            QCOMPARE(dragAndDrop(&frame, {fixture("notes.txt"), fixture("broken")}), qMakePair(false, false));
            QCOMPARE(dropped.count(), 0);
            break;
        case SpeedUp:
        case SpeedDown:
            player.setSpeed(start);
            // The speed control mirrors the speed set on the player before the step is taken.
            QVERIFY(qAbs(frame.speedControl()->speed() - start) < 1e-9);
            if (Case(scenario) == SpeedUp)
                frame.speedUp();
            else
                frame.speedDown();
            // On failure the speed is printed with 17 significant digits so floating-point drift
            // shows.
            QVERIFY2(qAbs(player.speed() - expected) < 1e-9, qPrintable(QString::number(player.speed(), 'g', 17)));
            QVERIFY(qAbs(frame.speedControl()->speed() - expected) < 1e-9);
            break;
        case VolumeUpSecondStreamOff: {
            QVERIFY(player.play(fixture("two-audio.mkv")));
            player.setPaused(true);
            ZKVolumeControl *volume = frame.volumeControl();
            QTRY_COMPARE(volume->streamCount(), 2);
            // Retried until the second stream's volume reaches 0, which is how the frame leaves
            // that stream switched off.
            QTRY_COMPARE(player.volume(1), 0.0);
            QVERIFY(volume->isAudioEnabled(0));
            QVERIFY(!volume->isAudioEnabled(1));
            QCOMPARE(player.volume(0), 1.0);
            frame.volumeUp();
            // volumeUp raises only the enabled stream, from 1.0 to 1.1; the stream that is off
            // stays at 0.
            QVERIFY(qAbs(player.volume(0) - 1.1) < 1e-9);
            QCOMPARE(player.volume(1), 0.0);
            QVERIFY(qAbs(volume->volume(0) - 1.1) < 1e-9);
            frame.volumeDown();
            frame.volumeDown();
            // Two volumeDown steps take stream 0 from 1.1 through 1.0 to 0.9, for which the medium
            // volume icon is expected.
            QVERIFY(qAbs(player.volume(0) - 0.9) < 1e-9);
            QCOMPARE(player.volume(1), 0.0);
            QCOMPARE(volume->iconPath(), QStringLiteral(":/volume_medium.png"));
            break;
        }
        case ToggleAfterTheEnd:
            // The source is set without starting, so the first toggle has to start the player.
            player.setSource(ZKVideoSource(fixture("short.mkv")));
            frame.togglePlayback();
            QVERIFY(player.isRunning());
            // Waits for the three-second clip to play to its end and the player to stop.
            QTRY_VERIFY_WITH_TIMEOUT(!player.isRunning(), 30000);
            frame.togglePlayback();
            QVERIFY(player.isRunning());
            QVERIFY(!player.isPaused());
            // A toggle after the end starts again from the beginning, not from the end position.
            QVERIFY(player.position() < 1.0);
            QTRY_VERIFY_WITH_TIMEOUT(player.isDecoding() && player.position() > 0.3, 30000);
            break;
        case ControlsDisabled: {
            QVERIFY(player.play(fixture("clip.mkv")));
            QVERIFY(frame.pauseButton()->isVisible());
            frame.setControlsEnabled(false);
            QVERIFY(!frame.controlsEnabled());
            QVERIFY(!frame.pauseButton()->isVisible());
            // Disabling the controls hides the pause button and disables the seek bar.
            QVERIFY(!frame.seekControl()->isEnabled());
            QSignalSpy canvasClicks(frame.canvas(), &ZKPlayerCanvas::clicked);
            click(frame.canvas());
            // The canvas still emits clicked, but the frame must not pause on it while the
            // controls are disabled.
            QCOMPARE(canvasClicks.count(), 1);
            frame.onToggleClicked();
            frame.togglePlayback();
            // Neither the toggle slot nor the playback action may pause the player while the
            // controls are disabled.
            QVERIFY(!player.isPaused());
            frame.setControlsEnabled(true);
            QVERIFY(frame.pauseButton()->isVisible());
            QVERIFY(frame.seekControl()->isEnabled());
            click(frame.canvas());
            // Once the controls are enabled again, a click on the canvas pauses playback and the
            // action resumes it.
            QVERIFY(player.isPaused());
            frame.togglePlayback();
            QVERIFY(!player.isPaused());
            break;
        }
        case StreamCountOneToThree: {
            ZKVolumeControl *volume = frame.volumeControl();
            QVERIFY(player.play(fixture("one-audio.wav")));
            player.setPaused(true);
            QTRY_COMPARE(volume->streamCount(), 1);
            player.stop();
            // The first file's playback must be stopped and waited for before the next file is
            // played.
            QVERIFY(player.wait(10000));
            // The pause set above is cleared before the three-stream file is played.
            player.setPaused(false);
            QVERIFY(player.play(fixture("three-audio.mkv")));
            player.setPaused(true);
            QTRY_COMPARE(volume->streamCount(), 3);
            // Retried until the third stream is muted; afterwards only the first of the three
            // streams is enabled, at full volume.
            QTRY_COMPARE(player.volume(2), 0.0);
            QCOMPARE(volume->popup()->count(), 3);
            QVERIFY(volume->isAudioEnabled(0));
            QVERIFY(!volume->isAudioEnabled(1));
            QVERIFY(!volume->isAudioEnabled(2));
            QCOMPARE(player.volume(0), 1.0);
            QCOMPARE(player.volume(1), 0.0);
            QCOMPARE(player.volume(2), 0.0);
            const QImage image = volume->popup()->grab().toImage();
            ZKTest::keepGrab(image, QStringLiteral("player_volume_popup_three"));
            break;
        }
        }
    }

    void toggleWhilePlayingOutTheEnd_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("play/pause button") << QStringLiteral("button");
        QTest::newRow("playback action") << QStringLiteral("action");
        QTest::newRow("click on the video") << QStringLiteral("canvas");
    }

    // In the last seconds the input has been read to its end and the player
    // plays out the pictures it holds: the video still plays there. A toggle
    // pauses it where it is, the next one plays on from there to the end.
    void toggleWhilePlayingOutTheEnd()
    {
        QFETCH(QString, how);
        Rig rig;
        ZKPlayerControl &frame = rig.frame;
        Player &player = rig.player;
        const auto toggle = [&] {
            if (how == QLatin1String("button"))
                frame.pauseButton()->click();
            else if (how == QLatin1String("action"))
                frame.togglePlayback();
            else
                click(frame.canvas());
        };
        QVERIFY(player.play(fixture("short.mkv")));
        // Waits until the whole input has been read and the player is playing out what it holds,
        // past half a second.
        QTRY_VERIFY_WITH_TIMEOUT(player.isDraining() && player.position() > 0.5, 30000);
        toggle();
        QVERIFY(player.isPaused());
        QVERIFY(player.isRunning());
        const double paused = player.position();
        QVERIFY2(paused > 0.5 && paused < 3.0, qPrintable(QString::number(paused)));
        QTRY_VERIFY(!frame.pauseButton()->icon().isNull());
        // Held there while the window goes on.
        QTest::qWait(300);
        // The position must not move at all while paused, even though the player is still
        // draining.
        QCOMPARE(player.position(), paused);
        QVERIFY(player.isDraining());

        toggle();
        QVERIFY(!player.isPaused());
        // From the paused place on to the end, never back to the start.
        double lowest = paused;
        double highest = paused;
        QElapsedTimer since;
        since.start();
        // Positions are sampled every few milliseconds until the player stops, counting only
        // samples taken while it is decoding.
        while (player.isRunning()) {
            const double p = player.position();
            if (player.isDecoding()) {
                lowest = std::min(lowest, p);
                highest = std::max(highest, p);
            }
            QVERIFY2(since.elapsed() < 30000, "the video did not end");
            QTest::qWait(5);
        }
        // A small allowance of 0.05 seconds below the paused place; a lower value would mean
        // playback restarted from the start.
        QVERIFY2(lowest >= paused - 0.05, qPrintable(QString::number(lowest)));
        // Passing 2.5 seconds shows that playback went on toward the end of the three-second clip.
        QVERIFY2(highest > 2.5, qPrintable(QString::number(highest)));
        QVERIFY(!player.isRunning());
    }

    // The whole frame with a playing video: canvas, play/pause, seek bar
    // with progress, volume and speed buttons.
    void playingLook()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.frame));
        QVERIFY(rig.player.play(fixture("two-audio.mkv")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.player.position() > 1.0, 30000);
        QTRY_COMPARE(rig.frame.volumeControl()->streamCount(), 2);
        for (QWidget *w : QList<QWidget *>{rig.frame.canvas(), rig.frame.seekControl(), rig.frame.volumeControl(),
                                           rig.frame.speedControl(), rig.frame.pauseButton()})
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        QVERIFY(!rig.frame.pauseButton()->icon().isNull());
        QTRY_VERIFY(!rig.frame.canvas()->isShowingPlaceholder());
        const QImage image = rig.frame.grab().toImage();
        ZKTest::keepGrab(image, QStringLiteral("player_playing"));
        const QRect bar = rig.frame.seekControl()->geometry();
        // The seek bar runs along the bottom of the frame.
        QVERIFY(bar.bottom() >= image.height() - 2);
        // After more than a second of playback the left end of the bar shows blue progress.
        QVERIFY(isBlue(image.pixel(bar.left() + 3, bar.center().y())));
        QVERIFY(bar.width() > 300);
        // The speed button ends the row at the frame's right edge.
        QCOMPARE(rig.frame.speedControl()->geometry().right(), image.width() - 1);

        // The popups where they open, over the frame.
        QImage composite = image.convertToFormat(QImage::Format_RGB32);
        rig.frame.speedControl()->showPopup();
        rig.frame.volumeControl()->showPopup();
        QPainter painter(&composite);
        // The popups are top-level windows at global positions, so the frame's global origin is
        // subtracted to place each one onto the frame's image.
        const QPoint origin = rig.frame.mapToGlobal(QPoint(0, 0));
        for (QWidget *popup : QList<QWidget *>{rig.frame.speedControl()->popup(), rig.frame.volumeControl()->popup()})
            painter.drawPixmap(popup->geometry().topLeft() - origin, popup->grab());
        painter.end();
        ZKTest::keepGrab(composite, QStringLiteral("player_popups"));
        rig.frame.volumeControl()->popup()->close();
        rig.frame.speedControl()->popup()->close();

        rig.frame.setControlsEnabled(false);
        // The row closes the gap of the hidden button.
        QTRY_COMPARE(rig.frame.seekControl()->x(), 0);
        ZKTest::keepGrab(rig.frame.grab().toImage(), QStringLiteral("player_live_preview"));
        rig.frame.setControlsEnabled(true);
    }

    // Opacity 0 squeezes the canvas away and blacks it out; any other value
    // lifts the limit again.
    void canvasOpacity()
    {
        Rig rig;
        QVERIFY(rig.player.play(fixture("clip.mkv")));
        rig.frame.setCanvasOpacity(0.0);
        // A maximum width of 0 lets the layout squeeze the canvas away; the actual width follows
        // once the layout runs.
        QCOMPARE(rig.frame.canvas()->maximumWidth(), 0);
        QCOMPARE(rig.frame.canvas()->opacity(), 0.0);
        QTRY_COMPARE(rig.frame.canvas()->width(), 0);
        rig.frame.setCanvasOpacity(1.0);
        QCOMPARE(rig.frame.canvas()->maximumWidth(), QWIDGETSIZE_MAX);
        QCOMPARE(rig.frame.canvas()->opacity(), 1.0);
        // The limit is lifted again, so the canvas gets the frame's full 480 pixels of width.
        QTRY_COMPARE(rig.frame.canvas()->width(), 480);
    }

    // The play/pause icon follows the player; the seek bar's requests are
    // forwarded; the pause button toggles.
    void mirrorsThePlayer()
    {
        Rig rig;
        QSignalSpy seeks(&rig.frame, &ZKPlayerControl::seekRequested);
        QVERIFY(rig.player.play(fixture("clip.mkv")));
        QTRY_VERIFY(!rig.frame.pauseButton()->icon().isNull());
        const auto iconImage = [&] { return rig.frame.pauseButton()->icon().pixmap(64, 64).toImage(); };
        const QImage playing = iconImage();
        rig.frame.pauseButton()->click();
        QVERIFY(rig.player.isPaused());
        const QImage paused = iconImage();
        QVERIFY(playing != paused);
        // Asked for 64 by 64, the paused icon comes back 12 pixels high times the UI scale, which
        // is the size of the icon the frame sets.
        QCOMPARE(paused.height(), int(12 * uiScale()));
        rig.frame.pauseButton()->click();
        QVERIFY(!rig.player.isPaused());
        QCOMPARE(iconImage(), playing);

        emit rig.frame.seekControl()->seekRequested(4.5);
        QCOMPARE(seeks.count(), 1);
        // A request from the seek bar is forwarded once by the frame's own signal with the same
        // position.
        QCOMPARE(seeks.at(0).at(0).toDouble(), 4.5);

        rig.player.setPaused(true);
        rig.frame.seekForward();
        // seekForward from a paused player must reach at least 4.9 seconds, and the player must no
        // longer be busy.
        QTRY_VERIFY_WITH_TIMEOUT(rig.player.position() >= 4.9 && !rig.player.isBusy(), 30000);
        // A paused player runs until its seek lands, then pauses again.
        QTRY_VERIFY_WITH_TIMEOUT(rig.player.isPaused() && !rig.player.isPausingAfterSeek(), 10000);
        const double at = rig.player.position();
        rig.frame.seekBackward();
        // seekBackward moves about five seconds back from where the forward seek paused, within a
        // tenth of a second.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(rig.player.position() - (at - 5.0)) < 0.1 && !rig.player.isBusy(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.player.isPaused() && !rig.player.isPausingAfterSeek(), 10000);

        // The popup's speed reaches the player.
        rig.frame.speedControl()->setSpeed(1.5);
        // Setting the speed on the speed control reaches the player at once.
        QCOMPARE(rig.player.speed(), 1.5);
        // Without a source the row hides and the volume popup holds no
        // slider until the next state change.
        rig.player.setSource(ZKVideoSource());
        QVERIFY(!rig.frame.seekControl()->isVisible());
        QCOMPARE(rig.frame.volumeControl()->streamCount(), 0);
    }

    void playbackErrorIsShown()
    {
        Rig rig;
        // Answers the message box the frame opens with OK and records its text, so the modal
        // dialog does not block the test.
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        rig.player.setSource(ZKVideoSource(fixture("broken.mkv")));
        rig.frame.togglePlayback();
        QTRY_COMPARE_WITH_TIMEOUT(answer.count(), 1, 30000);
        QVERIFY(answer.text().startsWith(QStringLiteral("Playback error:\n")));
        QVERIFY(!rig.player.lastError().message.isEmpty());
        // The shown text is the fixed prefix followed by the player's own error message.
        QCOMPARE(answer.text(), QStringLiteral("Playback error:\n") + rig.player.lastError().message);
        // The source is still set after the error, so the control row stays visible.
        QVERIFY(rig.frame.seekControl()->isVisible());
    }
};

QTEST_MAIN(TestZKPlayerControl)
#include "tst_zkplayercontrol.moc"
