/*
 * Exercises the upload dialog, its per-entry rows and the progress widget against real ZKUploader
 * queues, a queue held in place by a monitor, and standalone row widgets. Tests that upload share
 * one session made in initTestCase, which must run first; the others build their own empty queue.
 * Widgets are found by object name through child(), and each visible state is checked through
 * label text, visibility, enablement, the dialog height or grabbed pixel colours. Screenshots of
 * the checked states are written under a temporary folder.
 */
#include "zkappinfo.h"
#include "zkmodalanswer.h"
#include "zknetinterface.h"
#include "zkprogresswidget.h"
#include "zksession.h"
#include "zkservicestandin.h"
#include "zkstandinsession.h"
#include "zktestutils.h"
#include "zkuploader.h"
#include "zkuploaderdlg.h"
#include "zkuploaderdlgentry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <memory>

namespace {

// Calls mkpath on every use, so the folder exists even if it was removed between tests.
QString grabDir()
{
    const QString folder = QStringLiteral("/tmp/uploader_grabs");
    QDir().mkpath(folder);
    return folder;
}

void saveGrab(QWidget *widget, const QString &name)
{
    // The file name is the given name plus ".png"; an existing file with that name is overwritten.
    widget->grab().save(grabDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Returns null when no child of type T has that object name, so a renamed widget makes the calling
// test crash rather than fail.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// Builds a project entry with only its type and path set, leaving every other field at its
// default.
ZKUploader::Entry projectEntry(const QString &path)
{
    ZKUploader::Entry entry;
    entry.type = ZKUploader::TypeProject;
    entry.projectPath = path;
    return entry;
}

// Holds the queue at its first entry until the queue is stopped.
class HoldingMonitor : public ZKUploader::Monitor
{
public:
    // Runs inside the queue's own processing, so it spins until stop() is requested and then
    // returns false so the held entry is not uploaded.
    bool shouldProceedWithUpload(const ZKUploader::Entry &, ZKUploader *queue) override
    {
        holding = true;
        while (!queue->isStopRequested())
            QThread::msleep(5);
        return false;
    }
    // Atomic because the test thread polls it while shouldProceedWithUpload spins.
    std::atomic<bool> holding{false};
};

} // namespace

class TestZKUploaderDlg : public QObject
{
    Q_OBJECT

private:
    // A queue with a Done, an Error and a Canceled entry.
    void makeFinishedQueue(ZKUploader &queue);

    // Started and seeded once in initTestCase; m_session is built from it.
    ZKServiceStandIn m_standIn;
    std::unique_ptr<ZKSession> m_session;

private slots:
    void initTestCase();

    void emptyQueue();
    void finishedEntriesOnly();
    void processingVideoRow();
    void messageWithError();
    void removingTheSecondOfThree();
    void cancelAllAsks();
    void rowPainting_data();
    void rowPainting();
    void progressWidgetStates_data();
    void progressWidgetStates();
    void followsALiveQueue();
};

// Aborts the whole run if the service cannot start or seeding does not answer ok, since later
// tests rely on the session.
void TestZKUploaderDlg::initTestCase()
{
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    QVERIFY(m_standIn
                .seed(QJsonDocument::fromJson(R"({"users": [{"name": "Ann", "password": "a", "time_left": 100000}]})")
                          .object())
                .value(QStringLiteral("ok"))
                .toBool());
    // The login name is lower case while the seeded user is "Ann"; the later uploads only succeed
    // if the session is accepted.
    m_session = ZKStandInSession::make(m_standIn, QStringLiteral("ann"));
}

void TestZKUploaderDlg::makeFinishedQueue(ZKUploader &queue)
{
    // The video is made once and reused while the file stays in the scratch folder.
    const QString video = ZKTest::scratchDir() + QStringLiteral("/done.mkv");
    if (!QFile::exists(video))
        QVERIFY(ZKTest::runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=160x120:rate=25:duration=1", "-c:v", "ffv1", video}));
    queue.setSession(m_session.get());
    QVERIFY(queue.addVideo(video, QStringLiteral("/projects/done.klpr"), 0).isOk());
    queue.addEntry(projectEntry(QStringLiteral("/projects/missing.klpr")));
    // Runs the video and the missing project to completion, so the first should end Done and the
    // second Error.
    queue.start();
    QTRY_VERIFY_WITH_TIMEOUT(queue.pendingCount() == 0, 60000);
    queue.stop();
    QVERIFY(queue.wait(20000));
    // Added after the queue has stopped, so cancelAll() reaches only this still-pending entry and
    // leaves the Done and Error states untouched.
    queue.addEntry(projectEntry(QStringLiteral("/projects/cancelled.klpr")));
    queue.cancelAll();
    const QList<ZKUploader::Entry> entries = queue.entries();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).state, int(ZKUploader::Done));
    QCOMPARE(entries.at(1).state, int(ZKUploader::Error));
    QCOMPARE(entries.at(2).state, int(ZKUploader::Canceled));
}

// With no entries, only the empty label is shown and the dialog shrinks to a fixed height.
void TestZKUploaderDlg::emptyQueue()
{
    ZKUploader queue;
    ZKUploaderDlg dialog;
    dialog.setUploader(&queue);
    dialog.setFixedWidth(400);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(child<QLabel>(&dialog, "la_empty")->isVisible());
    QCOMPARE(child<QLabel>(&dialog, "la_empty")->text(), QStringLiteral("There are no pending uploads"));
    QVERIFY(!child<QScrollArea>(&dialog, "scrollArea")->isVisible());
    QVERIFY(!child<QPushButton>(&dialog, "btn_cancel")->isVisible());
    QVERIFY(!child<QPushButton>(&dialog, "btn_close")->isVisible());
    // For example, with a uiScale() of 1 the height is 50; the three-row case below expects 250 on
    // the same scale.
    QCOMPARE(dialog.height(), int(50 * uiScale()));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Kelvane Pending Uploads"));
    saveGrab(&dialog, QStringLiteral("uploaderdlg_empty"));
}

// Uses a queue whose entries all finished, so nothing is pending any more.
void TestZKUploaderDlg::finishedEntriesOnly()
{
    ZKUploader queue;
    makeFinishedQueue(queue);
    ZKUploaderDlg dialog;
    dialog.setUploader(&queue);
    dialog.setFixedWidth(400);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.rows().size(), 3);
    // Only the failed entry can still be removed: it stays in the queue until then.
    for (ZKUploaderDlgEntry *row : dialog.rows())
        QCOMPARE(child<QToolButton>(row, "btn_remove")->isVisible(), row->state() == ZKUploader::Error);
    // The cancel button stays visible but disabled because no entry is left to cancel.
    QVERIFY(child<QPushButton>(&dialog, "btn_cancel")->isVisible());
    QVERIFY(!child<QPushButton>(&dialog, "btn_cancel")->isEnabled());
    QVERIFY(!child<QLabel>(&dialog, "la_empty")->isVisible());
    QCOMPARE(dialog.height(), int(250 * uiScale()));
    QCOMPARE(child<QLabel>(dialog.rows().at(0), "la_title")->text(), QStringLiteral("Video: done.mkv"));
    QCOMPARE(child<QLabel>(dialog.rows().at(1), "la_title")->text(), QStringLiteral("Project: missing.klpr"));
    QCOMPARE(child<QLabel>(dialog.rows().at(2), "la_status")->text(), QStringLiteral("Canceled"));
    QVERIFY(child<QLabel>(dialog.rows().at(1), "la_msg")->isVisible());
    QVERIFY(child<QLabel>(dialog.rows().at(1), "la_msg")->text().startsWith(QStringLiteral("Error:\n\tCode: ")));
    saveGrab(&dialog, QStringLiteral("uploaderdlg_finished"));
}

