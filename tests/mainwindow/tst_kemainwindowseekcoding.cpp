#include <QtTest>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

#include "kemainwindow.h"
#include "kemainwindowsteps.h"
#include "zkactions.h"
#include "zkapplication.h"
#include "zklabel.h"
#include "zklabelingsettings.h"
#include "zkmediafixtures.h"
#include "zkmodalresponder.h"
#include "zkplayercontrol.h"
#include "zkseekcontrol.h"
#include "zksegment.h"
#include "zksettings.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinewidget.h"

#include <cmath>

// Coding right after a seek, on the real main window with the program's
// application object: a click on the seek bar, then the label's hot key
// through the window at once or a little later, on a 1080p video whose key
// frames lie 10 s apart (so a seek decodes for a while before its first
// picture arrives). The segment starts at the seek target minus the lead time,
// whether or not the seek has landed; and the position shown never goes back
// to where the player was before the seek.

namespace {

int g_argc = 1;
char g_arg0[] = "tst_kemainwindowseekcoding";
char *g_argv[] = {g_arg0, nullptr};

constexpr int kFps = 30;
constexpr double kFrame = 1.0 / kFps;
constexpr double kSeconds = 30.0;
constexpr double kLead = 2.0;

// Targets deep inside the 10-second groups of pictures, far from each other:
// each seek decodes most of a group before its first picture.
constexpr double kTargets[] = {27.9, 8.6, 18.8, 4.3, 28.7, 14.9, 9.7, 23.5, 6.8, 19.6};

} // namespace

class TestKEMainWindowSeekCoding : public QObject
{
    Q_OBJECT

    ZKApplication *m_app = nullptr;
    std::unique_ptr<KEMainWindow> m_window;
    QString m_video;

    ZKSeekControl *seekBar() const
    {
        return m_window->findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"))->seekControl();
    }

    ZKProject::Label *codingLabel() const
    {
        const ZKProject::Timeline *own = m_window->project()->timelines()->currentUserTimeline();
        if (!own)
            return nullptr;
        for (ZKProject::Label *label : own->labels())
            if (label->key() == QLatin1Char('A'))
                return label;
        return nullptr;
    }

    // Clicks the seek bar where it means t; returns the time the window was asked to seek to.
    double clickSeekBar(double t)
    {
        ZKSeekControl *bar = seekBar();
        const double length = m_window->player()->duration();
        const int x = qBound(0, qRound(t / length * bar->width()), bar->width());
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, bar->height() / 2));
        return m_window->project()->state()->seekPos();
    }

    // Presses "A" through the window and returns the start of the segment it made.
    bool pressAndCode(double *start)
    {
        ZKProject::Label *label = codingLabel();
        if (!label)
            return false;
        QSet<QString> before;
        for (const ZKProject::Segment *segment : label->segments())
            before << segment->id().text();
        QTest::keyClick(m_window->windowHandle(), Qt::Key_A);
        const QList<ZKProject::Segment *> after = label->segments();
        if (after.size() != before.size() + 1)
            return false;
        for (const ZKProject::Segment *segment : after) {
            if (!before.contains(segment->id().text())) {
                *start = segment->start();
                return true;
            }
        }
        return false;
    }

    // Brings the player to a known state at 15 s: paused there, or playing from there.
    bool settleAt(bool paused)
    {
        ZKVideoPlayer *player = m_window->player();
        if (!player->isPaused())
            m_window->findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"))->togglePlayback();
        player->seekTo(15.0);
        if (!QTest::qWaitFor([&] { return player->isPaused() && !player->isBusy() && !player->isPausingAfterSeek(); },
                             30000))
            return false;
        if (!paused)
            m_window->findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"))->togglePlayback();
        return QTest::qWaitFor([&] { return player->isPaused() == paused && !player->isBusy(); }, 30000);
    }

