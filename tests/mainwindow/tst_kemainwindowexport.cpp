#include <QtTest>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QMouseEvent>

#include "kemainwindow.h"
#include "zkactions.h"
#include "zkappinfo.h"
#include "zkexportcontrol.h"
#include "zkgrab.h"
#include "pwfileinput.h"
#include "zklabel.h"
#include "zklocalfilestorage.h"
#include "zkmediafixtures.h"
#include "zkmediaprobe.h"
#include "zkmodalanswer.h"
#include "zkmodalscript.h"
#include "zkplayercontrol.h"
#include "zkseekcontrol.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zksegmentlistwidget.h"
#include "zktabbar.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktimelinecontrol.h"
#include "zktimelinelabelpainter.h"
#include "zktimelinewidget.h"
#include "zkvideosplitterwidget.h"

// The main window's movie builder: the panel in the window, its live preview
// on the main player, the movie export opened by "Export Movie Builder
// Video", and closing the window while a movie export runs.

namespace {

const QString kExportQuestion = QStringLiteral(
    "Video export is running in background, if you close application\nthe conversion process will be aborted.\n"
    "Proceed?");
const QString kUnsavedQuestion =
    QStringLiteral("There are unsaved changes on current project.\nDo you want to save them?");

ZKExportControl *builderOf(KEMainWindow &window)
{
    return window.findChild<ZKExportControl *>(QStringLiteral("mw_export"));
}

ZKPlayerControl *frameOf(KEMainWindow &window)
{
    return window.findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"));
}

QAction *exportAction() { return ZKActions::action(ZKActions::ExportMovieBuilderVideo); }

void setChecked(int id, bool checked)
{
    if (QAction *action = ZKActions::action(id))
        action->setChecked(checked);
}

// A project file on the media whose labels get the segments given as
// (label index, start, end), opened in the window as a user opens one; the
// ids of the segments made, in that order.
QList<ZKProject::Id> makeProject(KEMainWindow &window, const QString &media,
                                 const QList<std::tuple<int, double, double>> &segments)
{
    static int files = 0;
    const QString path = ZKTest::scratchDir() + QStringLiteral("/builder-%1.klpr").arg(++files);
    QList<ZKProject::Id> ids;
    {
        ZKProject::Project project;
        project.setId(ZKProject::createId());
        project.setTitle(QStringLiteral("Movie builder"), false);
        project.resetWithEmptyTimeline();
        project.setVideoPath(media, false);
        ZKProject::Timeline *own = project.timelines()->currentUserTimeline();
        // In the order of the timeline's rows and the movie builder's tabs.
        QList<ZKProject::Label *> labels;
        for (const ZKProject::Id &labelId : project.timelines()->labelIds({own->owner().text()}))
            labels << own->label(labelId);
        for (const auto &[labelIndex, start, end] : segments) {
            ZKProject::Segment *segment = labels.at(labelIndex)->addSegment();
            segment->setStart(start, false);
            segment->setEnd(end, false);
            ids << segment->id();
        }
        ZKLocalFileStorage storage(path);
        if (!storage.save(&project, false))
            return {};
    }
    if (!window.loadProject(path))
        return {};
    return ids;
}

bool waitForMedia(KEMainWindow &window)
{
    return QTest::qWaitFor([&] { return window.project()->state()->mediaDuration() > 0.0; }, 30000);
}

// Whether the source time lies inside one of the segments.
bool insideOne(double time, const QList<QPair<double, double>> &ranges)
{
    for (const auto &range : ranges)
        if (time >= range.first - 0.05 && time <= range.second + 0.05)
            return true;
    return false;
}

// The local x in the widget of a source time of the timeline.
int timelineX(const ZKTimelineWidget *widget, double timeS)
{
    for (int x = 0; x < widget->width(); ++x)
        if (widget->timeAtGlobalPos(widget->mapToGlobal(QPoint(x, 0)).x()) >= timeS)
            return x;
    return -1;
}

// The local x in the strip of a movie time.
int stripX(const ZKSegmentListWidget *strip, double movieTimeS)
{
    for (int x = 0; x < strip->width(); ++x)
        if (strip->timeAt(x) >= movieTimeS)
            return x;
    return -1;
}

void mouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A running export of the movie builder's clips, started with action 25.
QPointer<ZKVideoSplitterWidget> startExport(const QString &outputPath)
{
    const int before = int(ZKVideoSplitterWidget::instances().size());
    ZKModalAnswer answer(ZKModalAnswer::chooseFile(outputPath));
    exportAction()->trigger();
    if (answer.count() != 1 || ZKVideoSplitterWidget::instances().size() != before + 1)
        return nullptr;
    return ZKVideoSplitterWidget::instances().last();
}

} // namespace