// A one-byte file is enough, since the monitor stops the video before any upload of its content.
void TestZKUploaderDlg::processingVideoRow()
{
    HoldingMonitor monitor;
    ZKUploader queue;
    queue.setMonitor(&monitor);
    const QString video = ZKTest::scratchDir() + QStringLiteral("/held.mkv");
    QFile file(video);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QVERIFY(queue.addVideo(video, QStringLiteral("/projects/held.klpr"), 0).isOk());
    queue.addEntry(projectEntry(QStringLiteral("/projects/held.klpr")));
    ZKUploaderDlg dialog;
    dialog.setUploader(&queue);
    dialog.setFixedWidth(400);
    dialog.show();
    // Started after the dialog is shown, so the rows are already attached when the first entry
    // starts processing.
    queue.start();
    QTRY_VERIFY_WITH_TIMEOUT(monitor.holding.load(), 20000);
    // A fraction of 0.42 should appear as 42 on the row's bar, whose range is checked below as 0
    // to 100.
    queue.onVideoUploadProgress(0.42, QStringLiteral("Uploading file ( 12 KB/s )..."));
    QTRY_COMPARE_WITH_TIMEOUT(child<QProgressBar>(dialog.rows().at(0), "pb_progress")->value(), 42, 20000);
    QProgressBar *bar = child<QProgressBar>(dialog.rows().at(0), "pb_progress");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QVERIFY(bar->isVisible());
    QCOMPARE(dialog.rows().at(0)->state(), int(ZKUploader::Processing));
    QVERIFY(child<QToolButton>(dialog.rows().at(0), "btn_remove")->isVisible());
    QCOMPARE(child<QLabel>(dialog.rows().at(0), "la_msg")->text(), QStringLiteral("Uploading file ( 12 KB/s )..."));
    // The project behind it: pending, no bar.
    QVERIFY(!child<QProgressBar>(dialog.rows().at(1), "pb_progress")->isVisible());
    QVERIFY(child<QToolButton>(dialog.rows().at(1), "btn_remove")->isVisible());
    // Cancel is enabled here because one entry is still pending behind the held one.
    QVERIFY(child<QPushButton>(&dialog, "btn_cancel")->isEnabled());
    saveGrab(&dialog, QStringLiteral("uploaderdlg_processing"));
    // Stopping releases the monitor's loop; wait() then lets the queue finish before the monitor
    // and the file go out of scope.
    queue.stop();
    QVERIFY(queue.wait(20000));
}

