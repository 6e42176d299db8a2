#include <QtTest>
#include <QSignalSpy>

#include "kemainwindow.h"
#include "zkactions.h"
#include "zkaudioout.h"
#include "zkmediafixtures.h"
#include "zkdrawcontrol.h"
#include "zkplayercanvas.h"
#include "zkplayercontrol.h"
#include "zktestutils.h"

// The main window's side of playback, on a video with two audio streams: the
// audio outputs, the media duration, the current position, seek requests
// against the loop, loop playback while paused, the wait overlay and the
// playback shortcuts.

namespace {

void openProjectWithMedia(KEMainWindow &window, const QString &mediaPath)
{
    ZKProject::Project *project = window.project();
    project->setId(ZKProject::createId());
    project->setTitle(QStringLiteral("Playback"), false);
    project->setVideoPath(mediaPath, false);
    emit project->changed();
}

ZKPlayerControl *frameOf(KEMainWindow &window)
{
    return window.findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"));
}

// Opens the media and waits until it plays with its duration known.
bool startPlaying(KEMainWindow &window, const QString &mediaPath)
{
    openProjectWithMedia(window, mediaPath);
    ZKVideoPlayer *player = window.player();
    return QTest::qWaitFor(
        [&] { return player->isDecoding() && window.project()->state()->mediaDuration() > 0.0 && player->position() > 0.1; },
        30000);
}

// Pauses and waits until the paused position has settled.
bool pauseAt(ZKVideoPlayer *player, double seconds)
{
    player->setPaused(true);
    player->seekTo(seconds);
    return QTest::qWaitFor([&] { return !player->isBusy() && player->isPaused() && !player->isPausingAfterSeek()
                                        && std::abs(player->position() - seconds) < 0.1; }, 20000);
}

} // namespace

