/*
 * Drives the audio streams dialog through scripted modal windows to check its form, the stream
 * list and button states, stream removal with its backups and failures, staying open during a
 * removal, and the synchronise flow from picker to merged file. initTestCase builds the fixtures
 * once, and each test then works on a fresh copy in a folder of its own. A test registers steps on
 * a ZKModalScript keyed by the class name of each modal window it expects, then calls
 * showForVideo. The checks after it rely on the call returning only once a step has closed the
 * dialog. They then inspect what the script recorded, the dialog's state and the files on disk.
 * whenIdle lets a step act only after a removal has finished and the dialog is the active modal
 * window again.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "zkaudiostreamsdlg.h"
#include "zkgrab.h"
#include "zkmanualsyncdlg.h"
#include "zkmediabackup.h"
#include "zkmediafixtures.h"
#include "zkmodalscript.h"
#include "zksampleswidget.h"
#include "zkshellscript.h"
#include "zkstreaminfo.h"
#include "zksyncchecks.h"
#include "zksyncfixtures.h"
#include "zktestutils.h"
#include "zkutils.h"
#include "zkvideodecoderbase.h"

#include <functional>
#include <memory>

namespace {

// Rate at which the synchronised stream is expected to come out, and the rate both streams are
// extracted at before their alignment is compared.
const int kRate = 22050;
const int kLongWaitMs = 300000;
// Exact success text of a removal; removal() compares the expected message with it to decide
// whether the file should have changed and a backup should exist.
const QString kRemoved = QStringLiteral(
    "Audio track removed.\nBackup of original video is saved to the backup folder,\nyou can open it using "
    "'Tools/Open Backup Folder'");

QString scratch(const QString &name)
{
    // Every fixture, fake program and gate file lives under this one scratch directory.
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

// A copy of a fixture under the given name, in a folder of its own.
QString freshCopy(const QString &fixture, const QString &folderName, const QString &fileName)
{
    // The folder is wiped and recreated on each call, so a test sees only its own copy; removal()
    // relies on this when it asserts the folder holds just the media file. An empty path is
    // returned if the copy fails.
    const QString folder = scratch(QStringLiteral("media_") + folderName);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    return QFile::copy(fixture, path) ? path : QString();
}

QStringList folderFiles(const QString &folder)
{
    // Hidden files are listed too, so a dot-named output such as the ".x.mp4" target built by
    // removalArguments would show up if left behind.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QList<ZKStreamInfo> streamsOf(const QString &path, int type)
{
    QList<ZKStreamInfo> list;
    ZKVideoDecoderBase::probeStreams(path, list);
    // Keeps only streams of the asked type, so audio and video counts can be checked apart.
    list.removeIf([type](const ZKStreamInfo &stream) { return stream.type != type; });
    return list;
}

QPushButton *button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QString::fromLatin1(name));
}

QTreeWidget *tree(QWidget *dialog)
{
    return dialog->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
}

// Selects the rows (all of them for an empty list).
void selectRows(QWidget *dialog, const QList<int> &rows)
{
    QTreeWidget *list = tree(dialog);
    // The old selection is cleared first so it cannot leak into the new one. For example, rows {1}
    // on a three-row list selects only the second row, and an empty list selects all three, which
    // is how removal_data asks for every stream.
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (rows.isEmpty() || rows.contains(i))
            list->topLevelItem(i)->setSelected(true);
    }
}

// Runs work once the dialog has no removal running and is the active modal
// window again.
void whenIdle(ZKAudioStreamsDlg *dlg, std::function<void()> work)
{
    // Parented to the dialog so the timer goes away with it even if work never runs.
    auto *poll = new QTimer(dlg);
    QObject::connect(poll, &QTimer::timeout, dlg, [dlg, poll, work]() {
        // Checked every 20 ms; a tick does nothing while a removal runs or while another modal
        // window, such as a message box still closing, is on top.
        if (dlg->isRemoving() || QApplication::activeModalWidget() != dlg)
            return;
        // Deletion is deferred to the event loop, so the timer is not destroyed inside its own
        // slot; stopping it keeps work from running a second time.
        poll->deleteLater();
        poll->stop();
        work();
    });
    poll->start(20);
}

void closeWhenIdle(ZKAudioStreamsDlg *dlg)
{
    whenIdle(dlg, [dlg]() { dlg->close(); });
}

// A message box step: OK, then the dialog closes once it is idle.
ZKModalScript::Step okThenClose(ZKAudioStreamsDlg *dlg)
{
    // The step clicks OK and only schedules the close, since the box has to go away and any
    // removal has to finish before the dialog is idle.
    return [dlg](QWidget *modal) {
        ZKModalScript::clickStandardButton(QMessageBox::Ok)(modal);
        closeWhenIdle(dlg);
    };
}

} // namespace

// QtTest runs the private slots in the order declared, so initTestCase fills the fixture paths
// before any test copies them.
class TestZKAudioStreamsDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void form();
    void listAndButtons();
    void unreadableFile();
    void removal_data();
    void removal();
    void removalArguments();
    void twoRemovalsWithinOneSecond();
    void noBackupFolder();
    void noCloseDuringRemoval();
    void pickerCancelled();
    void synchronizeEndToEnd();

private:
    // Fixture paths set in initTestCase and only read afterwards; tests change copies made by
    // freshCopy, not these. Video with one 440 Hz audio stream.
    QString m_oneAudio;
    // Audio-only file with a single stream.
    QString m_single;
    // Video with three tone streams at 440, 660 and 880 Hz.
    QString m_three;
    // Video with one audio stream and one extra data stream.
    QString m_timecode;
    // Path of a fake program that writes garbage and fails.
    QString m_garbage;
    // Video whose second audio stream is the first one delayed by 3.2 s with noise added.
    QString m_delayed;
};

void TestZKAudioStreamsDlg::initTestCase()
{
    QString log;
    // Passed as extra encoder arguments: mpeg4 video and aac audio.
    const QStringList aac{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("aac")};
    m_oneAudio = scratch(QStringLiteral("oneaudio.mp4"));
    // log is shared by all fixture builders and printed when one of them fails.
    QVERIFY2(ZKMediaFixtures::makeTones(m_oneAudio, 3.0, {440}, 48000, true, aac, &log), qPrintable(log));
    m_single = scratch(QStringLiteral("single.m4a"));
    QVERIFY2(ZKMediaFixtures::makeAudio(m_single, 3.0, 44100, 2, &log), qPrintable(log));
    m_three = scratch(QStringLiteral("three.mp4"));
    QVERIFY2(ZKMediaFixtures::makeTones(m_three, 3.0, {440, 660, 880}, 48000, true, aac, &log), qPrintable(log));
    // A QuickTime file with a timecode data track, named .mp4: copying its
    // data stream into the rewritten file fails.
    const QString mov = scratch(QStringLiteral("timecode.mov"));
    QVERIFY2(ZKMediaFixtures::makeTones(mov, 3.0, {440}, 48000, true,
                                        aac + QStringList{QStringLiteral("-timecode"), QStringLiteral("01:00:00:00")},
                                        &log),
             qPrintable(log));
    m_timecode = scratch(QStringLiteral("timecode.mp4"));
    // QFile::rename does not overwrite, so a file left by an earlier run has to go first.
    QFile::remove(m_timecode);
    QVERIFY(QFile::rename(mov, m_timecode));
    // Confirms the data stream exists; otherwise the data-stream row of removal would test
    // nothing.
    QCOMPARE(streamsOf(m_timecode, ZKStreamInfo::Other).size(), 1);

    // An ffmpeg that writes garbage into its output and fails.
    m_garbage = ZKTest::writeShellScript(scratch(QStringLiteral("garbage_ffmpeg.sh")),
                                         "#!/bin/sh\nfor last; do :; done\nprintf 'garbage' > \"${last#file:}\"\nexit 1\n");
    QVERIFY(!m_garbage.isEmpty());

    // Speech of 90 s in a video; the second audio stream is the first one
    // 3.2 s later, with noise.
    ZKSyncFixtures::PairSettings settings;
    settings.primarySeconds = 90.0;
    QString primary;
    QString secondary;
    // Only the tail of a long log is printed.
    QVERIFY2(ZKSyncFixtures::makePair(ZKTest::scratchDir(), QStringLiteral("speech"), settings, &primary, &secondary,
                                      &log),
             qPrintable(log.right(2000)));
    m_delayed = scratch(QStringLiteral("delayed.mp4"));
    // The speech from input 1 is split: one copy becomes the first audio stream unchanged, the
    // other is delayed 3200 ms on all channels, trimmed back to 90 s and mixed with pink noise at
    // amplitude 0.05. The fixed seed 7 keeps the noise the same on every run.
    QVERIFY2(ZKTest::runFfmpeg(
                 {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=gray:s=160x120:r=5:d=90"), QStringLiteral("-i"), primary,
                  QStringLiteral("-filter_complex"),
                  QStringLiteral("[1:a]asplit[a][b];[b]adelay=3200:all=1,atrim=duration=90[d];"
                                 "anoisesrc=color=pink:amplitude=0.05:sample_rate=48000:seed=7[n];"
                                 "[d][n]amix=inputs=2:normalize=0:duration=first[m]"),
                  QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("[a]"),
                  QStringLiteral("-map"), QStringLiteral("[m]"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ar"), QStringLiteral("48000"),
                  m_delayed},
                 &log),
             qPrintable(log.right(2000)));
    // Two audio streams are needed so the sync button is enabled and the picker has a secondary to
    // choose.
    QCOMPARE(streamsOf(m_delayed, ZKStreamInfo::Audio).size(), 2);
}

void TestZKAudioStreamsDlg::form()
{
    ZKAudioStreamsDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Audio Tracks"));
    // The dialog size is checked exactly.
    QCOMPARE(dlg.size(), QSize(400, 300));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Available audio streams:"));
    QCOMPARE(button(&dlg, "btn_sync")->text(), QStringLiteral("Synchronize"));
    QCOMPARE(button(&dlg, "btn_remove")->text(), QStringLiteral("Remove selected"));
    QCOMPARE(button(&dlg, "btn_close")->text(), QStringLiteral("Close"));
    // None of the three buttons may be auto-default.
    for (const char *name : {"btn_sync", "btn_remove", "btn_close"})
        QVERIFY(!button(&dlg, name)->autoDefault());
    QVERIFY(!dlg.modified());
}

void TestZKAudioStreamsDlg::listAndButtons()
{
    const QString media = freshCopy(m_three, QStringLiteral("list"), QStringLiteral("three.mp4"));
    ZKAudioStreamsDlg dlg;
    QStringList headers;
    QList<QStringList> rows;
    QList<bool> removeEnabled;
    bool syncEnabled = false;
    int alignment = 0;
    bool columnsFit = false;
    QString selectionMode;
    // Gone before the second dialog, which it would refuse.
    auto script = std::make_unique<ZKModalScript>();
    script->add(QStringLiteral("ZKAudioStreamsDlg"), [&](QWidget *) {
        ZKModalScript::later(&dlg, [&]() {
            QTreeWidget *list = tree(&dlg);
            for (int c = 0; c < list->columnCount(); ++c)
                headers << list->headerItem()->text(c);
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < list->columnCount(); ++c)
                    cells << list->topLevelItem(r)->text(c);
                rows << cells;
            }
            // Column 2 holds the sample rate; the checks expect it centred.
            alignment = list->topLevelItem(0)->textAlignment(2);
            // Every column whole, no scrolling sideways.
            columnsFit = list->header()->length() <= list->viewport()->width()
                         && !list->horizontalScrollBar()->isVisible();
            selectionMode = list->selectionMode() == QAbstractItemView::ExtendedSelection ? QStringLiteral("extended")
                                                                                          : QString();
            syncEnabled = button(&dlg, "btn_sync")->isEnabled();
            // Remove-button state is sampled four times: with nothing selected, after clicking row
            // 1, after clearing, and after selecting all. The expected result is {false, true,
            // false, true}.
            removeEnabled << button(&dlg, "btn_remove")->isEnabled();
            // A real mouse click at the centre of the second row, in viewport coordinates, so the
            // selection changes as it would for a user.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
            removeEnabled << button(&dlg, "btn_remove")->isEnabled();
            ZKTest::grabWidget(&dlg, QStringLiteral("audiostreams_list"));
            list->clearSelection();
            removeEnabled << button(&dlg, "btn_remove")->isEnabled();
            list->selectAll();
            removeEnabled << button(&dlg, "btn_remove")->isEnabled();
            dlg.close();
        });
    });
    dlg.showForVideo(media);
    QVERIFY(script->isDone());
    // The script is destroyed here, before the second dialog is shown.
    script.reset();
    QCOMPARE(headers, (QStringList{QStringLiteral("Index"), QStringLiteral("Duration"), QStringLiteral("Sample rate"),
                                   QStringLiteral("Channel count"), QStringLiteral("Sample format")}));
    QCOMPARE(rows.size(), 3);
    for (int r = 0; r < 3; ++r) {
        // Index is 1-based and the duration only has to start with "00:00:03." because the
        // fraction can vary. Each aac tone stream is expected as 48000 Hz mono fltp.
        QCOMPARE(rows.at(r).at(0), QString::number(r + 1));
        QVERIFY2(rows.at(r).at(1).startsWith(QStringLiteral("00:00:03.")), qPrintable(rows.at(r).at(1)));
        QCOMPARE(rows.at(r).at(2), QStringLiteral("48000"));
        QCOMPARE(rows.at(r).at(3), QStringLiteral("1"));
        QCOMPARE(rows.at(r).at(4), QStringLiteral("fltp"));
    }
    QCOMPARE(alignment, int(Qt::AlignCenter));
    QVERIFY(columnsFit);
    QCOMPARE(selectionMode, QStringLiteral("extended"));
    QVERIFY(syncEnabled);
    QCOMPARE(removeEnabled, (QList<bool>{false, true, false, true}));
    QVERIFY(!dlg.modified());

    // One audio stream: nothing to synchronise.
    ZKAudioStreamsDlg single;
    bool singleSync = true;
    ZKModalScript second;
    second.add(QStringLiteral("ZKAudioStreamsDlg"), [&](QWidget *) {
        ZKModalScript::later(&single, [&]() {
            // With one audio stream the sync button is expected to be disabled.
            singleSync = button(&single, "btn_sync")->isEnabled();
            single.close();
        });
    });
    single.showForVideo(freshCopy(m_oneAudio, QStringLiteral("list1"), QStringLiteral("one.mp4")));
    QVERIFY(second.isDone());
    QVERIFY(!singleSync);
}

void TestZKAudioStreamsDlg::unreadableFile()
{
    const QString path = scratch(QStringLiteral("not_media.mp4"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is no media file");
    file.close();
    ZKAudioStreamsDlg dlg;
    ZKModalScript script;
    // The error box is expected first, then the dialog step; seen() keeps that order, which the
    // check below relies on.
    script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Ok));
    script.add(QStringLiteral("ZKAudioStreamsDlg"), [&dlg](QWidget *) { ZKModalScript::later(&dlg, [&dlg]() { dlg.close(); }); });
    dlg.showForVideo(path);
    // On failure, prints every window seen and the script's failure text.
    QVERIFY2(script.isDone(), qPrintable(script.seen().join(QLatin1Char(',')) + script.failure()));
    QCOMPARE(script.seen().first(),
             QStringLiteral("QMessageBox|Failed to retrieve stream information from file:\n\t") + path);
    // A file that cannot be probed leaves the stream list empty.
    QVERIFY(dlg.streams().isEmpty());
}

void TestZKAudioStreamsDlg::removal_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QList<int>>("rows"); // empty: all rows
    QTest::addColumn<bool>("failingProgram");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("audioAfter");
    QTest::addColumn<QStringList>("removedMaps");
    QTest::addColumn<bool>("dropsData");

    // Shown when the removal fails.
    const QString failed = QStringLiteral("Remove audio track failed\nError:\n\tFFMpeg error occured");
    // Map values negate input streams, and stream 0 is the video, so audio row r maps to "-0:"
    // plus r + 1; for example, the middle row of three.mp4 gives "-0:2". In the single-stream row
    // no run starts, so no maps are expected. In the last row the fake program fails both runs, so
    // the second run's data drop, "-0:d", is expected too.
    QTest::newRow("video and one audio stream: the audio goes")
        << "oneaudio" << "clip.part1.mp4" << QList<int>{0} << false << kRemoved << 0 << QStringList{"-0:1"} << false;
    QTest::newRow("audio file with one stream")
        << "single" << "single.m4a" << QList<int>{0} << false
        << "This is the only stream in this file and can't be removed" << 1 << QStringList() << false;
    QTest::newRow("every audio stream in one run")
        << "three" << "three.mp4" << QList<int>() << false << kRemoved << 0
        << QStringList{"-0:1", "-0:2", "-0:3"} << false;
    QTest::newRow("the middle stream") << "three" << "three.mp4" << QList<int>{1} << false << kRemoved << 2
                                       << QStringList{"-0:2"} << false;
    QTest::newRow("data stream: the second run drops it")
        << "timecode" << "timecode.mp4" << QList<int>{0} << false << kRemoved << 0 << QStringList{"-0:1"} << true;
    QTest::newRow("both runs fail") << "oneaudio" << "clip.part1.mp4" << QList<int>{0} << true << failed << 1
                                    << QStringList{"-0:1"} << true;
}

void TestZKAudioStreamsDlg::removal()
{
    QFETCH(QString, fixture);
    QFETCH(QString, fileName);
    QFETCH(QList<int>, rows);
    QFETCH(bool, failingProgram);
    QFETCH(QString, message);
    QFETCH(int, audioAfter);
    QFETCH(QStringList, removedMaps);
    QFETCH(bool, dropsData);

    // Any fixture name not matched earlier selects the timecode file.
    const QString source = fixture == QLatin1String("oneaudio") ? m_oneAudio
                           : fixture == QLatin1String("single") ? m_single
                           : fixture == QLatin1String("three")  ? m_three
                                                                : m_timecode;
    const QString media = freshCopy(source, QStringLiteral("removal"), fileName);
    // Hash of the untouched copy, compared later with the backup or with the file if nothing was
    // removed.
    const QString original = fileMd5Hex(media);
    const int videoBefore = int(streamsOf(media, ZKStreamInfo::Video).size());
    const QString backups = videoBackupDir();
    // The backup folder is emptied so exactly one new backup can be counted.
    QDir(backups).removeRecursively();
    QDir().mkpath(backups);

    ZKAudioStreamsDlg dlg;
    if (failingProgram)
        dlg.setProgramPath(m_garbage);
    ZKModalScript script;
    script.add(QStringLiteral("ZKAudioStreamsDlg"), [&dlg, rows](QWidget *) {
        ZKModalScript::later(&dlg, [&dlg, rows]() {
            selectRows(&dlg, rows);
            button(&dlg, "btn_remove")->click();
        });
    });
    script.add(QStringLiteral("QMessageBox"), okThenClose(&dlg));
    dlg.showForVideo(media);
    QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    QVERIFY(script.isDone());
    // One message only: a first failed run is not reported.
    QCOMPARE(script.seen().size(), 2);
    QCOMPARE(script.seen().at(1), QStringLiteral("QMessageBox|") + message);
    QVERIFY(!dlg.isRemoving());

    // Success is read from the expected message, so failing and refused rows expect the file
    // unchanged and no backup.
    const bool removed = message == kRemoved;
    QCOMPARE(dlg.modified(), removed);
    QCOMPARE(int(streamsOf(media, ZKStreamInfo::Audio).size()), audioAfter);
    QCOMPARE(int(streamsOf(media, ZKStreamInfo::Video).size()), videoBefore);
    // The list shows the file as it is now.
    QCOMPARE(tree(&dlg)->topLevelItemCount(), audioAfter);
    // Only the media file is left in its folder.
    QCOMPARE(folderFiles(QFileInfo(media).absolutePath()), QStringList{fileName});

    // Arguments held by the runner once the dialog has closed; for rows with two runs they are
    // expected to include the data drop.
    const QStringList arguments = dlg.runner()->arguments();
    if (removedMaps.isEmpty()) {
        QVERIFY(arguments.isEmpty());
    } else {
        QStringList maps;
        // Collects each value after "-map" that negates an input stream, leaving out "-0:d", which
        // dropsData checks apart. For "-map 0 -map -0:2 -map -0:d" this yields {"-0:2"}. The i + 1
        // bound keeps the read inside the list.
        for (int i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments.at(i) == QLatin1String("-map") && arguments.at(i + 1).startsWith(QLatin1String("-0:"))
                && arguments.at(i + 1) != QLatin1String("-0:d"))
                maps << arguments.at(i + 1);
        }
        QCOMPARE(maps, removedMaps);
        QCOMPARE(arguments.contains(QStringLiteral("-0:d")), dropsData);
    }

    const QStringList backupFiles = folderFiles(backups);
    if (!removed) {
        QCOMPARE(fileMd5Hex(media), original);
        QVERIFY2(backupFiles.isEmpty(), qPrintable(backupFiles.join(QLatin1Char(' '))));
        return;
    }
    QCOMPARE(backupFiles.size(), 1);
    // Base is the name up to the first dot and suffix the part after the last one. For
    // "clip.part1.mp4" the backup must match clip_DDDDDD_DDDDDD__before_remove_audio.mp4.
    const QString base = fileName.left(fileName.indexOf(QLatin1Char('.')));
    const QString suffix = fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1);
    const QRegularExpression name(QStringLiteral("^%1_\\d{6}_\\d{6}__before_remove_audio\\.%2$").arg(base, suffix));
    QVERIFY2(name.match(backupFiles.first()).hasMatch(), qPrintable(backupFiles.first()));
    QCOMPARE(dlg.backupPath(), backups + QLatin1Char('/') + backupFiles.first());
    // The backup holds the bytes the file had before the removal.
    QCOMPARE(fileMd5Hex(dlg.backupPath()), original);
}

void TestZKAudioStreamsDlg::removalArguments()
{
    // Expected layout: -y, the input with a file: prefix, -map 0 to keep everything, one negative
    // map per listed stream, -c copy, and the output with a file: prefix. With the third argument
    // true, "-map -0:d" is added after the stream maps.
    QCOMPARE(ZKAudioStreamsDlg::removalArguments(QStringLiteral("/b/x.mp4"), {1, 3}, false, QStringLiteral("/m/.x.mp4"))
                 .join(QLatin1Char(' ')),
             QStringLiteral("-y -i file:/b/x.mp4 -map 0 -map -0:1 -map -0:3 -c copy file:/m/.x.mp4"));
    QCOMPARE(ZKAudioStreamsDlg::removalArguments(QStringLiteral("/b/-x.mp4"), {2}, true, QStringLiteral("/m/.x.mp4"))
                 .join(QLatin1Char(' ')),
             QStringLiteral("-y -i file:/b/-x.mp4 -map 0 -map -0:2 -map -0:d -c copy file:/m/.x.mp4"));
}

void TestZKAudioStreamsDlg::twoRemovalsWithinOneSecond()
{
    const QString media = freshCopy(m_three, QStringLiteral("twice"), QStringLiteral("twice.mp4"));
    const QString original = fileMd5Hex(media);
    // The names of this and the next two minutes are taken: both removals
    // have to find names of their own, and must not take these files for
    // their backups.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList junk;
    // Seconds -1 through 119 around now give 121 taken names, from one second back to two minutes
    // ahead.
    for (int s = -1; s < 120; ++s) {
        const QString path = mediaBackupPath(media, QStringLiteral("__before_remove_audio"), now.addSecs(s));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("junk");
        junk << path;
    }
    ZKAudioStreamsDlg dlg;
    QString firstBackup;
    QString afterFirst;
    ZKModalScript script;
    script.add(QStringLiteral("ZKAudioStreamsDlg"), [&dlg](QWidget *) {
        ZKModalScript::later(&dlg, [&dlg]() {
            selectRows(&dlg, {0});
            button(&dlg, "btn_remove")->click();
        });
    });
    // After the first box is closed and the dialog is idle, the step records the first backup and
    // the file's hash, then removes the first remaining stream again.
    script.add(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
        ZKModalScript::clickStandardButton(QMessageBox::Ok)(modal);
        whenIdle(&dlg, [&]() {
            firstBackup = dlg.backupPath();
            afterFirst = fileMd5Hex(media);
            selectRows(&dlg, {0});
            button(&dlg, "btn_remove")->click();
        });
    });
    script.add(QStringLiteral("QMessageBox"), okThenClose(&dlg));
    dlg.showForVideo(media);
    QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    QVERIFY(script.isDone());
    QCOMPARE(script.seen().at(1), QStringLiteral("QMessageBox|") + kRemoved);
    QCOMPARE(script.seen().at(2), QStringLiteral("QMessageBox|") + kRemoved);
    const QString secondBackup = dlg.backupPath();
    QVERIFY(!firstBackup.isEmpty());
    QVERIFY(firstBackup != secondBackup);
    QVERIFY(!junk.contains(firstBackup));
    QVERIFY(!junk.contains(secondBackup));
    QCOMPARE(fileMd5Hex(firstBackup), original);
    // The second backup holds the file as left by the first removal, not the original.
    QCOMPARE(fileMd5Hex(secondBackup), afterFirst);
    QVERIFY(afterFirst != original);
    // Three streams minus two removals leaves one.
    QCOMPARE(streamsOf(media, ZKStreamInfo::Audio).size(), 1);
    for (const QString &path : std::as_const(junk)) {
        // The junk files are untouched; each one is then deleted.
        QCOMPARE(fileMd5Hex(path), md5Hex(QByteArray("junk")));
        QFile::remove(path);
    }
}

void TestZKAudioStreamsDlg::noBackupFolder()
{
    const QString media = freshCopy(m_three, QStringLiteral("nobackup"), QStringLiteral("nobackup.mp4"));
    const QString original = fileMd5Hex(media);
    const QString backups = videoBackupDir();
    // The backup folder is replaced by a plain file of the same name, so the folder cannot be
    // created there; the scope closes that file.
    QVERIFY(QDir(backups).removeRecursively());
    {
        QFile blocker(backups);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    ZKAudioStreamsDlg dlg;
    ZKModalScript script;
    script.add(QStringLiteral("ZKAudioStreamsDlg"), [&dlg](QWidget *) {
        ZKModalScript::later(&dlg, [&dlg]() {
            selectRows(&dlg, {0});
            button(&dlg, "btn_remove")->click();
        });
    });
    script.add(QStringLiteral("QMessageBox"), okThenClose(&dlg));
    dlg.showForVideo(media);
    // The blocker goes once the dialog returns, so later tests can create the backup folder.
    QFile::remove(backups);
    QVERIFY(script.isDone());
    QCOMPARE(script.seen().at(1), QStringLiteral("QMessageBox|Failed to create backup file"));
    QCOMPARE(fileMd5Hex(media), original);
    // No run is started when the backup cannot be made.
    QVERIFY(dlg.runner()->arguments().isEmpty());
    QVERIFY(!dlg.modified());
    QCOMPARE(folderFiles(QFileInfo(media).absolutePath()), QStringList{QStringLiteral("nobackup.mp4")});
}

void TestZKAudioStreamsDlg::noCloseDuringRemoval()
{
    const QString media = freshCopy(m_three, QStringLiteral("noclose"), QStringLiteral("noclose.mp4"));
    // An ffmpeg that waits until the test lets it go, then fails.
    const QString gate = scratch(QStringLiteral("gate"));
    QFile::remove(gate);
    // The script checks for the gate file every 0.05 s and exits 1 once it exists, so the removal
    // stays running until the test creates it.
    const QString waiting = ZKTest::writeShellScript(
        scratch(QStringLiteral("waiting_ffmpeg.sh")),
        QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.05; done\nexit 1\n").arg(gate).toUtf8());
    ZKAudioStreamsDlg dlg;
    dlg.setProgramPath(waiting);
    bool stayedOpen = false;
    ZKModalScript script;
    script.add(QStringLiteral("ZKAudioStreamsDlg"), [&](QWidget *) {
        ZKModalScript::later(&dlg, [&]() {
            selectRows(&dlg, {0});
            button(&dlg, "btn_remove")->click();
            // Removing: Escape, the window's close button and reject() do nothing.
            const bool removing = dlg.isRemoving();
            QTest::keyClick(&dlg, Qt::Key_Escape);
            dlg.close();
            dlg.reject();
            // All four must hold: the removal had started, and after the three attempts the dialog
            // is still visible, still removing and disabled.
            stayedOpen = removing && dlg.isVisible() && dlg.isRemoving() && !dlg.isEnabled();
            ZKTest::grabWidget(&dlg, QStringLiteral("audiostreams_removing"));
            // Creating the gate lets the script exit with a failure, which brings up the failure
            // box handled by the next step.
            QFile open(gate);
            open.open(QIODevice::WriteOnly);
        });
    });
    script.add(QStringLiteral("QMessageBox"), okThenClose(&dlg));
    dlg.showForVideo(media);
    QVERIFY(script.isDone());
    QVERIFY(stayedOpen);
    QCOMPARE(script.seen().at(1),
             QStringLiteral("QMessageBox|Remove audio track failed\nError:\n\tFFMpeg error occured"));
}

void TestZKAudioStreamsDlg::pickerCancelled()
{
    const QString media = freshCopy(m_three, QStringLiteral("cancel"), QStringLiteral("cancel.mp4"));
    const QString original = fileMd5Hex(media);
    // Snapshot of the backup folder; cancelling the picker must add nothing to it.
    const QStringList backupsBefore = folderFiles(videoBackupDir());
    ZKAudioStreamsDlg dlg;
    ZKModalScript script;
    script.add(QStringLiteral("ZKAudioStreamsDlg"), [&dlg](QWidget *) {
        ZKModalScript::later(&dlg, [&dlg]() { button(&dlg, "btn_sync")->click(); });
    });
    script.add(QStringLiteral("ZKAudioStreamsForSyncPickerDlg"), [&dlg](QWidget *picker) {
        ZKModalScript::later(picker, [picker, &dlg]() {
            picker->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
            // The dialog closes only after the picker is gone and it is the active modal window
            // again.
            closeWhenIdle(&dlg);
        });
    });
    dlg.showForVideo(media);
    QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    QVERIFY(script.isDone());
    QCOMPARE(fileMd5Hex(media), original);
    QCOMPARE(folderFiles(videoBackupDir()), backupsBefore);
    QVERIFY(!dlg.modified());
}

void TestZKAudioStreamsDlg::synchronizeEndToEnd()
{
    const QString media = freshCopy(m_delayed, QStringLiteral("sync"), QStringLiteral("delayed.mp4"));
    const QString original = fileMd5Hex(media);
    // Total video and audio streams, checked afterwards so the merge neither adds nor loses a
    // stream.
    const int streamCount = int(streamsOf(media, ZKStreamInfo::Video).size() + streamsOf(media, ZKStreamInfo::Audio).size());
    ZKAudioStreamsDlg dlg;
    int markers = 0;
    QString pickerState;
    ZKModalScript script;
    script.ignore(QStringLiteral("ZKManualSamplesLoader"));
    script.ignore(QStringLiteral("ZKManualSyncMerge"));
    script.add(QStringLiteral("ZKAudioStreamsDlg"), [&dlg](QWidget *) {
        ZKModalScript::later(&dlg, [&dlg]() { button(&dlg, "btn_sync")->click(); });
    });
    script.add(QStringLiteral("ZKAudioStreamsForSyncPickerDlg"), [&pickerState](QWidget *picker) {
        auto *secondary = picker->findChild<QComboBox *>(QStringLiteral("cmb_secondary"));
        QPushButton *ok = picker->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        // OK is expected disabled until a secondary stream is chosen, so the recorded state should
        // read "disabled enabled".
        pickerState = ok->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled");
        secondary->setCurrentIndex(1);
        pickerState += ok->isEnabled() ? QStringLiteral(" enabled") : QStringLiteral(" disabled");
        ZKModalScript::later(picker, [ok]() { ok->click(); });
    });
    script.add(QStringLiteral("ZKManualSyncDlg"), [&markers](QWidget *modal) {
        auto *sync = static_cast<ZKManualSyncDlg *>(modal);
        ZKModalScript::later(sync, [sync, &markers]() {
            sync->findChild<QToolButton *>(QStringLiteral("btn_autosync"))->click();
            // The search's end sets the markers and then warps the secondary
            // track; the wait overlay shown for the warp handles events, this
            // poll's among them, before Apply is on. Apply is pressed once it is
            // on, or a while after the search ended without turning it on.
            auto *poll = new QTimer(sync);
            // Shared so every copy of the timer lambda sees the same clock, which starts at the
            // first tick after the search has ended.
            auto sinceSearch = std::make_shared<QElapsedTimer>();
            QObject::connect(poll, &QTimer::timeout, sync, [sync, poll, sinceSearch, &markers]() {
                if (sync->isAutoSyncRunning())
                    return;
                if (!sinceSearch->isValid())
                    sinceSearch->start();
                QPushButton *apply = sync->findChild<QPushButton *>(QStringLiteral("btn_apply"));
                // Gives Apply up to 20 s after the search ends before it is pressed anyway.
                if (!apply->isEnabled() && sinceSearch->elapsed() < 20000)
                    return;
                poll->stop();
                // Marker count is read before Apply; more than one is expected.
                markers = sync->findChild<ZKSamplesWidget *>(QStringLiteral("widget"))->markerCount();
                // Pressed from the event loop, not from inside the warp.
                ZKModalScript::later(sync, [apply]() { apply->click(); });
            });
            poll->start(50);
        });
    });
    script.add(QStringLiteral("QMessageBox"), okThenClose(&dlg));
    dlg.showForVideo(media);
    QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    QVERIFY(script.isDone());
    QCOMPARE(pickerState, QStringLiteral("disabled enabled"));
    QVERIFY(markers > 1);
    QCOMPARE(script.seen().last(),
             QStringLiteral("QMessageBox|Audio tracks synchronized.\nBackup of original video is saved to the backup "
                            "folder,\nyou can open it using 'Tools/Open Backup Folder'"));
    QVERIFY(dlg.modified());

    // The second stream was replaced by the synchronised one.
    const QList<ZKStreamInfo> audio = streamsOf(media, ZKStreamInfo::Audio);
    QCOMPARE(audio.size(), 2);
    QCOMPARE(int(streamsOf(media, ZKStreamInfo::Video).size() + audio.size()), streamCount);
    QCOMPARE(audio.at(0).sampleRate, qint64(48000));
    // The first stream keeps 48000 Hz while the replaced one comes back at kRate.
    QCOMPARE(audio.at(1).sampleRate, qint64(kRate));
    ZKSamples first;
    ZKSamples replaced;
    // Each audio stream is extracted as mono at kRate to a wav file and loaded for comparison.
    for (const auto &[index, samples] : {std::pair{0, &first}, std::pair{1, &replaced}}) {
        const QString wav = scratch(QStringLiteral("stream%1.wav").arg(index));
        QFile::remove(wav);
        QVERIFY(ZKTest::runFfmpeg({QStringLiteral("-i"), media, QStringLiteral("-map"),
                                   QStringLiteral("0:a:%1").arg(index), QStringLiteral("-ac"), QStringLiteral("1"),
                                   QStringLiteral("-ar"), QString::number(kRate), wav}));
        QVERIFY(loadSamplesFromWav(wav, samples));
    }
    // Where the delayed stream exists, the replaced stream lines up with the first.
    const ZKSyncChecks::ShiftCheck check =
        ZKSyncChecks::checkShift(first, replaced, 0.005, [](double t) { return t + 5.0 <= 90.0 - 3.2 - 0.05; });
    qInfo("replaced stream: %d windows, worst %.3f ms", check.windows, check.worstShiftS * 1000.0);
    // At least three checked windows are required, so a near-empty check cannot pass.
    QVERIFY(check.windows >= 3);
    QVERIFY2(check.failures.isEmpty(), qPrintable(check.failures));

    // The backup is the file as it was.
    QStringList backups = folderFiles(videoBackupDir());
    // The sync backup has the "__before_add_audio" suffix, unlike the removal backups.
    backups = backups.filter(QRegularExpression(QStringLiteral("^delayed_\\d{6}_\\d{6}__before_add_audio\\.mp4$")));
    QCOMPARE(backups.size(), 1);
    QCOMPARE(fileMd5Hex(videoBackupDir() + QLatin1Char('/') + backups.first()), original);
}

// QTEST_MAIN supplies main and the application object; the moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_MAIN(TestZKAudioStreamsDlg)
#include "tst_zkaudiostreamsdlg.moc"
