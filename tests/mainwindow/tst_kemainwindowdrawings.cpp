/*
 * Each slot builds a KEMainWindow and fills its project either by hand through makeProject or
 * around a generated lossless video. The slots then check the Drawings menu entries, whether
 * window.drawing() is read-only, and the state of the DrawingTools and DrawingsLabel actions. The
 * helpers work directly on the window's project and state and emit the change signals themselves,
 * so no project file is loaded. ZKModalResponder scopes record any message shown while an entry or
 * action is triggered.
 */
#include <QtTest>
#include <QMenu>
#include <QSignalSpy>

#include "kemainwindow.h"
#include "zkactions.h"
#include "zkdrawcontrol.h"
#include "zklabel.h"
#include "zkmediafixtures.h"
#include "zkmodalresponder.h"
#include "zksegment.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zkvideodrawing.h"

// The drawing layer of the main window: the Available Drawings menu, the
// choice of whose drawing shows, the drawing written into the current user's
// timeline and the Drawings label that lists where it shows something.

namespace {

// The id under which the window keeps the label of drawn intervals; strokeIsStoredAndLabelled
// looks the label up by it.
const QString kDrawingLabelId = QStringLiteral("DrawingLblId");

// The bytes of a drawing with one dot at each of the times.
QByteArray drawingBytes(const QList<double> &times)
{
    ZKVideoDrawing drawing;
    for (double t : times)
        drawing.addPoint(t, 0.5f, 0.5f, 3, 4);
    return drawing.toByteArray();
}

// A valid project whose timelines are given as "owner[+][!]": "+" holds a
// drawing, "!" is blind; media of 10 s claimed.
void makeProject(KEMainWindow &window, const QStringList &timelines, const QString &activeUser,
                 const QString &activeDrawingOwner)
{
    // Works on the window's own project instead of loading a file. The video path names a file
    // that is never created, so only the duration set at the end makes media count as present.
    ZKProject::Project *project = window.project();
    project->setId(ZKProject::createId());
    project->setTitle(QStringLiteral("Drawings"), false);
    project->setVideoPath(ZKTest::scratchDir() + QStringLiteral("/not-there.mp4"), false);
    ZKProject::State *state = project->state();
    state->setActiveUser(activeUser, false);
    QList<ZKProject::Id> ids;
    // spec is taken by value, so stripping the markers below leaves the caller's list unchanged.
    for (QString spec : timelines) {
        auto *timeline = new ZKProject::Timeline;
        timeline->setId(ZKProject::createId());
        // The markers are read before they are stripped; for example, "alice+!" gives a blind
        // timeline with a drawing, owned by "alice".
        timeline->setBlind(spec.contains(QLatin1Char('!')));
        if (spec.contains(QLatin1Char('+')))
            timeline->setBinaryData(QStringLiteral("drawing"), drawingBytes({1.0}));
        spec.remove(QLatin1Char('!')).remove(QLatin1Char('+'));
        timeline->setOwner(ZKProject::Id(spec));
        project->timelines()->addTimeline(timeline, false);
        ids << timeline->id();
        // A null owner leaves no drawing chosen. The comparison ignores case, so "Bob" matches
        // "bob" as the first data row needs.
        if (!activeDrawingOwner.isNull() && QString::compare(spec, activeDrawingOwner, Qt::CaseInsensitive) == 0)
            state->setActiveDrawingTimeline(timeline->id().text(), false);
    }
    project->setTimelineIds(ids);
    // Emitted once, after all timelines are in place and their ids are recorded.
    emit project->changed();
    // Set last. A positive duration is what keeps the menu enabled; noMediaNoDrawingsMenu sets 0
    // and sees the menu turn off.
    state->setMediaDuration(10.0);
}

// The menu as "text" entries, "*" after a checked one, "-" for a separator.
QStringList entries(const QMenu *menu)
{
    // For example, a checked "bob's drawing" becomes "bob's drawing*".
    QStringList lines;
    for (const QAction *entry : menu->actions()) {
        if (entry->isSeparator())
            lines << QStringLiteral("-");
        else
            lines << entry->text() + (entry->isChecked() ? QStringLiteral("*") : QString());
    }
    return lines;
}

QAction *entryNamed(const QMenu *menu, const QString &text)
{
    // Returns the first entry whose text matches exactly, or nullptr; callers trigger the result
    // without checking it.
    for (QAction *entry : menu->actions()) {
        if (entry->text() == text)
            return entry;
    }
    return nullptr;
}

} // namespace

