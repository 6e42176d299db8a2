/*
 * Shared setup for the transcription panel tests. Each TranscriptFixture re-creates the global
 * actions and enables every one of them. It makes "me" the active user and adds one timeline for
 * "me" and one for "bob" to its own project. A test adds utterances with addUtterance, then calls
 * show, which builds the panel on the project's timeline group, fills the transcript and waits
 * until the window is active; view, model, cell and child all reach into that panel, so they need
 * show first. TestZKTranscriptionControl declares the test slots grouped by topic: panel workflow,
 * loop, context menu, exports and the CSV round trip.
 */
#pragma once

#include <QtTest>

#include "zkactions.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktranscriptioncontrol.h"
#include "zktranscriptmodel.h"
#include "zktranscriptview.h"
#include "zkutterance.h"

#include <memory>

// The active user "me" owns "tme", "bob" owns "tbob"; the panel is a shown
// top-level window. Every fixture starts from freshly set actions.
struct TranscriptFixture
{
    ZKProject::Project project;
    // mine and bobs point at the timelines handed to this project's timeline group in the
    // constructor; tests use them to add utterances and to check what changed.
    ZKProject::Timeline *mine = nullptr;
    ZKProject::Timeline *bobs = nullptr;
    // Stays null until show() runs; view(), model(), cell() and child() dereference it without a
    // check.
    std::unique_ptr<ZKTranscriptionControl> control;

    TranscriptFixture()
    {
        ZKActions::createActions(true);
        // With every action enabled, each test sees only what the panel itself disables, as the
        // loop tests check for EnableLooping before transcribing starts.
        for (ZKActions::Action *action : ZKActions::actions())
            action->setEnabled(true);
        // Set before the timelines are added, so "tme" belongs to the current user from the start.
        state()->setActiveUser(QStringLiteral("me"), false);
        mine = addTimeline("tme", "me");
        bobs = addTimeline("tbob", "bob");
    }

    // Destroys the panel first, while the project it was given through setProject still exists.
    ~TranscriptFixture() { control.reset(); }

    ZKProject::State *state() { return project.state(); }
    ZKProject::TimelineGroup *timelines() { return project.timelines(); }

    ZKProject::Timeline *addTimeline(const char *id, const char *owner)
    {
        auto *timeline = new ZKProject::Timeline;
        timeline->setId(ZKProject::Id(id));
        timeline->setOwner(ZKProject::Id(owner));
        project.timelines()->addTimeline(timeline, false);
        return timeline;
    }

    // Static so a test can fill any timeline, including ones added later; the speaker defaults to
    // empty.
    static ZKProject::Utterance *addUtterance(ZKProject::Timeline *timeline, const QString &id, double start,
                                              double end, const QString &text, const QString &speaker = {})
    {
        ZKProject::Utterance *utterance = timeline->addUtterance(ZKProject::Id(id));
        utterance->setStart(start);
        utterance->setEnd(end);
        utterance->setText(text);
        utterance->setSpeaker(speaker);
        return utterance;
    }

    // Builds and shows the panel on the project.
    bool show(const QSize &size = QSize(900, 400))
    {
        control = std::make_unique<ZKTranscriptionControl>();
        control->resize(size);
        control->setProject(timelines());
        // Filled before the window is shown, so the rows exist as soon as the panel is visible;
        // the result of qWaitForWindowActive is returned for the caller's QVERIFY.
        control->updateTranscript();
        control->show();
        control->activateWindow();
        return QTest::qWaitForWindowActive(control.get());
    }

    ZKTranscriptView *view() { return control->transcriptView(); }
    ZKTranscriptModel *model() { return view()->transcriptModel(); }
    // Takes a column id, not a position: columnPosition turns it into the model column, so tests
    // do not depend on the column order.
    QModelIndex cell(int row, int columnId) { return model()->index(row, view()->columnPosition(columnId)); }

    static QAction *action(int id) { return ZKActions::action(id); }
    // Goes through the checkable action, the same path as the toolbar, so the panel reacts as it
    // would to the user.
    static void setTranscribing(bool on) { action(ZKActions::EnableTranscribing)->setChecked(on); }

    template<typename T>
    T *child(const char *name)
    {
        T *widget = control->findChild<T *>(QString::fromLatin1(name));
        // Callers use the result directly, so this warning is what names the object name a test
        // looked for and did not find.
        if (!widget)
            qWarning("missing child %s", name);
        return widget;
    }

    // The utterances of a timeline by start.
    static QList<ZKProject::Utterance *> sorted(const ZKProject::Timeline *timeline)
    {
        // Sorts a local list with lessByStart; the timeline's own order is left as it is.
        QList<ZKProject::Utterance *> utterances = timeline->utterances();
        std::sort(utterances.begin(), utterances.end(), ZKProject::Utterance::lessByStart);
        return utterances;
    }
};

// Each slot ending in _data supplies the rows for the slot of the same name, which QTest runs once
// per row.
class TestZKTranscriptionControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Panel and transcribing workflow.
    void form();
    void startOpensTheSpeakerEditor();
    void transcribeEndToEnd();
    void startAndFinishAlternate();
    void startsAndFinishesTooCloseTogether();
    void tabFromTheLastTextWraps();
    void moveEditFocus_data();
    void moveEditFocus();
    void playbackRows_data();
    void playbackRows();
    void unchangedPositionDoesNothing();
    void scrollWithPlayback();
    void showOnVideo();
    void importMergesOnce();
    void importWaitPairs_data();
    void importWaitPairs();
    void looks();
    void barRowsFollowTheWidthAtOnce_data();
    void barRowsFollowTheWidthAtOnce();

    // Loop.
    void loopStartsAtThePosition_data();
    void loopStartsAtThePosition();
    void loopAdvance();
    void loopDurationKeepsTheStart();
    void loopComesBackWithTranscribing();
    void loopDuringPreview();
    void finishAfterTheLoopWrapped_data();
    void finishAfterTheLoopWrapped();

    // Context menu.
    void menuEntries_data();
    void menuEntries();
    void menuRemoveOwnOnly();
    void menuHideAndUnhide();
    void menuAuthorsClearAll();
    void menuPlayFromHere();
    void menuCopies();
    void menuSwitches();
    void menuPopup();

    // Exports.
    void csvExample();
    void csvFields_data();
    void csvFields();
    void csvSelectionOrder();
    void csvWithoutOwnTimeline();
    void csvExportFile();
    void xlsxWorkbook();
    void xlsxEmpty();
    void xlsxKeepsAnEarlierFileOnFailure();
    void exportsOnAFullDisk_data();
    void exportsOnAFullDisk();
    void htmlTable();
    void htmlCellText_data();
    void htmlCellText();
    void plainTextTable();
    void clipboardCopies();

    // CSV export read back by the import.
    void csvRoundTrip_data();
    void csvRoundTrip();
    void ownExportIsGuessed_data();
    void ownExportIsGuessed();
    void importNotesUtterancesAfterTheVideo();
};
