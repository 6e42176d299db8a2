#include <QtTest>

#include <atomic>
#include <memory>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStackedWidget>

#include "kemainwindow.h"
#include "zkmodalanswer.h"
#include "zkactions.h"
#include "zkmediafixtures.h"
#include "zktestutils.h"
#include "zkthreadendprobe.h"
#include "zkutils.h"

namespace {

QMenu *playbackSourceMenu(KEMainWindow &window)
{
    const QMenu *playback = window.menuBar()->actions().at(6)->menu();
    for (QAction *entry : playback->actions()) {
        if (entry->menu() && entry->menu()->title() == QStringLiteral("Playback Source"))
            return entry->menu();
    }
    return nullptr;
}

// The entries of the Playback Source menu as "text:data:checked".
QStringList sourceEntries(KEMainWindow &window)
{
    QStringList entries;
    for (QAction *entry : playbackSourceMenu(window)->actions())
        entries << QStringLiteral("%1:%2:%3").arg(entry->text()).arg(entry->data().toInt()).arg(entry->isChecked());
    return entries;
}

QString currentPage(KEMainWindow &window)
{
    return window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget()->objectName();
}

// Counts the player's runs as they begin. QThread::started comes from the new
// thread some time after start() has returned, so it is counted on this thread
// through a queued connection to a context object: a run beginning late never
// writes into a counter (or a signal spy) that its test has already left.
void countStarts(ZKVideoPlayer *player, QObject *context, int *starts)
{
    QObject::connect(player, &QThread::started, context, [starts] { ++*starts; }, Qt::QueuedConnection);
}

void openProjectWithMedia(KEMainWindow &window, const QString &mediaPath)
{
    ZKProject::Project *project = window.project();
    project->setId(ZKProject::createId());
    project->setTitle(QStringLiteral("Media"), false);
    project->setVideoPath(mediaPath, false);
    emit project->changed();
}

} // namespace

