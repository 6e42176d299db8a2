/*
 * Tests the clip strip, which lists project segments one after another on a movie time axis at 10
 * pixels per second in these sizes. The areas covered are time mapping, deferred recomputation,
 * deleted segments, mouse selection and drag reordering, scrolling, painting, tooltips, and drops
 * of segments dragged from a timeline widget. Model builds a minimal one-user project. Strip
 * exposes the protected drag handlers. address writes a segment pointer as decimal text, the form
 * the drop data carries. mouse delivers synthetic mouse events synchronously, so state can be
 * checked right after each one.
 */
#include <QtTest>

#include "zkgrab.h"
#include "zklabel.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zksegmentlistwidget.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktimelinewidget.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>

using namespace ZKProject;

namespace {

// A project with one timeline of user "alice" and one label.
struct Model
{
    // The label's color (0, 0, 200) is what deletedSegment looks for in the painted strip, and the
    // owner "alice" is what the tooltip reports.
    Model()
    {
        project.state()->setActiveUser(QStringLiteral("alice"), false);
        project.setId(Id("prj"));
        auto *timeline = new Timeline;
        timeline->setId(Id("alice-tl"));
        timeline->setOwner(Id("alice"));
        project.timelines()->addTimeline(timeline);
        label = timeline->addLabel(Id("lbl"));
        label->setName(QStringLiteral("Walk"), false);
        label->setColor(QColor(0, 0, 200), false);
        project.state()->setDisplayedTimelineUsers({QStringLiteral("alice")});
    }

    // Start may be later than end; reversedSegment relies on this for a clip that runs backwards.
    Segment *add(const QString &id, double start, double end, const QString &description = QString())
    {
        Segment *segment = label->addSegment(Id(id));
        segment->setStart(start, false);
        segment->setEnd(end, false);
        segment->setDescription(description, false);
        return segment;
    }

    Project project;
    Label *label = nullptr;
};

// The drop handlers, reached directly: an event sent by hand does not pass
// the application's drag routing.
struct Strip : ZKSegmentListWidget
{
    using ZKSegmentListWidget::dragEnterEvent;
    using ZKSegmentListWidget::dragLeaveEvent;
    using ZKSegmentListWidget::dragMoveEvent;
    using ZKSegmentListWidget::dropEvent;
};

// refusedDrops appends a digit to this text to build an address that the strip must refuse.
QByteArray address(const Segment *segment) { return QByteArray::number(reinterpret_cast<quintptr>(segment)); }

// The buttons argument is the button state during the event, so releases pass NoButton. The global
// position is mapped from the widget so handlers that read either position agree.
void mouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

// Builds the expected value for comparisons with segmentIds.
QList<Id> ids(const QStringList &texts)
{
    QList<Id> result;
    for (const QString &text : texts)
        result << Id(text);
    return result;
}

} // namespace