private slots:
    void initTestCase()
    {
        m_app = new ZKApplication(g_argc, g_argv, QStringLiteral("KELVANE_TST_SEEKCODING"));
        QStringList arguments{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc2=size=1920x1080:rate=%1:duration=%2").arg(kFps).arg(kSeconds),
                              QStringLiteral("-g"), QString::number(10 * kFps), QStringLiteral("-keyint_min"),
                              QString::number(10 * kFps), QStringLiteral("-b:v"), QStringLiteral("1M")};
        if (ZKMediaFixtures::hasEncoder(QStringLiteral("libx264"))) {
            m_video = ZKTest::scratchDir() + QStringLiteral("/longgop1080.mp4");
            arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
                      << QStringLiteral("ultrafast") << QStringLiteral("-sc_threshold") << QStringLiteral("0")
                      << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
        } else {
            m_video = ZKTest::scratchDir() + QStringLiteral("/longgop1080.mkv");
            arguments << QStringLiteral("-c:v") << QStringLiteral("mpeg4");
        }
        arguments << m_video;
        QString output;
        QVERIFY2(ZKTest::runFfmpeg(arguments, &output, 300000), qPrintable(output));

        m_window = std::make_unique<KEMainWindow>();
        m_window->resize(1280, 800);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        {
            ZKModalResponder script;
            script.otherDialog = [](QWidget *modal) {
                modal->findChild<QLineEdit *>(QStringLiteral("le_title"))->setText(QStringLiteral("Seek coding"));
                modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
            };
            QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("btn_newProject")), Qt::LeftButton);
            QCOMPARE(script.count(), 1);
        }
        {
            ZKModalResponder script;
            script.filePath = m_video;
            ZKActions::action(ZKActions::OpenVideoOrAudio)->trigger();
            QCOMPARE(script.count(), 1);
        }
        ZKVideoPlayer *player = m_window->player();
        QTRY_VERIFY_WITH_TIMEOUT(player->isDecoding() && m_window->project()->state()->mediaDuration() > 0.0, 60000);
        QVERIFY(std::abs(player->duration() - kSeconds) < 0.2);
        QVERIFY(codingLabel());
        // Single press: every press codes a segment of its own.
        auto *mode = m_window->findChild<QComboBox *>(QStringLiteral("cb_labelingMode"));
        mode->setCurrentIndex(mode->findData(1));
        QCOMPARE(ZKSettings::instance()->labelingSettings.labelingMode, 1);
        QCOMPARE(ZKSettings::instance()->labelingSettings.leadOpenTime, kLead);
        // The window gives the timeline the focus once the video plays: the keys code.
        const QWidget *timeline = m_window->findChild<ZKTimelineWidget *>(QStringLiteral("mw_timeline"));
        // The offscreen platform leaves the closed dialogs active; on a
        // desktop the window gets the activation back by itself.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY(timeline->hasFocus() || timeline->parentWidget()->hasFocus());
    }

    void cleanupTestCase()
    {
        if (m_window) {
            KEMainWindowSteps::closeDiscardingChanges(*m_window);
            m_window.reset();
        }
        delete m_app;
        m_app = nullptr;
    }

    void codeRightAfterSeek_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("delayMs");
        for (const bool paused : {true, false}) {
            for (const int delay : {0, 10, 100, 500})
                QTest::addRow("%s, key %d ms after the seek", paused ? "paused" : "playing", delay) << paused << delay;
        }
    }

    // Seek, wait, press: the segment starts at the target minus the lead
    // time; when playing, plus at most the time that went by since the seek.
    void codeRightAfterSeek()
    {
        QFETCH(bool, paused);
        QFETCH(int, delayMs);
        QVERIFY(settleAt(paused));
        for (const double wanted : kTargets) {
            QElapsedTimer sinceSeek;
            sinceSeek.start();
            const double target = clickSeekBar(wanted);
            QVERIFY(std::abs(target - wanted) < 0.1);
            if (delayMs > 0)
                QTest::qWait(delayMs);
            double start = -1.0;
            QVERIFY(pressAndCode(&start));
            const double ran = paused ? 0.0 : sinceSeek.nsecsElapsed() / 1e9;
            const double earliest = target - kLead - kFrame - 1e-6;
            const double latest = target - kLead + kFrame + ran + 1e-6;
            QVERIFY2(start >= earliest && start <= latest,
                     qPrintable(QStringLiteral("seek to %1, key after %2 ms: segment starts at %3, expected %4 to %5")
                                    .arg(target, 0, 'f', 3)
                                    .arg(delayMs)
                                    .arg(start, 0, 'f', 3)
                                    .arg(earliest, 0, 'f', 3)
                                    .arg(latest, 0, 'f', 3)));
        }
        // The last seek lands where it was asked to, paused again when it was paused.
        ZKVideoPlayer *player = m_window->player();
        const double last = m_window->project()->state()->seekPos();
        QVERIFY(QTest::qWaitFor([&] { return !player->isBusy() && !player->isPausingAfterSeek(); }, 30000));
        QCOMPARE(player->isPaused(), paused);
        if (paused)
            QVERIFY2(player->position() >= last - 1e-6 && player->position() < last + kFrame,
                     qPrintable(QString::number(player->position())));
    }

    void codeAsTheVideoEnds_data()
    {
        QTest::addColumn<bool>("ended");
        QTest::addColumn<int>("delayMs");
        for (const bool ended : {false, true}) {
            for (const int delay : {0, 10, 100})
                QTest::addRow("%s, key %d ms after the click", ended ? "after the end" : "playing out the end", delay)
                    << ended << delay;
        }
    }

    // A seek from the end of the video: while the player plays out its last
    // pictures, or once it has ended (the seek then opens the video again
    // and waits for that, the window's events going on meanwhile). The key
    // pressed during the seek or a little later codes at the target.
    void codeAsTheVideoEnds()
    {
        QFETCH(bool, ended);
        QFETCH(int, delayMs);
        ZKVideoPlayer *player = m_window->player();
        QVERIFY(settleAt(false));
        player->seek(kSeconds - 0.4, true);
        QVERIFY(QTest::qWaitFor([&] { return ended ? !player->isRunning() : player->isDraining(); }, 30000));
        QElapsedTimer sinceSeek;
        bool pressed = false;
        bool coded = false;
        double start = -1.0;
        // Handled inside the seek when it waits for the video to open.
        QTimer::singleShot(delayMs, m_window.get(), [&] {
            coded = pressAndCode(&start);
            pressed = true;
        });
        sinceSeek.start();
        const double target = clickSeekBar(8.6);
        QVERIFY(std::abs(target - 8.6) < 0.1);
        QTRY_VERIFY_WITH_TIMEOUT(pressed, 30000);
        QVERIFY(coded);
        const double earliest = target - kLead - kFrame - 1e-6;
        const double latest = target - kLead + kFrame + sinceSeek.nsecsElapsed() / 1e9 + 1e-6;
        QVERIFY2(start >= earliest && start <= latest,
                 qPrintable(QStringLiteral("seek to %1: segment starts at %2, expected %3 to %4")
                                .arg(target, 0, 'f', 3)
                                .arg(start, 0, 'f', 3)
                                .arg(earliest, 0, 'f', 3)
                                .arg(latest, 0, 'f', 3)));
        QVERIFY(QTest::qWaitFor([&] { return !player->isBusy(); }, 30000));
        QVERIFY(player->isDecoding());
        QVERIFY(player->position() >= target - kFrame);
    }

    void positionNeverGoesBack_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("paused") << true;
        QTest::newRow("playing") << false;
    }

    // From the click on, the position the window shows (the project state's
    // current position, the timeline's cursor) is the target or later, never
    // the place before the seek, until the seek has landed and beyond.
    void positionNeverGoesBack()
    {
        QFETCH(bool, paused);
        QVERIFY(settleAt(paused));
        ZKProject::State *state = m_window->project()->state();
        auto *timeline = m_window->findChild<ZKTimelineWidget *>(QStringLiteral("mw_timeline"));
        ZKVideoPlayer *player = m_window->player();
        QRandomGenerator random(20261215u + (paused ? 1u : 0u));
        for (const double wanted : kTargets) {
            QElapsedTimer sinceSeek;
            sinceSeek.start();
            const double target = clickSeekBar(wanted);
            double lowest = state->currentPos();
            double lowestCursor = timeline->cursorTime();
            // Watched while the window's timers run, until a while after the landing.
            QElapsedTimer landed;
            const int after = 200 + int(random.bounded(400));
            while (!landed.isValid() || landed.elapsed() < after) {
                QTest::qWait(5);
                lowest = std::min(lowest, state->currentPos());
                lowestCursor = std::min(lowestCursor, timeline->cursorTime());
                if (!landed.isValid() && !player->isBusy() && !player->isPausingAfterSeek())
                    landed.start();
                QVERIFY2(sinceSeek.elapsed() < 30000, "the seek did not land");
            }
            QVERIFY2(lowest >= target - kFrame - 1e-6,
                     qPrintable(QStringLiteral("seek to %1: the position went back to %2").arg(target).arg(lowest)));
            QVERIFY2(lowestCursor >= target - kFrame - 1e-6,
                     qPrintable(QStringLiteral("seek to %1: the cursor went back to %2").arg(target).arg(lowestCursor)));
            QCOMPARE(player->isPaused(), paused);
        }
    }
};

QTEST_APPLESS_MAIN(TestKEMainWindowSeekCoding)
#include "tst_kemainwindowseekcoding.moc"