class TestKEMainWindowDrawings : public QObject
{
    Q_OBJECT

private slots:
    void drawingsMenu_data()
    {
        QTest::addColumn<QStringList>("timelines");
        QTest::addColumn<QString>("activeUser");
        QTest::addColumn<QString>("activeDrawing");
        QTest::addColumn<QStringList>("expected");

        // The own entry comes first although it is listed later, and carol, who has no drawing, is
        // left out.
        QTest::newRow("own first, drawn others only")
            << QStringList{"carol", "alice+", "Bob"} << "bob" << "bob"
            << QStringList{"bob's drawing (empty)*", "alice's drawing", "-", "Drawing disabled"};
        QTest::newRow("another's drawing chosen")
            << QStringList{"alice+", "bob+"} << "bob" << "alice"
            << QStringList{"bob's drawing", "alice's drawing*", "-", "Drawing disabled"};
        // Blind, the current user is offered only their own drawing. With no drawing chosen,
        // "Drawing disabled" is the checked entry.
        QTest::newRow("blind: only the own drawing")
            << QStringList{"alice+", "bob!"} << "bob" << QString()
            << QStringList{"bob's drawing (empty)", "-", "Drawing disabled*"};
        QTest::newRow("no owner: the current user")
            << QStringList{""} << "" << "" << QStringList{"Current User (empty)*", "-", "Drawing disabled"};
        // "+" alone makes an ownerless timeline with a drawing; it must not appear in the menu.
        QTest::newRow("ownerless other timeline left out")
            << QStringList{"bob", "+"} << "bob" << "bob"
            << QStringList{"bob's drawing (empty)*", "-", "Drawing disabled"};
        // Expects an empty menu, which the check below still requires to be enabled.
        QTest::newRow("no timeline of the current user") << QStringList{"alice+"} << "bob" << QString() << QStringList{};
    }

    void drawingsMenu()
    {
        QFETCH(QStringList, timelines);
        QFETCH(QString, activeUser);
        QFETCH(QString, activeDrawing);
        QFETCH(QStringList, expected);

        KEMainWindow window;
        makeProject(window, timelines, activeUser, activeDrawing);
        QMenu *menu = window.drawingsMenu();
        // Every row has a positive duration from makeProject, so the menu is enabled in each one.
        QVERIFY(menu->isEnabled());
        QCOMPARE(entries(menu), expected);
    }

    void noMediaNoDrawingsMenu()
    {
        KEMainWindow window;
        makeProject(window, {QStringLiteral("bob")}, QStringLiteral("bob"), QStringLiteral("bob"));
        // Three entries: the own drawing, a separator and "Drawing disabled".
        QCOMPARE(entries(window.drawingsMenu()).size(), 3);
        window.project()->state()->setMediaDuration(0.0);
        QVERIFY(!window.drawingsMenu()->isEnabled());
        QVERIFY(!ZKActions::action(ZKActions::DrawingTools)->isEnabled());
    }

    void anotherUsersDrawingIsReadOnly()
    {
        KEMainWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        makeProject(window, {QStringLiteral("alice+"), QStringLiteral("bob")}, QStringLiteral("bob"),
                    QStringLiteral("bob"));
        // Emitted by hand so the window loads the drawing for the choice makeProject stored.
        emit window.project()->state()->activeDrawingTimelineChanged();
        QVERIFY(!window.drawing()->isReadOnly());
        QAction *tools = ZKActions::action(ZKActions::DrawingTools);
        QVERIFY(tools->isEnabled());
        // The action is checkable, so triggering turns it on, and the draw control must then be
        // visible.
        tools->trigger();
        QVERIFY(tools->isChecked());
        auto *drawControl = window.findChild<ZKDrawControl *>(QStringLiteral("mw_drawControl"));
        QVERIFY(drawControl->isVisible());

        // Alice's drawing: shown read-only, the tools go off, quietly.
        {
            ZKModalResponder script;
            entryNamed(window.drawingsMenu(), QStringLiteral("alice's drawing"))->trigger();
            // No message at all: switching to another user's drawing is silent.
            QCOMPARE(script.count(), 0);
        }
        const ZKProject::Timeline *alice = window.project()->timelines()->timeline(
            window.project()->timelines()->timelineIdsOfUsers({QStringLiteral("alice")}).first());
        QCOMPARE(window.project()->state()->activeDrawingTimeline(), alice->id().text());
        QVERIFY(window.drawing()->isReadOnly());
        // One frame, from the single dot at 1.0 s that makeProject wrote into alice's drawing.
        QCOMPARE(window.drawing()->frames().size(), 1);
        QVERIFY(!tools->isChecked());
        QVERIFY(!drawControl->isVisible());
        QCOMPARE(entries(window.drawingsMenu()),
                 (QStringList{"bob's drawing (empty)", "alice's drawing*", "-", "Drawing disabled"}));

        // Asking for the tools now explains why not.
        {
            ZKModalResponder script;
            tools->trigger();
            QCOMPARE(script.messages(), QStringList{QStringLiteral("To draw on video please select your drawing first")});
        }
        QVERIFY(!tools->isChecked());

        // "Drawing disabled": nothing is drawn on, read-only too.
        entryNamed(window.drawingsMenu(), QStringLiteral("Drawing disabled"))->trigger();
        // With drawing disabled, no timeline is chosen and the drawing holds no bytes.
        QVERIFY(window.project()->state()->activeDrawingTimeline().isEmpty());
        QVERIFY(window.drawing()->isReadOnly());
        QVERIFY(window.drawing()->toByteArray().isEmpty());
    }