class TestKEMainWindowMedia : public QObject
{
    Q_OBJECT

private:
    QString m_media;

private slots:
    void initTestCase()
    {
        m_media = ZKTest::scratchDir() + QStringLiteral("/two-audio.mkv");
        QString log;
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(m_media, 20.0, 44100, 22050, &log), qPrintable(log));
    }

    void localMediaOpensAndPlays()
    {
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        ZKWaveforms *waveforms = window.waveforms();
        int playerStarts = 0;
        QObject startCounter;
        countStarts(player, &startCounter, &playerStarts);

        openProjectWithMedia(window, m_media);
        QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));
        QCOMPARE(player->source(), ZKVideoSource(m_media));
        QVERIFY(player->isRunning());
        // The waveforms are set on the file, but their run starts only after
        // the delay (a timer of this thread: no event has been handled yet).
        QCOMPARE(waveforms->mediaPath(), m_media);
        QCOMPARE(waveforms->streamCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(playerStarts, 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0.3, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(waveforms->streamCount(), 2, 60000);

        // The same media again restarts nothing.
        emit window.project()->changed();
        window.project()->setTitle(QStringLiteral("Renamed"));
        QCoreApplication::processEvents();
        QCOMPARE(playerStarts, 1);
        QVERIFY(player->isRunning());
        QCOMPARE(waveforms->streamCount(), 2);

        QCOMPARE(sourceEntries(window), QStringList{QStringLiteral("Local source:1:1")});
    }

    void playbackSourceEntries()
    {
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        int playerStarts = 0;
        QObject startCounter;
        countStarts(player, &startCounter, &playerStarts);
        // An online video id beside the local file: both entries, the local one playing.
        window.project()->setVideoId(12, false);
        openProjectWithMedia(window, m_media);
        QCOMPARE(player->source(), ZKVideoSource(m_media));
        // The menu is filled before the source is chosen; the refresh after
        // the video has started marks the source that plays.
        window.project()->state()->setMediaDuration(20.0);
        QCOMPARE(sourceEntries(window),
                 (QStringList{QStringLiteral("Local source:1:1"), QStringLiteral("Online source:2:0")}));

        // Choosing the local source again starts the player on it anew.
        playbackSourceMenu(window)->actions().first()->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(player->source(), ZKVideoSource(m_media));
        // The run opening the project, then the new one.
        QTRY_COMPARE_WITH_TIMEOUT(playerStarts, 2, 30000);
        QVERIFY(player->isRunning());
        window.project()->state()->setMediaDuration(20.0 + 1e-3); // the restarted video started
        QCOMPARE(sourceEntries(window),
                 (QStringList{QStringLiteral("Local source:1:1"), QStringLiteral("Online source:2:0")}));

        // A missing local file offers only the online source; without a
        // session the refresh offers the login, refused here.
        ZKModalAnswer refuseLogin([](QWidget *modal) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        });
        window.project()->setVideoPath(ZKTest::scratchDir() + QStringLiteral("/gone.mkv"));
        QCOMPARE(refuseLogin.count(), 1);
        QCOMPARE(refuseLogin.className(), QStringLiteral("ZKLoginDialog"));
        QCOMPARE(sourceEntries(window), QStringList{QStringLiteral("Online source:2:0")});
    }

    // The window may go at any moment of opening media: while the source
    // opens, during the stream probe, as the audio outputs are made or while
    // playing. Nothing may be left running or deleted twice.
    void closingAtAnyMomentOfOpening()
    {
        const QList<int> delaysMs{0, 2, 8, 30, 120};
        // 0: the window goes as it is; 1: the media goes first; 2: the
        // playback source is chosen again first.
        for (int mode = 0; mode < 3; ++mode) {
            for (int delayMs : delaysMs) {
                auto window = std::make_unique<KEMainWindow>();
                ZKVideoPlayer *player = window->player();
                openProjectWithMedia(*window, m_media);
                QVERIFY(player->isRunning());
                QTest::qWait(delayMs);
                if (mode == 1) {
                    window->project()->setVideoPath(ZKTest::scratchDir() + QStringLiteral("/gone.mkv"));
                } else if (mode == 2) {
                    playbackSourceMenu(*window)->actions().first()->trigger();
                    QTest::qWait(delayMs);
                }
                window.reset();
            }
        }
    }

    // The window may also go while its player's thread ends (past its run,
    // still emitting finished and releasing the byte source, no longer
    // "running"): the player is whole for that thread until it is over.
    void closedAsThePlayerEnds_data()
    {
        QTest::addColumn<int>("delayMs");
        for (const int delayMs : {0, 8, 120})
            QTest::addRow("stop after %d ms", delayMs) << delayMs;
    }

    void closedAsThePlayerEnds()
    {
        QFETCH(int, delayMs);
        for (int round = 0; round < 3; ++round) {
            auto window = std::make_unique<KEMainWindow>();
            ZKVideoPlayer *player = window->player();
            QString seenSource;
            // In the ending thread, after the player's own slot; the window
            // gets to its end meanwhile.
            ZKThreadEndProbe probe(player, [player, &seenSource] { seenSource = player->source().file; });
            openProjectWithMedia(*window, m_media);
            QVERIFY(player->isRunning());
            QTest::qWait(delayMs);
            player->stop();
            QVERIFY(probe.waitForEnding());
            window.reset();
            QVERIFY(probe.slotDone());
            QCOMPARE(seenSource, m_media);
        }
    }

    void noMediaStopsThePlayer()
    {
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        openProjectWithMedia(window, m_media);
        QVERIFY(player->isRunning());
        window.project()->state()->setMediaDuration(20.0);

        window.project()->setVideoPath(QString());
        QTRY_VERIFY_WITH_TIMEOUT(!player->isRunning(), 20000);
        QVERIFY(player->source().isEmpty());
        QCOMPARE(player->source(), ZKVideoSource());
        QCOMPARE(window.project()->state()->mediaDuration(), 0.0);
        QVERIFY(sourceEntries(window).isEmpty());
        QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));
    }

    void invalidProjectStopsThePlayer()
    {
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        openProjectWithMedia(window, m_media);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0.1, 20000);

        window.project()->clear();
        emit window.project()->changed();
        QCOMPARE(currentPage(window), QStringLiteral("pgStart"));
        QVERIFY(!player->isRunning());
    }

    void teardownWhilePlaying()
    {
        QFile::remove(dataDir() + QStringLiteral("/settings.ini"));
        {
            KEMainWindow window;
            window.resize(1280, 800);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.session()->setUser(QStringLiteral("carol"));
            openProjectWithMedia(window, m_media);
            ZKActions::action(ZKActions::MovieBuilder)->trigger(); // unchecked
            window.player()->setDefaultVolume(0.6);
            QTRY_VERIFY_WITH_TIMEOUT(window.player()->position() > 0.3, 20000);
            QVERIFY(window.player()->isRunning());
        }
        QSettings file(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("UserInfoSettings/username")).toString(), QStringLiteral("carol"));
        QCOMPARE(file.value(QStringLiteral("User Interface/enabledViews")).toStringList(),
                 (QStringList{QStringLiteral("49"), QStringLiteral("47"), QStringLiteral("67")}));
        QCOMPARE(file.value(QStringLiteral("User Interface/playbackVolume")).toDouble(), 0.6);
        QVERIFY(file.value(QStringLiteral("User Interface/timelineControlHeight")).toInt() > 0);
    }
};

QTEST_MAIN(TestKEMainWindowMedia)
#include "tst_kemainwindowmedia.moc"
