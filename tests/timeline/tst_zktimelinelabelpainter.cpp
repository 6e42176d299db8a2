/*
 * Checks ZKTimelineLabelPainter, which lays out, hit-tests, edits and paints one label's row
 * across the timelines of a TimelineGroup. The Row fixture builds a State, a group with one
 * timeline per owner carrying the label kLabelId, and a painter over an 800-pixel row. press() and
 * move() build mouse events and call the painter's handlers directly, and spans(), closeTo(),
 * blend(), brightestIn() and darkestIn() read results back from the model or from a painted
 * QImage. init() and cleanup() install a fresh ZKProjectHistory as the global instance around
 * every test, so drag tests can see the history turned off while a segment is dragged and back on
 * after release.
 */
#include <QtTest>

#include "project/zklabel.h"
#include "zkappinfo.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktimelinelabelpainter.h"

#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QWidget>

#include <memory>

using namespace ZKProject;

namespace {

// Id of the label every fixture timeline gets and the painter shows; signal arguments and the
// expected debug messages carry it as well.
const char *const kLabelId = "lbl";
// Top y of the painter's row, so a row of height h covers y kTop..kTop+h-1; with the default 40
// pixels and two owners the sub-rows are 100..119 and 120..139.
const int kTop = 100;

// A project with one timeline per owner, each holding the row's label, and a
// painter over a row of 800 pixels (name column 150, 10 pixels per second).
struct Row
{
    explicit Row(const QStringList &owners, const QString &activeUser = QStringLiteral("alice"), int heightPx = 40)
    {
        // The active user goes to both the state and the painter; it decides which sub-row comes
        // first, which one is painted white and whose segments may be dragged.
        state.setActiveUser(activeUser);
        // Owners may come in any order: the painter sorts the sub-rows itself, as subRows and
        // timelinesInYRange check.
        for (const QString &owner : owners) {
            auto *timeline = new Timeline;
            // Timeline ids are the owner plus "-tl"; timeline() below and the timeline filter in
            // segmentsNear depend on this naming.
            timeline->setId(Id(owner + QStringLiteral("-tl")));
            timeline->setOwner(Id(owner));
            Label *label = timeline->addLabel(Id(kLabelId));
            label->setName(QStringLiteral("Label of ") + owner, false);
            // Every owner's label starts out red with key 'A', so the painting tests compare
            // against qRgb(255, 0, 0) unless they change the colour.
            label->setKey(QLatin1Char('A'), false);
            label->setColor(QColor(255, 0, 0), false);
            group.addTimeline(timeline);
        }
        // Same size as the image made in paint(), so the painter's rect and the painted pixels
        // line up.
        widget.resize(800, 300);
        // Parented to the widget, which deletes it as a QObject child; the fixture keeps only a
        // raw pointer.
        painter = new ZKTimelineLabelPainter(&widget);
        painter->setLabel(Id(kLabelId), &group);
        painter->setSelection(&selection);
        // The rect spans the full width: x 0..149 is the name column and the segments start at x
        // 150.
        painter->setRect(QRect(0, kTop, 800, heightPx));
        painter->setNameColumnWidth(150);
        // With offset 0, time t lands at x = 150 + 10·t, the mapping that xOf() repeats.
        painter->setPixelsPerSecond(10.0);
        painter->setOffset(0.0);
        // Duration 100 s reaches past the 800-pixel widget, so no media-end grey shows unless a
        // test shortens it.
        painter->setDuration(100.0);
        // The cursor at 90 s sits at x 1050, outside the widget, so presses in the segment area
        // never grab it unless a test moves the cursor.
        painter->setCursorTime(90.0);
        painter->setActiveUser(activeUser);
        painter->setLabelingEnabled(true);
    }

    // Looks a timeline up by the "-tl" id built in the constructor.
    Timeline *timeline(const QString &owner) const { return group.timeline(Id(owner + QStringLiteral("-tl"))); }
    Label *label(const QString &owner) const { return timeline(owner)->label(Id(kLabelId)); }
    // Adds a segment under the owner's label without any ordering check, so start may exceed end
    // (segmentRect) or be Segment::openEnd.
    Segment *add(const QString &owner, const QString &id, double start, double end) const
    {
        Segment *segment = label(owner)->addSegment(Id(id));
        segment->setStart(start, false);
        segment->setEnd(end, false);
        return segment;
    }

    // Paints onto a fresh white image of the widget's size, names first and segments over them;
    // tests treat pure white as "nothing painted here".
    QImage paint() const
    {
        QImage image(800, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        painter->paintLabelNames(&p);
        painter->paintSegments(&p);
        return image;
    }

    QWidget widget;
    // Holds the active user and the list of displayed timeline users that subRows and
    // noDisplayedTimeline change.
    State state;
    TimelineGroup group{&state};
    // The set the painter is given through setSelection(); tests fill it to test selected painting
    // and read it back after right presses.
    QSet<Id> selection;
    ZKTimelineLabelPainter *painter = nullptr;
};

// Inverse of the time-to-pixel mapping for offset 0 and 10 pixels per second: xOf(10) = 250 and
// xOf(15) = 300; it does not hold once a test changes the offset.
int xOf(double timeS) { return qRound(150 + timeS * 10); }

void press(ZKTimelineLabelPainter *painter, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier, QEvent::Type type = QEvent::MouseButtonPress)
{
    // Local and global positions are the same point, and the pressed button is also the only held
    // button.
    QMouseEvent event(type, QPointF(pos), QPointF(pos), button, button, modifiers);
    // Double clicks go to mouseDoubleClick(); every other type goes to mousePress().
    if (type == QEvent::MouseButtonDblClick)
        painter->mouseDoubleClick(&event);
    else
        painter->mousePress(&event);
}

void move(ZKTimelineLabelPainter *painter, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // No button changes, but the left button counts as held, as during a drag; the position is
    // also passed separately to mouseMove().
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(pos), Qt::NoButton, Qt::LeftButton, modifiers);
    painter->mouseMove(pos, &event);
}

using Span = QPair<double, double>;

// Collects start and end in segmentIds() order; the drag expectations list segments s0, s1, ...
// and assume that order.
QList<Span> spans(const Label *label)
{
    QList<Span> result;
    for (const Id &id : label->segmentIds())
        result << Span(label->segment(id)->start(), label->segment(id)->end());
    return result;
}

// Compares the red, green and blue channels only; the default tolerance of 3 absorbs rounding in
// the painter's blending.
bool closeTo(QRgb actual, QColor expected, int tolerance = 3)
{
    return qAbs(qRed(actual) - expected.red()) <= tolerance && qAbs(qGreen(actual) - expected.green()) <= tolerance
           && qAbs(qBlue(actual) - expected.blue()) <= tolerance;
}

// Source over destination with the source's alpha.
QColor blend(QColor source, int alpha, QColor destination)
{
    // Integer blend, e.g. red at alpha 153 over white: red (255·153 + 255·102)/255 = 255, green
    // and blue (0 + 255·102)/255 = 102, giving (255, 102, 102).
    const auto mix = [alpha](int s, int d) { return (s * alpha + d * (255 - alpha)) / 255; };
    return QColor(mix(source.red(), destination.red()), mix(source.green(), destination.green()),
                  mix(source.blue(), destination.blue()));
}

// Highest grey level over the rect, bounds included; paintDescriptionContrast uses it to detect
// white text.
int brightestIn(const QImage &image, const QRect &rect)
{
    int best = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            best = qMax(best, qGray(image.pixel(x, y)));
    return best;
}

// Lowest grey level over the rect, bounds included; it detects black text, letters and outlines.
int darkestIn(const QImage &image, const QRect &rect)
{
    int best = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            best = qMin(best, qGray(image.pixel(x, y)));
    return best;
}

// Expected background of sub-rows that do not belong to the active user, and of the drawing
// label's row.
const QColor kOtherRow = QColor(Qt::gray).lighter(150);

} // namespace

class TestZKTimelineLabelPainter : public QObject
{
    Q_OBJECT

private:
    // Created anew for each test so that history state never carries over between tests.
    std::unique_ptr<ZKProjectHistory> m_history;

private slots:
    // Installs the history as the global instance; the drag tests read isEnabled() from it to see
    // the painter pause and resume recording.
    void init()
    {
        m_history = std::make_unique<ZKProjectHistory>();
        ZKProjectHistory::setInstance(m_history.get());
    }
    void cleanup()
    {
        // The global pointer is cleared before the object is destroyed, so it never points at a
        // deleted history.
        ZKProjectHistory::setInstance(nullptr);
        m_history.reset();
    }

    // The state of a painter before any setter is called.
    void defaults()
    {
        QWidget widget;
        auto *painter = new ZKTimelineLabelPainter(&widget);
        QCOMPARE(painter->parent(), &widget);
        QVERIFY(painter->rect().isNull());
        QCOMPARE(painter->pixelsPerSecond(), 10.0);
        QCOMPARE(painter->nameColumnWidth(), 150);
        QCOMPARE(painter->edgeGrab(), 3);
        QCOMPARE(painter->offset(), 0.0);
        // Drag modes used throughout: 0 none, 1 start edge, 2 end edge, 3 whole segment body.
        QCOMPARE(painter->dragMode(), 0);
        QVERIFY(!painter->isCursorDragging());
        QVERIFY(!painter->isDragSorting());
        QVERIFY(painter->labelId().isEmpty());
        QVERIFY(painter->highlightedId().isEmpty());
        QVERIFY(!painter->hoveredSegment());
        // The grip covers x 0..9 of the name column: nameColumnPress shows a press at x 5 starts
        // sorting and one at x 10 does not.
        QCOMPARE(ZKTimelineLabelPainter::gripWidth(), 10);
        QCOMPARE(ZKTimelineLabelPainter::selectionModifier, Qt::ShiftModifier);
    }

