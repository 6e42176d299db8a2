#include <QtTest>
#include <QToolButton>

#include "kemainwindow.h"
#include "kemainwindowsteps.h"
#include "zkactions.h"
#include "zkapplication.h"
#include "zklabel.h"
#include "zklabelingsettings.h"
#include "zklocalfilestorage.h"
#include "zkmediafixtures.h"
#include "zkplayercontrol.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zksettings.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinewidget.h"
#include "zkvideoplayer.h"

#include <cmath>

// The end of the video on the real main window, as a user meets it: a label's
// key pressed while the clip plays and again after it has played to its end
// (or after Play has started it again), and a pause in the last seconds,
// while the player plays out the pictures it holds after reading the file to
// its end. Double Press Mode with both lead times at 2 s, as a new user has it.

namespace {

int g_argc = 1;
char g_arg0[] = "tst_kemainwindowvideoend";
char *g_argv[] = {g_arg0, nullptr};

constexpr double kLead = 2.0;

} // namespace

class TestKEMainWindowVideoEnd : public QObject
{
    Q_OBJECT

    ZKApplication *m_app = nullptr;
    QString m_video; // 8 s
    std::unique_ptr<KEMainWindow> m_window;

    KEMainWindow &window() { return *m_window; }
    ZKVideoPlayer *player() { return m_window->player(); }
    ZKProject::State *state() { return m_window->project()->state(); }
    ZKPlayerControl *frame() { return m_window->findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl")); }
    ZKTimelineWidget *timeline() { return m_window->findChild<ZKTimelineWidget *>(QStringLiteral("mw_timeline")); }

    ZKProject::Label *labelA()
    {
        const ZKProject::Timeline *own = m_window->project()->timelines()->currentUserTimeline();
        if (!own)
            return nullptr;
        for (ZKProject::Label *label : own->labels()) {
            if (label->key() == QLatin1Char('A'))
                return label;
        }
        return nullptr;
    }

    void pressA() { QTest::keyClick(m_window->windowHandle(), Qt::Key_A); }
    void pressPlayPauseKey()
    {
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    }

    // Plays from the given place (paused there, then play), until the
    // timeline's cursor, the time the keys code at, has passed the second time.
    void playFrom(double from, double until)
    {
        KEMainWindowSteps::pauseAt(window(), from);
        if (QTest::currentTestFailed())
            return;
        frame()->togglePlayback();
        QVERIFY(!player()->isPaused());
        QTRY_VERIFY_WITH_TIMEOUT(!player()->isBusy() && timeline()->cursorTime() >= until, 30000);
    }

    // Until the clip has played to its end and the window shows no position.
    void waitForTheEnd()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!player()->isRunning(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(state()->currentPos(), 0.0, 10000);
        QTRY_COMPARE(timeline()->cursorTime(), 0.0);
    }

private slots:
    void initTestCase()
    {
        m_app = new ZKApplication(g_argc, g_argv, QStringLiteral("KELVANE_TST_VIDEOEND"));
        QString log;
        ZKMediaFixtures::ToneVideo clip;
        clip.seconds = 8.0;
        QVERIFY2(ZKMediaFixtures::makeToneVideo(ZKTest::scratchDir() + QStringLiteral("/end"), clip, &m_video, &log),
                 qPrintable(log));
    }

    void init()
    {
        m_window = std::make_unique<KEMainWindow>();
        KEMainWindowSteps::startWithVideo(window(), m_video, QStringLiteral("Video end"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(std::abs(state()->mediaDuration() - 8.0) < 0.2);
        const ZKLabelingSettings &settings = ZKSettings::instance()->labelingSettings;
        QCOMPARE(settings.labelingMode, int(ZKLabelingSettings::DoublePressMode));
        QCOMPARE(settings.leadOpenTime, kLead);
        QCOMPARE(settings.leadCloseTime, kLead);
        QVERIFY(labelA());
        // The timeline has the keys.
        QTRY_VERIFY(timeline()->hasFocus() || timeline()->parentWidget()->hasFocus());
    }

    void cleanup()
    {
        if (m_window)
            KEMainWindowSteps::closeDiscardingChanges(*m_window);
        m_window.reset();
    }

    void cleanupTestCase()
    {
        delete m_app;
        m_app = nullptr;
    }

    void segmentOpenAtTheEnd_data()
    {
        QTest::addColumn<bool>("playAgain");
        QTest::newRow("key after the end") << false;
        QTest::newRow("key after the end, once Play has started again") << true;
    }

    // The key while the clip plays opens a segment; the clip plays to its
    // end with it open; the key after that closes it at the end of the clip
    // and keeps its start: also when Play has started the clip again from 0
    // meanwhile, the segment never turns round to the times of that play.
    void segmentOpenAtTheEnd()
    {
        QFETCH(bool, playAgain);
        ZKProject::Label *label = labelA();
        playFrom(5.0, 6.0);
        if (QTest::currentTestFailed())
            return;
        pressA();
        QCOMPARE(label->segmentCount(), 1);
        ZKProject::Segment *segment = label->segments().first();
        const double start = segment->start();
        QVERIFY2(start >= 6.0 - kLead && start < 8.0 - kLead, qPrintable(QString::number(start)));
        QVERIFY(!segment->isClosed());

        waitForTheEnd();
        if (playAgain) {
            frame()->togglePlayback();
            QTRY_VERIFY_WITH_TIMEOUT(player()->isDecoding() && player()->position() >= 2.0, 30000);
            QTRY_VERIFY(state()->currentPos() >= 2.0 && timeline()->cursorTime() >= 2.0);
            QVERIFY(state()->currentPos() < start);
        }
        pressA();
        QCOMPARE(label->segmentCount(), 1);
        QCOMPARE(segment->start(), start);
        QCOMPARE(segment->end(), state()->mediaDuration());
        QVERIFY(timeline()->openSegmentIds().isEmpty());

        // The next press opens a new segment where the clip is.
        pressA();
        QCOMPARE(label->segmentCount(), 2);
        QCOMPARE(segment->start(), start);
        QCOMPARE(segment->end(), state()->mediaDuration());
    }

    // Saving closes the segments still open; one open when the clip played
    // to its end closes at the end of the clip, not at the player's place
    // (0 once it stopped, or early in the next play), which turned it round
    // to times never coded. The file holds it so.
    void savedAfterTheEnd_data()
    {
        QTest::addColumn<bool>("playAgain");
        QTest::newRow("saved after the end") << false;
        QTest::newRow("saved once Play has started again") << true;
    }

    void savedAfterTheEnd()
    {
        QFETCH(bool, playAgain);
        ZKProject::Label *label = labelA();
        playFrom(5.0, 6.0);
        if (QTest::currentTestFailed())
            return;
        pressA();
        QCOMPARE(label->segmentCount(), 1);
        const ZKProject::Id segmentId = label->segments().first()->id();
        const double start = label->segments().first()->start();
        waitForTheEnd();
        if (playAgain) {
            frame()->togglePlayback();
            QTRY_VERIFY_WITH_TIMEOUT(player()->isDecoding() && player()->position() >= 1.0, 30000);
            QVERIFY(player()->position() < start);
        }
        const QString path = ZKTest::scratchDir() + QStringLiteral("/ended-%1.klpr").arg(int(playAgain));
        QVERIFY(window().saveProject(path));
        const ZKProject::Segment *segment = label->segment(segmentId);
        QVERIFY(segment);
        QCOMPARE(segment->start(), start);
        QCOMPARE(segment->end(), state()->mediaDuration());

        ZKProject::Project read;
        ZKLocalFileStorage storage(path);
        QVERIFY(storage.loadProject(&read));
        const ZKProject::Segment *stored = read.timelines()->segment(segmentId);
        QVERIFY(stored);
        QCOMPARE(QString::number(stored->start(), 'f', 3), QString::number(start, 'f', 3));
        QCOMPARE(QString::number(stored->end(), 'f', 3), QString::number(state()->mediaDuration(), 'f', 3));
    }

    void pauseNearTheEnd_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("play/pause key") << true;
        QTest::newRow("play/pause button") << false;
    }

    // A second before the end the player has read the clip to its end and
    // plays out the pictures it holds: pause stops it there, not at 0, and
    // play goes on from there to the end.
    void pauseNearTheEnd()
    {
        QFETCH(bool, byKey);
        KEMainWindowSteps::pauseAt(window(), 6.0);
        if (QTest::currentTestFailed())
            return;
        frame()->togglePlayback();
        QTRY_VERIFY_WITH_TIMEOUT(!player()->isBusy() && player()->isDraining() && player()->position() >= 6.5,
                                 30000);
        const auto toggle = [&] {
            if (byKey)
                pressPlayPauseKey();
            else
                QTest::mouseClick(frame()->pauseButton(), Qt::LeftButton);
        };
        toggle();
        QTRY_VERIFY(player()->isPaused());
        QVERIFY(player()->isRunning());
        const double paused = player()->position();
        QVERIFY2(paused >= 6.5 && paused < 8.0, qPrintable(QString::number(paused)));
        // The window shows that place: the project's position and the timeline's cursor.
        QTRY_COMPARE(state()->currentPos(), paused);
        QTRY_COMPARE(timeline()->cursorTime(), paused);
        QTest::qWait(300);
        QCOMPARE(player()->position(), paused);
        QVERIFY(player()->isPaused());

        toggle();
        QTRY_VERIFY(!player()->isPaused());
        // On from there to the end, never back to the start.
        double lowest = paused;
        double highest = paused;
        QElapsedTimer since;
        since.start();
        while (player()->isRunning()) {
            if (player()->isDecoding()) {
                lowest = std::min(lowest, player()->position());
                highest = std::max(highest, player()->position());
            }
            QVERIFY2(since.elapsed() < 30000, "the clip did not end");
            QTest::qWait(5);
        }
        QVERIFY2(lowest >= paused - 0.05, qPrintable(QString::number(lowest)));
        QVERIFY2(highest > 7.5, qPrintable(QString::number(highest)));
    }
};

QTEST_APPLESS_MAIN(TestKEMainWindowVideoEnd)
#include "tst_kemainwindowvideoend.moc"