// The message label joins the message and the error text with a newline and hides itself when both
// are empty.
void TestZKUploaderDlg::messageWithError()
{
    ZKUploaderDlgEntry row;
    row.setMessage(QStringLiteral("Uploading file ( 7 KB/s )..."));
    row.setError(ZK::Error(QStringLiteral("MD5 missmatch"), 2));
    row.setProcessing(false);
    QLabel *message = child<QLabel>(&row, "la_msg");
    QCOMPARE(message->text(), QStringLiteral("Uploading file ( 7 KB/s )...\nError:\n\tCode: 2   Desc: MD5 missmatch"));
    QVERIFY(message->isVisibleTo(&row));
    // With an empty message only the error block remains, with no leading newline.
    row.setMessage(QString());
    QCOMPARE(message->text(), QStringLiteral("Error:\n\tCode: 2   Desc: MD5 missmatch"));
    // A default ZK::Error together with the empty message leaves nothing to show, so the label is
    // hidden.
    row.setError(ZK::Error());
    QVERIFY(!message->isVisibleTo(&row));
    QVERIFY(message->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// Removing a row must delete the matching queue entry, keep the others in order and rebuild the
// rows.
void TestZKUploaderDlg::removingTheSecondOfThree()
{
    ZKUploader queue;
    for (const char *name : {"/a.klpr", "/b.klpr", "/c.klpr"})
        queue.addEntry(projectEntry(QString::fromLatin1(name)));
    ZKUploaderDlg dialog;
    dialog.setUploader(&queue);
    dialog.show();
    QCOMPARE(dialog.rows().size(), 3);
    QTest::mouseClick(child<QToolButton>(dialog.rows().at(1), "btn_remove"), Qt::LeftButton);
    QCOMPARE(queue.entries().size(), 2);
    QCOMPARE(queue.entries().at(0).projectPath, QStringLiteral("/a.klpr"));
    QCOMPARE(queue.entries().at(1).projectPath, QStringLiteral("/c.klpr"));
    QCOMPARE(dialog.rows().size(), 2);
    QCOMPARE(child<QLabel>(dialog.rows().at(1), "la_title")->text(), QStringLiteral("Project: c.klpr"));
}

// Cancel asks for confirmation in a message box; ZKModalAnswer clicks the chosen button and
// records what was asked.
void TestZKUploaderDlg::cancelAllAsks()
{
    ZKUploader queue;
    queue.addEntry(projectEntry(QStringLiteral("/x.klpr")));
    queue.addEntry(projectEntry(QStringLiteral("/y.klpr")));
    ZKUploaderDlg dialog;
    dialog.setUploader(&queue);
    // Attaching the same queue a second time must not add a second set of rows or refresh twice
    // for one change.
    dialog.setUploader(&queue); // attached twice, refreshed once per change
    dialog.show();
    {
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::No));
        QTest::mouseClick(child<QPushButton>(&dialog, "btn_cancel"), Qt::LeftButton);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.text(), QStringLiteral("Cancel all pending uploads?"));
        QCOMPARE(answer.windowTitle(), QStringLiteral("Confirm"));
    }
    // Answering No leaves both entries pending.
    QCOMPARE(queue.pendingCount(), 2);
    {
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
        QTest::mouseClick(child<QPushButton>(&dialog, "btn_cancel"), Qt::LeftButton);
        QCOMPARE(answer.count(), 1);
    }
    QCOMPARE(queue.pendingCount(), 0);
    // The button is disabled through a later refresh, so the check retries instead of reading it
    // at once.
    QTRY_VERIFY_WITH_TIMEOUT(!child<QPushButton>(&dialog, "btn_cancel")->isEnabled(), 20000);
    QCOMPARE(dialog.rows().at(0)->state(), int(ZKUploader::Canceled));
}