class TestZKSegmentListWidget : public QObject
{
    Q_OBJECT

private slots:
    void movieTimes()
    {
        Model model;
        ZKSegmentListWidget strip;
        strip.setProject(&model.project);
        Segment *a = model.add("a", 10, 14);
        Segment *b = model.add("b", 50, 52);
        Segment *c = model.add("c", 30, 36);
        strip.addSegment(a, -1);
        strip.addSegment(b, -1);
        strip.addSegment(c, -1);
        // Movie times chain the durations and ignore source positions. a lasts 4 s (0 to 4), b
        // lasts 2 s (4 to 6), and c lasts 6 s (6 to 12).
        const auto &entries = strip.entries();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0)->movieStart, 0.0);
        QCOMPARE(entries.at(0)->movieEnd, 4.0);
        QCOMPARE(entries.at(1)->movieStart, 4.0);
        QCOMPARE(entries.at(1)->movieEnd, 6.0);
        QCOMPARE(entries.at(2)->movieStart, 6.0);
        QCOMPARE(entries.at(2)->movieEnd, 12.0);
        // Time 4 is entry 0's end and still maps to index 0. Time 12.5 lies past the 12 s total,
        // so it gives -1.
        QCOMPARE(strip.indexAt(4), 0);
        QCOMPARE(strip.indexAt(12.5), -1);
        // Time 5 is 1 s into b, which starts at movie time 4, so it maps to b's source start 50
        // plus 1, giving 51.
        QCOMPARE(strip.sourceTimeAt(5), 51.0);
        QCOMPARE(strip.sourceTimeAt(13), -1.0);
        QCOMPARE(strip.segmentAt(7), c);
        QCOMPARE(strip.segmentIds(), ids({"a", "b", "c"}));

        // A change of a listed segment is coalesced into one recomputation.
        b->setEnd(55);
        // With b's end moved to 55, b lasts 5 s, so c moves to 4 + 5 = 9. The check waits because
        // the recomputation runs later, not inside setEnd.
        QTRY_COMPARE_WITH_TIMEOUT(entries.at(2)->movieStart, 9.0, 5000);

        // Inserting at a movie time goes before the first clip starting there or later.
        Segment *d = model.add("d", 0, 1);
        // At 3.5 the first clip starting there or later is b, which starts at 4, so d lands
        // between a and b.
        strip.addSegment(d, 3.5);
        QCOMPARE(strip.segmentIds(), ids({"a", "d", "b", "c"}));
        // Sorting uses source starts: d 0, a 10, c 30, b 50.
        strip.sortByStart();
        QCOMPARE(strip.segmentIds(), ids({"d", "a", "c", "b"}));
    }

    void reversedSegment()
    {
        Model model;
        ZKSegmentListWidget strip;
        strip.setProject(&model.project);
        Segment *s = model.add("r", 20, 17);
        s->setDescription("reversed", false);
        strip.addSegment(s, -1);
        // A segment from 20 to 17 still counts as 3 s long.
        QCOMPARE(strip.entries().at(0)->movieEnd, 3.0);
        const QList<ZKVideoSplitterSegment> clips = strip.splitterSegments();
        QCOMPARE(clips.size(), 1);
        // The splitter clip is given in ascending order, 17 to 20.
        QCOMPARE(clips.at(0).start, 17.0);
        QCOMPARE(clips.at(0).end, 20.0);
        QCOMPARE(clips.at(0).id, Id("r"));
        QVERIFY(clips.at(0).inputPath.isEmpty());
    }

    void deletedSegment()
    {
        Model model;
        ZKSegmentListWidget strip;
        strip.setProject(&model.project);
        strip.setRulerHeight(20);
        strip.resize(300, 80);
        strip.addSegment(model.add("a", 0, 5), -1);
        Segment *b = model.add("b", 10, 15);
        strip.addSegment(b, -1);
        strip.addSegment(model.add("c", 20, 25), -1);
        // At 10 px/s, b spans 50 to 100 px, so x = 75 falls in b and is painted in the label
        // color.
        QCOMPARE(QColor(ZKTest::grabWidget(&strip, "segmentlist-three").pixel(75, 50)), QColor(0, 0, 200));
        delete b;
        // Deleting the segment keeps its entry; only the ids, the splitter clips and the time
        // lookups skip it.
        QCOMPARE(strip.count(), 3);
        QCOMPARE(strip.segmentIds(), ids({"a", "c"}));
        QCOMPARE(strip.splitterSegments().size(), 2);
        // Time 7 lies in the dead entry's old 5 to 10 span, so it maps to no source time until
        // refresh.
        QCOMPARE(strip.sourceTimeAt(7), -1.0);
        // Its box is not painted: white where it stood.
        QCOMPARE(QColor(ZKTest::grabWidget(&strip, "segmentlist-deleted").pixel(75, 50)), QColor(Qt::white));
        strip.refresh();
        // After refresh the dead entry counts for nothing, so c starts right after a's 5 s.
        QCOMPARE(strip.entries().at(2)->movieStart, 5.0);
        strip.removeNullSegments();
        QCOMPARE(strip.count(), 2);
    }

    void selection()
    {
        Model model;
        ZKSegmentListWidget strip;
        strip.setProject(&model.project);
        strip.setRulerHeight(20);
        strip.resize(400, 80);
        for (int i = 0; i < 3; ++i)
            strip.addSegment(model.add(QString::number(i), i * 10, i * 10 + 10), -1);
        QSignalSpy right(&strip, &ZKSegmentListWidget::rightClicked);
        QSignalSpy changed(&strip, &ZKSegmentListWidget::segmentsChangedByUser);
        // The clips span 0 to 100, 100 to 200 and 200 to 300 px, so these points hit clips 0, 1
        // and 2.
        const QPoint first(50, 50), second(150, 50), third(250, 50);
        mouse(&strip, QEvent::MouseButtonPress, first, Qt::LeftButton, Qt::LeftButton);
        mouse(&strip, QEvent::MouseButtonRelease, first, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(strip.selectedIndexes(), QSet<int>({0}));
        QCOMPARE(changed.count(), 1); // a left press on a clip is a (null) reordering
        mouse(&strip, QEvent::MouseButtonPress, third, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        mouse(&strip, QEvent::MouseButtonRelease, third, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
        QCOMPARE(strip.selectedIndexes(), QSet<int>({0, 2}));
        // A right click on a selected clip keeps the selection for the menu.
        mouse(&strip, QEvent::MouseButtonPress, third, Qt::RightButton, Qt::RightButton);
        QCOMPARE(strip.selectedIndexes(), QSet<int>({0, 2}));
        QCOMPARE(right.count(), 1);
        QCOMPARE(right.at(0).at(0).toInt(), 2);
        mouse(&strip, QEvent::MouseButtonRelease, third, Qt::RightButton, Qt::NoButton);
        // Shift+click on a selected clip deselects it.
        mouse(&strip, QEvent::MouseButtonPress, first, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        mouse(&strip, QEvent::MouseButtonRelease, first, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
        QCOMPARE(strip.selectedIndexes(), QSet<int>({2}));
        // A right click on an unselected clip selects only it.
        mouse(&strip, QEvent::MouseButtonPress, second, Qt::RightButton, Qt::RightButton);
        QCOMPARE(strip.selectedIndexes(), QSet<int>({1}));
        mouse(&strip, QEvent::MouseButtonRelease, second, Qt::RightButton, Qt::NoButton);
        // A Shift rubber band adds the clips it covers to the saved selection.
        mouse(&strip, QEvent::MouseButtonPress, QPoint(350, 50), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        mouse(&strip, QEvent::MouseMove, QPoint(210, 60), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(strip.selectedIndexes(), QSet<int>({1, 2}));
        mouse(&strip, QEvent::MouseButtonRelease, QPoint(210, 60), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
        // A click outside the clips clears it.
        mouse(&strip, QEvent::MouseButtonPress, QPoint(390, 50), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(strip.selectedIndexes(), QSet<int>());
        mouse(&strip, QEvent::MouseButtonRelease, QPoint(390, 50), Qt::LeftButton, Qt::NoButton);
    }

    void dragReorders()
    {
        Model model;
        ZKSegmentListWidget strip;
        strip.setProject(&model.project);
        strip.resize(400, 80);
        strip.addSegment(model.add("a", 0, 10), -1);
        strip.addSegment(model.add("b", 0, 10), -1);
        strip.addSegment(model.add("c", 0, 10), -1);
        QSignalSpy changed(&strip, &ZKSegmentListWidget::segmentsChangedByUser);
        // Each 10 s clip is 100 px wide. Dragging a from x = 50 to x = 250 moves it into the third
        // slot, and the selection follows it to index 2.
        mouse(&strip, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
        mouse(&strip, QEvent::MouseMove, QPoint(250, 50), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(strip.segmentIds(), ids({"b", "c", "a"}));
        QCOMPARE(strip.selectedIndexes(), QSet<int>({2}));
        // Outside the widget the clip returns to where it was pressed.
        mouse(&strip, QEvent::MouseMove, QPoint(250, 200), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(strip.segmentIds(), ids({"a", "b", "c"}));
        mouse(&strip, QEvent::MouseMove, QPoint(150, 50), Qt::NoButton, Qt::LeftButton);
        mouse(&strip, QEvent::MouseButtonRelease, QPoint(150, 50), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(strip.segmentIds(), ids({"b", "a", "c"}));
        // Moves during the drag do not emit anything; only the release announces the reorder,
        // once.
        QCOMPARE(changed.count(), 1);
    }

    void scrollRange()
    {
        Model model;
        ZKSegmentListWidget strip;
        strip.setProject(&model.project);
        strip.resize(200, 80);
        // The scroll bar only reports visible once the window is shown and exposed.
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        for (int i = 0; i < 3; ++i)
            strip.addSegment(model.add(QString::number(i), 0, 10), -1);
        QVERIFY(strip.scrollBar()->isVisible());
        // With a page step of 200, a maximum of 130 means the scrollable content is 330 px wide
        // for 30 s of clips.
        QCOMPARE(strip.scrollBar()->maximum(), 130);
        QCOMPARE(strip.scrollBar()->pageStep(), 200);
        strip.scrollBar()->setValue(1);
        // The scroll value is in pixels, so at 10 px/s one pixel is 0.1 s, and an offset of 5 s is
        // value 50.
        QCOMPARE(strip.scrollOffset(), 0.1);
        strip.setScrollOffset(5.0);
        QCOMPARE(strip.scrollBar()->value(), 50);
        // Zoomed out the content fits: the view returns to the start.
        strip.setPixelsPerSecond(5.0);
        QVERIFY(!strip.scrollBar()->isVisible());
        QCOMPARE(strip.scrollOffset(), 0.0);
    }

    void hintText()
    {
        Model model;
        ZKSegmentListWidget strip;
        strip.setProject(&model.project);
        strip.setRulerHeight(20);
        strip.resize(500, 80);
        // The hint is light grey; the ruler's grid lines are darker.
        auto hintPixels = [](const QImage &image) {
            int count = 0;
            // Starting at row 22 skips the 20 px ruler, so its lines cannot be counted. Only
            // pixels of exactly light grey count.
            for (int y = 22; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (QColor(image.pixel(x, y)) == QColor(Qt::lightGray))
                        ++count;
            return count;
        };
        QVERIFY(hintPixels(ZKTest::grabWidget(&strip, "segmentlist-empty-editable")) > 50);
        // Read-only turns off drop acceptance and the hint together.
        strip.setReadOnly(true);
        QVERIFY(!strip.acceptDrops());
        QCOMPARE(hintPixels(ZKTest::grabWidget(&strip, "segmentlist-empty-readonly")), 0);
    }

    void tooltipAndHover()
    {
        Model model;
        ZKSegmentListWidget strip;
        strip.setProject(&model.project);
        strip.resize(300, 80);
        strip.addSegment(model.add("a", 65, 75, "first"), -1);
        QSignalSpy hovered(&strip, &ZKSegmentListWidget::segmentHovered);
        // Both points lie in the one clip (0 to 100 px), so the signal fires once: it reports
        // changes, not every move.
        mouse(&strip, QEvent::MouseMove, QPoint(20, 50), Qt::NoButton, Qt::NoButton);
        mouse(&strip, QEvent::MouseMove, QPoint(30, 50), Qt::NoButton, Qt::NoButton);
        QCOMPARE(hovered.count(), 1);
        QCOMPARE(hovered.at(0).at(0).value<Id>(), Id("a"));
        QHelpEvent help(QEvent::ToolTip, QPoint(30, 50), strip.mapToGlobal(QPoint(30, 50)));
        QCoreApplication::sendEvent(&strip, &help);
        // The clip's source times are shown, not movie times: 65 s gives 00:01:05 and 75 s gives
        // 00:01:15. The owner comes from the timeline that holds the label.
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("Label: Walk\nStart: 00:01:05\nEnd: 00:01:15\nOwner: alice"), 5000);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&strip, &leave);
        QCOMPARE(hovered.count(), 2);
        // Leaving the widget reports an empty id, so a listener can clear its hover highlight.
        QVERIFY(hovered.at(1).at(0).value<Id>().isEmpty());
    }

    void drops_data()
    {
        QTest::addColumn<int>("pointerX");
        QTest::addColumn<QStringList>("order");
        // Clips a (0-10) and b (10-20) at 10 px/s; the dropped clip is 5 s long.
        QTest::newRow("into the first") << 50 << QStringList{"x", "a", "b"};
        // x = 150 lies in b (100 to 200 px), so x goes before b.
        QTest::newRow("into the second") << 150 << QStringList{"a", "x", "b"};
        // x = 350 is past both clips, so x goes last.
        QTest::newRow("after the last") << 350 << QStringList{"a", "b", "x"};
    }
    void drops()
    {
        QFETCH(int, pointerX);
        QFETCH(QStringList, order);
        Model model;
        Strip strip;
        ZKTimelineWidget timeline;
        // The reader names the timeline widget as the drag source; refusedDrops shows that without
        // a reader the strip refuses the drag.
        strip.setDragSourceReader([&](const QDropEvent *) -> QObject * { return &timeline; });
        strip.setProject(&model.project);
        strip.resize(400, 80);
        strip.addSegment(model.add("a", 0, 10), -1);
        strip.addSegment(model.add("b", 0, 10), -1);
        Segment *x = model.add("x", 40, 45);
        QSignalSpy changed(&strip, &ZKSegmentListWidget::segmentsChangedByUser);
        QMimeData data;
        // Only the single-segment type is set, so exactly this one clip is previewed.
        data.setData(ZKTimelineWidget::segmentMimeType(), address(x));
        // Entering at the end, then following the pointer to its place.
        QDragEnterEvent enter(QPoint(390, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        strip.dragEnterEvent(&enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(strip.segmentIds(), ids({"a", "b", "x"}));
        QDragMoveEvent move(QPoint(pointerX, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        strip.dragMoveEvent(&move);
        QVERIFY(move.isAccepted());
        QCOMPARE(strip.segmentIds(), ids(order));
        // The previewed insertion and its moves do not count as a user change until the drop.
        QCOMPARE(changed.count(), 0);
        QDropEvent drop(QPointF(pointerX, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        strip.dropEvent(&drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(strip.segmentIds(), ids(order));
        QCOMPARE(changed.count(), 1);
        // The dropped clip stays where it landed when the pointer moves on.
        QDragMoveEvent later(QPoint(5, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        strip.dragMoveEvent(&later);
        // After the drop the clip is no longer a preview, so a later move leaves it in place.
        QCOMPARE(strip.segmentIds(), ids(order));
    }

    void listDropAndLeave()
    {
        Model model;
        Strip strip;
        ZKTimelineWidget timeline;
        strip.setDragSourceReader([&](const QDropEvent *) -> QObject * { return &timeline; });
        strip.setProject(&model.project);
        strip.resize(400, 80);
        strip.addSegment(model.add("a", 0, 10), -1);
        Segment *x = model.add("x", 40, 45);
        Segment *y = model.add("y", 50, 52);
        QSignalSpy changed(&strip, &ZKSegmentListWidget::segmentsChangedByUser);
        QMimeData data;
        // Both formats are set, and the list wins: x and y are both inserted, in list order.
        data.setData(ZKTimelineWidget::segmentListMimeType(), address(x) + ',' + address(y));
        data.setData(ZKTimelineWidget::segmentMimeType(), address(x));
        // x = 0 lies in a, so the inserted clips go before it.
        QDragEnterEvent enter(QPoint(0, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        strip.dragEnterEvent(&enter);
        QVERIFY(enter.isAccepted());
        // Both inserted before the clip under the pointer, in list order.
        QCOMPARE(strip.segmentIds(), ids({"x", "y", "a"}));
        QDragMoveEvent move(QPoint(350, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        strip.dragMoveEvent(&move); // several dropped clips do not follow the pointer
        QCOMPARE(strip.segmentIds(), ids({"x", "y", "a"}));
        QDragLeaveEvent leave;
        strip.dragLeaveEvent(&leave);
        // Leaving removes the preview and restores a's movie start, without announcing a change.
        QCOMPARE(strip.segmentIds(), ids({"a"}));
        QCOMPARE(strip.entries().at(0)->movieStart, 0.0);
        QCOMPARE(changed.count(), 0);

        // The same enter event is sent again, so the preview is rebuilt before the drop.
        strip.dragEnterEvent(&enter);
        QDropEvent drop(QPointF(20, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        strip.dropEvent(&drop);
        QCOMPARE(strip.segmentIds(), ids({"x", "y", "a"}));
        QCOMPARE(changed.count(), 1);
    }

    void refusedDrops_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("forged address") << 0;
        QTest::newRow("segment of another project") << 1;
        QTest::newRow("no source") << 2;
        QTest::newRow("read-only strip") << 3;
    }
    void refusedDrops()
    {
        QFETCH(int, kind);
        Model model;
        Model other;
        Strip strip;
        ZKTimelineWidget timeline;
        // Only the "no source" row leaves the reader unset.
        if (kind != 2)
            strip.setDragSourceReader([&](const QDropEvent *) -> QObject * { return &timeline; });
        strip.setProject(&model.project);
        strip.resize(400, 80);
        strip.addSegment(model.add("a", 0, 10), -1);
        Segment *own = model.add("x", 40, 45);
        Segment *foreign = other.add("f", 40, 45);
        QMimeData data;
        // Each row sets up one reason to refuse: a corrupted address, a segment of the other
        // Model's project, or a valid address combined with a missing reader or a read-only strip.
        if (kind == 0)
            data.setData(ZKTimelineWidget::segmentMimeType(), address(own) + "0");
        else if (kind == 1)
            data.setData(ZKTimelineWidget::segmentMimeType(), address(foreign));
        else
            data.setData(ZKTimelineWidget::segmentMimeType(), address(own));
        if (kind == 3)
            strip.setReadOnly(true);
        QSignalSpy changed(&strip, &ZKSegmentListWidget::segmentsChangedByUser);
        QDragEnterEvent enter(QPoint(20, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        strip.dragEnterEvent(&enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(20, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The drop is also sent directly after the refused enter, and it too must change nothing.
        strip.dropEvent(&drop);
        QCOMPARE(strip.segmentIds(), ids({"a"}));
        QCOMPARE(changed.count(), 0);
    }

    void removal()
    {
        Model model;
        ZKSegmentListWidget strip;
        strip.setProject(&model.project);
        for (int i = 0; i < 4; ++i)
            strip.addSegment(model.add(QString::number(i), 0, i + 1), -1);
        QSignalSpy changed(&strip, &ZKSegmentListWidget::segmentsChangedByUser);
        // Index 9 is out of range and ignored. The two removals are announced as one change.
        strip.removeSegments({1, 3, 9}, true);
        QCOMPARE(strip.segmentIds(), ids({"0", "2"}));
        // The remaining segment "2" starts after segment "0", which lasts 1 s.
        QCOMPARE(strip.entries().at(1)->movieStart, 1.0);
        QCOMPARE(changed.count(), 1);
        strip.removeSegmentAt(7, true);
        QCOMPARE(changed.count(), 2); // announced even for an index out of range
        strip.clear();
        QCOMPARE(strip.count(), 0);
        // clear does not announce a user change.
        QCOMPARE(changed.count(), 2);
    }

    void paintsClipsAndMarker()
    {
        Model model;
        ZKSegmentListWidget strip;
        strip.setProject(&model.project);
        strip.setRulerHeight(20);
        strip.resize(300, 80);
        strip.addSegment(model.add("a", 0, 10, "Dark"), -1);
        // The color changes after a is added, yet a's pixel at x = 20 shows the new color, so
        // clips are painted with the label's current color.
        model.label->setColor(QColor(250, 250, 0), false);
        strip.addSegment(model.add("b", 0, 10, "Bright"), -1);
        strip.setPlayPosition(15.0);
        const QImage image = ZKTest::grabWidget(&strip, "segmentlist-clips");
        // The play position of 15 s times 10 px/s puts the red marker at x = 150, inside b. The
        // next pixel is pure yellow, which differs from the label's (250, 250, 0).
        QCOMPARE(QColor(image.pixel(150, 30)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(151, 30)), QColor(Qt::yellow));
        QCOMPARE(QColor(image.pixel(20, 30)), QColor(250, 250, 0));
        // Row 20 is the first row below the 20 px ruler.
        QCOMPARE(QColor(image.pixel(50, 20)), QColor(Qt::black)); // outline
    }
};

QTEST_MAIN(TestZKSegmentListWidget)
#include "tst_zksegmentlistwidget.moc"