    void signalSignatures()
    {
        // Starting at methodOffset() skips QObject's own signals, so only this class's signals are
        // listed, in declaration order; renaming, reordering or changing an argument type fails
        // the comparison.
        const QMetaObject &meta = ZKTimelineLabelPainter::staticMetaObject;
        const QStringList expected = {
            "labelDoubleClicked(ZKProject::Id,ZKProject::Segment*,QPoint)",
            "labelRightClicked(ZKProject::Id,ZKProject::Segment*,QPoint)",
            "labelNameRightClicked(ZKProject::Id,QPoint)",
            "seekRequested(double)",
            "labelNameDoubleClicked(ZKProject::Id,QPoint,int)",
            "selectionToggled(ZKProject::Id)",
            "dragSortStarted()",
            "dragSortMoved()",
            "dragSortFinished()",
        };
        QStringList signalList;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                signalList << QString::fromLatin1(meta.method(i).methodSignature());
        QCOMPARE(signalList, expected);
    }

    // Name column parts at a given row top, height and name column width.
    void nameColumnParts_data()
    {
        // Columns: the row's top, height and name column width, then the expected key box, colour
        // swatch and name rectangle.
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("nameColumnWidth");
        QTest::addColumn<QRect>("key");
        QTest::addColumn<QRect>("swatch");
        QTest::addColumn<QRect>("name");
        // A box limited by the row (h - 8) is the same at every scale factor.
        QTest::newRow("28 px row") << 0 << 28 << 150 << QRect(QPoint(126, 4), QPoint(145, 23))
                                   << QRect(QPoint(102, 4), QPoint(121, 23)) << QRect(QPoint(11, 4), QPoint(98, 23));
        // At 20 pixels the box is limited to 20 - 8 = 12: it is 12 by 12 at y 104, key x 134..145,
        // swatch x 110..129 with the key's height, name x 11..106.
        QTest::newRow("20 px row, lower")
            << 100 << 20 << 150 << QRect(QPoint(134, 104), QPoint(145, 115))
            << QRect(QPoint(110, 104), QPoint(129, 115)) << QRect(QPoint(11, 104), QPoint(106, 115));
        // A 200-pixel column shifts the key to 200 - 20 - 4 = 176..195 and the swatch to 152..171,
        // and the name grows to x 148.
        QTest::newRow("wider column") << 40 << 28 << 200 << QRect(QPoint(176, 44), QPoint(195, 63))
                                      << QRect(QPoint(152, 44), QPoint(171, 63))
                                      << QRect(QPoint(11, 44), QPoint(148, 63));
        // At 30 pixels the row limit is 22, so a scale factor above 1 changes the box; it is
        // computed from uiScale() here to match whatever the platform reports.
        const int k = qMin(int(20 * uiScale()), 30 - 8);
        // Centred with integer division: at scale 1, k = 20 and y = (30 - 20)/2 = 5, the layout
        // scaleOneLayout checks.
        const int y = (30 - k) / 2;
        // Key at w - k - 4, swatch 20 pixels wide at w - k - 28, and the name ending at w - k -
        // 32, all k high.
        QTest::newRow("30 px row") << 0 << 30 << 150 << QRect(150 - k - 4, y, k, k) << QRect(150 - k - 28, y, 20, k)
                                   << QRect(QPoint(11, y), QPoint(150 - k - 32, y + k - 1));
    }
    void nameColumnParts()
    {
        QFETCH(int, top);
        QFETCH(int, height);
        QFETCH(int, nameColumnWidth);
        QFETCH(QRect, key);
        QFETCH(QRect, swatch);
        QFETCH(QRect, name);
        QWidget widget;
        // Only the rect and the column width are set; the part rectangles need no label or group.
        ZKTimelineLabelPainter painter(&widget);
        painter.setRect(QRect(0, top, 800, height));
        painter.setNameColumnWidth(nameColumnWidth);
        QCOMPARE(painter.keyRect(), key);
        QCOMPARE(painter.colorRect(), swatch);
        QCOMPARE(painter.nameRect(), name);
        painter.setParent(nullptr);
    }

    void scaleOneLayout()
    {
        // 20·uiScale() equals 20 only at scale factor 1; any other scale changes the 30-pixel
        // layout checked below.
        if (int(20 * uiScale()) != 20)
            QSKIP("The interface scale factor is not 1 here");
        QWidget widget;
        ZKTimelineLabelPainter painter(&widget);
        painter.setRect(QRect(0, 0, 800, 30));
        QCOMPARE(painter.keyRect(), QRect(QPoint(126, 5), QPoint(145, 24)));
        QCOMPARE(painter.colorRect(), QRect(QPoint(102, 5), QPoint(121, 24)));
        QCOMPARE(painter.nameRect(), QRect(QPoint(11, 5), QPoint(98, 24)));
        painter.setParent(nullptr);
    }

    void nameAreaAt_data()
    {
        // Area codes: 0 name, 1 swatch, 2 key box, -1 outside all three.
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("area");
        // Row top 100, 28 px high: parts on rows 104..123.
        QTest::newRow("swatch") << QPoint(110, 110) << 1;
        QTest::newRow("swatch left edge") << QPoint(102, 104) << 1;
        QTest::newRow("key box") << QPoint(145, 123) << 2;
        QTest::newRow("name area") << QPoint(11, 110) << 0;
        QTest::newRow("name area right edge") << QPoint(98, 110) << 0;
        QTest::newRow("x 10, between grip and name") << QPoint(10, 110) << -1;
        QTest::newRow("between name and swatch") << QPoint(100, 110) << -1;
        QTest::newRow("between swatch and key") << QPoint(124, 110) << -1;
        QTest::newRow("above the key box") << QPoint(50, 103) << -1;
        QTest::newRow("below the key box") << QPoint(130, 124) << -1;
    }
    void nameAreaAt()
    {
        QFETCH(QPoint, point);
        QFETCH(int, area);
        // A 28-pixel row puts the parts at rows 104..123, the rectangles nameColumnParts lists for
        // this height.
        Row row({"alice"}, "alice", 28);
        QCOMPARE(row.painter->nameAreaAt(point), area);
    }

    // Sub-rows: one per displayed timeline, active user first, then by owner.
    void subRows_data()
    {
        QTest::addColumn<QStringList>("owners");
        QTest::addColumn<QStringList>("displayed");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("probeYs");
        QTest::addColumn<QStringList>("expectedOwners");
        QTest::addColumn<QList<QRect>>("subRowRects");

        // Probes above or below the row map to the nearest sub-row: y 50 gives the first, y 400
        // the last.
        QTest::newRow("one user, 30 px") << QStringList{"alice"} << QStringList{} << 30 << QList<int>{100, 129, 50, 400}
                                         << QStringList{"alice", "alice", "alice", "alice"}
                                         << QList<QRect>{QRect(0, 100, 800, 30)};
        QTest::newRow("three users, 60 px")
            << QStringList{"carl", "alice", "Bob"} << QStringList{} << 60
            << QList<int>{100, 119, 120, 139, 140, 159, 0, 500}
            << QStringList{"alice", "alice", "Bob", "Bob", "carl", "carl", "alice", "carl"}
            << QList<QRect>{QRect(0, 100, 800, 20), QRect(0, 120, 800, 20), QRect(0, 140, 800, 20)};
        QTest::newRow("two displayed of three")
            << QStringList{"carl", "alice", "Bob"} << QStringList{"CARL", "alice"} << 40 << QList<int>{105, 125}
            << QStringList{"alice", "carl"} << QList<QRect>{QRect(0, 100, 800, 20), QRect(0, 120, 800, 20)};
        // 50 pixels for 3 sub-rows: probes map as if by (y - 100)·3/50, so y 116 gives 48/50 →
        // alice and y 117 gives 51/50 → bob, while subRowRect(i, 3) starts at 100 + i·50/3, i.e.
        // 100, 116 and 133, each 16 pixels high.
        QTest::newRow("uneven split") << QStringList{"alice", "bob", "carl"} << QStringList{} << 50
                                      << QList<int>{116, 117, 133, 134} << QStringList{"alice", "bob", "bob", "carl"}
                                      << QList<QRect>{QRect(0, 100, 800, 16), QRect(0, 116, 800, 16),
                                                      QRect(0, 133, 800, 16)};
    }
    void subRows()
    {
        QFETCH(QStringList, owners);
        QFETCH(QStringList, displayed);
        QFETCH(int, height);
        QFETCH(QList<int>, probeYs);
        QFETCH(QStringList, expectedOwners);
        QFETCH(QList<QRect>, subRowRects);
        Row row(owners, "alice", height);
        // Set after the painter is built, so the painter takes displayed users from the state at
        // the time of each call.
        row.state.setDisplayedTimelineUsers(displayed);
        QStringList found;
        for (int y : probeYs) {
            const Timeline *timeline = row.painter->timelineAtY(y);
            found << (timeline ? timeline->owner().text() : QStringLiteral("none"));
        }
        QCOMPARE(found, expectedOwners);
        const int n = int(row.painter->displayedTimelineIds().size());
        QCOMPARE(n, int(subRowRects.size()));
        for (int i = 0; i < n; ++i)
            QCOMPARE(row.painter->subRowRect(i, n), subRowRects.at(i));
        // rowLabels() has one entry per displayed timeline, matching the sub-row count.
        QCOMPARE(row.painter->rowLabels().size(), n);
    }

