/*
 * Tests the main window's panes by driving them the way a user would. Splitter drags are simulated
 * by calling QSplitter's protected moveSplitter through a member pointer. Duplicate wiring is
 * caught by counting a signal's receivers before and after a disconnect. Each test builds its own
 * KEMainWindow; init deletes the settings file first, and showProject loads a fresh project with
 * an empty timeline and waits until the window has its requested size. Raw data export runs
 * through ZKModalScript, which answers the export dialog and any error box by class name.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>

#include <optional>

#include "kemainwindow.h"
#include "pwfileinput.h"
#include "zkactions.h"
#include "zkdrawcontrol.h"
#include "zkexportstatsdlg.h"
#include "zkgrab.h"
#include "zklayoutsettle.h"
#include "zkmediafixtures.h"
#include "zkmodalscript.h"
#include "zkplayercanvas.h"
#include "zkplayercontrol.h"
#include "zktestutils.h"
#include "zktimelinecontrol.h"
#include "zktranscriptioncontrol.h"
#include "zktranscriptmodel.h"
#include "zktranscriptview.h"
#include "zkutterance.h"
#include "zktimeline.h"
#include "zkutils.h"
#include "zkwritelimit.h"

// The panes of the main window and the View actions that follow them when a
// splitter drags them shut or open, the transcript panel and the video overlay
// in the form, and File > Export Raw Data.

namespace {

// Timeout for waits that depend on real media decoding: the known duration, the waveform stream
// count and the overlay text.
constexpr int kLongWaitMs = 60000;

// QSplitter::moveSplitter is what a drag of the handle runs. It is
// protected: reached through a pointer to the member, named in a class that
// may name it (the splitter is not cast to a class it is not of).
class DraggableSplitter : public QSplitter
{
public:
    // moveSplitter is declared in QSplitter, so naming it through DraggableSplitter still gives a
    // pointer to a QSplitter member, and that pointer applies to any QSplitter.
    static constexpr auto moveSplitterOf = &DraggableSplitter::moveSplitter;
};

// Moves the named splitter's handle 1 so that it lands under cursorInWindow, and places the real
// cursor there as a drag would. The splitter must exist under that object name.
void dragHandle(KEMainWindow &window, const char *splitterName, const QPoint &cursorInWindow)
{
    auto *splitter = window.findChild<QSplitter *>(QString::fromLatin1(splitterName));
    QCursor::setPos(window.mapToGlobal(cursorInWindow));
    const QPoint inSplitter = splitter->mapFrom(&window, cursorInWindow);
    // Only the coordinate along the splitter's axis matters: x for side-by-side panes, y for
    // stacked ones.
    const int pos = splitter->orientation() == Qt::Horizontal ? inSplitter.x() : inSplitter.y();
    (splitter->*DraggableSplitter::moveSplitterOf)(pos, 1);
}

// QObject::receivers is protected; it counts the connections of a signal.
class Receivers : public QObject
{
public:
    static int of(const QObject *sender, const char *signal)
    {
        constexpr auto receiversOf = &Receivers::receivers;
        // The signal must be given as a SIGNAL() string, because receivers() takes the normalized
        // signature.
        return (sender->*receiversOf)(signal);
    }
};

// Removes the connections of the signal to the slot; the number removed.
template<typename Sender, typename Signal, typename Receiver, typename Slot>
int removeConnections(Sender *sender, Signal signal, const char *signature, Receiver *receiver, Slot slot)
{
    // Counts the receivers before and after disconnecting every matching connection, so the result
    // is how many there were. For example, a slot connected twice gives 2 - 0 = 2, which a test
    // expecting 1 catches. It returns 0 when disconnect finds nothing.
    const int before = Receivers::of(sender, signature);
    if (!QObject::disconnect(sender, signal, receiver, slot))
        return 0;
    return before - Receivers::of(sender, signature);
}

bool checked(int id)
{
    // Reads the global action registry by id, so it reflects whichever window last changed the
    // action.
    return ZKActions::action(id)->isChecked();
}

void showProject(KEMainWindow &window, const QSize &size = QSize(1600, 1000))
{
    ZKProject::Project *project = window.project();
    project->setId(ZKProject::createId());
    project->setTitle(QStringLiteral("Panes"), false);
    project->resetWithEmptyTimeline();
    // Setup runs on the project directly, and its changed signal is emitted once afterwards.
    emit project->changed();
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The resize has been applied once the central widget and the menu bar together fill the
    // requested height. With the default size, that means the central widget is 1000 minus the
    // menu bar's height.
    QTRY_COMPARE(window.centralWidget()->height() + window.menuBar()->height(), size.height());
}

} // namespace

class TestKEMainWindowPanels : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each window starts from the default view state, not from the one
        // the window before it left in the settings.
        QFile::remove(dataDir() + QStringLiteral("/settings.ini"));
    }

    // Checks that the named children have the expected classes, that they share the window's
    // project and overlay, and that each listed connection exists exactly once. The disconnects
    // come last, because they leave the window unwired.
    void panelsAreTheirClasses()
    {
        KEMainWindow window;
        auto *transcript = window.findChild<ZKTranscriptionControl *>(QStringLiteral("mw_transcript"));
        QVERIFY(transcript);
        QCOMPARE(transcript->project(), window.project()->timelines());
        QCOMPARE(window.videoOverlay()->transcriptionControl(), transcript);
        auto *canvas = window.findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"))
                           ->findChild<ZKPlayerCanvas *>();
        QVERIFY(canvas);
        QCOMPARE(canvas->overlay(), static_cast<ZKVideoOverlayBase *>(window.videoOverlay()));

        // The panel's wait requests reach the window's overlay at once.
        emit transcript->startWait(QStringLiteral("Importing"));
        // No wait loop is used here: the signal is expected to switch the wait widget on before
        // emit returns.
        QVERIFY(window.waitWidget()->isActive());
        emit transcript->stopWait();
        QVERIFY(!window.waitWidget()->isActive());

        // Each of these connections is made once.
        using W = KEMainWindow;
        // A result of 1 proves the connection exists and was not made twice.
        QCOMPARE(removeConnections(transcript, &ZKTranscriptionControl::startWait, SIGNAL(startWait(QString)),
                                   &window, &W::startWait),
                 1);
        QCOMPARE(removeConnections(transcript, &ZKTranscriptionControl::stopWait, SIGNAL(stopWait()), &window,
                                   &W::stopWait),
                 1);
        QCOMPARE(removeConnections(window.project(), &ZKProject::Project::projectTypeChanged,
                                   SIGNAL(projectTypeChanged()), &window, &W::onProjectTypeChanged),
                 1);
        for (const char *name : {"splitter", "splitter_2"}) {
            auto *splitter = window.findChild<QSplitter *>(QString::fromLatin1(name));
            QCOMPARE(removeConnections(splitter, &QSplitter::splitterMoved, SIGNAL(splitterMoved(int, int)), &window,
                                       &W::onSplitterMoved),
                     1);
        }
    }

    void projectTypeReachesTheTranscriptPanel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("width");
        QTest::newRow("conversation analysis, 40 characters") << 1 << 40;
        QTest::newRow("plain, 80 characters") << 0 << 80;
    }

    // The project starts on the other type, so that setProjectType(type) below is a real change.
    void projectTypeReachesTheTranscriptPanel()
    {
        QFETCH(int, type);
        QFETCH(int, width);
        KEMainWindow window;
        auto *transcript = window.findChild<ZKTranscriptionControl *>(QStringLiteral("mw_transcript"));
        ZKProject::Project *project = window.project();
        // The width alone: the type's signal carries both.
        project->setProjectType(type == 1 ? 0 : 1, false);
        project->setMaxTextLineWidth(width);
        QCOMPARE(transcript->transcriptView()->transcriptModel()->maxTextWidth(), width);
        // The quiet setter leaves the model where it was. With width 40, the model shows 40 after
        // the line above, and it only reaches 50 through the type change.
        project->setMaxTextLineWidth(width + 10, false);
        project->setProjectType(type);
        QCOMPARE(transcript->displayMode(), type);
        QCOMPARE(transcript->transcriptView()->displayMode(), type);
        QCOMPARE(transcript->transcriptView()->transcriptModel()->maxTextWidth(), width + 10);
    }

    void transcriptPaneFollowsTheSplitter()
    {
        KEMainWindow window;
        showProject(window);
        auto *transcript = window.findChild<ZKTranscriptionControl *>(QStringLiteral("mw_transcript"));
        QVERIFY(checked(ZKActions::Transcript));
        // The panel's minimum size is read once the window's layout has settled.
        const QString unsettled = ZKTest::settleLayout(&window);
        QVERIFY2(unsettled.isEmpty(), qPrintable(unsettled));
        // A pane narrower than its layout's minimum by more than 40 pixels counts as shut. The
        // check below keeps the boundary well inside the window.
        const int threshold = transcript->layout()->minimumSize().width() - 40;
        QVERIFY(threshold > 100);
        // One third of the height keeps the pointer on the vertical handle, clear of the menu bar
        // and the bottom panes.
        const int y = window.height() / 3;

        // Space right of the cursor: window width - x.
        const struct
        {
            int space;
            bool open;
        } steps[] = {{threshold + 200, true}, {threshold, true},      {threshold - 1, false},
                     {threshold - 150, false}, {threshold - 1, false}, {threshold, true},
                     {threshold - 30, false},  {threshold + 300, true}};
        // The steps cross the boundary both ways, stand exactly on it and repeat a shut position.
        // For example, with a minimum width of 340 the threshold is 300: a space of 300 keeps the
        // pane open and 299 shuts it.
        for (const auto &step : steps) {
            dragHandle(window, "splitter", QPoint(window.width() - step.space, y));
            QVERIFY2(checked(ZKActions::Transcript) == step.open, qPrintable(QString::number(step.space)));
            // A shut pane is capped at zero width; an open one has no cap.
            QCOMPARE(transcript->maximumWidth(), step.open ? QWIDGETSIZE_MAX : 0);
            if (!step.open)
                QTRY_COMPARE(transcript->width(), 0);
        }
    }

    void timelineFollowsTheSplitter_data()
    {
        QTest::addColumn<bool>("labels");
        QTest::addColumn<bool>("waveforms");
        QTest::addColumn<bool>("movieBuilder");
        QTest::newRow("both shown") << true << true << true;
        QTest::newRow("labels only") << true << false << true;
        QTest::newRow("waveforms only") << false << true << true;
        QTest::newRow("labels only, no movie builder") << true << false << false;
    }

    void timelineFollowsTheSplitter()
    {
        QFETCH(bool, labels);
        QFETCH(bool, waveforms);
        QFETCH(bool, movieBuilder);
        KEMainWindow window;
        showProject(window);
        ZKActions::action(ZKActions::Labels)->setChecked(labels);
        ZKActions::action(ZKActions::Waveforms)->setChecked(waveforms);
        ZKActions::action(ZKActions::MovieBuilder)->setChecked(movieBuilder);
        // Applies the three view actions to the panes before the layout is measured.
        window.updateViewsState();
        auto *timeline = window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"));
        auto *builder = window.findChild<QWidget *>(QStringLiteral("mw_export"));
        QTRY_COMPARE(builder->isVisible(), movieBuilder);
        // The panel's minimum size is read once the window's layout has settled.
        const QString unsettled = ZKTest::settleLayout(&window);
        QVERIFY2(unsettled.isEmpty(), qPrintable(unsettled));
        const int threshold = timeline->layout()->minimumSize().height() - 40;
        QVERIFY(threshold > 20);
        // The movie builder sits below the timeline. Its height is left out, so the space counts
        // only the timeline's share.
        const int below = movieBuilder ? builder->height() : 0;
        const int x = window.width() / 3;
        // For example, with a window height of 1000, a builder of 150 and a space of 200, the
        // cursor y is 650.
        const auto cursorFor = [&window, below, x](int space) { return QPoint(x, window.height() - below - space); };

        // Still open at the threshold: nothing changes.
        dragHandle(window, "splitter_2", cursorFor(threshold));
        QCOMPARE(checked(ZKActions::Labels), labels);
        QCOMPARE(checked(ZKActions::Waveforms), waveforms);

        // One pixel under the threshold shuts the timeline and unchecks both view actions,
        // whatever the row had set.
        dragHandle(window, "splitter_2", cursorFor(threshold - 1));
        QVERIFY(!checked(ZKActions::Labels));
        QVERIFY(!checked(ZKActions::Waveforms));
        QCOMPARE(timeline->maximumHeight(), 0);
        QTRY_COMPARE(timeline->height(), 0);
        // Further drags while shut change nothing.
        dragHandle(window, "splitter_2", cursorFor(threshold - 20));
        QVERIFY(!checked(ZKActions::Labels) && !checked(ZKActions::Waveforms));

        // Reopening brings back the action states from before the pane was shut, and the
        // timeline's controls and waveforms follow them.
        dragHandle(window, "splitter_2", cursorFor(threshold + 100));
        QCOMPARE(checked(ZKActions::Labels), labels);
        QCOMPARE(checked(ZKActions::Waveforms), waveforms);
        QCOMPARE(timeline->maximumHeight(), QWIDGETSIZE_MAX);
        QCOMPARE(timeline->isControlsVisible(), labels);
        QCOMPARE(timeline->isWaveformsVisible(), waveforms);
    }

    // The reason column holds the system error text expected at the end of the failure message.
    void exportRawData_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("writableFolder");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("reason");
        QTest::newRow("written") << true << true << false << QString();
        QTest::newRow("cancelled") << false << true << false << QString();
        QTest::newRow("folder missing") << true << false << false << QStringLiteral("No such file or directory");
        QTest::newRow("full disk") << true << true << true << QStringLiteral("File too large");
    }

    void exportRawData()
    {
        QFETCH(bool, accept);
        QFETCH(bool, writableFolder);
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        KEMainWindow window;
        // Media that is only named: it has a duration, and no player runs.
        window.project()->setVideoPath(QStringLiteral("/nowhere/clip.mp4"), false);
        showProject(window);
        window.project()->state()->setMediaDuration(3.7);
        // The missing subfolder makes the write fail for the folder-missing row.
        const QString path = ZKTest::scratchDir() + (writableFolder ? QString() : QStringLiteral("/missing"))
                             + QStringLiteral("/rawdata.csv");
        // Removes what an earlier row or run left behind, so the existence checks below mean
        // something.
        QFile::remove(path);
        // On a full disk an earlier export stays as it was.
        const QByteArray earlier("an earlier export");
        if (fullDisk)
            QVERIFY(writeFile(path, earlier));

        ZKModalScript script;
        // The handler runs when the export dialog opens modally. It fills in the output path, the
        // first interval and no transcription, then accepts or rejects the dialog.
        script.add(QStringLiteral("ZKExportStatsDlg"), [&window, accept, path](QWidget *modal) {
            auto *dialog = static_cast<ZKExportStatsDlg *>(modal);
            QCOMPARE(dialog->parentWidget(), static_cast<QWidget *>(&window));
            dialog->findChild<PWFileInput *>(QStringLiteral("mw_outfile"))->setFilename(path);
            dialog->findChild<QComboBox *>(QStringLiteral("cmb_intervals"))->setCurrentIndex(0);
            dialog->findChild<QCheckBox *>(QStringLiteral("chb_exportTrans"))->setChecked(false);
            ZKTest::grabWidget(dialog, QStringLiteral("mainwindow-export-raw-data"));
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        QString message;
        const bool fails = !writableFolder || fullDisk;
        if (fails) {
            // Only failing rows expect an error box; its text is kept, and OK is pressed to close
            // it.
            script.add(QStringLiteral("QMessageBox"), [&message](QWidget *modal) {
                message = static_cast<QMessageBox *>(modal)->text();
                ZKModalScript::clickStandardButton(QMessageBox::Ok)(modal);
            });
        }
        {
            // The write limit exists only for the full-disk row, and it ends with this block,
            // before the file is read back.
            std::optional<ZKTest::WriteLimit> limit;
            if (fullDisk)
                limit.emplace(0);
            ZKActions::action(ZKActions::ExportRawData)->trigger();
        }
        // Every handler added to the script ran, so no expected modal was skipped.
        QVERIFY(script.isDone());
        QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));

        if (fullDisk) {
            QCOMPARE(message, QStringLiteral("Failed to export raw data to:\n%1\n\n%2").arg(path, reason));
            QByteArray after;
            QVERIFY(readFile(path, after));
            QCOMPARE(after, earlier);
            // No other file starting with rawdata, hidden ones included, is left beside the
            // earlier export.
            QCOMPARE(QDir(ZKTest::scratchDir()).entryList({QStringLiteral("rawdata*")}, QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("rawdata.csv")});
            return;
        }
        if (!accept || !writableFolder) {
            QVERIFY(!QFileInfo::exists(path));
            if (!writableFolder)
                QCOMPARE(message, QStringLiteral("Failed to export raw data to:\n%1\n\n%2").arg(path, reason));
            return;
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Five header rows, then one row per second from 0 to 3 (the whole
        // seconds of the media).
        QCOMPARE(lines.size(), 9);
        // The header ends on row 4 with "Time". A 3.7 s duration gives rows for seconds 0 to 3,
        // which is 5 + 4 = 9 lines.
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("\"Label Name:\"")), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(4), QStringLiteral("\"Time\""));
        QVERIFY2(lines.at(5).startsWith(QStringLiteral("\"00:00:00\"")), qPrintable(lines.at(5)));
        QVERIFY2(lines.at(8).startsWith(QStringLiteral("\"00:00:03\"")), qPrintable(lines.at(8)));
    }

    void grabWithTranscriptPane()
    {
        const QString media = ZKTest::scratchDir() + QStringLiteral("/panes.mkv");
        QString log;
        // A 6 s teal video, 320 by 240, gives a known picture with no near-white pixels.
        QVERIFY2(ZKMediaFixtures::makeColorVideo(media, 6.0, QStringLiteral("teal"), 320, 240, true, &log),
                 qPrintable(log));
        KEMainWindow window;
        window.project()->setVideoPath(media, false);
        showProject(window, QSize(1600, 900));
        QTRY_VERIFY_WITH_TIMEOUT(window.project()->state()->mediaDuration() > 5.0, kLongWaitMs);
        // One audio stream makes one waveform stream, and that is the sign the media is fully
        // loaded.
        QTRY_COMPARE_WITH_TIMEOUT(window.waveforms()->streamCount(), 1, kLongWaitMs);
        window.player()->setPaused(true);
        auto *transcript = window.findChild<ZKTranscriptionControl *>(QStringLiteral("mw_transcript"));
        QTRY_VERIFY(transcript->isEnabled());
        QVERIFY(transcript->isVisible());
        QVERIFY(transcript->width() >= transcript->layout()->minimumSize().width());

        // An utterance over the whole video: a row of the panel, and white
        // text over the video, drawn by the overlay the window handed to the
        // player frame.
        auto *canvas = window.findChild<ZKPlayerCanvas *>();
        // Counts pixels above 230 on all three channels in the lower half of the canvas. Window
        // coordinates are scaled by the grab's device pixel ratio for high-DPI screens.
        const auto whitePixelsOnVideo = [&window, canvas](const QImage &picture) {
            const QRect area(canvas->mapTo(&window, QPoint(0, canvas->height() / 2)),
                             QSize(canvas->width(), canvas->height() / 2));
            int white = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor color = picture.pixelColor(QPoint(x, y) * picture.devicePixelRatio());
                    white += color.red() > 230 && color.green() > 230 && color.blue() > 230 ? 1 : 0;
                }
            }
            return white;
        };
        QCOMPARE(whitePixelsOnVideo(window.grab().toImage()), 0);
        ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
        // The utterance is added straight to the current user timeline, and the change is
        // announced by hand below.
        ZKProject::Utterance *utterance = own->addUtterance();
        QVERIFY(utterance);
        utterance->setSpeaker(QStringLiteral("Ann"));
        utterance->setText(QStringLiteral("Hello overlay"));
        utterance->setStart(0.0);
        utterance->setEnd(6.0);
        emit own->utterancesChanged();
        QTRY_COMPARE(transcript->transcriptRows().size(), 1);
        QCOMPARE(transcript->transcriptRows().first().end, 6.0);
        // More than 30 white pixels shows the overlay has drawn the text over the video.
        QTRY_VERIFY_WITH_TIMEOUT(whitePixelsOnVideo(window.grab().toImage()) > 30, kLongWaitMs);
        const QImage picture = ZKTest::grabWidget(&window, QStringLiteral("mainwindow-transcript-pane"));
        // The panel paints its own grey in the gap between its bar and the table.
        const int gapY = transcript->layout()->itemAt(0)->geometry().bottom() + 2;
        const QPoint inPanel = transcript->mapTo(&window, QPoint(4, gapY));
        QCOMPARE(picture.pixelColor(inPanel * picture.devicePixelRatio()).name(), QStringLiteral("#595959"));
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn. The moc include is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestKEMainWindowPanels)
#include "tst_kemainwindowpanels.moc"