    void strokeIsStoredAndLabelled()
    {
        const QString media = ZKTest::scratchDir() + QStringLiteral("/drawn-on.mkv");
        QString log;
        // 250 frames at 25 per second give 10 s of media.
        QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(media, 250, 25, &log), qPrintable(log));

        KEMainWindow window;
        ZKProject::Project *project = window.project();
        project->setId(ZKProject::createId());
        project->setTitle(QStringLiteral("Stroke"), false);
        project->resetWithEmptyTimeline();
        project->setVideoPath(media, false);
        ZKProject::Timeline *own = project->timelines()->currentUserTimeline();
        // Choosing the user's own timeline is what makes the drawing writable, as checked below.
        project->state()->setActiveDrawingTimeline(own->id().text());
        emit project->changed();
        // Waits up to 30 s for the player to report the media's duration.
        QTRY_VERIFY_WITH_TIMEOUT(project->state()->mediaDuration() > 0.0, 30000);
        QVERIFY(!window.drawing()->isReadOnly());

        QAction *drawingsLabel = ZKActions::action(ZKActions::DrawingsLabel);
        // Trigger toggles the action, so it is triggered only when off, leaving it checked
        // whatever state it started in.
        if (!drawingsLabel->isChecked())
            drawingsLabel->trigger();
        QVERIFY(drawingsLabel->isChecked());

        // Two strokes far apart, as the canvas would add them.
        for (double t = 1.0; t < 1.5; t += 0.05)
            window.drawing()->addPoint(t, 0.3f, 0.3f, 2, 5);
        window.drawing()->addPoint(6.0, 0.6f, 0.6f, 2, 5);
        // QTRY, because the drawing may reach the timeline only after events have run.
        QTRY_VERIFY(!own->binaryData(QStringLiteral("drawing")).isEmpty());
        const QByteArray stored = own->binaryData(QStringLiteral("drawing"));
        QCOMPARE(stored, window.drawing()->toByteArray());

        ZKVideoDrawing reread;
        QVERIFY(reread.fromByteArray(stored));
        // The intervals computed from the stored bytes, against the player's duration, are the
        // segments the label must hold.
        const QList<ZKVideoDrawing::Interval> intervals = reread.drawingIntervals(window.player()->duration());
        QVERIFY(intervals.size() >= 1);
        const ZKProject::Label *label = own->label(kDrawingLabelId);
        QVERIFY(label);
        QCOMPARE(label->name(), QStringLiteral("Drawings"));
        QCOMPARE(label->color(), QColor(Qt::gray));
        // 2147483647 is the largest int, so this label sorts after every label with a smaller
        // order.
        QCOMPARE(label->sortOrder(), 2147483647);
        QList<QPair<double, double>> segments;
        for (const ZKProject::Segment *segment : label->segments())
            segments << qMakePair(segment->start(), segment->end());
        // The label's segments are sorted by start before comparing, since their order in the
        // label is not relied on.
        std::sort(segments.begin(), segments.end());
        QList<QPair<double, double>> wanted;
        for (const ZKVideoDrawing::Interval &interval : intervals)
            wanted << qMakePair(interval.start, interval.end);
        QCOMPARE(segments, wanted);
        // The label of drawn intervals is no change of the project's own.
        QCOMPARE(own->label(kDrawingLabelId)->isDrawingLabel(), true);

        // Switched off, the label leaves the timeline.
        drawingsLabel->trigger();
        // QTRY, because the removal may happen after events run; the second trigger below brings
        // the label back at once.
        QTRY_VERIFY(!own->label(kDrawingLabelId));
        drawingsLabel->trigger();
        QVERIFY(own->label(kDrawingLabelId));
    }
};

QTEST_MAIN(TestKEMainWindowDrawings)
#include "tst_kemainwindowdrawings.moc"
