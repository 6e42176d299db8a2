/*
 * Tests KEMainWindow's audio track features end to end against media fixtures made once in
 * initTestCase. Each test opens a project with openProject, counts the player's thread starts, and
 * pauses it once it decodes. It then answers every modal window in order with a ZKModalScript, or
 * single message boxes with ZKModalAnswer. Results are checked on the media file itself (MD5,
 * audio stream count), in the backup folder and on the player's restarts. A desktop URL handler is
 * swapped in around actions that would open a folder. The crash test runs this same executable
 * again in a child mode chosen in main.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>

#include <cstring>
#include <functional>
#include <memory>

#include "kemainwindow.h"
#include "zkactions.h"
#include "zkappinfo.h"
#include "zkaudiostreamsdlg.h"
#include "zkcrashreport.h"
#include "zkgrab.h"
#include "zkmediafixtures.h"
#include "zkmodalanswer.h"
#include "zkmodalscript.h"
#include "zkplayercontrol.h"
#include "zkportaudio.h"
#include "zkstreaminfo.h"
#include "zktestutils.h"
#include "zkurlcatcher.h"
#include "zkutils.h"
#include "zkvideodecoderbase.h"

// The audio tracks of the project's media file through the main window:
// adding an audio file as a track (Tools > Add Audio Track and a drop on the
// player), editing the tracks, the backup folder, and the crash test of the
// Tools menu.

namespace {

// Two minutes: the upper bound for every QTRY wait and the child process, sized for slow builds
// rather than for the expected time.
constexpr int kLongWaitMs = 120000;

// The exact text of the success box, compared whole after an added track, so any wording or
// line-break change in the window fails both add tests.
const QString kAddedMessage = QStringLiteral(
    "Audio track added.\nBackup of original video is saved to the backup folder,\nyou can open it using "
    "'Tools/Open Backup Folder'");

// Counts the player's runs as they begin, on this thread (see the media tests).
void countStarts(ZKVideoPlayer *player, QObject *context, int *starts)
{
    // QThread::started is emitted on the player's own thread; the queued connection moves the
    // increment to the context's thread. Destroying the context, a local in each test, disconnects
    // it.
    QObject::connect(player, &QThread::started, context, [starts] { ++*starts; }, Qt::QueuedConnection);
}

// Pauses the player once its run plays: a run begins unpaused, so a pause
// asked for while the file still opens (a slow machine) would not hold.
bool pauseOnceDecoding(ZKVideoPlayer *player)
{
    // qWaitFor returns false on timeout, so a player that never reaches decoding fails the
    // caller's QVERIFY instead of being paused too early.
    if (!QTest::qWaitFor([player] { return player->isDecoding(); }, kLongWaitMs))
        return false;
    player->setPaused(true);
    // Returns the state read back, so a pause the player did not take also fails.
    return player->isPaused();
}

void openProject(KEMainWindow &window, const QString &mediaPath)
{
    // A fresh id, then the title and path, then a single changed signal once all setters have run.
    // With an empty mediaPath the project has no media.
    ZKProject::Project *project = window.project();
    project->setId(ZKProject::createId());
    project->setTitle(QStringLiteral("Tracks"), false);
    project->setVideoPath(mediaPath, false);
    emit project->changed();
}

int audioStreamCount(const QString &path)
{
    QList<ZKStreamInfo> streams;
    // Any result of the probe is ignored; a file that cannot be probed leaves the list empty and
    // counts as zero audio streams.
    ZKVideoDecoderBase::probeStreams(path, streams);
    return int(std::count_if(streams.cbegin(), streams.cend(),
                             [](const ZKStreamInfo &stream) { return stream.type == ZKStreamInfo::Audio; }));
}

template<typename T>
T *child(QWidget *parent, const char *name)
{
    // Looks up by object name and returns null when no such child exists; the callers dereference
    // it at once, so a renamed widget crashes the test.
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// A synchronisation dialog step that places a marker pair, aligns and applies.
ZKModalScript::Step alignAndApply()
{
    return [](QWidget *dialog) {
        // The three clicks are handed to later instead of being made inside the step. Markers come
        // first, because the sync and apply buttons act on them.
        ZKModalScript::later(dialog, [dialog]() {
            child<QToolButton>(dialog, "btn_addMarkers")->click();
            child<QToolButton>(dialog, "btn_sync")->click();
            child<QPushButton>(dialog, "btn_apply")->click();
        });
    };
}

ZKModalScript::Step cancelSync()
{
    return [](QWidget *dialog) {
        // Cancelling the synchronisation dialog ends the add without a merge, the path
        // failedAlignmentStillRestartsThePlayer relies on.
        ZKModalScript::later(dialog, [dialog]() { child<QPushButton>(dialog, "btn_cancel")->click(); });
    };
}

// The message box step: notes the box's text and its buttons, grabs it, and
// clicks the button with the text.
ZKModalScript::Step noteMessage(QString *text, QStringList *buttons, const QString &click)
{
    return [text, buttons, click](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A step given any other window does nothing, leaving it open.
        if (!box)
            return;
        *text = box->text();
        // Button texts are collected before the grab and the click, so they describe the box as
        // shown. If no button has the text, the box stays open.
        for (QAbstractButton *button : box->buttons())
            *buttons << button->text();
        ZKTest::grabWidget(box, QStringLiteral("mainwindow-audio-track-added"));
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == click) {
                button->click();
                return;
            }
        }
    };
}

QStringList backupFiles()
{
    // Only files, sorted by name; the tests check either an empty list or a single time-stamped
    // backup.
    return QDir(videoBackupDir()).entryList(QDir::Files, QDir::Name);
}

// A fresh copy of the fixture, so that each test changes its own file.
QString freshCopy(const QString &fixture, const QString &name)
{
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name + QLatin1Char('.')
                         + QFileInfo(fixture).suffix();
    // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is removed
    // first. An empty string is returned when the copy fails.
    QFile::remove(path);
    return QFile::copy(fixture, path) ? path : QString();
}

// Runs in the child process of simulateCrashLeavesAReport: crash reporting
// into the folder, then the window's Simulate Crash.
int runCrashChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    // argv[2] is the report folder that simulateCrashLeavesAReport passes. Exit code 2 means it is
    // missing or reporting could not be installed, and 3 means the action is disabled. Either way
    // the parent sees a normal exit and fails.
    if (argc < 3 || !installCrashReporting(QString::fromLocal8Bit(argv[2]), nullptr))
        return 2;
    KEMainWindow window;
    openProject(window, QString());
    QAction *simulateCrash = ZKActions::action(ZKActions::SimulateCrash);
    if (!simulateCrash->isEnabled())
        return 3;
    // Expected to crash the process; returning 4 means it did not, and the parent reports the
    // non-crash exit.
    simulateCrash->trigger();
    return 4; // not reached
}

} // namespace

class TestKEMainWindowAudio : public QObject
{
    Q_OBJECT

private:
    // Four-second video, 25 fps with 44100 Hz audio, encoded with ffv1 and pcm_s16le: a single
    // audio stream before any track is added.
    QString m_video;
    // Video with two audio streams, at 44100 and 22050 Hz, used where a track is removed.
    QString m_twoTracks;
    // Three-second WAV at 44100 Hz, the file added as a track or opened as media.
    QString m_wav;
    // The sound library, set up once for the whole run: its search for
    // devices, which a slow (sanitized, loaded) build can stretch past the
    // length of the 4 s video, is then not part of opening the window's
    // sound outputs.
    std::unique_ptr<ZKPortAudio::Library> m_library;

private slots:
    void initTestCase()
    {
        m_library = std::make_unique<ZKPortAudio::Library>();
        // One log string is shared by all three fixtures; QVERIFY2 prints it when a fixture cannot
        // be made.
        QString log;
        m_video = ZKTest::scratchDir() + QStringLiteral("/interview.mkv");
        QVERIFY2(ZKMediaFixtures::makeIndexedVideoWithAudio(m_video, 4.0, 25, 44100,
                                                            {QStringLiteral("-c:v"), QStringLiteral("ffv1"),
                                                             QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                                                            &log),
                 qPrintable(log));
        m_twoTracks = ZKTest::scratchDir() + QStringLiteral("/two-tracks.mkv");
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(m_twoTracks, 4.0, 44100, 22050, &log),
                 qPrintable(log));
        m_wav = ZKTest::scratchDir() + QStringLiteral("/recorder.wav");
        QVERIFY2(ZKMediaFixtures::makeAudio(m_wav, 3.0, 44100, 1, &log), qPrintable(log));
    }

    void init()
    {
        // Also what a failed test left in the folder's place.
        QFile::remove(dataDir() + QStringLiteral("/video_backup"));
        QDir(videoBackupDir()).removeRecursively();
    }

    void refusedForOnlineAndEmbeddedVideos_data()
    {
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<QString>("message");
        // setVideoId makes the project an online one; the embedded row sets an embedded path
        // instead. Each row expects its own refusal text.
        QTest::newRow("online video") << false << QStringLiteral("This feature is available only for local videos");
        QTest::newRow("embedded video") << true << QStringLiteral("This feature is not available for embedded videos");
    }

    void refusedForOnlineAndEmbeddedVideos()
    {
        QFETCH(bool, embedded);
        QFETCH(QString, message);
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        int starts = 0;
        QObject counter;
        countStarts(player, &counter, &starts);
        // Set before openProject, so the project's kind is already fixed when changed is emitted.
        if (embedded)
            window.project()->setEmbeddedVideoPath(m_video);
        else
            window.project()->setVideoId(42, false);
        openProject(window, m_video);
        QTRY_COMPARE_WITH_TIMEOUT(starts, 1, kLongWaitMs);
        // Paused: the four-second video does not play to its end (and its
        // thread end) while a slow machine computes the waveforms.
        QVERIFY(pauseOnceDecoding(player));
        QVERIFY(player->isRunning());
        QVERIFY(!ZKActions::action(ZKActions::AddAudioTrack)->isEnabled());

        // Also when asked for without the action (a drop, say).
        for (const QString &given : {QString(), m_wav}) {
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
            window.onAddAudioTrackRequested(given);
            QCOMPARE(answer.count(), 1);
            QCOMPARE(answer.className(), QStringLiteral("QMessageBox"));
            QCOMPARE(answer.text(), message);
        }
        // Delivers any queued start; starts must still be 1, proving the refusals neither stopped
        // nor restarted the player.
        QCoreApplication::processEvents();
        QVERIFY(player->isRunning());
        QCOMPARE(starts, 1);
        QCOMPARE(player->source(), ZKVideoSource(m_video));
        QVERIFY(backupFiles().isEmpty());
    }

    void addedTrackWithBackup()
    {
        const QString media = freshCopy(m_video, QStringLiteral("added"));
        const QString original = fileMd5Hex(media);
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        ZKWaveforms *waveforms = window.waveforms();
        int starts = 0;
        QObject counter;
        countStarts(player, &counter, &starts);
        openProject(window, media);
        QTRY_COMPARE_WITH_TIMEOUT(starts, 1, kLongWaitMs);
        // Paused: the four-second video does not play to its end (and its
        // thread end) while a slow machine computes the waveforms.
        QVERIFY(pauseOnceDecoding(player));
        // The waveforms must know the fixture's single stream before the add, so that the drop to
        // 0 and the rise to 2 below are caused by the add.
        QTRY_COMPARE_WITH_TIMEOUT(waveforms->streamCount(), 1, kLongWaitMs);

        ZKUrlCatcher catcher;
        // Catches the desktop open that the Open Backup Folder button asks for, so no file manager
        // starts; it is unset right after the trigger.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "openUrl");
        QString fileDialogCaption;
        QString text;
        QStringList buttons;
        ZKModalScript script;
        // Expected modal order: file dialog, samples loader (ignored), sync dialog, merge
        // (ignored), then the result box.
        script.add(QStringLiteral("QFileDialog"), [&fileDialogCaption, this](QWidget *dialog) {
            fileDialogCaption = dialog->windowTitle();
            ZKModalAnswer::chooseFile(m_wav)(dialog);
        });
        script.ignore(QStringLiteral("ZKManualSamplesLoader"));
        script.add(QStringLiteral("ZKManualSyncDlg"), alignAndApply());
        script.ignore(QStringLiteral("ZKManualSyncMerge"));
        script.add(QStringLiteral("QMessageBox"), noteMessage(&text, &buttons, QStringLiteral("Open Backup Folder")));
        const QDateTime before = QDateTime::currentDateTime();
        // trigger returns only after every modal window has closed. before and after bound the
        // backup's time stamp.
        ZKActions::action(ZKActions::AddAudioTrack)->trigger();
        const QDateTime after = QDateTime::currentDateTime();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
        QVERIFY(script.isDone());

        QCOMPARE(fileDialogCaption, QStringLiteral("Select Audio File"));
        QCOMPARE(text, kAddedMessage);
        // Two buttons, one of them Open Backup Folder; clicking it must have opened the folder
        // exactly once.
        QCOMPARE(buttons.size(), 2);
        QVERIFY(buttons.contains(QStringLiteral("Open Backup Folder")));
        QCOMPARE(catcher.urls(), QList<QUrl>{QUrl::fromLocalFile(videoBackupDir())});

        // The original file kept under its time-stamped backup name.
        const QStringList backups = backupFiles();
        QCOMPARE(backups.size(), 1);
        // Backup name: the copy's base name, a six-digit date and a six-digit time, then
        // __before_add_audio and the original suffix.
        const QRegularExpression pattern(QStringLiteral("^added_(\\d{6}_\\d{6})__before_add_audio\\.mkv$"));
        const QRegularExpressionMatch match = pattern.match(backups.first());
        QVERIFY2(match.hasMatch(), qPrintable(backups.first()));
        // A two-digit yy parses into the 1900s, so 100 years are added. The stamp has whole
        // seconds, so before, with its milliseconds, is moved back one second for the lower bound.
        const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyMMdd_hhmmss")).addYears(100);
        QVERIFY2(stamp >= before.addSecs(-1) && stamp <= after, qPrintable(match.captured(1)));
        // The backup must hold the untouched bytes, and the project's file now has the fixture's
        // stream plus the WAV's.
        QCOMPARE(fileMd5Hex(videoBackupDir() + QLatin1Char('/') + backups.first()), original);
        QCOMPARE(audioStreamCount(media), 2);

        // The waveforms were dropped and start again 100 ms later; the player
        // that ran is running again.
        QCOMPARE(waveforms->mediaPath(), media);
        QCOMPARE(waveforms->streamCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(waveforms->streamCount(), 2, kLongWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(starts, 2, kLongWaitMs);
        QVERIFY(player->isRunning());
        // One sound output for each of the two audio streams, opened after the restart.
        QTRY_COMPARE_WITH_TIMEOUT(window.audioOutputs().size(), 2, kLongWaitMs);
    }

    void failedAlignmentStillRestartsThePlayer()
    {
        const QString media = freshCopy(m_video, QStringLiteral("failed"));
        const QString original = fileMd5Hex(media);
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        ZKWaveforms *waveforms = window.waveforms();
        int starts = 0;
        QObject counter;
        countStarts(player, &counter, &starts);
        openProject(window, media);
        QTRY_COMPARE_WITH_TIMEOUT(starts, 1, kLongWaitMs);
        // Paused: the four-second video does not play to its end (and its
        // thread end) while a slow machine computes the waveforms.
        QVERIFY(pauseOnceDecoding(player));
        QTRY_COMPARE_WITH_TIMEOUT(waveforms->streamCount(), 1, kLongWaitMs);

        // A window after the last step (a message) would fail the script.
        ZKModalScript script;
        script.add(QStringLiteral("QFileDialog"), ZKModalAnswer::chooseFile(m_wav));
        script.ignore(QStringLiteral("ZKManualSamplesLoader"));
        script.add(QStringLiteral("ZKManualSyncDlg"), cancelSync());
        window.onAddAudioTrackRequested();
        // Even without a merge the player, stopped for the add, must start a second time.
        QTRY_COMPARE_WITH_TIMEOUT(starts, 2, kLongWaitMs);
        QVERIFY(player->isRunning());
        QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
        QVERIFY(script.isDone());
        // The waveforms keep their single stream, and the file and backup folder stay untouched.
        QCOMPARE(waveforms->streamCount(), 1);
        QCOMPARE(fileMd5Hex(media), original);
        QVERIFY(backupFiles().isEmpty());
    }

    void noAudioFileChosen()
    {
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        int starts = 0;
        QObject counter;
        countStarts(player, &counter, &starts);
        openProject(window, m_video);
        QTRY_COMPARE_WITH_TIMEOUT(starts, 1, kLongWaitMs);
        // Paused: the four-second video does not play to its end (and its
        // thread end) while a slow machine computes the waveforms.
        QVERIFY(pauseOnceDecoding(player));

        ZKModalScript script;
        // Cancelling the file dialog: the only window allowed. The second start shows the player
        // is restarted after a cancel too.
        script.add(QStringLiteral("QFileDialog"), ZKModalAnswer::cancelFileDialog());
        window.onAddAudioTrackRequested();
        QTRY_COMPARE_WITH_TIMEOUT(starts, 2, kLongWaitMs);
        QVERIFY(player->isRunning());
        QVERIFY(script.isDone());
        QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    }

    void withoutMediaTheAudioFileBecomesTheMedia()
    {
        KEMainWindow window;
        // No media in the project: the action is still enabled, and the chosen audio file is
        // opened as the project's media instead of being merged.
        openProject(window, QString());
        QVERIFY(ZKActions::action(ZKActions::AddAudioTrack)->isEnabled());
        ZKModalScript script;
        script.add(QStringLiteral("QFileDialog"), ZKModalAnswer::chooseFile(m_wav));
        ZKActions::action(ZKActions::AddAudioTrack)->trigger();
        QVERIFY(script.isDone());
        QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
        QCOMPARE(window.project()->videoPath(), m_wav);
        QCOMPARE(window.player()->source(), ZKVideoSource(m_wav));
        // The duration is filled in once the file is opened, so it is polled; 2.5 s is below the
        // WAV's 3 s.
        QTRY_VERIFY_WITH_TIMEOUT(window.project()->state()->mediaDuration() > 2.5, kLongWaitMs);
        QVERIFY(backupFiles().isEmpty());
    }

    void droppedAudio_data()
    {
        QTest::addColumn<bool>("mediaOpen");
        QTest::newRow("on open media: a new track") << true;
        QTest::newRow("on an empty player: the media") << false;
    }

    void droppedAudio()
    {
        QFETCH(bool, mediaOpen);
        const QString media = freshCopy(m_video, QStringLiteral("dropped"));
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        int starts = 0;
        QObject counter;
        countStarts(player, &counter, &starts);
        // With no media the script gets no step at all, so any window, the merge dialogs included,
        // fails it.
        openProject(window, mediaOpen ? media : QString());
        if (mediaOpen)
            QTRY_COMPARE_WITH_TIMEOUT(starts, 1, kLongWaitMs);

        QString text;
        QStringList buttons;
        ZKModalScript script;
        // No file dialog step: the dropped path replaces the choice of a file.
        if (mediaOpen) {
            script.ignore(QStringLiteral("ZKManualSamplesLoader"));
            script.add(QStringLiteral("ZKManualSyncDlg"), alignAndApply());
            script.ignore(QStringLiteral("ZKManualSyncMerge"));
            script.add(QStringLiteral("QMessageBox"), noteMessage(&text, &buttons, QStringLiteral("OK")));
        }
        // As the player frame reports a drop: queued, after the drop returned.
        auto *frame = window.findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"));
        emit frame->fileDropped(m_wav);
        if (mediaOpen) {
            // The drop is handled later, so the script's completion and the restart are both
            // polled.
            QTRY_VERIFY_WITH_TIMEOUT(script.isDone(), kLongWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(starts, 2, kLongWaitMs);
            QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
            QCOMPARE(text, kAddedMessage);
            QCOMPARE(window.project()->videoPath(), media);
            QCOMPARE(audioStreamCount(media), 2);
            QCOMPARE(backupFiles().size(), 1);
        } else {
            // The empty-player branch checks only that the dropped WAV became the media, with
            // nothing merged or backed up.
            QTRY_COMPARE(window.project()->videoPath(), m_wav);
            QCOMPARE(player->source(), ZKVideoSource(m_wav));
            QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
            QVERIFY(backupFiles().isEmpty());
        }
    }

    void droppedOnAnOnlineProjectDoesNothing()
    {
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        int starts = 0;
        QObject counter;
        countStarts(player, &counter, &starts);
        // Marks the project online before it is opened; a drop on it must be ignored without any
        // message.
        window.project()->setOnlineId(77);
        openProject(window, m_video);
        QTRY_COMPARE_WITH_TIMEOUT(starts, 1, kLongWaitMs);
        // Paused: the four-second video does not play to its end (and its
        // thread end) while a slow machine computes the waveforms.
        QVERIFY(pauseOnceDecoding(player));

        ZKModalScript script; // no step: any window fails it
        auto *frame = window.findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"));
        emit frame->fileDropped(m_wav);
        // Runs the queued drop; a window it opened would be handled (and fail
        // the script) inside.
        QCoreApplication::processEvents();
        QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
        // No window was even seen, and neither the media nor the player's single run changed.
        QCOMPARE(script.stepsTaken(), 0);
        QCOMPARE(window.project()->videoPath(), m_video);
        QVERIFY(player->isRunning());
        QCOMPARE(starts, 1);
    }

    void editAudioTracks_data()
    {
        QTest::addColumn<bool>("removeOne");
        QTest::newRow("one track removed") << true;
        QTest::newRow("closed without a change") << false;
    }

    void editAudioTracks()
    {
        QFETCH(bool, removeOne);
        const QString media = freshCopy(m_twoTracks, QStringLiteral("edited"));
        KEMainWindow window;
        ZKVideoPlayer *player = window.player();
        ZKWaveforms *waveforms = window.waveforms();
        int starts = 0;
        QObject counter;
        countStarts(player, &counter, &starts);
        openProject(window, media);
        QTRY_COMPARE_WITH_TIMEOUT(starts, 1, kLongWaitMs);
        // Paused: the four-second video does not play to its end (and its
        // thread end) while a slow machine computes the waveforms.
        QVERIFY(pauseOnceDecoding(player));
        QTRY_COMPARE_WITH_TIMEOUT(waveforms->streamCount(), 2, kLongWaitMs);

        QString mediaShown;
        bool playerStoppedMeanwhile = false;
        ZKModalScript script;
        // The step records whether the player had stopped by the time the dialog showed, and the
        // path the dialog was given.
        script.add(QStringLiteral("ZKAudioStreamsDlg"), [&, removeOne](QWidget *modal) {
            auto *dialog = static_cast<ZKAudioStreamsDlg *>(modal);
            playerStoppedMeanwhile = !player->isRunning();
            mediaShown = dialog->videoPath();
            ZKTest::grabWidget(dialog, QStringLiteral("mainwindow-audio-tracks"));
            ZKModalScript::later(dialog, [dialog, removeOne]() {
                if (!removeOne) {
                    dialog->close();
                    return;
                }
                QTreeWidget *tree = child<QTreeWidget>(dialog, "treeWidget");
                tree->clearSelection();
                // Index 1 is the second of the two fixture tracks; the selection is cleared first
                // so only that one is removed.
                tree->topLevelItem(1)->setSelected(true);
                child<QPushButton>(dialog, "btn_remove")->click();
                // Closed once the removal has ended and its message is answered.
                auto *poll = new QTimer(dialog);
                QObject::connect(poll, &QTimer::timeout, dialog, [dialog]() {
                    if (!dialog->isRemoving() && QApplication::activeModalWidget() == dialog)
                        dialog->close();
                });
                poll->start(20);
            });
        });
        // Only a removal shows a message box; without one any box fails the script.
        if (removeOne)
            script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Ok));
        ZKActions::action(ZKActions::EditAudioTracks)->trigger();
        QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
        QVERIFY(script.isDone());
        QVERIFY(playerStoppedMeanwhile);
        QCOMPARE(mediaShown, media);

        // After a removal the file has one audio stream and the waveforms restart from 0. When
        // closed unchanged, the waveforms keep their two streams and are never reset.
        if (removeOne) {
            QCOMPARE(audioStreamCount(media), 1);
            QCOMPARE(waveforms->streamCount(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(waveforms->streamCount(), 1, kLongWaitMs);
        } else {
            QCOMPARE(audioStreamCount(media), 2);
            QCOMPARE(waveforms->streamCount(), 2);
        }
        // In both rows the player, stopped while the dialog was open, starts once more.
        QTRY_COMPARE_WITH_TIMEOUT(starts, 2, kLongWaitMs);
        QVERIFY(player->isRunning());
    }

    void openBackupFolder()
    {
        KEMainWindow window;
        ZKUrlCatcher catcher;
        // Swapped in so the folder is not really opened; the one URL it receives is compared
        // below.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "openUrl");
        // Offered without a project too.
        QVERIFY(ZKActions::action(ZKActions::OpenBackupFolder)->isEnabled());
        ZKActions::action(ZKActions::OpenBackupFolder)->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls(), QList<QUrl>{QUrl::fromLocalFile(videoBackupDir())});
        // init removed the folder, so the action has made it again.
        QVERIFY(QFileInfo(videoBackupDir()).isDir());
    }

    void backupFolderCannotBeMade()
    {
        const QString media = freshCopy(m_video, QStringLiteral("nobackup"));
        const QString original = fileMd5Hex(media);
        // A file where the folder would be.
        const QString folder = dataDir() + QStringLiteral("/video_backup");
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        // An empty file at the folder's path blocks its creation; videoBackupDir() then returns an
        // empty string.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(videoBackupDir().isEmpty());

        KEMainWindow window;
        openProject(window, media);
        ZKUrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "openUrl");
        QStringList messages;
        {
            ZKModalScript script;
            script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Ok));
            ZKActions::action(ZKActions::OpenBackupFolder)->trigger();
            QVERIFY(script.isDone());
            messages << script.seen();
        }
        {
            // Nothing is merged without a backup.
            ZKModalScript script;
            script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Ok));
            window.onAddAudioTrackRequested(m_wav);
            QVERIFY(script.isDone());
            QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
            messages << script.seen();
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // Removed before the checks so a failing check leaves no blocker behind (init removes one
        // as well).
        QFile::remove(folder);
        const QString text = QStringLiteral("QMessageBox|The video backup folder could not be created.");
        QCOMPARE(messages, (QStringList{text, text}));
        QVERIFY(catcher.urls().isEmpty());
        QCOMPARE(fileMd5Hex(media), original);
        // The player was stopped for the refused add and must run again.
        QTRY_VERIFY_WITH_TIMEOUT(window.player()->isRunning(), kLongWaitMs);
    }

    void simulateCrashLeavesAReport()
    {
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/crashrpt");
        QDir(folder).removeRecursively();
        QProcess child;
        // Merged channels give one output that is printed if the child did not crash.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The same test executable in child mode (see main), with the report folder as its second
        // argument.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash-child"), folder});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(kLongWaitMs));
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(output));

        const QFileInfoList reports = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Exactly one report, in a folder named by a UUID, holding one .dmp and one .xml file.
        QCOMPARE(reports.size(), 1);
        QVERIFY2(!QUuid::fromString(reports.first().fileName()).isNull(), qPrintable(reports.first().fileName()));
        const QStringList files = QDir(reports.first().absoluteFilePath()).entryList(QDir::Files);
        QVERIFY2(files.filter(QRegularExpression(QStringLiteral("\\.dmp$"))).size() == 1, qPrintable(files.join(' ')));
        QVERIFY2(files.filter(QRegularExpression(QStringLiteral("\\.xml$"))).size() == 1, qPrintable(files.join(' ')));
    }
};

int main(int argc, char **argv)
{
    // Checked before any QApplication exists, so the child builds its own application and never
    // runs the tests.
    if (argc > 1 && std::strcmp(argv[1], "--crash-child") == 0)
        return runCrashChild(argc, argv);
    QApplication app(argc, argv);
    TestKEMainWindowAudio test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kemainwindowaudio.moc"
