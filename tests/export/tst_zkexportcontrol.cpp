/*
 * Checks the export panel: presets shown as tabs (label tabs first, then custom segment groups),
 * the segment strip of the current tab, adding and removing presets, adding presets to a workshop
 * bin, and a live preview paced by a clock the test sets. Model builds a project with timelines of
 * alice and bob, where alice is active and is the only displayed user. Helpers read tab texts and
 * the strip's ids, choose popup menu entries from a zero timer and send raw mouse events. The
 * panel's state is read back through its tab bar, its segment list and the global export action,
 * which initTestCase creates.
 */
#include <QtTest>

#include "zkactions.h"
#include "zkexportbin.h"
#include "zkexportcontrol.h"
#include "zkgrab.h"
#include "zklabel.h"
#include "zkmodalanswer.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zksegmentlistwidget.h"
#include "zktabbar.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zkvideoplayer.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>

using namespace ZKProject;

namespace {

// A project with timelines of alice (the active user) and bob.
struct Model
{
    // The project file path and online id set here come back in the workshop entries of
    // workshopEntries.
    Model()
    {
        project.setId(Id("prj-1"));
        project.setTitle(QStringLiteral("Playground"), false);
        project.setOnlineId(77);
        project.state()->setActiveUser(QStringLiteral("alice"), false);
        project.state()->setProjectFilePath(QStringLiteral("/tmp/playground.kel"), false);
        // One timeline per owner, with id "<owner>-tl"; timeline() looks a timeline up by the same
        // scheme.
        for (const char *owner : {"alice", "bob"}) {
            auto *timeline = new Timeline;
            timeline->setId(Id(QString::fromLatin1(owner) + "-tl"));
            timeline->setOwner(Id(owner));
            project.timelines()->addTimeline(timeline);
        }
        // Only alice is displayed. labelPreset shows that displaying bob adds his segments to a
        // label preset.
        project.state()->setDisplayedTimelineUsers({QStringLiteral("alice")});
    }

    Timeline *timeline(const QString &owner) const { return project.timelines()->timeline(Id(owner + "-tl")); }

    Label *addLabel(const QString &owner, const QString &id, const QString &name, int sortOrder)
    {
        Label *label = timeline(owner)->addLabel(Id(id));
        label->setName(name, false);
        label->setSortOrder(sortOrder, false);
        label->setColor(QColor(30, 90, 200), false);
        return label;
    }
    static Segment *add(Label *label, const QString &id, double start, double end)
    {
        Segment *segment = label->addSegment(Id(id));
        segment->setStart(start, false);
        segment->setEnd(end, false);
        return segment;
    }
    // Groups always go into alice's timeline. The ids may name segments that do not exist, as
    // "gone" does in workshopEntries.
    SegmentGroup *addGroup(const QString &id, const QString &name, const QStringList &segmentIds = {})
    {
        SegmentGroup *group = timeline("alice")->addSegmentGroup(Id(id));
        group->setName(name);
        QList<Id> ids;
        for (const QString &segmentId : segmentIds)
            ids << Id(segmentId);
        group->setSegmentIds(ids);
        return group;
    }

    Project project;
};

QStringList tabTexts(const ZKExportControl &panel)
{
    QStringList texts;
    for (int i = 0; i < panel.tabBar()->count(); ++i)
        texts << panel.tabBar()->tabText(i);
    return texts;
}

// Ids in the strip's order, which is what the tests compare.
QStringList listed(const ZKExportControl &panel)
{
    QStringList texts;
    for (const Id &id : panel.segmentList()->segmentIds())
        texts << id.text();
    return texts;
}

int tabIndex(const ZKExportControl &panel, const QString &text) { return tabTexts(panel).indexOf(text); }

// Triggers the entry of the next popup menu whose text is given.
void chooseMenuEntry(const QString &text, bool *found)
{
    // Call this before the call that opens the menu, since that call blocks. The zero timer runs
    // inside the menu's loop, and QTRY waits up to 10 s for the popup. found tells whether the
    // entry existed; without it the menu is only closed.
    QTimer::singleShot(0, [text, found] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), 10000);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == text)
                chosen = action;
        *found = chosen != nullptr;
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
}

void mouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The global position comes from mapToGlobal. Sending the event directly lets a move carry a
    // held left button, which the drag in editedPresetStored needs.
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class TestZKExportControl : public QObject
{
    Q_OBJECT

private slots:
    // Creates the shared actions, whose ExportMovieBuilderVideo state several tests read.
    void initTestCase() { ZKActions::createActions(); }

    void tabOrder_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("tabs");
        // Numbered names sort by number, so 10 comes after 2. Both orders of Alpha and Beta give
        // the same tabs, so the tab order does not follow insertion.
        QTest::newRow("numbered") << QStringList{"Custom 2", "Custom 10", "Custom 1"}
                                  << QStringList{"Walk", "Custom 1", "Custom 2", "Custom 10"};
        QTest::newRow("named") << QStringList{"Beta", "Alpha"} << QStringList{"Walk", "Beta", "Alpha"};
        QTest::newRow("named reversed") << QStringList{"Alpha", "Beta"} << QStringList{"Walk", "Beta", "Alpha"};
    }
    void tabOrder()
    {
        QFETCH(QStringList, groups);
        QFETCH(QStringList, tabs);
        Model model;
        model.addLabel("alice", "walk", "Walk", 0);
        for (int i = 0; i < groups.size(); ++i)
            model.addGroup(QStringLiteral("g%1").arg(i), groups.at(i));
        ZKExportControl panel;
        panel.setProject(&model.project);
        QCOMPARE(tabTexts(panel), tabs);
        QCOMPARE(panel.tabBar()->currentIndex(), 0);
        QCOMPARE(panel.currentPresetName(), QStringLiteral("Walk"));
        // A label tab's data carries the label id, with a prefix.
        QCOMPARE(panel.tabBar()->tabData(0).toString(), QStringLiteral("lblwalk"));
        // A label preset cannot be edited in the strip.
        QVERIFY(panel.segmentList()->isReadOnly());
    }

    void addPreset()
    {
        Model model;
        model.addGroup("g1", "Custom 1");
        model.addGroup("g3", "Custom 3");
        ZKExportControl panel;
        panel.setProject(&model.project);
        // The new preset takes the lowest free number: with 1 and 3 taken it is Custom 2, and the
        // next one is Custom 4.
        panel.onAddClicked();
        QCOMPARE(tabTexts(panel), QStringList({"Custom 1", "Custom 2", "Custom 3"}));
        QCOMPARE(panel.currentPresetName(), QStringLiteral("Custom 2"));
        // A custom preset's strip is editable, and the new group is stored in alice's timeline.
        QVERIFY(!panel.segmentList()->isReadOnly());
        QCOMPARE(model.timeline("alice")->segmentGroups().size(), 3);
        // The tab bar's add button does the same.
        emit panel.tabBar()->addButtonClicked();
        QCOMPARE(panel.currentPresetName(), QStringLiteral("Custom 4"));
    }

    void removeKeepsIndex()
    {
        Model model;
        Label *label = model.addLabel("alice", "walk", "Walk", 0);
        Model::add(label, "a", 0, 4);
        Model::add(label, "b", 10, 12);
        model.addGroup("g1", "Custom 1", {"a"});
        model.addGroup("g2", "Custom 2", {"b"});
        model.addGroup("g3", "Custom 3", {"a", "b"});
        ZKExportControl panel;
        panel.setProject(&model.project);
        panel.tabBar()->setCurrentIndex(tabIndex(panel, "Custom 2"));
        QCOMPARE(listed(panel), QStringList({"b"}));
        // The modal answer clicks answerButton on the confirm box, and the menu entry is chosen
        // from the timer. count 1 shows exactly one box was asked.
        auto removeFromMenu = [&](const QString &name, int answerButton) {
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(answerButton));
            bool found = false;
            chooseMenuEntry(QStringLiteral("Remove '%1'").arg(name), &found);
            panel.onTabRightClicked(tabIndex(panel, name));
            QVERIFY(found);
            QCOMPARE(answer.count(), 1);
            QCOMPARE(answer.windowTitle(), QStringLiteral("Confirm"));
            QCOMPARE(answer.text(), QStringLiteral("Are you sure that you want to remove \"%1\"").arg(name));
        };
        removeFromMenu("Custom 2", QMessageBox::Yes);
        // Removal through the tab menu rebuilds later, hence QTRY. Index 2 then holds Custom 3,
        // whose clips are a and b.
        QTRY_COMPARE_WITH_TIMEOUT(tabTexts(panel), QStringList({"Walk", "Custom 1", "Custom 3"}), 5000);
        QCOMPARE(panel.tabBar()->currentIndex(), 2);
        QCOMPARE(listed(panel), QStringList({"a", "b"}));
        // Removing the last tab leaves an index past the end: an empty, editable list.
        removeFromMenu("Custom 3", QMessageBox::Yes);
        QTRY_COMPARE_WITH_TIMEOUT(tabTexts(panel), QStringList({"Walk", "Custom 1"}), 5000);
        QCOMPARE(panel.tabBar()->currentIndex(), 2);
        QCOMPARE(panel.segmentList()->count(), 0);
        QVERIFY(!panel.segmentList()->isReadOnly());
        QVERIFY(!ZKActions::action(ZKActions::ExportMovieBuilderVideo)->isEnabled());
        // No keeps the preset.
        removeFromMenu("Custom 1", QMessageBox::No);
        QTest::qWait(50);
        QCOMPARE(tabTexts(panel), QStringList({"Walk", "Custom 1"}));
        // The remove slot asks the same and rebuilds at once.
        panel.tabBar()->setCurrentIndex(1);
        {
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
            panel.onRemoveClicked();
            QCOMPARE(answer.text(), QStringLiteral("Are you sure that you want to remove \"Custom 1\""));
        }
        QCOMPARE(tabTexts(panel), QStringList({"Walk"}));
    }

    void labelPreset()
    {
        Model model;
        Label *walk = model.addLabel("alice", "walk", "Walk", 0);
        Label *bobWalk = model.addLabel("bob", "walk", "Walk", 0);
        Model::add(walk, "late", 30, 34);
        Model::add(walk, "early", 5, 8);
        // A segment with this end is left out of the label preset until its end changes.
        Segment *open = Model::add(walk, "open", 20, 2147483647.0);
        Model::add(walk, "hidden", 40, 41);
        model.timeline("alice")->hideSegment(Id("hidden"));
        Model::add(bobWalk, "bobs", 1, 2);
        // The group holds a segment that is hidden in alice's timeline.
        model.addGroup("g1", "Custom 1", {"early", "hidden"});
        ZKExportControl panel;
        panel.setProject(&model.project);
        QCOMPARE(panel.currentPresetName(), QStringLiteral("Walk"));
        // Sorted by start: early (5) comes before late (30). The open segment, the hidden one and
        // bob's (bob is not displayed) are left out.
        QCOMPARE(listed(panel), QStringList({"early", "late"}));
        QVERIFY(ZKActions::action(ZKActions::ExportMovieBuilderVideo)->isEnabled());

        // A segment closed while the preset is shown takes its place by start.
        open->setEnd(22);
        // With end 22, open (start 20) falls between early and late.
        QTRY_COMPARE_WITH_TIMEOUT(listed(panel), QStringList({"early", "open", "late"}), 5000);
        // A segment hidden in the active user's timeline leaves it.
        model.timeline("alice")->hideSegment(Id("late"));
        // The test emits segmentsChanged itself after hiding.
        emit model.project.timelines()->segmentsChanged();
        QTRY_COMPARE_WITH_TIMEOUT(listed(panel), QStringList({"early", "open"}), 5000);
        // Displaying bob too lists his segments of the label.
        model.project.state()->setDisplayedTimelineUsers({QStringLiteral("alice"), QStringLiteral("bob")});
        // bobs starts at 1, so it comes first.
        QTRY_COMPARE_WITH_TIMEOUT(listed(panel), QStringList({"bobs", "early", "open"}), 5000);

        // A hidden segment stays in a custom preset.
        panel.tabBar()->setCurrentIndex(tabIndex(panel, "Custom 1"));
        QCOMPARE(listed(panel), QStringList({"early", "hidden"}));
        QVERIFY(!panel.segmentList()->isReadOnly());
    }

    // When the project holds no presets of the user's (no timeline of the
    // active user's, or the only timeline another user's), the panel shows
    // no tab, no clip, nothing to export and no preview, instead of keeping
    // those it showed before.
    void noPresetsOfTheUser_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("active user without a timeline") << QStringLiteral("carol");
        QTest::newRow("only another user's timeline") << QStringLiteral("alone");
    }
    void noPresetsOfTheUser()
    {
        QFETCH(QString, change);
        Model model;
        Label *walk = model.addLabel("alice", "walk", "Walk", 0);
        model.addLabel("bob", "walk", "Walk", 0);
        Model::add(walk, "early", 5, 8);
        Model::add(walk, "late", 30, 34);
        model.addGroup("g1", "Custom 1", {"early"});
        ZKVideoPlayer player;
        ZKExportControl panel;
        panel.setProject(&model.project);
        panel.setPlayer(&player);
        QCOMPARE(tabTexts(panel), QStringList({"Walk", "Custom 1"}));
        panel.tabBar()->setCurrentIndex(tabIndex(panel, "Custom 1"));
        QCOMPARE(listed(panel), QStringList({"early"}));
        // A preview is running before the change, so the test can check that the change stops it.
        panel.startPlayback();
        QVERIFY(panel.isPlaying());
        QSignalSpy finished(&panel, &ZKExportControl::livePreviewFinished);

        if (change == QLatin1String("carol")) {
            // carol has no timeline at all.
            model.project.state()->setActiveUser(QStringLiteral("carol"));
        } else {
            // With no active user and bob's timeline gone, only alice's timeline is left, and it
            // is not the active user's.
            model.project.state()->setActiveUser(QString());
            delete model.timeline("bob");
            emit model.project.timelines()->timelinesChanged();
        }
        QCOMPARE(panel.tabBar()->count(), 0);
        QVERIFY(panel.currentPresetName().isEmpty());
        QVERIFY(panel.segmentList()->entries().isEmpty());
        QVERIFY(panel.clips().isEmpty());
        QVERIFY(panel.segmentList()->isReadOnly());
        QVERIFY(!ZKActions::action(ZKActions::ExportMovieBuilderVideo)->isEnabled());
        QVERIFY(!panel.isPlaying());
        // Stopping the preview this way still emits the finished signal once and lowers the
        // project's export-playback flag.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!model.project.state()->isExportPlaybackActive());

        // The user's timeline back: its presets are shown again.
        model.project.state()->setActiveUser(QStringLiteral("alice"));
        // In the carol case the active-user change alone brings the tabs back; otherwise the test
        // announces the timelines again.
        if (change != QLatin1String("carol"))
            emit model.project.timelines()->timelinesChanged();
        QCOMPARE(tabTexts(panel), QStringList({"Walk", "Custom 1"}));
        // After the rebuild the Walk tab is current, so its two clips are listed rather than
        // Custom 1's.
        QCOMPARE(listed(panel), QStringList({"early", "late"}));
    }

    void editedPresetStored()
    {
        Model model;
        Label *walk = model.addLabel("alice", "walk", "Walk", 0);
        Model::add(walk, "a", 0, 10);
        Model::add(walk, "b", 20, 30);
        Model::add(walk, "c", 40, 50);
        SegmentGroup *group = model.addGroup("g1", "Custom 1", {"a", "b", "c"});
        ZKExportControl panel;
        panel.resize(800, 150);
        panel.setProject(&model.project);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.tabBar()->setCurrentIndex(tabIndex(panel, "Custom 1"));
        ZKSegmentListWidget *strip = panel.segmentList();
        QCOMPARE(listed(panel), QStringList({"a", "b", "c"}));
        strip->setPixelsPerSecond(10);
        // Drag the first clip onto the third.
        mouse(strip, QEvent::MouseButtonPress, QPoint(50, 60), Qt::LeftButton, Qt::LeftButton);
        mouse(strip, QEvent::MouseMove, QPoint(250, 60), Qt::NoButton, Qt::LeftButton);
        mouse(strip, QEvent::MouseButtonRelease, QPoint(250, 60), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(group->segmentIds(), QList<Id>({Id("b"), Id("c"), Id("a")}));
        // Delete removes the selected clip after asking.
        {
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
            // Delete removes the selected clip (a, left selected by the drag) after a confirm box.
            QTest::keyClick(&panel, Qt::Key_Delete);
            QCOMPARE(answer.text(), QStringLiteral("Are you sure you want to delete selected segments?"));
        }
        QCOMPARE(group->segmentIds(), QList<Id>({Id("b"), Id("c")}));
        QCOMPARE(panel.clips().size(), 2);
        QVERIFY(ZKActions::action(ZKActions::ExportMovieBuilderVideo)->isEnabled());
        // Emptying the group also turns off the export action.
        strip->removeSegments({0, 1}, true);
        QVERIFY(group->segmentIds().isEmpty());
        QVERIFY(!ZKActions::action(ZKActions::ExportMovieBuilderVideo)->isEnabled());
    }

    void workshopEntries()
    {
        Model model;
        Label *walk = model.addLabel("alice", "walk", "Walk", 0);
        Label *bobWalk = model.addLabel("bob", "walk", "Walk", 0);
        // Start 12 and end 10 are reversed. The durations below still count this segment as 2 s,
        // and its end gives minTs.
        Model::add(walk, "a", 12, 10);
        Model::add(walk, "b", 30, 35);
        Model::add(bobWalk, "c", 50, 51);
        model.addGroup("g1", "Custom 1", {"b", "gone", "c"});
        ZKExportBin bin;
        ZKExportControl panel;
        panel.setProject(&model.project);
        panel.setBin(&bin);

        bool found = false;
        chooseMenuEntry(QStringLiteral("Add to Multi-Project Workshop"), &found);
        panel.onTabRightClicked(tabIndex(panel, "Walk"));
        QVERIFY(found);
        chooseMenuEntry(QStringLiteral("Add to Multi-Project Workshop"), &found);
        panel.onTabRightClicked(tabIndex(panel, "Custom 1"));
        QVERIFY(found);
        QCOMPARE(bin.count(), 2);
        const ZKExportBinEntry label = (*bin.entryAt(0));
        QCOMPARE(label.prjFile, QStringLiteral("/tmp/playground.kel"));
        QCOMPARE(label.prjOid, 77);
        QCOMPARE(label.prjTitle, QStringLiteral("Playground"));
        QCOMPARE(label.prjUuid, QStringLiteral("prj-1"));
        QCOMPARE(label.objDesc, QStringLiteral("Walk"));
        // The type numbers are only compared as given.
        QCOMPARE(label.objType, 10055);
        QCOMPARE(label.objUuid, QStringLiteral("walk"));
        QVERIFY(label.notes.isEmpty());
        // Counts all users' segments of the label, bob's included: 2 + 5 + 1 = 8 s, over the range
        // 10 (a's end) to 51 (c's end).
        QCOMPARE(label.duration, 8.0); // all users
        QCOMPARE(label.minTs, 10.0);
        QCOMPARE(label.maxTs, 51.0);
        const ZKExportBinEntry group = (*bin.entryAt(1));
        QCOMPARE(group.objDesc, QStringLiteral("Custom 1"));
        QCOMPARE(group.objType, 10112);
        QCOMPARE(group.objUuid, QStringLiteral("g1"));
        // The missing id "gone" is skipped: b (5 s) + c (1 s) = 6 s, from 30 to 51.
        QCOMPARE(group.duration, 6.0);
        QCOMPARE(group.minTs, 30.0);
        QCOMPARE(group.maxTs, 51.0);

        // The tab menu's first entry adds a preset.
        chooseMenuEntry(QStringLiteral("Add custom preset"), &found);
        // Index -1 is a right-click off any tab. Its menu's first entry adds Custom 2, since
        // Custom 1 exists.
        panel.onTabRightClicked(-1);
        QVERIFY(found);
        QCOMPARE(panel.currentPresetName(), QStringLiteral("Custom 2"));
    }

    void looks()
    {
        Model model;
        Label *walk = model.addLabel("alice", "walk", "Walk", 0);
        Model::add(walk, "a", 0, 10)->setDescription("first", false);
        Model::add(walk, "b", 20, 26)->setDescription("second", false);
        model.addGroup("g1", "Custom 1", {"b", "a"});
        ZKExportControl panel;
        panel.resize(900, 160);
        panel.setProject(&model.project);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The tab bar paints again once its rebuild has settled.
        QTRY_VERIFY_WITH_TIMEOUT(panel.tabBar()->updatesEnabled(), 5000);
        const QImage image = ZKTest::grabWidget(&panel, "exportcontrol-label");
        QCOMPARE(QColor(image.pixel(5, 2)), QColor(Qt::black)); // title cell over the ruler
        panel.tabBar()->setCurrentIndex(tabIndex(panel, "Custom 1"));
        QTRY_VERIFY_WITH_TIMEOUT(panel.tabBar()->updatesEnabled(), 5000);
        ZKTest::grabWidget(&panel, "exportcontrol-custom");
        // Index 5 lies past the two tabs, so this image shows the empty strip.
        panel.tabBar()->setCurrentIndex(5);
        QTRY_VERIFY_WITH_TIMEOUT(panel.tabBar()->updatesEnabled(), 5000);
        ZKTest::grabWidget(&panel, "exportcontrol-empty");
    }

    // The preview with its movie clock driven by hand.
    void preview()
    {
        Model model;
        Label *walk = model.addLabel("alice", "walk", "Walk", 0);
        Segment *first = Model::add(walk, "a", 2, 7);   // 5 s
        Segment *second = Model::add(walk, "b", 12, 15); // 3 s
        model.addGroup("g1", "Custom 1", {"a", "b"});
        // A player without media: it never moves or gets busy by itself, and
        // records where it was sent.
        ZKVideoPlayer player;
        player.setSpeed(2.0);
        ZKExportControl panel;
        double nowS = 1000.0;
        // The preview reads the time in seconds from this lambda, so moving nowS by hand advances
        // the preview.
        panel.setClock([&nowS] { return nowS; });
        panel.setProject(&model.project);
        panel.setPlayer(&player);
        panel.tabBar()->setCurrentIndex(tabIndex(panel, "Custom 1"));
        QSignalSpy started(&panel, &ZKExportControl::livePreviewStarted);
        QSignalSpy finished(&panel, &ZKExportControl::livePreviewFinished);
        QSignalSpy hovered(&panel, &ZKExportControl::segmentHovered);
        QSignalSpy stateChanged(model.project.state(), &State::changed);
        QList<bool> flagAtChange;
        connect(model.project.state(), &State::changed, &panel,
                [&] { flagAtChange << model.project.state()->isExportPlaybackActive(); });
        // Hovering the strip is passed on while no preview runs.
        QSignalSpy hoveredIdle(&panel, &ZKExportControl::segmentHovered);
        emit panel.segmentList()->segmentHovered(Id("b"));
        QCOMPARE(hoveredIdle.count(), 1);
        // Cleared so that the following checks count only the emissions made during the preview.
        hovered.clear();

        panel.startPlayback();
        QVERIFY(panel.isPlaying());
        QVERIFY(model.project.state()->isExportPlaybackActive());
        QCOMPARE(stateChanged.count(), 1);
        QCOMPARE(flagAtChange, QList<bool>({true}));
        QCOMPARE(started.count(), 1);
        emit panel.segmentList()->segmentHovered(Id("b"));
        // The one emission comes from startPlayback announcing clip a; the strip's own hover is
        // dropped while the preview runs.
        QCOMPARE(hovered.count(), 1); // not while the preview runs
        QCOMPARE(hovered.count(), 1);
        QCOMPARE(hovered.at(0).at(0).value<Id>(), first->id());

        // 3 s of wall time at speed 2: movie time 6, one second into the second clip.
        nowS += 3.0;
        panel.onPlaybackTimer();
        QCOMPARE(panel.moviePos(), 6.0);
        QCOMPARE(player.seekPosition(), second->start() + 1.0);
        QCOMPARE(hovered.count(), 2);
        QCOMPARE(hovered.at(1).at(0).value<Id>(), second->id());
        QCOMPARE(panel.segmentList()->playPosition(), 6.0);

        // A speed change rescales the whole elapsed time: 3 s at speed 1 is movie time 3.
        player.setSpeed(1.0);
        // Elapsed time times the current speed: 3 × 1 = 3, inside a at 2 + 3 = 5. The hover goes
        // back to a, the third emission.
        panel.onPlaybackTimer();
        QCOMPARE(panel.moviePos(), 3.0);
        QCOMPARE(player.seekPosition(), first->start() + 3.0);
        player.setSpeed(2.0);

        // 4.5 s: movie time 9 lies past the end; the preview starts again quietly.
        nowS += 1.5;
        // 4.5 × 2 = 9, past the movie's 5 + 3 = 8 s. Playback restarts at 0 with no started,
        // finished or hover signal.
        panel.onPlaybackTimer();
        QVERIFY(panel.isPlaying());
        QCOMPARE(panel.moviePos(), 0.0);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(started.count(), 1);
        QCOMPARE(hovered.count(), 3); // nothing new during the restart
        QVERIFY(model.project.state()->isExportPlaybackActive());

        // Stop: an empty id, the finished signal, the flag down.
        panel.stopPlayback();
        QVERIFY(!panel.isPlaying());
        QCOMPARE(finished.count(), 1);
        // The empty id tells listeners that no clip is under the preview any more. The strip's
        // play position -1 removes its marker.
        QVERIFY(hovered.last().at(0).value<Id>().isEmpty());
        QVERIFY(!model.project.state()->isExportPlaybackActive());
        QCOMPARE(flagAtChange.last(), false);
        QVERIFY(player.isPaused());
        QCOMPARE(panel.segmentList()->playPosition(), -1.0);

        // A later start from the button after a stop further on starts at 0.
        panel.startPlayback(7.0);
        QCOMPARE(panel.moviePos(), 7.0);
        panel.stopPlayback();
        const int hoveredBefore = int(hovered.count());
        panel.startPlayback();
        QCOMPARE(panel.moviePos(), 0.0);
        QCOMPARE(hovered.count(), hoveredBefore + 1);
        QCOMPARE(hovered.last().at(0).value<Id>(), first->id());
        // Another preset stops the preview.
        panel.tabBar()->setCurrentIndex(tabIndex(panel, "Walk"));
        QVERIFY(!panel.isPlaying());
    }

    void previewButtonOnEmptyStrip()
    {
        Model model;
        model.addGroup("g1", "Custom 1");
        ZKExportControl panel;
        panel.resize(600, 150);
        panel.setProject(&model.project);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy started(&panel, &ZKExportControl::livePreviewStarted);
        QSignalSpy finished(&panel, &ZKExportControl::livePreviewFinished);
        // The preset has no clips: pressing play emits only finished and never raises the
        // export-playback flag.
        mouse(&panel, QEvent::MouseButtonPress, panel.playButtonRect().center(), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(started.count(), 0);
        QVERIFY(!panel.isPlaying());
        QVERIFY(!model.project.state()->isExportPlaybackActive());
    }
};

QTEST_MAIN(TestZKExportControl)
#include "tst_zkexportcontrol.moc"