    void noDisplayedTimeline()
    {
        Row row({"alice"});
        row.add("alice", "s1", 10, 15);
        // A displayed-user list that matches no owner leaves the row with zero sub-rows.
        row.state.setDisplayedTimelineUsers({"nobody"});
        QVERIFY(!row.painter->timelineAtY(110));
        QVERIFY(row.painter->timelinesInYRange(0, 500).isEmpty());
        QVERIFY(row.painter->rowLabels().isEmpty());
        QSignalSpy rightClicks(row.painter, &ZKTimelineLabelPainter::labelRightClicked);
        // With no sub-row the left press starts no drag and the right press emits no
        // labelRightClicked, even over a segment.
        press(row.painter, QPoint(xOf(12), 110));
        press(row.painter, QPoint(xOf(12), 110), Qt::RightButton);
        QCOMPARE(row.painter->dragMode(), 0);
        QVERIFY(!row.painter->hoveredSegment());
        QCOMPARE(rightClicks.count(), 0);
        QImage image = row.paint();
        // Nothing is painted where the segment would be.
        QCOMPARE(image.pixel(xOf(12), 110), qRgb(255, 255, 255));
    }

    void timelinesInYRange_data()
    {
        // Three owners in 60 pixels give 20-pixel sub-rows: alice 100..119, bob 120..139, carl
        // 140..159.
        QTest::addColumn<int>("y1");
        QTest::addColumn<int>("y2");
        QTest::addColumn<QStringList>("expectedOwners");
        QTest::newRow("first sub-row") << 100 << 119 << QStringList{"alice"};
        QTest::newRow("first two") << 105 << 125 << QStringList{"alice", "bob"};
        QTest::newRow("all, beyond the row") << 0 << 900 << QStringList{"alice", "bob", "carl"};
        // A reversed range returns only the sub-row at y1, here carl's at 145.
        QTest::newRow("reversed gives the first") << 145 << 105 << QStringList{"carl"};
        // A range wholly below the row clamps to the last sub-row.
        QTest::newRow("below the row") << 500 << 600 << QStringList{"carl"};
    }
    void timelinesInYRange()
    {
        QFETCH(int, y1);
        QFETCH(int, y2);
        QFETCH(QStringList, expectedOwners);
        Row row({"bob", "carl", "alice"}, "alice", 60);
        QStringList found;
        for (const Timeline *timeline : row.painter->timelinesInYRange(y1, y2))
            found << timeline->owner().text();
        QCOMPARE(found, expectedOwners);
    }

