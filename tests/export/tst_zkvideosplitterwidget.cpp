/*
 * Tests the export dialog ZKVideoSplitterWidget end to end. Each test starts a dialog on a shared
 * project and points its splitter at one of three programs: a shell script that only sleeps, one
 * that fails, or the real ffmpeg. It then drives Stop, Close and the modal questions through
 * ZKModalAnswer. Fixtures are built once in initTestCase. init resets the project's video and the
 * media downloader, and cleanup deletes every dialog still listed by instances() and waits for the
 * temp folder to empty, so each test must leave no dialog and no temporary file behind.
 * processDeletes follows every close because dialogs go away through deleteLater, and QPointer
 * guards then show whether a dialog is gone.
 */
#include <QtTest>

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkmediafixtures.h"
#include "zkmediaprobe.h"
#include "zkmodalanswer.h"
#include "zkproject.h"
#include "zksession.h"
#include "zkshellscript.h"
#include "zktempfiles.h"
#include "zktestutils.h"
#include "zkutils.h"
#include "zkvideosplitterwidget.h"

namespace {

using Segment = ZKVideoSplitter::Segment;
using ZKTest::child;

// Joins a file name onto the shared scratch folder; scratch("stop.webm") gives the scratch folder
// path, a slash, then "stop.webm".
QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

QStringList filesIn(const QString &folder)
{
    // Hidden is included so that a hidden leftover still makes the folder count as non-empty in
    // cleanup.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs deferred deletions, so that a dialog closed with deleteLater() is gone.
void processDeletes()
{
    // Deferred deletes are only delivered when asked for explicitly; without this, a dialog closed
    // by the code under test would still exist when the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TestZKVideoSplitterWidget : public QObject
{
    Q_OBJECT

    QString m_white; // 3 s white 320 x 240 with sound
    // Replaces itself with a 60 s sleep, so an export using it keeps running until it is stopped.
    QString m_sleeper;
    // Prints "fake failure" and exits with 1; that output is expected to reappear in the dialog's
    // error description.
    QString m_failing;
    // Shared by all tests; init puts its video path back to the white clip and its video id back
    // to -1.
    ZKProject::Project m_project;

    // Creates an unowned dialog and starts one segment from 0 to 1, with no cache folder and no
    // session. With ffmpeg this gives an output of about 1 s. The dialog is freed by its own close
    // or by cleanup.
    ZKVideoSplitterWidget *startedDialog(const QString &program, const QString &output)
    {
        auto *dialog = new ZKVideoSplitterWidget;
        dialog->splitter().setProgramPath(program);
        dialog->startConversion(&m_project, QString(), nullptr, {Segment(0, 1, QString())}, output, "Preset A");
        return dialog;
    }

private slots:
    void initTestCase()
    {
        QString log;
        m_white = scratch("white.mp4");
        // The log carries the reason for a failed fixture into the failure message.
        QVERIFY2(ZKMediaFixtures::makeColorVideo(m_white, 3, "white", 320, 240, true, &log), qPrintable(log));
        m_sleeper = ZKTest::writeShellScript(scratch("sleeper"), "exec sleep 60\n");
        m_failing = ZKTest::writeShellScript(scratch("failing"), "echo 'fake failure'\nexit 1\n");
        // An empty path is treated as a script that could not be written.
        QVERIFY(!m_sleeper.isEmpty() && !m_failing.isEmpty());
        m_project.setTitle("Interview 3");
        m_project.setVideoPath(m_white);
    }

    void init()
    {
        // Any dialog left over from the previous test fails here, before the new test can be
        // confused by it.
        QVERIFY(ZKVideoSplitterWidget::instances().isEmpty());
        m_project.setVideoPath(m_white);
        m_project.setVideoId(-1);
        // An empty downloader clears the one an online-video test installed.
        ZKVideoSplitterWidget::setMediaDownloader({});
    }

    void cleanup()
    {
        // Deletes dialogs a failed test left open, then waits up to 30 s for tempDir() to be
        // empty, so a leaked media copy fails the test that made it.
        for (ZKVideoSplitterWidget *dialog : ZKVideoSplitterWidget::instances())
            delete dialog;
        QTRY_VERIFY_WITH_TIMEOUT(filesIn(tempDir()).isEmpty(), 30000);
    }

    void form()
    {
        // A dialog on the stack that is never started, so only the form's defaults are checked,
        // including the initial progress value 23 that a running export replaces.
        ZKVideoSplitterWidget dialog;
        QCOMPARE(dialog.windowTitle(), QString("Movie Builder - Export"));
        QVERIFY(!dialog.isModal());
        QCOMPARE(child<QLabel>(&dialog, "label")->text(), QString("Project:"));
        QCOMPARE(child<QLabel>(&dialog, "label_2")->text(), QString("Movie Builder preset:"));
        QCOMPARE(child<QLabel>(&dialog, "label_6")->text(), QString("Output file:"));
        QCOMPARE(child<QLabel>(&dialog, "label_5")->text(), QString("Status:"));
        QVERIFY(child<QLabel>(&dialog, "label")->font().bold());
        QCOMPARE(child<QProgressBar>(&dialog, "progressBar")->value(), 23);
        QCOMPARE(child<QProgressBar>(&dialog, "progressBar")->maximum(), 100);
        QVERIFY(child<QPlainTextEdit>(&dialog, "pt_statusDesc")->isReadOnly());
        QCOMPARE(child<QPushButton>(&dialog, "btn_stop")->text(), QString("Stop"));
        QCOMPARE(child<QPushButton>(&dialog, "btn_close")->text(), QString("Close"));
        // Even a dialog that was never started is listed in instances().
        QCOMPARE(ZKVideoSplitterWidget::instances(), QList<ZKVideoSplitterWidget *>{&dialog});
    }

    // Stop followed by No keeps the export running; closing followed by Yes
    // closes the dialog once, and the media copy goes with it.
    void stopAsksFirst()
    {
        ZKVideoSplitterWidget *dialog = startedDialog(m_sleeper, scratch("stop.webm"));
        QPointer<ZKVideoSplitterWidget> guard(dialog);
        QSignalSpy destroyed(dialog, &QObject::destroyed);
        QSignalSpy splitterFinished(&dialog->splitter(), &ZKVideoSplitter::finished);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isRunning());
        QCOMPARE(child<QLabel>(dialog, "la_prjTitle")->text(), QString("Interview 3"));
        QCOMPARE(child<QLabel>(dialog, "la_preset")->text(), QString("Preset A"));
        QCOMPARE(child<QLabel>(dialog, "la_output")->text(), scratch("stop.webm"));
        QCOMPARE(child<QLabel>(dialog, "la_status")->text(), QString("Processing..."));
        QVERIFY(child<QPushButton>(dialog, "btn_close")->isHidden());
        QVERIFY(child<QPlainTextEdit>(dialog, "pt_statusDesc")->isHidden());
        // The export works on this copy of the project video, not on the video itself; equal MD5
        // sums show the copy is complete.
        const QString copy = dialog->mediaCopyPath();
        QVERIFY(QFileInfo::exists(copy));
        QCOMPARE(fileMd5Hex(copy), fileMd5Hex(m_white));
        // At least 1 as soon as the export runs (the initial 23 is replaced).
        QTRY_COMPARE_WITH_TIMEOUT(child<QProgressBar>(dialog, "progressBar")->value(), 1, 10000);
        // A null image means the screenshot could not be taken.
        QVERIFY(!ZKTest::grabWidget(dialog, "zkvideosplitterwidget-running").isNull());

        {
            // While in scope, this answers the next message box with No and records how often one
            // appeared, with its text and title.
            ZKModalAnswer no(ZKModalAnswer::clickStandardButton(QMessageBox::No));
            child<QPushButton>(dialog, "btn_stop")->click();
            QCOMPARE(no.count(), 1);
            QCOMPARE(no.text(), QString("This will stop video conversion.\nAre you sure?"));
            QCOMPARE(no.windowTitle(), QString("Movie Builder - Export"));
        }
        // Answering No schedules nothing for deletion, so the guard must still point to the dialog
        // after deferred deletes run.
        processDeletes();
        QVERIFY(guard);
        QVERIFY(dialog->isRunning());
        QCOMPARE(splitterFinished.count(), 0);

        {
            ZKModalAnswer no(ZKModalAnswer::clickStandardButton(QMessageBox::No));
            // A close answered No is refused, so close() returns false and the export keeps
            // running.
            QVERIFY(!dialog->close());
            QCOMPARE(no.count(), 1);
        }
        processDeletes();
        QVERIFY(guard);

        {
            ZKModalAnswer yes(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
            // Answering Yes stops the splitter, which emits finished once, and the dialog then
            // deletes itself together with the media copy.
            QVERIFY(dialog->close());
            QCOMPARE(yes.count(), 1);
        }
        processDeletes();
        QVERIFY(!guard);
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(splitterFinished.count(), 1);
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(ZKVideoSplitterWidget::instances().isEmpty());
    }

    // Stop followed by Yes: one question, the splitter ends once with code 1,
    // the dialog closes once and nothing of the export stays behind.
    void stopYesClosesOnce()
    {
        const QString output = scratch("stop-yes.webm");
        ZKVideoSplitterWidget *dialog = startedDialog(m_sleeper, output);
        QPointer<ZKVideoSplitterWidget> guard(dialog);
        QSignalSpy destroyed(dialog, &QObject::destroyed);
        QSignalSpy splitterFinished(&dialog->splitter(), &ZKVideoSplitter::finished);
        const QString copy = dialog->mediaCopyPath();
        // The error code is captured inside the finished handler because the dialog and its
        // splitter are already deleted when the checks run.
        int code = 0;
        connect(&dialog->splitter(), &ZKVideoSplitter::finished, this,
                [&]() { code = dialog->splitter().error().code; });
        {
            ZKModalAnswer yes(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
            child<QPushButton>(dialog, "btn_stop")->click();
            QCOMPARE(yes.count(), 1);
            // Counting again after the deletes shows that tearing the dialog down asks no second
            // question.
            processDeletes();
            QCOMPARE(yes.count(), 1);
        }
        QVERIFY(!guard);
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(splitterFinished.count(), 1);
        QCOMPARE(code, 1);
        QVERIFY(!QFileInfo::exists(copy));
        // A stopped export leaves no partial output file.
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(ZKVideoSplitterWidget::instances().isEmpty());
    }

    void twoDialogsListedUntilClosed()
    {
        ZKVideoSplitterWidget *first = startedDialog(m_sleeper, scratch("first.webm"));
        ZKVideoSplitterWidget *second = startedDialog(m_sleeper, scratch("second.webm"));
        QCOMPARE(ZKVideoSplitterWidget::instances(), (QList<ZKVideoSplitterWidget *>{first, second}));
        // stopConversion(true) stops without asking; the first dialog leaves instances() only
        // after its deferred delete runs.
        QVERIFY(first->stopConversion(true)); // quiet: no question
        processDeletes();
        QCOMPARE(ZKVideoSplitterWidget::instances(), QList<ZKVideoSplitterWidget *>{second});
        QVERIFY(second->stopConversion(true));
        // Calling it on an export that has already stopped still returns true.
        QVERIFY(second->stopConversion(true)); // already stopped: true again
        processDeletes();
        QVERIFY(ZKVideoSplitterWidget::instances().isEmpty());
    }

    // A real export: the bar never moves back, "Done", Close closes without a question.
    void doneThenClose()
    {
        const QString output = scratch("done.webm");
        QFile::remove(output);
        ZKVideoSplitterWidget *dialog = startedDialog(ZKTest::ffmpegProgram(), output);
        QPointer<ZKVideoSplitterWidget> guard(dialog);
        const QString copy = dialog->mediaCopyPath();
        auto *bar = child<QProgressBar>(dialog, "progressBar");
        QList<int> shown;
        // Samples the bar every 20 ms, only while the dialog exists and the bar is visible, so
        // hidden values after "Done" are not collected.
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&]() {
            if (guard && bar->isVisible())
                shown << bar->value();
        });
        sampler.start(20);
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(dialog, "la_status")->text(), QString("Done"), 120000);
        sampler.stop();
        QVERIFY(!shown.isEmpty());
        // Each sample must be at least the one before it: 1, 5, 5, 40 passes, while 1, 5, 3 fails.
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY(shown.at(i) >= shown.at(i - 1));
        QVERIFY(shown.first() >= 1);

        QVERIFY(!dialog->isRunning());
        QVERIFY(bar->isHidden());
        QVERIFY(child<QPushButton>(dialog, "btn_stop")->isHidden());
        QVERIFY(!child<QPushButton>(dialog, "btn_close")->isHidden());
        QVERIFY(child<QPlainTextEdit>(dialog, "pt_statusDesc")->isHidden());
        QVERIFY(!QFileInfo::exists(copy));
        // The output must last within 0.05 s of 1.0 s, the length of the 0 to 1 segment.
        QVERIFY(qAbs(ZKTest::ffprobeDuration(output) - 1.0) <= 0.05);
        QVERIFY(!ZKTest::grabWidget(dialog, "zkvideosplitterwidget-done").isNull());

        // Yes is armed only to catch an unexpected question; a count of 0 proves Close asks
        // nothing once the export is done.
        ZKModalAnswer none(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
        child<QPushButton>(dialog, "btn_close")->click();
        processDeletes();
        QVERIFY(!guard);
        QCOMPARE(none.count(), 0);
    }

    void failureShowsTheError()
    {
        const QString output = scratch("failed.webm");
        ZKVideoSplitterWidget *dialog = startedDialog(m_failing, output);
        QPointer<ZKVideoSplitterWidget> guard(dialog);
        const QString copy = dialog->mediaCopyPath();
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(dialog, "la_status")->text(), QString("Export failed"), 60000);
        auto *description = child<QPlainTextEdit>(dialog, "pt_statusDesc");
        QVERIFY(!description->isHidden());
        // The description shows code -1 rather than the script's exit code 1, followed by the
        // script's own output.
        QCOMPARE(description->toPlainText(),
                 QString("Error:\nCode: -1   Desc: Problem with ffmpeg\nFFMpeg error occured\nfake failure\n"));
        QVERIFY(!child<QPushButton>(dialog, "btn_close")->isHidden());
        QVERIFY(child<QPushButton>(dialog, "btn_stop")->isHidden());
        // After a failure the minimum height is the status label's bottom plus 100 px, and the
        // maximum is lifted above 10000, so the description can grow.
        QCOMPARE(dialog->minimumHeight(), child<QLabel>(dialog, "la_status")->geometry().bottom() + 100);
        QVERIFY(dialog->maximumHeight() > 10000);
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(!QFileInfo::exists(output));
        processDeletes();
        // A failed dialog stays open until it is closed by hand.
        QVERIFY(guard);
        // Sets the height 60 px above the minimum so the screenshot shows the description at a
        // fixed size.
        dialog->resize(dialog->width(), dialog->minimumHeight() + 60);
        QVERIFY(!ZKTest::grabWidget(dialog, "zkvideosplitterwidget-failed").isNull());
        dialog->close();
        processDeletes();
        QVERIFY(!guard);
    }

    // Without media there is nothing to copy: the notice, then the dialog closes.
    void noMediaCloses_data()
    {
        // A path to a file that does not exist and an empty path both lead to the same notice.
        QTest::addColumn<QString>("videoPath");
        QTest::newRow("missing file") << scratch("does-not-exist.mp4");
        QTest::newRow("no media") << QString();
    }

    void noMediaCloses()
    {
        QFETCH(QString, videoPath);
        m_project.setVideoPath(videoPath);
        auto *dialog = new ZKVideoSplitterWidget;
        QPointer<ZKVideoSplitterWidget> guard(dialog);
        dialog->splitter().setProgramPath(m_sleeper);
        ZKModalAnswer ok(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        // The notice is shown modally inside startConversion, so it has been counted by the time
        // the call returns; the dialog then deletes itself.
        dialog->startConversion(&m_project, QString(), nullptr, {Segment(0, 1, QString())}, scratch("x.webm"), "P");
        QCOMPARE(ok.count(), 1);
        QCOMPARE(ok.text(), QString("Failed to create temporary file"));
        processDeletes();
        QVERIFY(!guard);
    }

    // An online video that was never cached: the notice, then the download
    // completes a fresh file; without a download the dialog closes.
    void onlineVideoNotCached()
    {
        const QString cache = scratch("cache-empty");
        QDir().mkpath(cache);
        m_project.setVideoPath(QString());
        // With no local path and id 7, the dialog looks for a cached file derived from the id and
        // the cache folder.
        m_project.setVideoId(7);
        ZKSession session;

        auto *dialog = new ZKVideoSplitterWidget;
        QPointer<ZKVideoSplitterWidget> guard(dialog);
        {
            ZKModalAnswer ok(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
            dialog->startConversion(&m_project, cache, &session, {Segment(0, 1, QString())}, scratch("o.webm"), "P");
            QCOMPARE(ok.count(), 1);
            // init cleared the downloader, so the notice is followed by the dialog closing.
            QCOMPARE(ok.text(), "Cached file does not exist:\n\t" + cacheFilePath(7, cache));
        }
        processDeletes();
        QVERIFY(!guard);

        int calls = 0;
        // Receives the video id, the target path and the session. It succeeds only when nothing
        // existed at the path beforehand and the white clip could be copied there.
        ZKVideoSplitterWidget::setMediaDownloader([&](int videoId, const QString &path, ZKSession *given) {
            ++calls;
            // A fresh download: nothing was there before.
            return videoId == 7 && given == &session && !QFileInfo::exists(path) && QFile::copy(m_white, path);
        });
        dialog = new ZKVideoSplitterWidget;
        guard = dialog;
        {
            ZKModalAnswer ok(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
            // The same notice appears, but this time the download fills the file and the export
            // goes on.
            dialog->startConversion(&m_project, cache, &session, {Segment(0, 1, QString())}, scratch("o.webm"), "P");
            QCOMPARE(ok.count(), 1);
        }
        // The downloader is called exactly once per started export.
        QCOMPARE(calls, 1);
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(dialog, "la_status")->text(), QString("Done"), 120000);
        QVERIFY(qAbs(ZKTest::ffprobeDuration(scratch("o.webm")) - 1.0) <= 0.05);
        dialog->close();
        processDeletes();
        QVERIFY(!guard);
    }

    // A cached online video is copied with its index and completed by the
    // download; a cache file without its index cannot be copied.
    void onlineVideoCached()
    {
        const QString cache = scratch("cache-full");
        // Clears files from an earlier run, so the copy into the cache cannot fail on an existing
        // file.
        QDir(cache).removeRecursively();
        QDir().mkpath(cache);
        m_project.setVideoPath(QString());
        m_project.setVideoId(9);
        const QString cached = cacheFilePath(9, cache);
        QVERIFY(QFile::copy(m_white, cached));

        // No ".seg" index beside it: the copy fails and no download is tried.
        int calls = 0;
        QString copied;
        // Records the path it was given and succeeds only if the copy, its ".seg" index and
        // matching content are all present there.
        ZKVideoSplitterWidget::setMediaDownloader([&](int, const QString &path, ZKSession *) {
            ++calls;
            copied = path;
            return QFileInfo::exists(path) && QFileInfo::exists(path + ".seg")
                   && fileMd5Hex(path) == fileMd5Hex(m_white);
        });
        auto *dialog = new ZKVideoSplitterWidget;
        QPointer<ZKVideoSplitterWidget> guard(dialog);
        {
            ZKModalAnswer ok(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
            dialog->startConversion(&m_project, cache, nullptr, {Segment(0, 1, QString())}, scratch("c.webm"), "P");
            QCOMPARE(ok.count(), 1);
            QCOMPARE(ok.text(), QString("Failed to create temporary copy of cached file"));
        }
        processDeletes();
        QVERIFY(!guard);
        QCOMPARE(calls, 0);

        // With the index beside the cached file, the copy can be made.
        QVERIFY(writeFile(cached + ".seg", "index"));
        dialog = new ZKVideoSplitterWidget;
        guard = dialog;
        {
            // No notice is expected when both the cached file and its index exist.
            ZKModalAnswer none(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
            dialog->startConversion(&m_project, cache, nullptr, {Segment(0, 1, QString())}, scratch("c.webm"), "P");
            QCOMPARE(none.count(), 0);
        }
        QCOMPARE(calls, 1);
        QVERIFY(dialog->isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(dialog, "la_status")->text(), QString("Done"), 120000);
        // The copy and its index are gone; the cache keeps its file.
        QVERIFY(!QFileInfo::exists(copied));
        QVERIFY(!QFileInfo::exists(copied + ".seg"));
        // Only the temporary copy is removed; the cached file stays for later exports.
        QVERIFY(QFileInfo::exists(cached));
        dialog->close();
        processDeletes();
        QVERIFY(!guard);
    }
};

// A full application object is needed because the tests create widgets and modal boxes.
QTEST_MAIN(TestZKVideoSplitterWidget)
#include "tst_zkvideosplitterwidget.moc"