// States are given as raw ints so that -1, which matches no queue state, can be tested too.
void TestZKUploaderDlg::rowPainting_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("fill");
    QTest::newRow("undefined") << -1 << QColor(Qt::yellow).lighter(150).toRgb();
    QTest::newRow("pending") << 0 << QColor(Qt::white);
    QTest::newRow("processing") << 1 << QColor(Qt::white);
    QTest::newRow("done") << 2 << QColor(Qt::green).lighter(150).toRgb();
    QTest::newRow("error") << 3 << QColor(Qt::red).lighter(150).toRgb();
    QTest::newRow("canceled") << 4 << QColor(Qt::red).lighter(150).toRgb();
}

// Reads pixels from a rendered row of 400 by 59 to check the fill colour and the border for each
// state.
void TestZKUploaderDlg::rowPainting()
{
    QFETCH(int, state);
    QFETCH(QColor, fill);
    ZKUploaderDlgEntry row;
    row.resize(400, 59);
    row.setTitle(QStringLiteral("Video: a.mp4"));
    // setProcessing(false) follows, so the blue frame expected for state 1 has to come from the
    // state alone.
    row.setState(state);
    row.setProcessing(false);
    const QImage image = row.grab().toImage();
    const int w = image.width();
    const int h = image.height();
    QCOMPARE(QColor(image.pixel(w / 2, h / 2)).name(), fill.name());
    // A processing row is framed in blue on the top, left and bottom edges, 2 to 5 pixels in,
    // while its last pixel row keeps the fill colour.
    if (state == ZKUploader::Processing) {
        QCOMPARE(QColor(image.pixel(w / 2, 2)).name(), QColor(Qt::blue).name());
        QCOMPARE(QColor(image.pixel(2, h / 2)).name(), QColor(Qt::blue).name());
        QCOMPARE(QColor(image.pixel(w / 2, h - 5)).name(), QColor(Qt::blue).name());
        QCOMPARE(QColor(image.pixel(w / 2, h - 1)).name(), fill.name());
    } else {
        // Other rows have only a one-pixel gray line along the bottom edge, with the fill colour
        // right above it and at the top.
        QCOMPARE(QColor(image.pixel(w / 2, h - 1)).name(), QColor(Qt::gray).name());
        QCOMPARE(QColor(image.pixel(w / 2, h - 2)).name(), fill.name());
        QCOMPARE(QColor(image.pixel(w / 2, 2)).name(), fill.name());
    }
    saveGrab(&row, QStringLiteral("uploaderdlgentry_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
}

// State 7 matches no named state and must leave the status label empty.
void TestZKUploaderDlg::progressWidgetStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("pending") << 0 << "Pending";
    QTest::newRow("running") << 1 << "Running";
    QTest::newRow("done") << 2 << "Done";
    QTest::newRow("failed") << 3 << "Failed";
    QTest::newRow("other") << 7 << "";
}

// A new widget starts pending and disabled, and setting a state afterwards decides what is enabled
// and shown.
void TestZKUploaderDlg::progressWidgetStates()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    ZKProgressWidget widget;
    // A new row: pending, greyed, nothing but title and state.
    QCOMPARE(child<QLabel>(&widget, "la_status")->text(), QStringLiteral("Pending"));
    QVERIFY(!child<QLabel>(&widget, "la_title")->isEnabled());
    QVERIFY(!child<QProgressBar>(&widget, "pb_progress")->isVisibleTo(&widget));
    QVERIFY(!child<QToolButton>(&widget, "btn_stop")->isVisibleTo(&widget));
    QVERIFY(!child<QLabel>(&widget, "la_message")->isVisibleTo(&widget));

    widget.setTitle(QStringLiteral("Publishing video"));
    widget.setMessage(QStringLiteral("Uploading"));
    // The maximum of 10000 and value of 2500 are expected on the bar unchanged, whatever the
    // state.
    widget.setProgress(2500, 10000);
    widget.setState(state);
    const bool running = state == ZKProgressWidget::Running;
    QCOMPARE(child<QLabel>(&widget, "la_status")->text(), text);
    QCOMPARE(child<QLabel>(&widget, "la_title")->isEnabled(), state != ZKProgressWidget::Pending);
    QCOMPARE(child<QLabel>(&widget, "la_status")->isEnabled(), state != ZKProgressWidget::Pending);
    QCOMPARE(child<QProgressBar>(&widget, "pb_progress")->isVisibleTo(&widget), running);
    QCOMPARE(child<QToolButton>(&widget, "btn_stop")->isVisibleTo(&widget), running);
    QCOMPARE(child<QLabel>(&widget, "la_message")->isVisibleTo(&widget), running);
    QCOMPARE(child<QProgressBar>(&widget, "pb_progress")->maximum(), 10000);
    QCOMPARE(child<QProgressBar>(&widget, "pb_progress")->value(), 2500);
    // Clearing the message hides its label even while running.
    widget.setMessage(QString());
    QVERIFY(!child<QLabel>(&widget, "la_message")->isVisibleTo(&widget));

    // The stop button is shown only while running, so clicking it is tested only in that case.
    int cancels = 0;
    connect(&widget, &ZKProgressWidget::cancel, this, [&] { ++cancels; });
    if (running) {
        widget.show();
        QTest::mouseClick(child<QToolButton>(&widget, "btn_stop"), Qt::LeftButton);
        QCOMPARE(cancels, 1);
        widget.setMessage(QStringLiteral("Uploading file ( 12 KB/s )..."));
        saveGrab(&widget, QStringLiteral("progresswidget_running"));
    } else {
        widget.resize(400, 59);
        saveGrab(&widget, QStringLiteral("progresswidget_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }
}

// Uses the shared session and a freshly made video, and runs the queue through a real upload.
void TestZKUploaderDlg::followsALiveQueue()
{
    // The dialog refreshes on every change while a real queue runs.
    const QString video = ZKTest::scratchDir() + QStringLiteral("/live.mkv");
    QVERIFY(ZKTest::runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1",
                               "-c:v", "ffv1", video}));
    ZKUploader queue;
    queue.setSession(m_session.get());
    ZKUploaderDlg dialog;
    dialog.setUploader(&queue);
    dialog.setFixedWidth(400);
    dialog.show();
    QVERIFY(queue.addVideo(video, QStringLiteral("/projects/live.klpr"), 0).isOk());
    // The new row appears only after the event loop runs the refresh, so the count is still 0
    // right after addVideo.
    QCOMPARE(dialog.rows().size(), 0); // the refresh is queued
    QTRY_COMPARE_WITH_TIMEOUT(dialog.rows().size(), 1, 20000);
    queue.start();
    // Once the upload is Done, the bar is hidden and cancel is disabled because nothing is
    // pending.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.rows().at(0)->state(), int(ZKUploader::Done), 60000);
    QVERIFY(!child<QProgressBar>(dialog.rows().at(0), "pb_progress")->isVisible());
    QVERIFY(!child<QPushButton>(&dialog, "btn_cancel")->isEnabled());
    queue.stop();
    QVERIFY(queue.wait(20000));
}

// Creates the application object that the widget tests need and runs every private slot in turn.
QTEST_MAIN(TestZKUploaderDlg)
#include "tst_zkuploaderdlg.moc"