class TestKEMainWindowExport : public QObject
{
    Q_OBJECT

    QString m_media; // 40 s, indexed frames with a tone
    QString m_grabDir;

private slots:
    void initTestCase()
    {
        m_media = ZKTest::scratchDir() + QStringLiteral("/builder.mkv");
        QString log;
        QVERIFY2(ZKMediaFixtures::makeIndexedVideoWithAudio(m_media, 40.0, 25, 44100,
                                                            {QStringLiteral("-c:v"), QStringLiteral("ffv1"),
                                                             QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                                                            &log),
                 qPrintable(log));
    }

    void panelIsTheMovieBuilder()
    {
        KEMainWindow window;
        ZKExportControl *builder = builderOf(window);
        QVERIFY(builder);
        QCOMPARE(builder->parentWidget()->objectName(), QStringLiteral("pgWorking"));
        // No project: the movie export is off.
        QVERIFY(!exportAction()->isEnabled());

        const QList<ZKProject::Id> ids = makeProject(window, m_media, {{0, 2.0, 4.0}, {0, 6.0, 9.0}});
        QVERIFY(waitForMedia(window));
        // The panel shows the open project: the first label's segments.
        QCOMPARE(builder->segmentList()->segmentIds(), ids);
        QCOMPARE(builder->clips().size(), 2);
        QVERIFY(exportAction()->isEnabled());
        // An empty custom preset turns the movie export off, the label back on.
        builder->onAddClicked();
        QVERIFY(builder->clips().isEmpty());
        QVERIFY(!exportAction()->isEnabled());
        builder->tabBar()->setCurrentIndex(0);
        QVERIFY(exportAction()->isEnabled());

        // A project opened on an empty preset keeps the export off, although
        // opening a valid project turns every other action on.
        window.onCloseProject(false);
        QVERIFY(!exportAction()->isEnabled());
        makeProject(window, m_media, {});
        QVERIFY(window.project()->isValid());
        QVERIFY(ZKActions::action(ZKActions::SaveProject)->isEnabled());
        QVERIFY(builder->clips().isEmpty());
        QVERIFY(!exportAction()->isEnabled());
    }

    void newProjectGetsItsPresets()
    {
        KEMainWindow window;
        makeProject(window, m_media, {{0, 2.0, 4.0}});
        QVERIFY(waitForMedia(window));
        window.project()->state()->setSavedChecksum(window.project()->checksum(false));
        ZKModalAnswer answer([](QWidget *modal) {
            modal->findChild<QLineEdit *>(QStringLiteral("le_title"))->setText(QStringLiteral("Fresh"));
            modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        });
        window.onNewProject();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(window.project()->title(), QStringLiteral("Fresh"));
        // One tab per label of the new timeline, one per segment group; the
        // first label's preset is shown, empty, and there is nothing to export.
        ZKExportControl *builder = builderOf(window);
        const ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
        QCOMPARE(builder->tabBar()->count(), int(own->labels().size() + own->segmentGroupIds().size()));
        QCOMPARE(builder->tabBar()->currentIndex(), 0);
        QVERIFY(builder->segmentList()->segmentIds().isEmpty());
        QVERIFY(!exportAction()->isEnabled());
    }

    // File > Open Project of a project with labels and custom presets, then
    // of one without a timeline of the user's own (two users' timelines,
    // edited as nobody): the panel shows no tab, no clip and nothing to
    // export, as a fresh start with the second file does; it had kept the
    // first project's tabs.
    void nothingOfThePreviousProjectStays()
    {
        const QString first = ZKTest::scratchDir() + QStringLiteral("/builder-first.klpr");
        const QString second = ZKTest::scratchDir() + QStringLiteral("/builder-second.klpr");
        {
            ZKProject::Project project;
            project.setId(ZKProject::createId());
            project.setTitle(QStringLiteral("First"), false);
            project.resetWithEmptyTimeline();
            project.setVideoPath(m_media, false);
            ZKProject::Timeline *own = project.timelines()->currentUserTimeline();
            const QList<ZKProject::Id> labelIds = project.timelines()->labelIds({});
            own->label(labelIds.at(1))->setName(QStringLiteral("Renamed"));
            for (const double start : {2.0, 6.0}) {
                ZKProject::Segment *segment = own->label(labelIds.at(0))->addSegment();
                segment->setStart(start, false);
                segment->setEnd(start + 2.0, false);
            }
            QVERIFY(ZKLocalFileStorage(first).save(&project, false));
        }
        {
            ZKProject::Project project;
            project.setId(ZKProject::createId());
            project.setTitle(QStringLiteral("Second"), false);
            project.setVideoPath(m_media, false);
            QList<ZKProject::Id> ids;
            for (const QString &owner : {QStringLiteral("anna"), QStringLiteral("bob")}) {
                auto *timeline = new ZKProject::Timeline;
                timeline->setId(ZKProject::createId());
                timeline->setOwner(ZKProject::Id(owner));
                timeline->createDefaultLabels();
                ZKProject::Segment *segment = timeline->labels().first()->addSegment();
                segment->setStart(3.0, false);
                segment->setEnd(5.0, false);
                project.timelines()->addTimeline(timeline, false);
                ids << timeline->id();
            }
            project.setTimelineIds(ids);
            QVERIFY(ZKLocalFileStorage(second).save(&project, false));
        }

        KEMainWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setChecked(ZKActions::MovieBuilder, true);
        window.updateViewsState();
        ZKExportControl *builder = builderOf(window);
        ZKSegmentListWidget *strip = builder->segmentList();
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(first));
            ZKActions::action(ZKActions::OpenProject)->trigger();
            QCOMPARE(answer.count(), 1);
        }
        QCOMPARE(window.project()->title(), QStringLiteral("First"));
        QVERIFY(waitForMedia(window));
        QStringList tabs;
        for (int i = 0; i < builder->tabBar()->count(); ++i)
            tabs << builder->tabBar()->tabText(i);
        QCOMPARE(tabs, QStringList({"Label 1", "Label 3", "Label 4", "Renamed", "Custom 1", "Custom 2"}));
        QCOMPARE(builder->clips().size(), 2);
        QVERIFY(exportAction()->isEnabled());

        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(second));
            ZKActions::action(ZKActions::OpenProject)->trigger();
            QCOMPARE(answer.count(), 1);
        }
        QCOMPARE(window.project()->title(), QStringLiteral("Second"));
        QVERIFY(waitForMedia(window));
        QVERIFY(!window.project()->timelines()->currentUserTimeline());
        QCOMPARE(builder->tabBar()->count(), 0);
        QVERIFY(builder->currentPresetName().isEmpty());
        QVERIFY(strip->entries().isEmpty());
        QVERIFY(builder->clips().isEmpty());
        // Nothing dropped on it could be kept.
        QVERIFY(strip->isReadOnly());
        QVERIFY(!exportAction()->isEnabled());
        QVERIFY(builder->findChild<QLabel *>(QStringLiteral("la_duration"))->text().isEmpty());
        ZKTest::grabWidget(builder, QStringLiteral("mwbuilder-no-own-timeline-after-another-project"));

        // As a fresh start with the second file.
        KEMainWindow fresh;
        QVERIFY(fresh.loadProject(second));
        QCOMPARE(builderOf(fresh)->tabBar()->count(), 0);
        QVERIFY(builderOf(fresh)->segmentList()->entries().isEmpty());
    }

    // The save dialogs of the movie builder export, the raw-data export, the
    // timeline export and the transcript exports offer the project's title,
    // with their extension.
    void saveDialogsOfferTheTitle_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("offered");
        QTest::newRow("movie builder") << "movie" << "Movie builder.webm";
        QTest::newRow("raw data") << "raw data" << "Movie builder.csv";
        QTest::newRow("timeline") << "timeline" << "Movie builder.kltl";
        QTest::newRow("transcript CSV") << "transcript csv" << "Movie builder.csv";
        QTest::newRow("transcript XLSX") << "transcript xlsx" << "Movie builder.xlsx";
    }
    void saveDialogsOfferTheTitle()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, offered);
        KEMainWindow window;
        makeProject(window, m_media, {{0, 2.0, 4.0}});
        QVERIFY(waitForMedia(window));

        QString name;
        ZKModalScript script;
        const auto noteAndCancel = [&name](QWidget *modal) {
            if (auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name = edit->text();
            static_cast<QDialog *>(modal)->reject();
        };
        if (dialog == QLatin1String("raw data")) {
            // The file dialog opens from the raw-data dialog's file field.
            script.add(QStringLiteral("ZKExportStatsDlg"), [](QWidget *modal) {
                ZKModalScript::later(modal, [modal] {
                    modal->findChild<PWFileInput *>(QStringLiteral("mw_outfile"))->showDialog();
                    static_cast<QDialog *>(modal)->reject();
                });
            });
        }
        script.add(QStringLiteral("QFileDialog"), noteAndCancel);
        if (dialog == QLatin1String("movie"))
            exportAction()->trigger();
        else if (dialog == QLatin1String("raw data"))
            window.onExportStatsTriggered();
        else if (dialog == QLatin1String("transcript csv"))
            ZKActions::action(ZKActions::ExportTranscriptCSV)->trigger();
        else if (dialog == QLatin1String("transcript xlsx"))
            ZKActions::action(ZKActions::ExportTranscriptExcel)->trigger();
        else
            window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"))->onSaveClicked();
        QTRY_VERIFY(script.isDone());
        QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
        QCOMPARE(name, offered);
    }

    void exportActionOpensOneFileDialog()
    {
        KEMainWindow window;
        makeProject(window, m_media, {{0, 2.0, 4.0}});
        QVERIFY(waitForMedia(window));
        QVERIFY(exportAction()->isEnabled());
        // One dialog per trigger; cancelling it opens no export window.
        ZKModalAnswer answer(ZKModalAnswer::cancelFileDialog(), 5);
        exportAction()->trigger();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.className(), QStringLiteral("QFileDialog"));
        QVERIFY(ZKVideoSplitterWidget::instances().isEmpty());
    }

    void livePreviewOnThePlayer()
    {
        KEMainWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setChecked(ZKActions::MovieBuilder, true);
        window.updateViewsState();
        const QList<ZKProject::Id> ids = makeProject(window, m_media, {{0, 2.0, 4.0}, {0, 10.0, 12.0}});
        QVERIFY(waitForMedia(window));
        ZKExportControl *builder = builderOf(window);
        ZKPlayerControl *frame = frameOf(window);
        auto *playButton = frame->findChild<QWidget *>(QStringLiteral("btn_pause"));
        ZKSeekControl *seek = frame->seekControl();
        ZKTimelineWidget *timeline = window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"))->timelineWidget();
        ZKProject::State *state = window.project()->state();
        QTRY_VERIFY_WITH_TIMEOUT(playButton->isVisible(), 20000);
        QVERIFY(seek->isEnabled());
        QVERIFY(builder->isVisible());
        ZKTest::grabWidget(&window, QStringLiteral("mwbuilder-window-movie-builder"));

        // The play button of the panel starts the preview.
        QSignalSpy stateChanges(state, &ZKProject::State::changed);
        mouse(builder, QEvent::MouseButtonPress, builder->playButtonRect().center(), Qt::LeftButton, Qt::LeftButton);
        mouse(builder, QEvent::MouseButtonRelease, builder->playButtonRect().center(), Qt::LeftButton, Qt::NoButton);
        QVERIFY(builder->isPlaying());
        QVERIFY(state->isExportPlaybackActive());
        QVERIFY(!stateChanges.isEmpty());
        QVERIFY(!playButton->isVisible());
        QVERIFY(!seek->isEnabled());
        // The clip entered is highlighted on the timeline.
        QCOMPARE(timeline->highlightedSegmentId(), ids.at(0));
        // The player runs inside the clips only.
        const QList<QPair<double, double>> ranges{{2.0, 4.0}, {10.0, 12.0}};
        QTRY_VERIFY_WITH_TIMEOUT(!window.player()->isPaused() && insideOne(window.player()->position(), ranges)
                                     && window.player()->position() > 2.2,
                                 20000);
        const QImage during = ZKTest::grabWidget(&window, QStringLiteral("mwbuilder-window-live-preview"));
        const QImage seekDuring = seek->grab().toImage();
        QCOMPARE(seekDuring.pixelColor(seekDuring.width() - 3, seekDuring.height() / 2), QColor(Qt::darkGray));
        QVERIFY(!during.isNull());

        // Pressed again, it stops: the player frame is back to normal.
        mouse(builder, QEvent::MouseButtonPress, builder->playButtonRect().center(), Qt::LeftButton, Qt::LeftButton);
        mouse(builder, QEvent::MouseButtonRelease, builder->playButtonRect().center(), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!builder->isPlaying());
        QVERIFY(!state->isExportPlaybackActive());
        QVERIFY(playButton->isVisible());
        QVERIFY(seek->isEnabled());
        QVERIFY(timeline->highlightedSegmentId().isEmpty());
        const QImage seekAfter = seek->grab().toImage();
        QVERIFY(seekAfter.pixelColor(seekAfter.width() - 3, seekAfter.height() / 2) != QColor(Qt::darkGray));
    }

    void closingWithARunningExport_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("closes");
        QTest::newRow("No") << QList<int>{QMessageBox::No} << false;
        QTest::newRow("Yes, then Cancel") << QList<int>{QMessageBox::Yes, QMessageBox::Cancel} << false;
        QTest::newRow("Yes, then Discard") << QList<int>{QMessageBox::Yes, QMessageBox::Discard} << true;
    }
    void closingWithARunningExport()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, closes);
        // Thirty clips: the export runs ffmpeg thirty-one times, long enough
        // to be running through the questions.
        QList<std::tuple<int, double, double>> segments;
        for (int i = 0; i < 30; ++i)
            segments << std::make_tuple(0, 1.0 * i, 1.0 * i + 0.8);
        const QString output = ZKTest::scratchDir() + QStringLiteral("/closing.webm");
        QFile::remove(output);
        {
            KEMainWindow window;
            window.resize(1024, 700);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            makeProject(window, m_media, segments);
            QVERIFY(waitForMedia(window));
            QCOMPARE(builderOf(window)->clips().size(), 30);
            // The project has changes that were not saved.
            window.project()->setTitle(QStringLiteral("Movie builder, renamed"));
            QVERIFY(window.hasUnsavedChanges());
            QPointer<ZKVideoSplitterWidget> dialog = startExport(output);
            QVERIFY(dialog);
            QVERIFY(dialog->isRunning());

            ZKModalScript script;
            QString title;
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
            for (int answer : answers) {
                const ZKModalScript::Step click = ZKModalScript::clickStandardButton(answer);
                script.add(QStringLiteral("QMessageBox"), [&, click](QWidget *modal) {
                    if (title.isEmpty()) {
                        auto *box = qobject_cast<QMessageBox *>(modal);
                        title = box->windowTitle();
                        defaultButton = box->standardButton(box->defaultButton());
                        ZKTest::grabWidget(box, QStringLiteral("mwbuilder-close-export-question"));
                    }
                    click(modal);
                });
            }
            const bool closed = window.close();
            QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
            QVERIFY(script.isDone());
            QStringList expected{QStringLiteral("QMessageBox|") + kExportQuestion};
            if (answers.size() > 1)
                expected << QStringLiteral("QMessageBox|") + kUnsavedQuestion;
            QCOMPARE(script.seen(), expected);
            // The export question: titled with the program's name, No by default.
            QCOMPARE(title, appDisplayName());
            QCOMPARE(defaultButton, QMessageBox::No);
            QCOMPARE(closed, closes);
            QCOMPARE(window.isVisible(), !closes);
            if (!closes) {
                // The export goes on as if nothing had been asked.
                QVERIFY(dialog);
                QVERIFY(dialog->isRunning());
                QVERIFY(dialog->isVisible());
                dialog->stopConversion(true);
            } else {
                // The export stopped and its window went.
                QVERIFY(!dialog || !dialog->isRunning());
            }
            QTRY_VERIFY_WITH_TIMEOUT(ZKVideoSplitterWidget::instances().isEmpty(), 20000);
            QVERIFY(!dialog);
        }
        // A stopped export leaves no output.
        QVERIFY(!QFile::exists(output));
    }

    void windowGoesWithARunningExport()
    {
        QList<std::tuple<int, double, double>> segments;
        for (int i = 0; i < 20; ++i)
            segments << std::make_tuple(0, 1.0 * i, 1.0 * i + 0.8);
        const QString output = ZKTest::scratchDir() + QStringLiteral("/teardown.webm");
        QFile::remove(output);
        QPointer<ZKVideoSplitterWidget> dialog;
        {
            KEMainWindow window;
            makeProject(window, m_media, segments);
            QVERIFY(waitForMedia(window));
            dialog = startExport(output);
            QVERIFY(dialog);
            QVERIFY(dialog->isRunning());
        }
        // Its export window went with it, and the export with the window.
        QVERIFY(!dialog);
        QVERIFY(ZKVideoSplitterWidget::instances().isEmpty());
        QVERIFY(!QFile::exists(output));
    }

    void closingWithoutExportAsksOnlyAboutChanges()
    {
        KEMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        makeProject(window, m_media, {{0, 2.0, 4.0}});
        window.project()->setTitle(QStringLiteral("Movie builder, renamed"));
        ZKModalScript script;
        script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Cancel));
        QVERIFY(!window.close());
        QCOMPARE(script.seen(), QStringList{QStringLiteral("QMessageBox|") + kUnsavedQuestion});
    }

    // A user builds a custom preset from segments of the timelines, puts the
    // clips in order, previews the movie on the player and exports it.
    void userStory()
    {
        KEMainWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int id : {ZKActions::MovieBuilder, ZKActions::Labels})
            setChecked(id, true);
        window.updateViewsState();
        // Three segments on two labels: 2-4 s, 8-9 s and 14-17 s.
        const QList<ZKProject::Id> ids = makeProject(window, m_media, {{0, 2.0, 4.0}, {0, 8.0, 9.0}, {1, 14.0, 17.0}});
        QVERIFY(waitForMedia(window));
        ZKExportControl *builder = builderOf(window);
        ZKSegmentListWidget *strip = builder->segmentList();
        auto *timelineControl = window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"));
        ZKTimelineWidget *timeline = timelineControl->timelineWidget();
        timelineControl->zoomTimelineToFit();
        QTRY_VERIFY_WITH_TIMEOUT(timeline->isVisible() && timeline->width() > 300 && timeline->painters().size() >= 2,
                                 20000);

        // A new custom preset: empty, editable, nothing to export.
        builder->onAddClicked();
        const QString preset = builder->currentPresetName();
        QVERIFY(preset.startsWith(QStringLiteral("Custom ")));
        QVERIFY(strip->segmentIds().isEmpty());
        QVERIFY(!exportAction()->isEnabled());

        // Drags from the timeline reach the strip as the platform hands them
        // over: with the timeline's data and the timeline as source.
        strip->setDragSourceReader([](const QDropEvent *event) -> QObject * {
            return event->mimeData() ? event->mimeData()->property("kelvaneSource").value<QObject *>() : nullptr;
        });
        QPoint dropAt;
        int drags = 0;
        timeline->setDragRunner([&](QDrag *drag) -> Qt::DropAction {
            ++drags;
            drag->mimeData()->setProperty("kelvaneSource", QVariant::fromValue<QObject *>(drag->source()));
            const Qt::DropActions actions = drag->supportedActions();
            QDragEnterEvent enter(dropAt, actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(strip, &enter);
            if (!enter.isAccepted())
                return Qt::IgnoreAction;
            QDragMoveEvent move(dropAt, actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(strip, &move);
            QDropEvent drop(QPointF(dropAt), actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(strip, &drop);
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        });
        const auto dragSegment = [&](int labelIndex, double timeS) {
            const ZKProject::TimelineGroup *group = window.project()->timelines();
            const QList<ZKProject::Id> labelIds = group->labelIds({group->currentUserTimeline()->owner().text()});
            const ZKTimelineLabelPainter *row = timeline->painterOfLabel(labelIds.at(labelIndex));
            QVERIFY(row);
            const QPoint press(timelineX(timeline, timeS), row->rect().center().y());
            QVERIFY(press.x() > 0);
            // Hovered, pressed, and the first move starts the drag; the
            // pointer does not move the segment along the timeline first.
            mouse(timeline, QEvent::MouseMove, press, Qt::NoButton, Qt::NoButton);
            mouse(timeline, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
            mouse(timeline, QEvent::MouseMove, press, Qt::NoButton, Qt::LeftButton);
            mouse(timeline, QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
        };
        // The 14-17 s segment first, then the 2-4 s one dropped after it and
        // the 8-9 s one dropped before both.
        dropAt = QPoint(strip->width() - 5, strip->height() / 2);
        dragSegment(1, 15.5);
        QCOMPARE(drags, 1);
        QCOMPARE(strip->segmentIds(), QList<ZKProject::Id>({ids.at(2)}));
        dropAt = QPoint(strip->width() - 5, strip->height() / 2);
        dragSegment(0, 3.0);
        QCOMPARE(strip->segmentIds(), QList<ZKProject::Id>({ids.at(2), ids.at(0)}));
        dropAt = QPoint(stripX(strip, 0.5), strip->height() / 2);
        dragSegment(0, 8.5);
        QCOMPARE(drags, 3);
        QCOMPARE(strip->segmentIds(), QList<ZKProject::Id>({ids.at(1), ids.at(2), ids.at(0)}));
        QVERIFY(exportAction()->isEnabled());
        // Dragging them out left the timeline as it was.
        const ZKProject::TimelineGroup *group0 = window.project()->timelines();
        QCOMPARE(group0->segment(ids.at(0))->start(), 2.0);
        QCOMPARE(group0->segment(ids.at(1))->end(), 9.0);
        QCOMPARE(group0->segment(ids.at(2))->start(), 14.0);

        // Reordered on the strip: the 8-9 s clip (movie 0-1 s) goes to the end.
        const int y = strip->contentRect().center().y();
        mouse(strip, QEvent::MouseButtonPress, QPoint(stripX(strip, 0.5), y), Qt::LeftButton, Qt::LeftButton);
        mouse(strip, QEvent::MouseMove, QPoint(stripX(strip, 5.8), y), Qt::NoButton, Qt::LeftButton);
        mouse(strip, QEvent::MouseButtonRelease, QPoint(stripX(strip, 5.8), y), Qt::LeftButton, Qt::NoButton);
        const QList<ZKProject::Id> order{ids.at(2), ids.at(0), ids.at(1)};
        QCOMPARE(strip->segmentIds(), order);
        // The preset keeps the order in its segment group.
        ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
        ZKProject::SegmentGroup *group = nullptr;
        for (const ZKProject::Id &groupId : own->segmentGroupIds())
            if (own->segmentGroup(groupId)->name() == preset)
                group = own->segmentGroup(groupId);
        QVERIFY(group);
        QCOMPARE(group->segmentIds(), order);
        QTRY_VERIFY(builder->tabBar()->updatesEnabled());
        ZKTest::grabWidget(&window, QStringLiteral("mwbuilder-userstory-preset"));

        // The preview plays the clips in that order on the player: first 14-17 s.
        builder->startPlayback();
        QTRY_VERIFY_WITH_TIMEOUT(window.player()->position() >= 14.2 && window.player()->position() <= 17.1, 20000);
        QVERIFY(!frameOf(window)->seekControl()->isEnabled());
        ZKTest::grabWidget(&window, QStringLiteral("mwbuilder-userstory-preview"));
        builder->stopPlayback();
        QVERIFY(frameOf(window)->seekControl()->isEnabled());

        // Exported with "Export Movie Builder Video".
        const QString output = ZKTest::scratchDir() + QStringLiteral("/story.webm");
        QFile::remove(output);
        QPointer<ZKVideoSplitterWidget> dialog = startExport(output);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("la_preset"))->text(), preset);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("la_prjTitle"))->text(), QStringLiteral("Movie builder"));
        auto *status = dialog->findChild<QLabel *>(QStringLiteral("la_status"));
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Done"), 180000);
        ZKTest::grabWidget(dialog, QStringLiteral("mwbuilder-userstory-export-done"));
        QVERIFY(QFile::exists(output));
        // 3 s + 2 s + 1 s of movie.
        const double duration = ZKTest::ffprobeDuration(output);
        QVERIFY2(std::abs(duration - 6.0) < 0.5, qPrintable(QString::number(duration)));
        dialog->close();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
    }
};

QTEST_MAIN(TestKEMainWindowExport)
#include "tst_kemainwindowexport.moc"