class TestKEMainWindowPlayback : public QObject
{
    Q_OBJECT

private:
    QString m_media;  // 20 s, two audio streams
    QString m_short;  // 2 s, two audio streams
    QString m_other;  // another file, for a changed source

private slots:
    void initTestCase()
    {
        const QString folder = ZKTest::scratchDir();
        m_media = folder + QStringLiteral("/two-audio.mkv");
        m_short = folder + QStringLiteral("/two-audio-short.mkv");
        m_other = folder + QStringLiteral("/other.mkv");
        QString log;
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(m_media, 20.0, 44100, 22050, &log), qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(m_short, 2.0, 44100, 22050, &log), qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(m_other, 20.0, 44100, 22050, &log), qPrintable(log));
    }

    void audioOutputsAndDuration()
    {
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        QSignalSpy inits(player, &ZKVideoDecoderBase::initFinished);
        QSignalSpy finishes(player, &ZKVideoDecoderBase::videoFinished);
        QCOMPARE(window.project()->state()->mediaDuration(), 0.0);

        openProjectWithMedia(window, m_short);
        QTRY_VERIFY_WITH_TIMEOUT(!inits.isEmpty(), 30000);
        QCOMPARE(inits.first().first().toInt(), 0);
        // One output per audio stream, in stream order, each open on the null device.
        QTRY_COMPARE_WITH_TIMEOUT(window.audioOutputs().size(), 2, 10000);
        QCOMPARE(window.audioOutputs().at(0)->streamIndex(), 0);
        QCOMPARE(window.audioOutputs().at(1)->streamIndex(), 1);
        // The duration arrives with videoStarted(), and the refresh enables the panels.
        QTRY_VERIFY_WITH_TIMEOUT(window.project()->state()->mediaDuration() > 0.0, 20000);
        QCOMPARE(window.project()->state()->mediaDuration(), player->duration());
        QVERIFY(std::abs(player->duration() - 2.0) < 0.2);
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("mw_timeline"))->isEnabled());

        // The media plays to its end: the outputs go.
        QTRY_VERIFY_WITH_TIMEOUT(!finishes.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(window.audioOutputs().isEmpty(), 10000);

        // Playing again makes them anew.
        frameOf(window)->togglePlayback();
        QTRY_COMPARE_WITH_TIMEOUT(window.audioOutputs().size(), 2, 30000);
    }

    void currentPositionFollowsThePlayer()
    {
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        QVERIFY(startPlaying(window, m_media));
        ZKProject::State *state = window.project()->state();
        QSignalSpy ticks(state, &ZKProject::State::currentPosChanged);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(QTest::qWaitFor([&] { return std::abs(state->currentPos() - player->position()) < 0.2; }, 5000));
            QTest::qWait(150);
        }
        QVERIFY(ticks.count() >= 3);
        QVERIFY(state->currentPos() > 0.1);

        player->stop();
        QVERIFY(player->wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(state->currentPos(), 0.0, 5000);
    }

    void seekRequestAgainstTheLoop_data()
    {
        QTest::addColumn<bool>("loop");
        QTest::addColumn<double>("loopStart");
        QTest::addColumn<double>("loopLength");
        QTest::addColumn<double>("request");
        // Before the limits of the media and the loop length are applied.
        QTest::addColumn<double>("expectedLoopStart");

        QTest::newRow("no loop") << false << 4.0 << 6.0 << 12.0 << 4.0;
        QTest::newRow("inside the loop") << true << 4.0 << 6.0 << 7.0 << 4.0;
        QTest::newRow("outside the loop") << true << 4.0 << 6.0 << 12.0 << 12.0;
        QTest::newRow("before the loop") << true << 8.0 << 6.0 << 1.5 << 1.5;
        // The loop would end after the media: it starts at duration - length.
        QTest::newRow("near the end") << true << 4.0 << 6.0 << 17.0 << 17.0;
        // Longer than the media: it starts at 0.
        QTest::newRow("loop longer than the media") << true << 14.0 << 30.0 << 3.0 << 3.0;
    }

    void seekRequestAgainstTheLoop()
    {
        QFETCH(bool, loop);
        QFETCH(double, loopStart);
        QFETCH(double, loopLength);
        QFETCH(double, request);
        QFETCH(double, expectedLoopStart);

        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        QVERIFY(startPlaying(window, m_media));
        ZKProject::State *state = window.project()->state();
        const double duration = state->mediaDuration();
        QVERIFY(std::abs(duration - 20.0) < 0.2);
        state->setLoopStart(loopStart, false);
        state->setLoopLength(loopLength, false);
        state->setLoopEnabled(loop);
        // The update timer hands the loop to the playing player.
        QTRY_COMPARE_WITH_TIMEOUT(player->isLoopEnabled(), loop, 5000);

        QSignalSpy changes(state, &ZKProject::State::changed);
        emit frameOf(window)->seekRequested(request);
        QCOMPARE(state->seekPos(), request);
        const double expected = std::max(0.0, std::min(expectedLoopStart, duration - loopLength));
        QCOMPARE(state->loopStart(), expected);
        QCOMPARE(changes.isEmpty(), expected == loopStart);
        // The player went there, and loops in the (moved) window.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->position() - request) < 0.6, 20000);
        if (loop)
            QTRY_COMPARE_WITH_TIMEOUT(player->loopStart(), expected, 5000);
    }

    void negativeSeekPositionIsIgnored()
    {
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        QVERIFY(startPlaying(window, m_media));
        QVERIFY(pauseAt(player, 6.0));
        window.onSeekRequested(-1.0);
        QTest::qWait(300);
        QVERIFY(std::abs(player->position() - 6.0) < 0.1);
    }

    void pausedOutsideTheLoopSnapsBack()
    {
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        QVERIFY(startPlaying(window, m_media));
        ZKProject::State *state = window.project()->state();
        state->setLoopStart(2.0, false);
        state->setLoopLength(3.0, false);
        state->setLoopEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(player->isLoopEnabled(), 5000);

        // Paused, and moved past the loop behind the window's back.
        player->setPaused(true);
        player->seekTo(10.0);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->position() - 2.0) < 0.15 && !player->isBusy(), 20000);
        // A paused player runs until its seek lands, then pauses again.
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused() && !player->isPausingAfterSeek(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(state->currentPos() - 2.0) < 0.15, 5000);

        // A loop moved while paused reaches the player too.
        state->setLoopStart(6.0);
        QTRY_COMPARE_WITH_TIMEOUT(player->loopStart(), 6.0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->position() - 6.0) < 0.15 && !player->isBusy(), 20000);
        // A paused player runs until its seek lands, then pauses again.
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused() && !player->isPausingAfterSeek(), 10000);
    }

    void waitOverlay_data()
    {
        QTest::addColumn<int>("starts");
        QTest::addColumn<bool>("pausedBefore");
        QTest::addColumn<bool>("changeSource");
        QTest::addColumn<bool>("pausedAfter");

        QTest::newRow("single, playing") << 1 << false << false << false;
        QTest::newRow("single, paused") << 1 << true << false << true;
        QTest::newRow("nested, playing") << 2 << false << false << false;
        QTest::newRow("nested, paused") << 2 << true << false << true;
        // Another source opened under the overlay keeps the state of its own run.
        QTest::newRow("changed source") << 1 << true << true << false;
    }

    void waitOverlay()
    {
        QFETCH(int, starts);
        QFETCH(bool, pausedBefore);
        QFETCH(bool, changeSource);
        QFETCH(bool, pausedAfter);

        KEMainWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZKVideoPlayer *player = window.player();
        QVERIFY(startPlaying(window, m_media));
        QTRY_COMPARE_WITH_TIMEOUT(window.audioOutputs().size(), 2, 10000);
        if (pausedBefore)
            QVERIFY(pauseAt(player, 3.0));
        ZKPlayerCanvas *canvas = frameOf(window)->canvas();

        for (int i = 0; i < starts; ++i)
            window.startWait(QStringLiteral("Busy %1").arg(i));
        QVERIFY(window.waitWidget()->isActive());
        QVERIFY(player->isPaused());
        QCOMPARE(canvas->opacity(), 0.0);
        QCOMPARE(canvas->maximumWidth(), 0);
        for (ZKAudioOut *output : window.audioOutputs())
            QVERIFY(output->isSilenced());

        if (changeSource) {
            // The project's media changes under the overlay (as when another
            // project opens): the refresh starts the player on it.
            window.project()->setVideoPath(m_other);
            QCOMPARE(player->source(), ZKVideoSource(m_other));
            QTRY_VERIFY_WITH_TIMEOUT(player->isDecoding(), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(window.audioOutputs().size(), 2, 10000);
            // Outputs made under the overlay are silent too.
            for (ZKAudioOut *output : window.audioOutputs())
                QVERIFY(output->isSilenced());
        }

        // One stop ends every start.
        window.stopWait();
        QVERIFY(!window.waitWidget()->isActive());
        QCOMPARE(player->isPaused(), pausedAfter);
        QCOMPARE(canvas->opacity(), 1.0);
        QCOMPARE(canvas->maximumWidth(), QWIDGETSIZE_MAX);
        for (ZKAudioOut *output : window.audioOutputs())
            QVERIFY(!output->isSilenced());
        if (!pausedAfter) {
            const double at = player->position();
            QTRY_VERIFY_WITH_TIMEOUT(player->position() > at + 0.2, 20000);
        }
    }

    void playbackShortcutsActOnce()
    {
        KEMainWindow window;
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ZKVideoPlayer *player = window.player();
        QVERIFY(startPlaying(window, m_media));
        // The frame switches the second stream off at the start.
        QTRY_COMPARE_WITH_TIMEOUT(player->volume(1), 0.0, 5000);
        QCOMPARE(player->volume(0), 1.0);

        const auto press = [&window](int id) {
            const QKeySequence shortcut = ZKActions::action(id)->shortcut();
            QVERIFY2(!shortcut.isEmpty(), qPrintable(QString::number(id)));
            QTest::keySequence(window.windowHandle(), shortcut);
        };

        press(ZKActions::VolumeUp);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->volume(0) - 1.1) < 1e-9, 20000);
        QCOMPARE(player->volume(1), 0.0);
        press(ZKActions::VolumeDown);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->volume(0) - 1.0) < 1e-9, 20000);

        press(ZKActions::SpeedUp);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->speed() - 1.1) < 1e-9, 20000);
        press(ZKActions::SpeedUp);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->speed() - 1.2) < 1e-9, 20000);
        press(ZKActions::SpeedDown);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->speed() - 1.1) < 1e-9, 20000);
        // One step down lands between 0.9 and 1.1: the speed snaps to 1.0.
        press(ZKActions::SpeedDown);
        QTRY_COMPARE_WITH_TIMEOUT(player->speed(), 1.0, 20000);

        QVERIFY(pauseAt(player, 8.0));
        press(ZKActions::SeekForward);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->position() - 13.0) < 0.1 && !player->isBusy(), 20000);
        press(ZKActions::SeekBackward);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->position() - 8.0) < 0.1 && !player->isBusy(), 20000);
        // A paused player runs until its seek lands, then pauses again.
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused() && !player->isPausingAfterSeek(), 30000);

        press(ZKActions::TogglePlayback);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPaused(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 8.3, 20000);
        press(ZKActions::TogglePlayback);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused(), 20000);
    }
};

QTEST_MAIN(TestKEMainWindowPlayback)
#include "tst_kemainwindowplayback.moc"