    void segmentsNear_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<QString>("timelineId");
        QTest::addColumn<QStringList>("expected");
        // A segment matches when start - tolerance ≤ time ≤ end + tolerance: 9.75 ≥ 10 - 0.3
        // matches, 9.6 < 9.7 does not.
        QTest::newRow("0.25 s left of the start") << 9.75 << 0.3 << "alice-tl" << QStringList{"a1"};
        QTest::newRow("0.4 s left of the start") << 9.6 << 0.3 << "alice-tl" << QStringList{};
        // 15.25 lies within 0.3 of a1's end 15 and of a2's start 15.2, so both are returned.
        QTest::newRow("0.25 s right of the end, near the next start")
            << 15.25 << 0.3 << "alice-tl" << QStringList{"a1", "a2"};
        QTest::newRow("inside") << 12.0 << 0.0 << "alice-tl" << QStringList{"a1"};
        QTest::newRow("on the start, no tolerance") << 10.0 << 0.0 << "alice-tl" << QStringList{"a1"};
        QTest::newRow("just before, no tolerance") << 9.99 << 0.0 << "alice-tl" << QStringList{};
        // Segments with an open end are never returned, not even at their start.
        QTest::newRow("open segments never hit") << 25.0 << 0.3 << "alice-tl" << QStringList{};
        QTest::newRow("open segment's start") << 20.0 << 0.3 << "alice-tl" << QStringList{};
        QTest::newRow("other timeline only") << 12.0 << 0.3 << "bob-tl" << QStringList{"b1"};
        // An empty timeline id searches every timeline, here returning alice's a1 and bob's b1.
        QTest::newRow("every timeline") << 12.0 << 0.3 << "" << QStringList{"a1", "b1"};
        QTest::newRow("two within tolerance, map order") << 15.1 << 0.3 << "alice-tl" << QStringList{"a1", "a2"};
    }
    void segmentsNear()
    {
        QFETCH(double, time);
        QFETCH(double, tolerance);
        QFETCH(QString, timelineId);
        QFETCH(QStringList, expected);
        Row row({"alice", "bob"});
        row.add("alice", "a1", 10, 15);
        row.add("alice", "a2", 15.2, 18);
        // An open-ended segment, which segmentsNear must skip.
        row.add("alice", "a3", 20, Segment::openEnd);
        row.add("bob", "b1", 11, 13);
        QStringList found;
        for (const Segment *segment : row.painter->segmentsNear(time, tolerance, Id(timelineId)))
            found << segment->id().text();
        QCOMPARE(found, expected);
    }

    void segmentsInRect_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QStringList>("expected");
        // alice a1 10..15 (rows 100..119), bob b1 12..20 (rows 120..139).
        QTest::newRow("touching a1's end only")
            << QRect(QPoint(xOf(15), 105), QPoint(xOf(30), 135)) << QStringList{"b1"};
        QTest::newRow("both rows") << QRect(QPoint(xOf(14), 105), QPoint(xOf(30), 135)) << QStringList{"a1", "b1"};
        // y 101..118 lies wholly within alice's sub-row, so bob's b1 is left out although its time
        // matches.
        QTest::newRow("first row only") << QRect(QPoint(xOf(14), 101), QPoint(xOf(30), 118)) << QStringList{"a1"};
        // Reversed corners are normalised, so this covers x 290..450 in bob's sub-row only.
        QTest::newRow("drawn leftwards and upwards")
            << QRect(QPoint(xOf(30), 135), QPoint(xOf(14), 125)) << QStringList{"b1"};
        QTest::newRow("empty time") << QRect(QPoint(xOf(40), 100), QPoint(xOf(50), 139)) << QStringList{};
    }
    void segmentsInRect()
    {
        QFETCH(QRect, rect);
        QFETCH(QStringList, expected);
        Row row({"alice", "bob"});
        row.add("alice", "a1", 10, 15);
        row.add("bob", "b1", 12, 20);
        QStringList found;
        for (const Id &id : row.painter->segmentsInRect(rect))
            found << id.text();
        // Sorted because the order in which segmentsInRect returns ids is not asserted.
        found.sort();
        QCOMPARE(found, expected);
    }

    void segmentRect()
    {
        // Alice is active, so her sub-row is 100..119 and bob's 120..139, each 20 high.
        Row row({"bob", "alice"});
        Segment *a1 = row.add("alice", "a1", 10, 15);
        Segment *b1 = row.add("bob", "b1", 30, 40);
        Segment *open = row.add("bob", "b2", 50, Segment::openEnd);
        Segment *reversed = row.add("alice", "a2", 25, 22);
        row.painter->setCursorTime(55.0);
        // 10..15 s maps to x 250, 5 s · 10 = 50 pixels wide.
        QCOMPARE(row.painter->segmentRect(a1), QRect(250, 100, 50, 20));
        QCOMPARE(row.painter->segmentRect(b1), QRect(450, 120, 100, 20));
        // An open segment from 50 s runs to the cursor at 55 s: x 650, 50 pixels.
        QCOMPARE(row.painter->segmentRect(open), QRect(650, 120, 50, 20));
        // The cursor before the start of a segment being recorded: a thin marker at its start.
        row.painter->setCursorTime(45.0);
        QCOMPARE(row.painter->segmentRect(open), QRect(650, 120, 3, 20));
        row.painter->setCursorTime(50.0);
        QCOMPARE(row.painter->segmentRect(open), QRect(650, 120, 3, 20));
        row.painter->setCursorTime(55.0);
        // Start 25 and end 22 are swapped for drawing: x 150 + 220 = 370, 30 pixels wide.
        QCOMPARE(row.painter->segmentRect(reversed), QRect(370, 100, 30, 20));
        row.painter->setOffset(5.0);
        // An offset of 5 s shifts everything left by 50 pixels.
        QCOMPARE(row.painter->segmentRect(a1), QRect(200, 100, 50, 20));
    }

    void isRangeFree_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("free");
        // The segment being checked (a1) does not block itself; only a2 20..25 on the same
        // timeline does.
        QTest::newRow("gap") << 14.0 << 19.0 << true;
        QTest::newRow("into the neighbour") << 14.0 << 21.0 << false;
        // Ranges that only touch a2 at 20 count as free.
        QTest::newRow("touching the neighbour") << 15.0 << 20.0 << true;
        QTest::newRow("only itself") << 11.0 << 12.0 << true;
        QTest::newRow("over the neighbour") << 19.0 << 26.0 << false;
    }
    void isRangeFree()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, free);
        Row row({"alice", "bob"});
        Segment *a1 = row.add("alice", "a1", 10, 15);
        row.add("alice", "a2", 20, 25);
        // Spans the whole test range on bob's timeline, yet never blocks alice's a1.
        row.add("bob", "b1", 0, 100); // other timelines do not count
        QCOMPARE(row.painter->isRangeFree(a1, from, to), free);
    }

    void isRangeFreeWithoutLabel()
    {
        Row row({"alice"});
        // Built directly on alice's timeline with an id her label does not hold, so the painter
        // cannot find it under its label.
        Segment orphan(row.timeline("alice"), Id("missing"));
        QVERIFY(!row.painter->isRangeFree(&orphan, 0, 1));
        QVERIFY(!row.painter->isRangeFree(nullptr, 0, 1));
    }

    // Left press on alice's segment 10..15 (x 250..300) at 10 pixels per second.
    void pressModes_data()
    {
        // Columns: press x, view offset, expected drag mode and whether a1 is grabbed.
        QTest::addColumn<int>("x");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("grabbed");
        // An edge grabs within less than edgeGrab() = 3 pixels: 248..252 and 298..302 are edges,
        // 253..297 the body, and 247 or 303 nothing.
        QTest::newRow("3 px left of the start: nothing") << 247 << 0.0 << 0 << false;
        QTest::newRow("2 px left of the start") << 248 << 0.0 << 1 << true;
        QTest::newRow("on the start") << 250 << 0.0 << 1 << true;
        QTest::newRow("2 px inside the start") << 252 << 0.0 << 1 << true;
        QTest::newRow("3 px inside the start: body") << 253 << 0.0 << 3 << true;
        QTest::newRow("3 px inside the end: body") << 297 << 0.0 << 3 << true;
        QTest::newRow("2 px inside the end") << 298 << 0.0 << 2 << true;
        QTest::newRow("2 px right of the end") << 302 << 0.0 << 2 << true;
        QTest::newRow("3 px right of the end: nothing") << 303 << 0.0 << 0 << false;
        // With offset 0.05 s the start moves to x 249.5, so x 247 is 2.5 pixels away and becomes a
        // start-edge grab at 9.75 s.
        QTest::newRow("0.25 s left of the start") << 247 << 0.05 << 1 << true;
    }
    void pressModes()
    {
        QFETCH(int, x);
        QFETCH(double, offset);
        QFETCH(int, mode);
        QFETCH(bool, grabbed);
        Row row({"alice"});
        Segment *segment = row.add("alice", "a1", 10, 15);
        row.painter->setOffset(offset);
        press(row.painter, QPoint(x, 110));
        QCOMPARE(row.painter->dragMode(), mode);
        QCOMPARE(row.painter->hoveredSegment(), grabbed ? segment : nullptr);
        // A segment press never grabs the cursor, which sits off-screen at 90 s.
        QVERIFY(!row.painter->isCursorDragging());
    }

    void cursorHasPriority()
    {
        Row row({"alice"});
        row.add("alice", "a1", 10, 15);
        // At 10.1 s the cursor is at x 251, within reach of the press at 250, which is also on
        // a1's start edge; the cursor wins.
        row.painter->setCursorTime(10.1);
        press(row.painter, QPoint(250, 110));
        QVERIFY(row.painter->isCursorDragging());
        QCOMPARE(row.painter->dragMode(), 0);
        QVERIFY(!row.painter->hoveredSegment());

        QSignalSpy seeks(row.painter, &ZKTimelineLabelPainter::seekRequested);
        // Each move while the cursor is dragged emits one seekRequested with the pointer's time,
        // whatever its y.
        move(row.painter, QPoint(xOf(40), 110));
        move(row.painter, QPoint(xOf(150), 500)); // past the media end, outside the row
        move(row.painter, QPoint(xOf(-5), 110));  // no lower limit
        QCOMPARE(seeks.count(), 3);
        QCOMPARE(seeks.at(0).at(0).toDouble(), 40.0);
        // x 1650 would be 150 s, but the duration of 100 s caps the seek at 99.
        QCOMPARE(seeks.at(1).at(0).toDouble(), 99.0);
        QCOMPARE(seeks.at(2).at(0).toDouble(), -5.0);
        row.painter->mouseRelease(QPoint(xOf(-5), 110));
        QVERIFY(!row.painter->isCursorDragging());
    }

    void cursorToleranceIsThreePixels()
    {
        Row row({"alice"});
        // The cursor reach matches edgeGrab(): x 353 is 3 pixels off and misses, x 348 is 2 pixels
        // off and grabs.
        row.painter->setCursorTime(20.0); // x 350
        press(row.painter, QPoint(353, 110));
        QVERIFY(!row.painter->isCursorDragging());
        press(row.painter, QPoint(348, 110));
        QVERIFY(row.painter->isCursorDragging());
    }

    void drag_data()
    {
        // Columns: spans to create on alice's timeline, index of the dragged one, press time,
        // successive move times, and the spans expected after the last move.
        QTest::addColumn<QList<Span>>("segments");
        QTest::addColumn<int>("dragged");
        QTest::addColumn<double>("pressTime");
        QTest::addColumn<QList<double>>("moveTimes");
        QTest::addColumn<QList<Span>>("expected");

        const QList<Span> one{{10, 15}};
        // A start-edge press at 10 s moved to 8 s takes the start with it.
        QTest::newRow("start edge, free") << one << 0 << 10.0 << QList<double>{8} << QList<Span>{{8, 15}};
        QTest::newRow("start edge, inward") << one << 0 << 10.0 << QList<double>{12.5} << QList<Span>{{12.5, 15}};
        // The start may not reach or pass the end; the request is ignored and the span stays
        // 10..15.
        QTest::newRow("start edge, not to the end") << one << 0 << 10.0 << QList<double>{15} << one;
        QTest::newRow("start edge, not past the end") << one << 0 << 10.0 << QList<double>{16} << one;
        // Moving the start to 4 s would overlap 2..5, so it stops flush at 5.
        QTest::newRow("start edge, stops at the previous segment")
            << QList<Span>{{2, 5}, {10, 15}} << 1 << 10.0 << QList<double>{4} << QList<Span>{{2, 5}, {5, 15}};
        // After a move to 8, a move to 3 snaps to 5, the same result as a direct move.
        QTest::newRow("start edge, then into the previous segment")
            << QList<Span>{{2, 5}, {10, 15}} << 1 << 10.0 << QList<double>{8, 3} << QList<Span>{{2, 5}, {5, 15}};
        // 5.5 s is past the whole 6..7 neighbour; covering it is refused and the span stays
        // unchanged.
        QTest::newRow("start edge, past a short neighbour into a gap")
            << QList<Span>{{6, 7}, {10, 15}} << 1 << 10.0 << QList<double>{5.5} << QList<Span>{{6, 7}, {10, 15}};
        // Snapping to the end of 2..5 at 5 would cover 6..7, so nothing changes.
        QTest::newRow("start edge, snapping would cover a neighbour")
            << QList<Span>{{2, 5}, {6, 7}, {10, 15}} << 2 << 10.0 << QList<double>{4}
            << QList<Span>{{2, 5}, {6, 7}, {10, 15}};
        // A segment with an open end before the dragged one blocks both edges completely.
        QTest::newRow("start edge, an open segment before stays apart")
            << QList<Span>{{2, Segment::openEnd}, {10, 15}} << 1 << 10.0 << QList<double>{8}
            << QList<Span>{{2, Segment::openEnd}, {10, 15}};
        QTest::newRow("end edge, an open segment before stays apart")
            << QList<Span>{{2, Segment::openEnd}, {10, 15}} << 1 << 15.0 << QList<double>{18}
            << QList<Span>{{2, Segment::openEnd}, {10, 15}};
        QTest::newRow("end edge, free") << one << 0 << 15.0 << QList<double>{18} << QList<Span>{{10, 18}};
        QTest::newRow("end edge, not before the start") << one << 0 << 15.0 << QList<double>{9} << one;
        QTest::newRow("end edge, stops at the next segment")
            << QList<Span>{{10, 15}, {20, 25}} << 0 << 15.0 << QList<double>{22} << QList<Span>{{10, 20}, {20, 25}};
        QTest::newRow("end edge, past a short neighbour into a gap")
            << QList<Span>{{10, 15}, {18, 19}} << 0 << 15.0 << QList<double>{19.5} << QList<Span>{{10, 15}, {18, 19}};
        // A body drag keeps the grab offset: pressed 2 s into 10..15 and moved to 30, it becomes
        // 28..33.
        QTest::newRow("move, free") << one << 0 << 12.0 << QList<double>{30} << QList<Span>{{28, 33}};
        // Each move is measured from the press, not from the previous move: 6.5 - 2 = 4.5, giving
        // 4.5..9.5.
        QTest::newRow("move, several steps") << one << 0 << 12.0 << QList<double>{20, 6.5} << QList<Span>{{4.5, 9.5}};
        // A move to 19 would make 17..22 and overlap 20..25, so the segment snaps flush before it
        // to 15..20.
        QTest::newRow("move, flush left of the right neighbour")
            << QList<Span>{{10, 15}, {20, 25}} << 0 << 12.0 << QList<double>{19} << QList<Span>{{15, 20}, {20, 25}};
        QTest::newRow("move, flush right of the left neighbour")
            << QList<Span>{{2, 5}, {10, 15}} << 1 << 12.0 << QList<double>{5} << QList<Span>{{2, 5}, {5, 10}};
        // A move to 25 would make 23..28; it is placed flush after the neighbour instead, at
        // 25..30.
        QTest::newRow("move, jumps beside the neighbour")
            << QList<Span>{{10, 15}, {20, 25}} << 0 << 12.0 << QList<double>{25} << QList<Span>{{25, 30}, {20, 25}};
        // 16..21 would overlap both 16..17 and 19..20, so the segment stays where it is.
        QTest::newRow("move, over two neighbours does nothing")
            << QList<Span>{{10, 15}, {16, 17}, {19, 20}} << 0 << 12.0 << QList<double>{18}
            << QList<Span>{{10, 15}, {16, 17}, {19, 20}};
        // 30..35 moved to 17..22 overlaps 16..17 and 20..25; no position between them fits, so
        // nothing moves.
        QTest::newRow("move, placed range not free") << QList<Span>{{16, 17}, {20, 25}, {30, 35}} << 2 << 32.0
                                                     << QList<double>{19} << QList<Span>{{16, 17}, {20, 25}, {30, 35}};
    }
    void drag()
    {
        QFETCH(QList<Span>, segments);
        QFETCH(int, dragged);
        QFETCH(double, pressTime);
        QFETCH(QList<double>, moveTimes);
        QFETCH(QList<Span>, expected);
        // Bob's timeline is there only so the row has a second sub-row; all spans are alice's.
        Row row({"alice", "bob"});
        for (int i = 0; i < segments.size(); ++i)
            row.add("alice", QStringLiteral("s%1").arg(i), segments.at(i).first, segments.at(i).second);
        Segment *segment = row.label("alice")->segment(Id(QStringLiteral("s%1").arg(dragged)));
        QSignalSpy changes(segment, &Segment::changed);

        press(row.painter, QPoint(xOf(pressTime), 110));
        QCOMPARE(row.painter->hoveredSegment(), segment);
        QVERIFY(row.painter->dragMode() != 0);
        // A press alone leaves the history on.
        QVERIFY(m_history->isEnabled());
        for (double t : moveTimes)
            move(row.painter, QPoint(xOf(t), 110));
        QCOMPARE(spans(row.label("alice")), expected);
        // The history is off after any move inside the row, even when the drag was refused and
        // nothing changed.
        QVERIFY(!m_history->isEnabled());
        // Segment::changed fires exactly when the spans differ from the starting ones.
        QCOMPARE(changes.isEmpty(), expected == segments);

        // Release ends the drag and turns the history back on, but the segment stays hovered.
        row.painter->mouseRelease(QPoint(xOf(moveTimes.last()), 110));
        QVERIFY(m_history->isEnabled());
        QCOMPARE(row.painter->dragMode(), 0);
        QCOMPARE(row.painter->hoveredSegment(), segment);
    }

    void dragOutOfRowPutsBack()
    {
        Row row({"alice", "bob"});
        Segment *segment = row.add("alice", "a1", 10, 15);
        press(row.painter, QPoint(xOf(12), 110));
        move(row.painter, QPoint(xOf(30), 110));
        QCOMPARE(segment->start(), 28.0);
        QSignalSpy changes(segment, &Segment::changed);
        // Leaving the row vertically puts the segment back at its original span, which emits one
        // change.
        move(row.painter, QPoint(xOf(40), 99)); // above the row
        QCOMPARE(segment->start(), 10.0);
        QCOMPARE(segment->end(), 15.0);
        QCOMPARE(changes.count(), 1);
        move(row.painter, QPoint(xOf(40), 140)); // below the row
        QCOMPARE(segment->start(), 10.0);
        // y 139 is the row's last line; back inside, the drag resumes from the original press,
        // giving 38 = 40 - 2.
        move(row.painter, QPoint(xOf(40), 139)); // back inside
        QCOMPARE(segment->start(), 38.0);
        // Released outside the row: the hover is cleared and the history is back on.
        row.painter->mouseRelease(QPoint(xOf(40), 300));
        QVERIFY(!row.painter->hoveredSegment());
        QVERIFY(m_history->isEnabled());
    }

    void historyUntouchedOutsideTheRow()
    {
        Row row({"alice"});
        row.add("alice", "a1", 10, 15);
        press(row.painter, QPoint(xOf(12), 110));
        // A move above the row does not touch the history; only the first move inside it does.
        move(row.painter, QPoint(xOf(30), 50));
        QVERIFY(m_history->isEnabled());
        move(row.painter, QPoint(xOf(30), 110));
        QVERIFY(!m_history->isEnabled());
        row.painter->mouseRelease(QPoint(xOf(30), 110));
        QVERIFY(m_history->isEnabled());
    }

    void otherUsersSegmentsNeverMove()
    {
        Row row({"alice", "bob"});
        Segment *theirs = row.add("bob", "b1", 10, 15);
        // y 130 is bob's sub-row; his segment is grabbed as a body press, but moves never change
        // it and the history stays on.
        press(row.painter, QPoint(xOf(12), 130));
        QCOMPARE(row.painter->hoveredSegment(), theirs);
        QCOMPARE(row.painter->dragMode(), 3);
        move(row.painter, QPoint(xOf(30), 130));
        move(row.painter, QPoint(xOf(30), 300));
        QCOMPARE(theirs->start(), 10.0);
        QCOMPARE(theirs->end(), 15.0);
        QVERIFY(m_history->isEnabled());
    }

    void drawingLabelNeverMoves()
    {
        Row row({"alice"});
        // The drawing label's segments can be grabbed but not moved, and no move cursor is shown
        // for them.
        Label *drawing = row.timeline("alice")->addLabel(Id(Label::drawingLabelId()));
        Segment *segment = drawing->addSegment(Id("d1"));
        segment->setStart(10, false);
        segment->setEnd(15, false);
        row.painter->setLabel(Id(Label::drawingLabelId()), &row.group);
        press(row.painter, QPoint(xOf(12), 110));
        QCOMPARE(row.painter->dragMode(), 3);
        move(row.painter, QPoint(xOf(30), 110));
        QCOMPARE(segment->start(), 10.0);
        QCOMPARE(row.widget.cursor().shape(), Qt::ArrowCursor);
    }

    void shiftPressTogglesAndNeverDrags()
    {
        Row row({"alice"});
        Segment *segment = row.add("alice", "a1", 10, 15);
        QSignalSpy toggles(row.painter, &ZKTimelineLabelPainter::selectionToggled);
        // A Shift press emits selectionToggled with the segment's id instead of grabbing it.
        press(row.painter, QPoint(xOf(12), 110), Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(toggles.count(), 1);
        QCOMPARE(toggles.at(0).at(0).value<Id>(), segment->id());
        QCOMPARE(row.painter->dragMode(), 0);
        QVERIFY(!row.painter->hoveredSegment());
        // With nothing grabbed the move changes nothing and the cursor stays an arrow.
        move(row.painter, QPoint(xOf(30), 110), Qt::ShiftModifier);
        QCOMPARE(segment->start(), 10.0);
        QCOMPARE(row.widget.cursor().shape(), Qt::ArrowCursor);
        // A Shift press on empty time emits no toggle.
        press(row.painter, QPoint(xOf(40), 110), Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(toggles.count(), 1);
        QVERIFY(row.selection.isEmpty()); // the widget toggles, not the row
    }

    void rightPressSelects_data()
    {
        // Columns: selection before, right-press time, Shift held, selection after, and the id the
        // signal carries.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("clicked");
        // A right press on an unselected segment replaces the selection with it; with Shift it is
        // added.
        QTest::newRow("unselected alone") << QStringList{"x"} << 12.0 << false << QStringList{"a1"} << "a1";
        QTest::newRow("unselected with Shift") << QStringList{"x"} << 12.0 << true << QStringList{"a1", "x"} << "a1";
        QTest::newRow("already selected keeps the rest")
            << QStringList{"a1", "x"} << 12.0 << false << QStringList{"a1", "x"} << "a1";
        // On empty time the selection stays as it was and the signal carries a null segment.
        QTest::newRow("empty place") << QStringList{"x"} << 30.0 << false << QStringList{"x"} << "";
        // 9.8 s is 2 pixels before the start, an edge hit for a left press, but a right press
        // needs the segment itself.
        QTest::newRow("no tolerance") << QStringList{"x"} << 9.8 << false << QStringList{"x"} << "";
    }
    void rightPressSelects()
    {
        QFETCH(QStringList, before);
        QFETCH(double, time);
        QFETCH(bool, shift);
        QFETCH(QStringList, after);
        QFETCH(QString, clicked);
        Row row({"alice"});
        row.add("alice", "a1", 10, 15);
        for (const QString &id : before)
            row.selection.insert(Id(id));
        QSignalSpy clicks(row.painter, &ZKTimelineLabelPainter::labelRightClicked);
        press(row.painter, QPoint(xOf(time), 110), Qt::RightButton, shift ? Qt::ShiftModifier : Qt::NoModifier);
        QStringList selected;
        for (const Id &id : std::as_const(row.selection))
            selected << id.text();
        selected.sort();
        QCOMPARE(selected, after);
        // labelRightClicked fires once on every right press in the segment area, with the label
        // id, the segment or null, and the global pointer position.
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.at(0).at(0).value<Id>(), Id(kLabelId));
        auto *segment = clicks.at(0).at(1).value<Segment *>();
        QCOMPARE(segment ? segment->id().text() : QString(), clicked);
        QCOMPARE(clicks.at(0).at(2).toPoint(), QCursor::pos());
        QCOMPARE(row.painter->dragMode(), 0);
    }

    void nameColumnPress_data()
    {
        // Row top 100 and height 28, as in nameAreaAt, so the area codes are the same.
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("area");
        QTest::addColumn<bool>("sorting");
        // Row top 100, 28 px high.
        QTest::newRow("grip") << QPoint(5, 110) << -1 << true;
        // x 10 is just past the grip, whose width is 10.
        QTest::newRow("x 10") << QPoint(10, 110) << -1 << false;
        QTest::newRow("name") << QPoint(50, 110) << 0 << false;
        QTest::newRow("swatch") << QPoint(110, 110) << 1 << false;
        QTest::newRow("key box") << QPoint(135, 110) << 2 << false;
        QTest::newRow("below the key box") << QPoint(135, 125) << -1 << false;
    }
    void nameColumnPress()
    {
        QFETCH(QPoint, point);
        QFETCH(int, area);
        QFETCH(bool, sorting);
        Row row({"alice"}, "alice", 28);
        // The signals report QCursor::pos() rather than the event's position, so the real pointer
        // is moved there first; where the platform cannot move it the test is skipped.
        QCursor::setPos(row.widget.mapToGlobal(point));
        const QPoint globalPos = QCursor::pos();
        if (row.widget.mapFromGlobal(globalPos) != point)
            QSKIP("The platform does not move the pointer");
        QSignalSpy areas(row.painter, &ZKTimelineLabelPainter::labelNameDoubleClicked);
        QSignalSpy started(row.painter, &ZKTimelineLabelPainter::dragSortStarted);
        QSignalSpy rightClicks(row.painter, &ZKTimelineLabelPainter::labelNameRightClicked);
        // A single left press on the name, swatch or key emits labelNameDoubleClicked with the
        // area code; the grip starts sorting instead.
        press(row.painter, point);
        QCOMPARE(started.count(), sorting ? 1 : 0);
        QCOMPARE(row.painter->isDragSorting(), sorting);
        QCOMPARE(areas.count(), area < 0 ? 0 : 1);
        if (area >= 0) {
            QCOMPARE(areas.at(0).at(0).value<Id>(), Id(kLabelId));
            QCOMPARE(areas.at(0).at(1).toPoint(), globalPos);
            QCOMPARE(areas.at(0).at(2).toInt(), area);
        }
        QCOMPARE(rightClicks.count(), 0);
        // A right press anywhere in the name column emits labelNameRightClicked with the global
        // pointer position, and never the area signal.
        press(row.painter, point, Qt::RightButton);
        QCOMPARE(rightClicks.count(), 1);
        QCOMPARE(rightClicks.at(0).at(0).value<Id>(), Id(kLabelId));
        QCOMPARE(rightClicks.at(0).at(1).toPoint(), globalPos);
        QCOMPARE(areas.count(), area < 0 ? 0 : 1);
        // The middle button emits nothing.
        press(row.painter, point, Qt::MiddleButton);
        QCOMPARE(areas.count(), area < 0 ? 0 : 1);
        QCOMPARE(rightClicks.count(), 1);
    }

    void dragSorting()
    {
        Row row({"alice"});
        QSignalSpy started(row.painter, &ZKTimelineLabelPainter::dragSortStarted);
        QSignalSpy moved(row.painter, &ZKTimelineLabelPainter::dragSortMoved);
        QSignalSpy finished(row.painter, &ZKTimelineLabelPainter::dragSortFinished);
        // x 4 is inside the 10-pixel grip.
        press(row.painter, QPoint(4, 110));
        QCOMPARE(started.count(), 1);
        // While sorting, every move emits dragSortMoved, even far outside the row.
        move(row.painter, QPoint(300, 200));
        move(row.painter, QPoint(300, 20));
        QCOMPARE(moved.count(), 2);
        QCOMPARE(row.widget.cursor().shape(), Qt::SizeAllCursor);
        row.painter->mouseRelease(QPoint(300, 20));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!row.painter->isDragSorting());
        // A second release after sorting has ended emits nothing.
        row.painter->mouseRelease(QPoint(300, 20));
        QCOMPARE(finished.count(), 1);
    }

    // Hover over alice's a1 10..15 and bob's b1 30..40, cursor at 50 s.
    void hover_data()
    {
        // Columns: pointer position, Shift held, expected widget cursor shape and hovered id.
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("hovered");
        QTest::newRow("start edge") << QPoint(250, 110) << false << int(Qt::SizeHorCursor) << "a1";
        QTest::newRow("2 px before the start") << QPoint(248, 110) << false << int(Qt::SizeHorCursor) << "a1";
        QTest::newRow("body") << QPoint(270, 110) << false << int(Qt::SizeAllCursor) << "a1";
        QTest::newRow("3 px inside the start: body") << QPoint(253, 110) << false << int(Qt::SizeAllCursor) << "a1";
        QTest::newRow("end edge") << QPoint(302, 110) << false << int(Qt::SizeHorCursor) << "a1";
        QTest::newRow("3 px past the end") << QPoint(303, 110) << false << int(Qt::ArrowCursor) << "";
        // The cursor at 50 s is at x 650; within 3 pixels of it the pointer shows a split cursor.
        QTest::newRow("cursor") << QPoint(652, 110) << false << int(Qt::SplitHCursor) << "";
        QTest::newRow("cursor with Shift") << QPoint(650, 110) << true << int(Qt::ArrowCursor) << "";
        // Another user's segment is hovered, but the arrow shows that it cannot be moved.
        QTest::newRow("other user's segment") << QPoint(500, 130) << false << int(Qt::ArrowCursor) << "b1";
        // With Shift the body stays hovered, yet the arrow shows that a press will toggle rather
        // than drag.
        QTest::newRow("body with Shift") << QPoint(270, 110) << true << int(Qt::ArrowCursor) << "a1";
        QTest::newRow("grip") << QPoint(5, 110) << false << int(Qt::SizeAllCursor) << "";
        QTest::newRow("name column") << QPoint(50, 110) << false << int(Qt::ArrowCursor) << "";
        QTest::newRow("empty time") << QPoint(500, 110) << false << int(Qt::ArrowCursor) << "";
        // 47 s lies within a2, which starts at 45 and is open up to the cursor at 50; it is
        // neither hovered nor given a move cursor.
        QTest::newRow("open segment") << QPoint(xOf(47), 110) << false << int(Qt::ArrowCursor) << "";
    }
    void hover()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, shift);
        QFETCH(int, shape);
        QFETCH(QString, hovered);
        Row row({"alice", "bob"});
        row.add("alice", "a1", 10, 15);
        row.add("alice", "a2", 45, Segment::openEnd);
        row.add("bob", "b1", 30, 40);
        row.painter->setCursorTime(50.0);
        // A shape no rule produces, so each row proves the painter set its shape, the arrow
        // included.
        row.widget.setCursor(Qt::WaitCursor);
        move(row.painter, point, shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(int(row.widget.cursor().shape()), shape);
        const Segment *segment = row.painter->hoveredSegment();
        QCOMPARE(segment ? segment->id().text() : QString(), hovered);
    }

    void pressTakesFirstHoverTakesLast()
    {
        Row row({"alice"});
        Segment *a = row.add("alice", "a", 10, 15);
        Segment *b = row.add("alice", "b", 15.2, 20);
        // x 301 lies within grab reach of a's end at 300 and b's start at 302: hovering reports b,
        // the later one.
        move(row.painter, QPoint(301, 110));
        QCOMPARE(row.painter->hoveredSegment(), b);
        QCOMPARE(row.widget.cursor().shape(), Qt::SizeHorCursor);
        // A press at the same place takes a, the first one, and grabs its end edge.
        press(row.painter, QPoint(301, 110));
        QCOMPARE(row.painter->hoveredSegment(), a);
        QCOMPARE(row.painter->dragMode(), 2);
    }

    void leave()
    {
        Row row({"alice"});
        Segment *segment = row.add("alice", "a1", 10, 15);
        move(row.painter, QPoint(270, 110));
        QCOMPARE(row.painter->hoveredSegment(), segment);
        // leave() clears the hover when nothing is pressed.
        row.painter->leave();
        QVERIFY(!row.painter->hoveredSegment());
        press(row.painter, QPoint(270, 110));
        // During a press leave() keeps the grabbed segment.
        row.painter->leave();
        QCOMPARE(row.painter->hoveredSegment(), segment);
        // A release inside the row keeps the hover; one outside it (y 10) clears it.
        row.painter->mouseRelease(QPoint(270, 110));
        QCOMPARE(row.painter->hoveredSegment(), segment);
        row.painter->mouseRelease(QPoint(270, 10));
        QVERIFY(!row.painter->hoveredSegment());
    }

    void deletedSegmentIsNotKept()
    {
        Row row({"alice"});
        Segment *segment = row.add("alice", "a1", 10, 15);
        press(row.painter, QPoint(270, 110));
        // Deleted while grabbed: hoveredSegment() becomes null and the following move, paint and
        // release must cope without it.
        delete segment;
        QVERIFY(!row.painter->hoveredSegment());
        move(row.painter, QPoint(300, 110));
        row.paint();
        row.painter->mouseRelease(QPoint(300, 110));
        QVERIFY(m_history->isEnabled());
    }

    void doubleClickNameColumn()
    {
        Row row({"alice"}, "alice", 28);
        const QPoint point(110, 110);
        // The area code comes from where the real pointer is, so it is checked only if the pointer
        // could really be moved.
        QCursor::setPos(row.widget.mapToGlobal(point));
        const bool pointerMoves = row.widget.mapFromGlobal(QCursor::pos()) == point;
        QSignalSpy areas(row.painter, &ZKTimelineLabelPainter::labelNameDoubleClicked);
        // ignoreMessage makes this debug line required, so the test also fails if the painter
        // stops logging the double click.
        QTest::ignoreMessage(QtDebugMsg, "0|Label Name Double Clicked:\"lbl\" ");
        press(row.painter, point, Qt::LeftButton, Qt::NoModifier, QEvent::MouseButtonDblClick);
        QCOMPARE(areas.count(), 1);
        QCOMPARE(areas.at(0).at(0).value<Id>(), Id(kLabelId));
        QCOMPARE(areas.at(0).at(1).toPoint(), QCursor::pos());
        if (pointerMoves)
            QCOMPARE(areas.at(0).at(2).toInt(), 1);

        // Elsewhere in the column the area is -1, and it is still reported.
        const QPoint empty(100, 110);
        QCursor::setPos(row.widget.mapToGlobal(empty));
        QTest::ignoreMessage(QtDebugMsg, "0|Label Name Double Clicked:\"lbl\" ");
        press(row.painter, empty, Qt::LeftButton, Qt::NoModifier, QEvent::MouseButtonDblClick);
        QCOMPARE(areas.count(), 2);
        if (pointerMoves)
            QCOMPARE(areas.at(1).at(2).toInt(), -1);

        // A right double click emits nothing.
        press(row.painter, point, Qt::RightButton, Qt::NoModifier, QEvent::MouseButtonDblClick);
        QCOMPARE(areas.count(), 2);
    }

    void doubleClickSegmentArea()
    {
        Row row({"alice"});
        Segment *segment = row.add("alice", "a1", 10, 15);
        QSignalSpy clicks(row.painter, &ZKTimelineLabelPainter::labelDoubleClicked);
        // The signal and the debug line carry the global pointer position, which is read here and
        // built into the expected message text.
        const QPoint globalPos = QCursor::pos();
        const QByteArray pos =
            QByteArray("QPoint(") + QByteArray::number(globalPos.x()) + ',' + QByteArray::number(globalPos.y()) + ')';
        QTest::ignoreMessage(QtDebugMsg, QByteArray("0|Label Double Clicked:\"lbl\" Pos:" + pos + ' ').constData());
        // The segment's id, start and end are logged right after it with no separator.
        QTest::ignoreMessage(QtDebugMsg, "0|Segment Double Clicked:\"a1\"1015 ");
        press(row.painter, QPoint(xOf(12), 110), Qt::LeftButton, Qt::NoModifier, QEvent::MouseButtonDblClick);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.at(0).at(1).value<Segment *>(), segment);
        QCOMPARE(clicks.at(0).at(2).toPoint(), globalPos);

        // Near the edge is not on the segment: no tolerance here.
        QTest::ignoreMessage(QtDebugMsg, QByteArray("0|Label Double Clicked:\"lbl\" Pos:" + pos + ' ').constData());
        // x 248 is 2 pixels before a1's start: an edge hit for a press, but a double click needs
        // the segment itself.
        press(row.painter, QPoint(248, 110), Qt::LeftButton, Qt::NoModifier, QEvent::MouseButtonDblClick);
        QCOMPARE(clicks.count(), 2);
        QVERIFY(!clicks.at(1).at(1).value<Segment *>());
    }

    void degenerateGeometry()
    {
        Row row({"alice", "bob"});
        // An end of 1e12 s lies far past any pixel range the widget can show.
        row.add("alice", "far", 10, 1e12);
        // With zero height, y equal to the top gives the first sub-row and every y below it the
        // last.
        row.painter->setRect(QRect(0, kTop, 800, 0));
        QCOMPARE(row.painter->timelineAtY(kTop)->owner().text(), QStringLiteral("alice"));
        QCOMPARE(row.painter->timelineAtY(kTop + 5)->owner().text(), QStringLiteral("bob"));
        QCOMPARE(row.painter->timelinesInYRange(kTop - 5, kTop).size(), 1);
        row.painter->setRect(QRect(0, kTop, 800, 40));
        const QRect far = row.painter->segmentRect(row.label("alice")->segment(Id("far")));
        QCOMPARE(far.left(), xOf(10));
        // The far segment's rectangle still runs past the widget, and x 700 is painted in the
        // label's red.
        QVERIFY(far.right() > 800);
        QCOMPARE(row.paint().pixel(700, kTop + 10), qRgb(255, 0, 0));
    }

    // ---- painting ----

    void paintRowBackground()
    {
        // Alice is active, so her sub-row is 100..119 and bob's 120..139.
        Row row({"alice", "bob"});
        row.label("alice")->setColor(QColor(0, 128, 255), false);
        const QImage image = row.paint();
        const int top = kTop;
        const int bottom = kTop + 39;
        QCOMPARE(image.pixel(700, top + 5), qRgb(255, 255, 255));   // own sub-row
        QVERIFY(closeTo(image.pixel(700, top + 25), kOtherRow, 0)); // other user's sub-row
        QCOMPARE(image.pixel(40, top + 1), QColor(Qt::gray).rgb()); // name column
        // The row's last line, y 139, is a black line across the row.
        QCOMPARE(image.pixel(400, bottom), qRgb(0, 0, 0));          // bottom line
        QCOMPARE(image.pixel(149, top + 15), qRgb(0, 0, 0));        // column edge
        QCOMPARE(image.pixel(400, top - 1), qRgb(255, 255, 255));   // nothing above the row
        const QRect swatch = row.painter->colorRect();
        QCOMPARE(image.pixel(swatch.center()), qRgb(0, 128, 255));
        // The swatch is filled with the label's colour and outlined in black.
        QCOMPARE(image.pixel(swatch.topLeft()), qRgb(0, 0, 0));
        // Grip: 2 x 2 dots every 4 rows from top + 2.
        for (int y = top + 2; y + 1 < bottom; y += 4) {
            // Dots sit at x 2 and x 7 on the dot rows, with grey at x 4 and on the row two below.
            QCOMPARE(image.pixel(2, y), qRgb(0, 0, 0));
            QCOMPARE(image.pixel(7, y + 1), qRgb(0, 0, 0));
            QCOMPARE(image.pixel(4, y), QColor(Qt::gray).rgb());
            QCOMPARE(image.pixel(2, y + 2), QColor(Qt::gray).rgb());
        }
        // The name is drawn inside its outlined area.
        const QRect name = row.painter->nameRect();
        // The name rectangle has a black outline, and black text inside it.
        QCOMPARE(image.pixel(name.topLeft()), qRgb(0, 0, 0));
        QVERIFY(darkestIn(image, name.adjusted(2, 2, -2, -2)) < 80);
    }

    void paintKeyOpacity()
    {
        Row row({"alice"});
        const QRect key = row.painter->keyRect();
        // The letter in the colour that reads on the grey column: black.
        const int enabled = darkestIn(row.paint(), key);
        row.painter->setLabelingEnabled(false);
        const int disabled = darkestIn(row.paint(), key);
        QVERIFY2(enabled < 40, qPrintable(QString::number(enabled)));
        // Black at 40 % over the grey column.
        QVERIFY2(disabled >= 0.6 * 160 - 3, qPrintable(QString::number(disabled)));
        QVERIFY2(disabled < 130, qPrintable(QString::number(disabled)));
    }

    void paintDrawingLabelGrey()
    {
        Row row({"alice"});
        row.timeline("alice")->addLabel(Id(Label::drawingLabelId()))->setColor(Qt::blue, false);
        row.painter->setLabel(Id(Label::drawingLabelId()), &row.group);
        // The drawing label's row is painted like another user's, even in the active user's own
        // sub-row.
        QVERIFY(closeTo(row.paint().pixel(700, kTop + 5), kOtherRow, 0));
    }

    void paintNothingWithoutLabel()
    {
        Row row({"alice", "bob"});
        // When no timeline has the label there are no sub-rows, and not even the name column is
        // painted.
        row.painter->setLabel(Id("nobody"), &row.group); // no timeline has it
        const QImage image = row.paint();
        QCOMPARE(image.pixel(40, kTop + 1), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(700, kTop + 25), qRgb(255, 255, 255));
    }

    void paintPastMediaEnd()
    {
        Row row({"alice"});
        // 30 s at 10 pixels per second ends at x 150 + 300 = 450.
        row.painter->setDuration(30.0); // ends at x 450
        QImage image = row.paint();
        QCOMPARE(image.pixel(449, kTop + 10), qRgb(255, 255, 255));
        // From the media end onwards the area is filled with (220, 220, 220) up to x 798, the
        // row's top line included; x 799 stays white.
        QCOMPARE(image.pixel(450, kTop + 10), qRgb(220, 220, 220));
        QCOMPARE(image.pixel(798, kTop + 10), qRgb(220, 220, 220));
        QCOMPARE(image.pixel(799, kTop + 10), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(600, kTop), qRgb(220, 220, 220));
        // The whole span fits: nothing grey.
        row.painter->setDuration(65.0);
        image = row.paint();
        QCOMPARE(image.pixel(798, kTop + 10), qRgb(255, 255, 255));
        // A view scrolled past the end keeps the name column.
        row.painter->setDuration(10.0);
        row.painter->setOffset(20.0);
        image = row.paint();
        QCOMPARE(image.pixel(148, kTop + 1), QColor(Qt::gray).rgb());
        QCOMPARE(image.pixel(150, kTop + 10), qRgb(220, 220, 220));
    }

    // Segment fill per sub-row: the active user's colour, alpha x 0.6 per sub-row.
    void paintSubRowAlpha()
    {
        // Three 20-pixel sub-rows: alice 100..119, bob 120..139, carl 140..159.
        Row row({"carl", "bob", "alice"}, "alice", 60);
        // Bob's and carl's label colours are set but not used: every sub-row is drawn in the
        // active user's red.
        row.label("bob")->setColor(QColor(0, 0, 255), false);
        row.label("carl")->setColor(QColor(0, 255, 0), false);
        row.add("alice", "a1", 10, 15);
        row.add("bob", "b1", 10, 15);
        row.add("carl", "c1", 10, 15);
        const QImage image = row.paint();
        const QColor red(255, 0, 0);
        QCOMPARE(image.pixel(275, kTop + 10), red.rgb());
        // Alpha 255 · 0.6 = 153 on the second sub-row, then 153 · 0.6 = 91.8, taken as 91, on the
        // third.
        QVERIFY(closeTo(image.pixel(275, kTop + 30), blend(red, 153, kOtherRow)));
        QVERIFY(closeTo(image.pixel(275, kTop + 50), blend(red, 91, kOtherRow)));
    }

    void paintHoverHighlightHidden()
    {
        Row row({"alice"});
        Segment *a1 = row.add("alice", "a1", 10, 15);
        row.add("alice", "a2", 20, 25);
        const QColor red(255, 0, 0);
        const QColor white(255, 255, 255);

        move(row.painter, QPoint(270, 110));
        QCOMPARE(row.painter->hoveredSegment(), a1);
        QImage image = row.paint();
        // The hovered a1 is drawn lighter, at alpha 153; the other segment stays full red.
        QVERIFY(closeTo(image.pixel(275, kTop + 10), blend(red, 153, white)));
        QCOMPARE(image.pixel(xOf(22.5), kTop + 10), red.rgb());
        row.painter->leave();

        row.painter->setHighlightedId(Id("a2"));
        image = row.paint();
        // A highlighted id dims every other segment to alpha 76 (255 · 0.3 = 76.5) and gives the
        // highlighted one a 4-pixel dark outline at y kTop + 3.
        QVERIFY(closeTo(image.pixel(275, kTop + 10), blend(red, 76, white)));
        QCOMPARE(image.pixel(xOf(22.5), kTop + 10), red.rgb());
        QVERIFY(qGray(image.pixel(xOf(22.5), kTop + 3)) < 60); // 4 px outline
        QVERIFY(qGray(image.pixel(275, kTop + 3)) > 60);       // thin outline only

        row.painter->setHighlightedId(Id());
        row.selection.insert(Id("a1"));
        image = row.paint();
        // A selected segment keeps its full colour and gets the thick outline; unselected ones
        // keep a thin one.
        QCOMPARE(image.pixel(275, kTop + 10), red.rgb());
        QVERIFY(qGray(image.pixel(275, kTop + 3)) < 60);
        QVERIFY(qGray(image.pixel(xOf(22.5), kTop + 3)) > 60);

        row.selection.clear();
        row.timeline("alice")->hideSegment(Id("a2"));
        image = row.paint();
        // A hidden segment is drawn at alpha 26, about 255 · 0.1.
        QVERIFY(closeTo(image.pixel(xOf(22.5), kTop + 10), blend(red, 26, white)));
        QCOMPARE(image.pixel(275, kTop + 10), red.rgb());
    }

    void paintDescriptionContrast_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("darkText");
        // Yellow fill gets black text and blue fill gets white text.
        QTest::newRow("yellow: black text") << QColor(255, 255, 0) << true;
        QTest::newRow("blue: white text") << QColor(0, 0, 255) << false;
    }
    void paintDescriptionContrast()
    {
        QFETCH(QColor, color);
        QFETCH(bool, darkText);
        Row row({"alice"});
        row.label("alice")->setColor(color, false);
        row.add("alice", "a1", 10, 30)->setDescription(QStringLiteral("MMMM"), false);
        const QImage image = row.paint();
        // Starts 6 pixels into the 200-pixel segment and 3 below the row top, where the text lies.
        const QRect inside(xOf(10) + 6, kTop + 3, 180, 14);
        if (darkText)
            QVERIFY(darkestIn(image, inside) < 60);
        else
            QVERIFY(brightestIn(image, inside) > 200);
        // Nothing leaves the segment.
        QCOMPARE(image.pixel(xOf(31), kTop + 10), qRgb(255, 255, 255));
    }

    void paintOpenSegmentUpToCursor()
    {
        // An open segment from 30 s is drawn only up to the cursor's time.
        Row row({"alice"});
        row.add("alice", "a1", 30, Segment::openEnd);
        row.painter->setCursorTime(40.0);
        QImage image = row.paint();
        QCOMPARE(image.pixel(xOf(39.5), kTop + 10), qRgb(255, 0, 0));
        // With the cursor at 40 s, 41 s stays white; moving the cursor to 50 fills it.
        QCOMPARE(image.pixel(xOf(41), kTop + 10), qRgb(255, 255, 255));
        row.painter->setCursorTime(50.0);
        image = row.paint();
        QCOMPARE(image.pixel(xOf(41), kTop + 10), qRgb(255, 0, 0));
    }

    void paintVisibleWholeSeconds()
    {
        Row row({"alice"});
        row.add("alice", "late", 65.2, 70);
        row.add("alice", "early", 0.2, 0.3);
        // 650 pixels show 65 s starting at 0.5, and the drawn range is taken in whole seconds, 0
        // to 65.
        row.painter->setOffset(0.5); // visible 0 .. 65 in whole seconds
        QImage image = row.paint();
        // "late" starts at 65.2, after the last whole second, so it is not drawn although its x
        // would be 797.
        QCOMPARE(image.pixel(798, kTop + 10), qRgb(255, 255, 255));
        row.add("alice", "inside", 64.8, 70);
        image = row.paint();
        // "inside" starts at 64.8 and is drawn, reaching x 798.
        QCOMPARE(image.pixel(798, kTop + 10), qRgb(255, 0, 0));
    }

    void paintClippedToSegmentArea()
    {
        Row row({"alice"});
        row.add("alice", "a1", 10, 25);
        // With offset 20, a1 10..25 shows only its last 5 s, at x 150..200.
        row.painter->setOffset(20.0);
        const QImage image = row.paint();
        // The part before the offset is cut at the column edge and never reaches the grey name
        // column.
        QCOMPARE(image.pixel(100, kTop + 1), QColor(Qt::gray).rgb());
        QCOMPARE(image.pixel(155, kTop + 10), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(205, kTop + 10), qRgb(255, 255, 255));
    }

    void paintFollowsTheModel()
    {
        Row row({"alice"});
        Segment *segment = row.add("alice", "a1", 10, 15);
        QCOMPARE(row.paint().pixel(xOf(12), kTop + 10), qRgb(255, 0, 0));
        // Called without the flag the fixture passes, and the next paint follows the model without
        // any painter call.
        segment->setStart(40);
        segment->setEnd(45);
        QImage image = row.paint();
        QCOMPARE(image.pixel(xOf(12), kTop + 10), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(xOf(42), kTop + 10), qRgb(255, 0, 0));
        row.label("alice")->setColor(QColor(0, 0, 255));
        QCOMPARE(row.paint().pixel(xOf(42), kTop + 10), qRgb(0, 0, 255));
        // A deleted segment is no longer drawn.
        delete segment;
        QCOMPARE(row.paint().pixel(xOf(42), kTop + 10), qRgb(255, 255, 255));
        // A user who appears later gets a sub-row at once.
        auto *timeline = new Timeline;
        timeline->setId(Id("zed-tl"));
        timeline->setOwner(Id("zed"));
        timeline->addLabel(Id(kLabelId))->addSegment(Id("z1"))->setEnd(5, false);
        // A timeline added later gets its own sub-row on the next paint: zed sorts after alice, so
        // its 20-pixel sub-row is 120..139.
        row.group.addTimeline(timeline);
        image = row.paint();
        QCOMPARE(image.pixel(xOf(2), kTop + 10), qRgb(255, 255, 255));
        // zed's segment uses alice's new blue at the second sub-row's alpha of 153 over the
        // other-row background.
        QVERIFY(closeTo(image.pixel(xOf(2), kTop + 30), blend(QColor(0, 0, 255), 153, kOtherRow)));
    }
};

// QTEST_MAIN builds the application object that the QWidget in every fixture needs, then runs
// every private slot as a test.
QTEST_MAIN(TestZKTimelineLabelPainter)
#include "tst_zktimelinelabelpainter.moc"
