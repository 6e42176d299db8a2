/*
 * Drives the timeline widget through Qt Test with hand-built projects and synthetic mouse, drag,
 * help and hot-key input. It checks the widget's layout, scrolling and zoom limits, selection,
 * gestures, coding by keys and painting. Model builds one timeline per owner in a TimelineGroup
 * backed by a State. View shows the widget over that project at 10 pixels per second on 1000
 * pixels of axis and turns times into widget points, and each test then reads the widget's
 * accessors, its signals, the project's segments and grabbed pixels. A fresh project history is
 * published in init and withdrawn in cleanup, so every test can see when the widget switches it
 * off and on.
 */
#include <QtTest>

#include "project/zklabel.h"
#include "zkappinfo.h"
#include "zklabelingsettings.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktimelinelabelpainter.h"
#include "zktimelinewidget.h"
#include "zkgrab.h"
#include "zktestutils.h"
#include "zkwaveforms.h"

#include <QCryptographicHash>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include <cinttypes>
#include <cstdio>
#include <memory>

using namespace ZKProject;

namespace {

// A project of one timeline per owner; labels and segments are added by the tests.
struct Model
{
    // The duration defaults to 100 s, so at View's 10 pixels per second the whole media fills the
    // 1000-pixel axis. Each owner's timeline gets the id owner plus "-tl", which timeline()
    // rebuilds to find it again.
    explicit Model(const QStringList &owners, const QString &activeUser = QStringLiteral("alice"),
                     double durationS = 100.0)
    {
        // The active user matters to the tests: emptyTimelineClicked shows that no rows exist
        // while that user's timeline has no labels, even when another owner's timeline has some.
        state.setActiveUser(activeUser, false);
        state.setMediaDuration(durationS, false);
        for (const QString &owner : owners) {
            // Model keeps no pointer to the timelines it creates; it finds each one again through
            // the group by its id.
            auto *timeline = new Timeline;
            timeline->setId(Id(owner + QStringLiteral("-tl")));
            timeline->setOwner(Id(owner));
            group.addTimeline(timeline);
        }
    }

    // Returns whatever the group answers for the id; addLabel calls through the result unchecked,
    // so tests only pass owners that were given to the constructor.
    Timeline *timeline(const QString &owner) const { return group.timeline(Id(owner + QStringLiteral("-tl"))); }

    // Names the label "Label " plus its id. The key is what handleLabelKey matches, exactly and
    // case-sensitively as hotKeyEdgeCases shows. The sort order decides the row order, and red is
    // the default colour.
    Label *addLabel(const QString &owner, const QString &id, QChar key, int sortOrder,
                    const QColor &color = QColor(255, 0, 0))
    {
        Label *label = timeline(owner)->addLabel(Id(id));
        label->setName(QStringLiteral("Label ") + id, false);
        label->setKey(key, false);
        label->setSortOrder(sortOrder, false);
        label->setColor(color, false);
        return label;
    }

    // Static because a segment is added to a Label, not to the project. Start and end are set as
    // given, so a test can store an end below the start or Segment::openEnd for a segment still
    // being recorded.
    static Segment *addSegment(Label *label, const QString &id, double start, double end,
                               const QString &description = QString())
    {
        Segment *segment = label->addSegment(Id(id));
        segment->setStart(start, false);
        segment->setEnd(end, false);
        segment->setDescription(description, false);
        return segment;
    }

    // Declared before group so that it is constructed first and destroyed last: the group is built
    // with a pointer to it.
    State state;
    TimelineGroup group{&state};
};

// The drop handlers, reached directly: a drag-move or drop event sent by hand
// does not pass the application's drag routing.
struct Widget : ZKTimelineWidget
{
    using ZKTimelineWidget::dragEnterEvent;
    using ZKTimelineWidget::dragMoveEvent;
    using ZKTimelineWidget::dropEvent;
};

// The widget over a project, shown; the name column plus 1000 pixels of axis.
struct View
{
    // Waveform visibility is set before the project so the first layout already has or lacks the
    // pane. At 10 pps on 1000 pixels the visible span is 100 s. QVERIFY aborts the test if the
    // window is never exposed. refreshLabelPainters builds the rows at once rather than waiting
    // for the delayed rebuild.
    explicit View(Model *project, bool waveforms = false, int heightPx = 400)
    {
        widget.setWaveformsVisible(waveforms);
        widget.setProject(&project->group);
        widget.setPps(10.0);
        widget.resize(widget.nameColumnWidth() + 1000, heightPx);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        widget.refreshLabelPainters();
    }

    // Rows in top-to-bottom order as the widget holds them; QList::at asserts the index in debug
    // builds, so callers only ask for rows that exist.
    ZKTimelineLabelPainter *row(int index) const { return widget.painters().at(index); }
    // Inverse of the widget's time axis. E.g. with a 150-pixel name column, offset 0 and 10 pps,
    // 25 s lands at 150 + 250 = 400. The result is rounded, so times less than 0.1 s apart can
    // share a pixel.
    int x(double timeS) const
    {
        return qRound(widget.nameColumnWidth() + (timeS - widget.offset()) * widget.pps());
    }
    // The vertical centre keeps the point inside the row whatever its height.
    QPoint at(int rowIndex, double timeS) const { return QPoint(x(timeS), row(rowIndex)->rect().center().y()); }

    // Builds the event with both local and global positions and delivers it synchronously, so the
    // widget's state can be checked on the very next line.
    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(pos), QPointF(widget.mapToGlobal(pos)), button, buttons, modifiers);
        QCoreApplication::sendEvent(&widget, &event);
    }
    void press(QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        // Keeps the global cursor at the event's place; leavingEndsGesture moves it outside the
        // widget to make a Leave event count, so the two must agree.
        QCursor::setPos(widget.mapToGlobal(pos));
        send(QEvent::MouseButtonPress, pos, button, button, modifiers);
    }
    // buttons is the state held during the move: Qt::NoButton stands for a move after a release
    // the widget never received, which several tests use to end a gesture.
    void move(QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QCursor::setPos(widget.mapToGlobal(pos));
        send(QEvent::MouseMove, pos, Qt::NoButton, buttons, modifiers);
    }
    void release(QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Leaves the global cursor where the last press or move put it.
        send(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // A move with no button comes first so the widget updates its hover state at the point before
    // the press, as a real pointer would.
    void click(QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        move(pos, Qt::NoButton, modifiers);
        press(pos, modifiers);
        release(pos, modifiers);
    }
    // Renders the widget through QWidget::grab, not from the screen;
    // partialRepaintsShowTheWholePicture compares both kinds of picture.
    QImage grab() { return widget.grab().toImage(); }

    Widget widget;
};

// Builds the set compared with selectedSegmentIds(), so the order of the texts does not matter and
// duplicates collapse.
QSet<Id> ids(const QStringList &texts)
{
    QSet<Id> result;
    for (const QString &text : texts)
        result.insert(Id(text));
    return result;
}

// Decimal text of an address, formatted independently of the widget.
QByteArray decimal(const void *pointer)
{
    // Thirty-two bytes hold the longest 64-bit decimal (20 digits) plus the terminator.
    char buffer[32];
    // The segment mime data carry addresses as decimal text; formatting them here with the
    // standard PRIuPTR macro gives the expected bytes without the widget's own code.
    std::snprintf(buffer, sizeof buffer, "%" PRIuPTR, reinterpret_cast<uintptr_t>(pointer));
    return QByteArray(buffer);
}

// Collects the debug lines logged while it lives.
struct LogCapture
{
    LogCapture()
    {
        // current() is set before the handler is installed, so a message that arrives right after
        // installation already finds this capture.
        current() = this;
        // qInstallMessageHandler takes a plain function pointer, so the lambda captures nothing
        // and reaches the capture through the static current().
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            // Only debug messages are kept; every other message is dropped while the capture
            // lives, and none is passed on to the previous handler.
            if (type == QtDebugMsg && current())
                current()->lines << text;
        });
    }
    ~LogCapture()
    {
        // Restores the earlier handler and clears current(), so no message after the scope reaches
        // a destroyed object. Only one capture can be live at a time, since a second one would
        // take over current().
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    static LogCapture *&current()
    {
        // A function-local static, so it starts out null without a definition outside the struct.
        static LogCapture *instance = nullptr;
        return instance;
    }
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

// Three users' timelines over a 900 s media, with what a row can show: colours
// with alpha, descriptions that fit and that do not, overlapping segments,
// hidden segments, an open segment, a segment stored backwards, very short and
// very long segments, a hidden label and the drawing label.
void fillPaintingProject(Model &project)
{
    const QColor colors[] = {QColor(0, 0, 255), QColor(255, 255, 0), QColor(200, 30, 30, 128), QColor(20, 160, 60),
                             QColor(255, 128, 0, 200), QColor(90, 90, 90), QColor(128, 0, 128), QColor(0, 200, 200)};
    // Serials run on across owners. The first owner's labels l0–l7 take s0000–s0479 and the second
    // owner's s0480–s0959, so s0485 is the second owner's l0 at k = 5.
    const QStringList owners{"alice", "bob", "carl"};
    int serial = 0;
    for (int u = 0; u < owners.size(); ++u) {
        for (int l = 0; l < 8; ++l) {
            // The third owner keeps only labels l0, l2, l4 and l6, so its rows show gaps between
            // sub-rows.
            if (u == 2 && l % 2)
                continue;
            // Keys run from 'A' for l0 to 'H' for l7. Label ids repeat across owners, so each id
            // gives one row with a sub-row per owner.
            Label *label = project.addLabel(owners[u], QStringLiteral("l%1").arg(l), QChar(ushort('A' + l)), l,
                                            colors[l]);
            for (int k = 0; k < 60; ++k) {
                // Starts step 14.7 s apart, shifted 1.3 s per label and 2.1 s per owner. E.g. u =
                // 1, l = 2, k = 4 starts at 58.8 + 2.6 + 2.1 = 63.5. The latest start, 867.3 + 7.8
                // + 4.2 = 879.3 (u = 2, l = 6), stays inside the 900 s media.
                const double start = k * 14.7 + l * 1.3 + u * 2.1;
                // Lengths cycle through 1 to 11 s. For the example above, 1 + (28 + 6) % 11 = 2,
                // so that segment spans 63.5–65.5.
                const double length = 1.0 + (k * 7 + l * 3) % 11;
                // Four-digit zero-padded ids keep id order equal to creation order.
                const QString id = QStringLiteral("s%1").arg(serial++, 4, 10, QLatin1Char('0'));
                // Every third segment carries a short note. Of the rest, every fifth carries a
                // text too long for its box; k = 15 gets the note, since the k % 3 test comes
                // first.
                Model::addSegment(label, id, start, start + length,
                                  k % 3 == 0 ? QStringLiteral("note %1").arg(k)
                                  : k % 5 == 0 ? QStringLiteral("a description far too long for its box")
                                               : QString());
            }
            // Overlaps painted in id order: the later id on top.
            Model::addSegment(label, QStringLiteral("z%1-%2").arg(u).arg(l), 100.5, 130.25);
            // The two overlap from 110 to 130.25 s; this one is added second but its id sorts
            // first.
            Model::addSegment(label, QStringLiteral("a%1-%2").arg(u).arg(l), 110.0, 140.0, QStringLiteral("under"));
        }
    }
    // The segments below sit on the active user's own labels, where the widget lets the user drag
    // and code.
    Label *own = project.timeline("alice")->label(Id("l1"));
    // Open-ended: its painted length depends on the cursor, as openSegmentBeforeCursor shows.
    Model::addSegment(own, "open", 300.0, Segment::openEnd, QStringLiteral("recording"));
    // Stored with the end below the start.
    Model::addSegment(own, "backwards", 420.0, 410.0);
    // One hundredth of a second: a tenth of a pixel at 10 pps, so its box is narrower than a pixel
    // at most zooms.
    Model::addSegment(own, "tiny", 415.0, 415.01, QStringLiteral("tiny"));
    // Runs from 0.5 s to 880 s, across nearly the whole media.
    Model::addSegment(project.timeline("alice")->label(Id("l3")), "long", 0.5, 880.0, QStringLiteral("long"));
    // Ends exactly at 100 s.
    Model::addSegment(project.timeline("bob")->label(Id("l3")), "edge", 99.95, 100.0);
    // s0003 is the active owner's own l0, k = 3. s0485 on the next line belongs to another owner,
    // yet it is hidden through the active timeline.
    project.timeline("alice")->hideSegment(Id("s0003"));
    project.timeline("alice")->hideSegment(Id("s0485")); // one of bob's
    // Hidden in the active timeline, so l7 gets no row (compare rowsRebuildLater).
    project.timeline("alice")->hideLabel(Id("l7"));
    // The drawing label, whose segments noDragAndDrop shows cannot be dragged and dropped.
    Label *drawing = project.timeline("alice")->addLabel(Id(Label::drawingLabelId()));
    drawing->setName(QStringLiteral("Drawings"), false);
    // The largest int sort order puts the drawing row after every other.
    drawing->setSortOrder(2147483647, false);
    drawing->setColor(Qt::gray, false);
    Model::addSegment(drawing, "drawn", 120.0, 180.0);
}

// Digest of the picture's pixels.
QString pixelDigest(const QImage &picture)
{
    // Converted to RGB32 so that pictures grabbed in other formats give the same bytes for the
    // same colours.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4));
    return QString::fromLatin1(hash.result().toHex());
}

// Threshold test that lets antialiasing and blending keep a pixel counted as red: red above 200,
// green and blue below 80.
bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }

// In a list of hot-key presses: the media plays to its end here.
constexpr double kMediaEnds = -1.0;

} // namespace

// Each private slot is a test function; a slot with a _data partner runs once per row of that
// table.
class TestZKTimelineWidget : public QObject
{
    Q_OBJECT

private:
    // Owned by the test and published through setInstance. The tests read isEnabled() to see the
    // widget switch it off during segment drags and back on when they end.
    std::unique_ptr<ZKProjectHistory> m_history;

private slots:
    // Runs before every test function and every data row, so no history state is shared between
    // them.
    void init()
    {
        m_history = std::make_unique<ZKProjectHistory>();
        ZKProjectHistory::setInstance(m_history.get());
    }
    void cleanup()
    {
        // Hides any tooltip a test left, so the next QToolTip::text() starts empty.
        QToolTip::hideText();
        // The instance is cleared before the history is destroyed, so no pointer to a deleted
        // object stays published.
        ZKProjectHistory::setInstance(nullptr);
        m_history.reset();
    }

    void declaredSignalsAndSlots()
    {
        // Starting at methodOffset lists only methods declared in ZKTimelineWidget itself, not
        // those of its base classes.
        const QMetaObject &meta = ZKTimelineWidget::staticMetaObject;
        QStringList signalList;
        QStringList slotList;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            // Slots must also be public to count. Both lists compare in declaration order, so
            // reordering the header breaks this test as surely as renaming a method.
            if (method.methodType() == QMetaMethod::Signal)
                signalList << QString::fromLatin1(method.methodSignature());
            else if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public)
                slotList << QString::fromLatin1(method.methodSignature());
        }
        QCOMPARE(signalList, QStringList({
                                 "labelDoubleClicked(ZKProject::Id,ZKProject::Segment*,QPoint)",
                                 "labelRightClicked(ZKProject::Id,ZKProject::Segment*,QPoint)",
                                 "labelNameRightClicked(ZKProject::Id,QPoint)",
                                 "labelNameDoubleClicked(ZKProject::Id,QPoint,int)",
                                 "ppsChanged(double)",
                                 "emptyTimelineClicked()",
                                 "seekRequested(double)",
                             }));
        QCOMPARE(slotList, QStringList({
                               "onLabelsChanged()",
                               "onStateChanged()",
                               "updateScrollbars()",
                               "onScrollbarValueChanged(int)",
                               "onVerticalScrollberValueChanged(int)",
                               "refreshLabels()",
                               "onSegmentSelectionToggled(ZKProject::Id)",
                               "onLabelSortOrderDragStarted()",
                               "onLabelSortOrderDragMoved()",
                               "onRefreshTimer()",
                               "onDragFinished()",
                               "onWaveformsLoaded()",
                               "onWaveformsCleared()",
                               "updateWaveformsGeometry()",
                               "onSplitterMoved(int,int)",
                               "refreshLabelPainters()",
                           }));
    }

    void defaults()
    {
        // A widget without a project that is never shown.
        ZKTimelineWidget widget;
        QCOMPARE(widget.pps(), 1.0);
        QCOMPARE(widget.offset(), 0.0);
        QCOMPARE(widget.verticalOffset(), 0);
        // Pixel sizes scale with uiScale(); the sub-row height uses the factor twice, as the next
        // line expects.
        QCOMPARE(widget.nameColumnWidth(), int(150 * uiScale()));
        QCOMPARE(widget.subRowHeight(), int(20 * uiScale() * uiScale()));
        QCOMPARE(widget.minimumRowHeight(), 30);
        QCOMPARE(widget.ruler().height(), int(20 * uiScale()));
        QCOMPARE(widget.waveformsHeight(), 80);
        QVERIFY(widget.isWaveformsVisible());
        QVERIFY(widget.isControlsVisible());
        QVERIFY(!widget.requireModifier());
        QVERIFY(!widget.focusIndicator());
        QCOMPARE(widget.focusPolicy(), Qt::ClickFocus);
        QVERIFY(widget.hasMouseTracking());
        QVERIFY(widget.acceptDrops());
        QCOMPARE(widget.minimumHeight(), 200);
        QCOMPARE(widget.windowTitle(), QStringLiteral("Form"));
        // project() is null until setProject is called.
        QVERIFY(!widget.project());
        QCOMPARE(ZKTimelineWidget::segmentMimeType(), QStringLiteral("segptr"));
        QCOMPARE(ZKTimelineWidget::segmentListMimeType(), QStringLiteral("segptrlist"));
        // Without a project the view cannot scroll.
        widget.setOffset(10.0, true);
        QCOMPARE(widget.offset(), 0.0);
    }

    // subRows is the number of timelines shown in each row: every owner's, unless the displayed
    // list narrows them.
    void rowLayout_data()
    {
        QTest::addColumn<QStringList>("owners");
        QTest::addColumn<QStringList>("displayed");
        QTest::addColumn<int>("subRows");
        QTest::newRow("one user") << QStringList{"alice"} << QStringList() << 1;
        QTest::newRow("two users") << QStringList{"alice", "bob"} << QStringList() << 2;
        QTest::newRow("three users") << QStringList{"alice", "bob", "carol"} << QStringList() << 3;
        QTest::newRow("three, two displayed") << QStringList{"alice", "bob", "carol"}
                                              << QStringList{"alice", "carol"} << 2;
    }
    void rowLayout()
    {
        QFETCH(QStringList, owners);
        QFETCH(QStringList, displayed);
        QFETCH(int, subRows);
        Model project(owners);
        for (const QString &owner : owners) {
            project.addLabel(owner, "a", 'A', 0);
            project.addLabel(owner, "b", 'B', 1);
            project.addLabel(owner, "c", 'C', 2);
        }
        // An empty list means every owner's timeline is displayed, as the first three rows show.
        project.state.setDisplayedTimelineUsers(displayed);
        View view(&project);
        Widget &w = view.widget;
        // At least 30 pixels. E.g. at uiScale 1, three sub-rows of 20 give 60 and one gives
        // max(30, 20) = 30.
        const int rowH = qMax(30, subRows * w.subRowHeight());
        QCOMPARE(w.rowHeight(), rowH);
        if (uiScale() == 1.0)
            QCOMPARE(rowH, subRows == 3 ? 60 : (subRows == 2 ? 40 : 30));
        // The labels of all owners share ids, so the three ids give three rows, not one per owner
        // and label.
        QCOMPARE(w.labelIds(), QList<Id>({Id("a"), Id("b"), Id("c")}));
        // The waveform pane is hidden: the label pane starts at -1, under the band.
        QCOMPARE(w.labelPaneRect().top(), -1);
        const QRect area = w.labelsRect();
        // The labels area starts a ruler band below the pane top.
        QCOMPARE(area.top(), -1 + w.ruler().height());
        QCOMPARE(area.right(), w.width() - 1);
        QCOMPARE(w.verticalOffset(), 0); // limited: the rows fit
        for (int k = 0; k < 3; ++k)
            QCOMPARE(view.row(k)->rect(), QRect(0, area.top() + k * rowH, area.width(), rowH));
        // The rows rectangle ends one pixel above the last row's bottom: top + 3 × rowH − 2.
        QCOMPARE(w.rowsRect(), QRect(QPoint(0, area.top()), QPoint(area.right(), area.top() + 3 * rowH - 2)));
        // painterAt finds a row by y, here at the first pixel of row 1; the first pixel past the
        // last row finds none.
        QCOMPARE(w.painterAt(QPoint(5, area.top() + rowH)), view.row(1));
        QVERIFY(!w.painterAt(QPoint(5, area.top() + 3 * rowH)));
        QCOMPARE(w.labelKeyRect(Id("b")), view.row(1)->keyRect());
        QCOMPARE(w.labelNameRect(Id("c")), view.row(2)->nameRect());
        // An unknown id gives a null rectangle rather than a row's.
        QVERIFY(w.labelNameRect(Id("zz")).isNull());
    }

    // The expected limit is the media length minus the visible span plus 30 pixels' worth of time,
    // and the bar covers duration × pps + 30 pixels with a page of that total × span / duration.
    // E.g. at 20 pps the span is 50 s, the limit 100 − 50 + 1.5 = 51.5, the total 2030 and the
    // page and maximum 1015 each.
    void horizontalScrolling_data()
    {
        QTest::addColumn<double>("pps");
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("barShown");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("page");
        // Media 100 s, 1000 pixels of axis.
        QTest::newRow("span equals the media") << 10.0 << 40.0 << 0.0 << false << 0 << 0;
        QTest::newRow("limit past the end") << 20.0 << 1000.0 << 51.5 << true << 1015 << 1015;
        QTest::newRow("inside") << 20.0 << 20.0 << 20.0 << true << 1015 << 1015;
        QTest::newRow("negative") << 20.0 << -5.0 << 0.0 << true << 1015 << 1015;
        // At 100 pps the span is 10 s and the limit 90 + 0.3 = 90.3; the total is 10030 and the
        // page a tenth of it, 1003.
        QTest::newRow("zoomed in") << 100.0 << 95.0 << 90.3 << true << 10030 - 1003 << 1003;
    }
    void horizontalScrolling()
    {
        QFETCH(double, pps);
        QFETCH(double, requested);
        QFETCH(double, expected);
        QFETCH(bool, barShown);
        QFETCH(int, maximum);
        QFETCH(int, page);
        Model project({"alice"});
        project.addLabel("alice", "a", 'A', 0);
        View view(&project);
        Widget &w = view.widget;
        // The labels rectangle spans the name column and the axis: no vertical bar takes width
        // while a single row fits.
        QCOMPARE(w.labelsRect().width(), w.nameColumnWidth() + 1000);
        w.setPps(pps);
        w.setOffset(requested, true);
        QCOMPARE(w.offset(), expected);
        auto *bar = w.findChild<QScrollBar *>("scrollBar");
        QVERIFY(bar);
        QCOMPARE(!bar->isHidden(), barShown);
        if (barShown) {
            QCOMPARE(bar->maximum(), maximum);
            QCOMPARE(bar->pageStep(), page);
            // The bar value is the offset in pixels, capped at the maximum. In the zoomed row 90.3
            // × 100 = 9030 exceeds 9027, so 9027 is expected.
            QCOMPARE(bar->value(), qMin(maximum, int(expected * pps)));
            // The bar moves the view without further limit.
            bar->setValue(300);
            QCOMPARE(w.offset(), 300 / pps);
            QCOMPARE(view.row(0)->offset(), 300 / pps);
        }
    }

    void zoom()
    {
        Model project({"alice"});
        project.addLabel("alice", "a", 'A', 0);
        View view(&project);
        Widget &w = view.widget;
        QSignalSpy spy(&w, &ZKTimelineWidget::ppsChanged);
        // Already 10 pps since View was built, so no signal is sent.
        w.setPps(10.0);
        QCOMPARE(spy.count(), 0);
        // Below the floor of 0.1 pixels per second; the signal carries the value actually set.
        w.setPps(0.05);
        QCOMPARE(w.pps(), 0.1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 0.1);
        w.setPps(500.0); // no upper limit here
        QCOMPARE(w.pps(), 500.0);
        QCOMPARE(view.row(0)->pixelsPerSecond(), 500.0);

        // Zooming keeps the time at the left edge while it is inside the limit...
        w.setPps(20.0);
        w.setOffset(30.0, true);
        // At 40 pps the limit is 75.75, above 30, so the offset stays.
        w.setPps(40.0);
        QCOMPARE(w.offset(), 30.0);
        // ...and limits it again for the new scale when zooming out.
        w.setOffset(1000.0, true);
        QCOMPARE(w.offset(), 75.75); // 100 - 25 + 30 / 40
        // At 12.5 pps the limit drops to 100 − 80 + 2.4 = 22.4, below 75.75, so the offset moves
        // down to it.
        w.setPps(12.5);              // span 80 s
        QCOMPARE(w.offset(), 100.0 - 80.0 + 30.0 / 12.5);
        // The whole media fits: the offset is 0, not 100 − 100 + 3.
        w.setPps(10.0); // the whole media fits
        QCOMPARE(w.offset(), 0.0);
    }

    void verticalScrolling()
    {
        Model project({"alice"}, "alice", 100.0);
        for (int i = 0; i < 20; ++i)
            project.addLabel("alice", QStringLiteral("l%1").arg(i, 2, 10, QLatin1Char('0')), 'A', i);
        // Twenty labels in a 300-pixel widget need more height than there is, so the vertical bar
        // shows.
        View view(&project, false, 300);
        Widget &w = view.widget;
        auto *bar = w.findChild<QScrollBar *>("verticalScrollBar");
        QVERIFY(!bar->isHidden());
        const int rowH = w.rowHeight();
        const int visible = w.labelsRect().height();
        // The labels rectangle ends one pixel left of the vertical bar.
        QCOMPARE(w.labelsRect().right(), bar->mapTo(&w, QPoint(0, 0)).x() - 1);
        QCOMPARE(bar->pageStep(), visible);
        // The maximum lets the last row's bottom reach the bottom of the labels area.
        QCOMPARE(bar->maximum(), 20 * rowH - visible);
        // Shown at the top: the first row starts right below the ruler band.
        QCOMPARE(w.verticalOffset(), 0);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(view.row(0)->rect().top(), w.labelsRect().top());
        // Rows move up by the bar value, the first one by 100 pixels.
        bar->setValue(100);
        QCOMPARE(w.verticalOffset(), 100);
        QCOMPARE(view.row(0)->rect().top(), w.labelsRect().top() - 100);
        QCOMPARE(view.row(3)->rect().top(), w.labelsRect().top() + 3 * rowH - 100);
        // A row scrolled up under the ruler band is not under the pointer there.
        const QPoint inBand(w.nameColumnWidth() + 10, w.labelsRect().top() - 1);
        // The point one pixel above the labels area lies inside row 99 / rowH, which is scrolled
        // up under the ruler band. E.g. with rowH 30 that is row 3, spanning from top − 10 to top
        // + 20.
        QVERIFY(view.row(99 / rowH)->rect().contains(inBand));
        // Hit testing ignores the band, so no row is found there, while the first pixel of the
        // labels area finds row 100 / rowH.
        QVERIFY(!w.painterAt(inBand));
        QCOMPARE(w.painterAt(QPoint(inBand.x(), w.labelsRect().top())), view.row(100 / rowH));
    }

    // Past 90 % of the span the view scrolls so the cursor sits at 90 %; before 10 % it scrolls so
    // the cursor sits at 10 %. E.g. from offset 200, cursor 295 > 290 gives 295 − 90 = 205, and
    // cursor 205 < 210 gives 205 − 10 = 195.
    void cursorFollowsPlayback_data()
    {
        QTest::addColumn<double>("startOffset");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("expected");
        // Media 1000 s, span 100 s: margins of 10 s at both ends.
        QTest::newRow("inside") << 200.0 << 250.0 << 200.0;
        QTest::newRow("past 90 %") << 200.0 << 295.0 << 205.0;
        QTest::newRow("exactly at 90 %") << 200.0 << 290.0 << 200.0;
        QTest::newRow("within the first 10 %") << 200.0 << 205.0 << 195.0;
        QTest::newRow("left of the view") << 200.0 << 150.0 << 140.0;
        // 5 − 10 would be negative, so the offset stops at 0.
        QTest::newRow("near the start") << 200.0 << 5.0 << 0.0;
        // 2000 − 90 = 1910, past the 903 s limit that setOffset would apply.
        QTest::newRow("far right, no limit") << 0.0 << 2000.0 << 1910.0;
    }
    void cursorFollowsPlayback()
    {
        QFETCH(double, startOffset);
        QFETCH(double, position);
        QFETCH(double, expected);
        Model project({"alice"}, "alice", 1000.0);
        project.addLabel("alice", "a", 'A', 0);
        View view(&project);
        Widget &w = view.widget;
        w.setOffset(startOffset, true);
        QCOMPARE(w.offset(), startOffset);
        // The widget follows the state's position change at once, without waiting for a paint.
        project.state.setCurrentPos(position);
        QCOMPARE(w.cursorTime(), position);
        QCOMPARE(w.offset(), expected);
        QCOMPARE(view.row(0)->cursorTime(), position);
        QCOMPARE(view.row(0)->offset(), expected);
    }

    // While a pan is held, playback does not scroll the view, but the rows
    // and the picture still take the cursor's new place.
    void cursorStaysWhilePanning()
    {
        Model project({"alice"}, "alice", 1000.0);
        project.addLabel("alice", "a", 'A', 0);
        View view(&project);
        Widget &w = view.widget;
        // A press on an empty place of a row starts a pan.
        view.press(view.at(0, 50.0));
        QVERIFY(!w.panStart().isNull());
        // 500 s is far past 90 % of the view, yet the offset stays at 0 while the pan lasts.
        project.state.setCurrentPos(500.0);
        QCOMPARE(w.cursorTime(), 500.0);
        QCOMPARE(w.offset(), 0.0);
        QCOMPARE(view.row(0)->cursorTime(), 500.0);
        project.state.setCurrentPos(20.0);
        QCOMPARE(view.row(0)->cursorTime(), 20.0);
        QCOMPARE(w.offset(), 0.0);
        view.release(view.at(0, 50.0));
        QVERIFY(w.panStart().isNull());
    }

    // In a row a target past the media is held to 99 s; left of the axis, and anywhere in the
    // waveform pane, the time goes out as computed from the pixel.
    void cursorDragSeeks_data()
    {
        QTest::addColumn<bool>("inWaveforms");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("expected");
        QTest::newRow("row, inside") << false << 40.0 << 40.0;
        QTest::newRow("row, past the end") << false << 120.0 << 99.0;
        QTest::newRow("row, left of the axis") << false << -5.0 << -5.0;
        QTest::newRow("waveforms, inside") << true << 40.0 << 40.0;
        QTest::newRow("waveforms, past the end") << true << 120.0 << 120.0;
        QTest::newRow("waveforms, left of the axis") << true << -5.0 << -5.0;
    }
    void cursorDragSeeks()
    {
        QFETCH(bool, inWaveforms);
        QFETCH(double, target);
        QFETCH(double, expected);
        Model project({"alice"}, "alice", 100.0);
        project.addLabel("alice", "a", 'A', 0);
        View view(&project, true);
        Widget &w = view.widget;
        // At 20 pps the cursor at 30 s lies inside the first 50 s, so the view does not scroll.
        w.setPps(20.0); // 50 s span, 1000 pixels
        project.state.setCurrentPos(30.0);
        QCOMPARE(w.offset(), 0.0);
        QSignalSpy spy(&w, &ZKTimelineWidget::seekRequested);
        // Five pixels above the pane's bottom edge, away from its ruler band.
        const int y = inWaveforms ? w.waveformsRect().bottom() - 5 : view.row(0)->rect().center().y();
        QVERIFY(inWaveforms ? !w.painterAt(QPoint(view.x(30.0), y)) : w.painterAt(QPoint(view.x(30.0), y)) != nullptr);
        // Within 3 pixels of the cursor.
        view.press(QPoint(view.x(30.0) + 2, y));
        // Only a press in the waveform pane reports this flag; in a row the cursor is still
        // dragged, as the seek signal shows.
        QCOMPARE(w.isWaveformCursorDragging(), inWaveforms);
        view.move(QPoint(view.x(target), y));
        // One move gives exactly one seek.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), expected);
        view.release(QPoint(view.x(target), y));
        QVERIFY(!w.isWaveformCursorDragging());
        // After the release, moves no longer seek.
        view.move(QPoint(view.x(target) + 40, y), Qt::NoButton);
        QCOMPARE(spy.count(), 1);

        // A release that never arrived: the next move without a button ends the cursor drag.
        view.press(QPoint(view.x(30.0) + 2, y));
        view.move(QPoint(view.x(45.0), y), Qt::NoButton);
        QVERIFY(!w.isWaveformCursorDragging());
        // The move without a button also drops the pressed row.
        QVERIFY(!w.pressedPainter());
        view.move(QPoint(view.x(46.0), y), Qt::NoButton);
        QCOMPARE(spy.count(), 1);

        // Four pixels away a press pans instead.
        view.press(QPoint(view.x(30.0) + 4, y));
        QVERIFY(!w.isWaveformCursorDragging());
        QVERIFY(!w.panStart().isNull());
        view.release(QPoint(view.x(30.0) + 4, y));
    }

    void waveformDoubleClickSeeks()
    {
        Model project({"alice"}, "alice", 100.0);
        project.addLabel("alice", "a", 'A', 0);
        View view(&project, true);
        Widget &w = view.widget;
        QSignalSpy spy(&w, &ZKTimelineWidget::seekRequested);
        const int y = w.waveformsRect().bottom() - 5;
        // A double-click in the pane seeks to the time under the pointer.
        view.send(QEvent::MouseButtonDblClick, QPoint(view.x(42.5), y), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 42.5);
        // x = 20 lies in the name column, which has no time, so nothing is sent.
        view.send(QEvent::MouseButtonDblClick, QPoint(20, y), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
    }

    void selectionByClicks()
    {
        Model project({"alice"});
        Label *label = project.addLabel("alice", "a", 'A', 0);
        Model::addSegment(label, "s1", 10, 20);
        Model::addSegment(label, "s2", 30, 40);
        Model::addSegment(label, "s3", 50, 60);
        View view(&project);
        Widget &w = view.widget;

        // A plain click replaces the selection; the next one moves it to s2.
        view.click(view.at(0, 15));
        QCOMPARE(w.selectedSegmentIds(), ids({"s1"}));
        view.click(view.at(0, 35));
        QCOMPARE(w.selectedSegmentIds(), ids({"s2"}));
        // Shift adds an unselected segment; on a selected one (629) it takes that segment out
        // again.
        view.click(view.at(0, 55), Qt::ShiftModifier);
        QCOMPARE(w.selectedSegmentIds(), ids({"s2", "s3"}));
        view.click(view.at(0, 15), Qt::ShiftModifier);
        QCOMPARE(w.selectedSegmentIds(), ids({"s1", "s2", "s3"}));
        view.click(view.at(0, 35), Qt::ShiftModifier);
        QCOMPARE(w.selectedSegmentIds(), ids({"s1", "s3"}));
        // A press on a selected segment keeps the selection.
        view.click(view.at(0, 55));
        QCOMPARE(w.selectedSegmentIds(), ids({"s1", "s3"}));
        w.clearSelection();
        QCOMPARE(w.selectedSegmentIds(), QSet<Id>());
        // Two shift-clicks rebuild a selection so the click on an empty place has something to
        // clear.
        view.click(view.at(0, 15), Qt::ShiftModifier);
        view.click(view.at(0, 55), Qt::ShiftModifier);
        // An empty place empties it.
        view.click(view.at(0, 80));
        QCOMPARE(w.selectedSegmentIds(), QSet<Id>());
        // Highlighting empties the selection too.
        view.click(view.at(0, 15));
        // Setting a highlighted segment clears the selection, and the row shows the highlight.
        w.setHighlightedSegmentId(Id("s2"));
        QCOMPARE(w.selectedSegmentIds(), QSet<Id>());
        QCOMPARE(view.row(0)->highlightedId(), Id("s2"));
    }

    void rubberBand()
    {
        Model project({"alice"});
        Label *a = project.addLabel("alice", "a", 'A', 0);
        Label *b = project.addLabel("alice", "b", 'B', 1);
        Label *c = project.addLabel("alice", "c", 'C', 2);
        Model::addSegment(a, "a1", 10, 20);
        Model::addSegment(a, "a2", 40, 50);
        Model::addSegment(b, "b1", 15, 25);
        Model::addSegment(b, "b2", 60, 70);
        Model::addSegment(c, "c1", 12, 18);
        View view(&project);
        Widget &w = view.widget;

        // This selection survives the band below: the band adds to what was selected.
        view.click(view.at(1, 65), Qt::ShiftModifier);
        QCOMPARE(w.selectedSegmentIds(), ids({"b2"}));

        // From an empty place of the first row to the second row at 40 s: the
        // band touches a2 at its start only, and never reaches the third row.
        view.move(view.at(0, 5), Qt::NoButton, Qt::ShiftModifier);
        // A shift press on an empty place starts the band instead of a pan.
        view.press(view.at(0, 5), Qt::ShiftModifier);
        QCOMPARE(w.rubberBandOrigin(), view.at(0, 5));
        const QPoint end(view.x(40), view.row(1)->rect().center().y());
        view.move(end, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(w.rubberBandEnd(), end);
        // The band from 5 to 40 s over the first two rows covers a1 (10–20) and b1 (15–25), while
        // b2 stays from the click before.
        QCOMPARE(w.selectedSegmentIds(), ids({"a1", "b1", "b2"}));
        // Shrinking the band gives back what it no longer covers.
        view.move(QPoint(view.x(12), view.row(0)->rect().center().y()), Qt::LeftButton, Qt::ShiftModifier);
        // Cut back to 12 s in the first row, the band still covers a1; b1 is given back and b2
        // stays.
        QCOMPARE(w.selectedSegmentIds(), ids({"a1", "b2"}));
        // Painted: dark green over the white row.
        w.setFocusIndicator(true);
        // Grown back to the first end point before the picture is taken.
        view.move(end, Qt::LeftButton, Qt::ShiftModifier);
        const QImage image = view.grab();
        const QRgb inside = image.pixel(view.x(30), view.row(0)->rect().center().y());
        // The band's fill makes the pixel greener than red and below full red.
        QVERIFY2(qGreen(inside) > qRed(inside) && qRed(inside) < 250, qPrintable(QColor(inside).name()));
        view.release(end, Qt::ShiftModifier);
        QVERIFY(w.rubberBandOrigin().isNull());
        QVERIFY(w.rubberBandEnd().isNull());
        // The release keeps the selection of the band's last extent.
        QCOMPARE(w.selectedSegmentIds(), ids({"a1", "b1", "b2"}));
    }

    // A drag to the left moves the offset forward: 100 pixels at 10 pps are 10 s. A drag up by 50
    // pixels scrolls the rows by 50. Far moves stop at offset 0, at 905 s and at vertical offset
    // 0. The name column pans only vertically, the waveform pane only horizontally.
    void pan_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<double>("offsetChange");
        QTest::addColumn<int>("verticalChange");
        QTest::newRow("row: both ways") << "row" << QPoint(-100, -50) << 10.0 << 50;
        QTest::newRow("row: back to the start") << "row" << QPoint(100000, 0) << -200.0 << 0;
        QTest::newRow("row: to the end") << "row" << QPoint(-100000, 0) << 705.0 << 0;
        QTest::newRow("name column: vertical only") << "name" << QPoint(-100, -50) << 0.0 << 50;
        QTest::newRow("vertical not below 0") << "name" << QPoint(0, 100000) << 0.0 << -30;
        QTest::newRow("waveform pane: horizontal only") << "waves" << QPoint(-100, -20) << 10.0 << 0;
    }
    void pan()
    {
        QFETCH(QString, where);
        QFETCH(QPoint, delta);
        QFETCH(double, offsetChange);
        QFETCH(int, verticalChange);
        Model project({"alice"}, "alice", 1000.0);
        for (int i = 0; i < 30; ++i)
            project.addLabel("alice", QStringLiteral("l%1").arg(i, 2, 10, QLatin1Char('0')), 'A', i);
        // Thirty labels in a 500-pixel widget with the waveform pane need a vertical bar.
        View view(&project, true, 500);
        Widget &w = view.widget;
        // Axis of 1000 pixels beside the vertical bar.
        w.resize(w.width() + (w.width() - 1 - w.labelsRect().right()), w.height());
        QCOMPARE(w.visibleSpan(), 100.0);
        w.setOffset(200.0, true);
        // Starting 30 pixels down leaves room to scroll both ways, so the "not below 0" row can
        // expect a change of exactly −30.
        w.findChild<QScrollBar *>("verticalScrollBar")->setValue(30);
        const int vertical = w.verticalOffset();
        QCOMPARE(vertical, 30);

        QPoint start;
        if (where == "row")
            start = view.at(3, 250.0);
        else if (where == "name")
            start = QPoint(60, view.row(3)->rect().center().y());
        else
            start = QPoint(view.x(250.0), w.waveformsRect().bottom() - 5);
        view.press(start);
        QCOMPARE(w.panStart(), start);
        // A single move with the button held covers the whole delta.
        view.move(start + delta);
        QCOMPARE(w.offset(), 200.0 + offsetChange);
        QCOMPARE(w.verticalOffset(), vertical + verticalChange);
        QCOMPARE(view.row(0)->offset(), w.offset());
        view.release(start + delta);
        QVERIFY(w.panStart().isNull());
    }

    void emptyTimelineClicked()
    {
        Model project({"alice", "bob"});
        project.addLabel("bob", "b", 'B', 0);
        View view(&project);
        Widget &w = view.widget;
        // Only the other owner has a label, so the active user's timeline gives no rows.
        QCOMPARE(w.painters().size(), 0);
        QSignalSpy spy(&w, &ZKTimelineWidget::emptyTimelineClicked);
        // A press anywhere then reports an empty timeline and starts no pan.
        view.press(QPoint(400, 200));
        QCOMPARE(spy.count(), 1);
        QVERIFY(w.panStart().isNull());

        // With a label of its own, a click below the rows does nothing.
        project.addLabel("alice", "a", 'A', 0);
        // Called directly; the test expects the row at once, without the delayed rebuild that the
        // labels signal starts.
        w.onLabelsChanged();
        QCOMPARE(w.painters().size(), 1);
        // y = 300 lies below the single row.
        view.press(QPoint(400, 300));
        QCOMPARE(spy.count(), 1);
    }

    void segmentDragAndDrop()
    {
        Model project({"alice"});
        Label *a = project.addLabel("alice", "a", 'A', 0);
        Label *drawing = project.addLabel("alice", Label::drawingLabelId(), 'D', 1);
        // s1 spans 50–60, s2 20–30 and s3 70–75; d1 sits on the drawing label.
        Segment *s1 = Model::addSegment(a, "s1", 50, 60);
        Segment *s2 = Model::addSegment(a, "s2", 20, 30);
        Segment *s3 = Model::addSegment(a, "s3", 70, 75);
        Model::addSegment(drawing, "d1", 10, 15);
        View view(&project);
        Widget &w = view.widget;
        QCOMPARE(w.painterOfLabel(Id("a")), view.row(0));

        view.click(view.at(0, 25), Qt::ShiftModifier);
        view.click(view.at(0, 55), Qt::ShiftModifier);
        view.click(view.at(1, 12), Qt::ShiftModifier);
        QCOMPARE(w.selectedSegmentIds(), ids({"s1", "s2", "d1"}));

        int runs = 0;
        bool historyDuringDrag = true;
        QStringList formats;
        QByteArray pointerData;
        QByteArray listData;
        QPointer<QDrag> started;
        QObject *dragSource = nullptr;
        // The runner stands in for running the drag: it records what the widget built, feeds one
        // drag-move event and returns a result without entering an event loop.
        w.setDragRunner([&](QDrag *drag) -> Qt::DropAction {
            ++runs;
            started = drag;
            // Recorded inside the runner: the history must already be off while the drag runs.
            historyDuringDrag = m_history->isEnabled();
            formats = drag->mimeData()->formats();
            pointerData = drag->mimeData()->data("segptr");
            listData = drag->mimeData()->data("segptrlist");
            dragSource = drag->source();
            // The pointer leaves the row: the segment goes back to its place.
            QDragMoveEvent leaving(QPoint(view.x(80), view.row(1)->rect().center().y()), Qt::MoveAction,
                                   drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            w.dragMoveEvent(&leaving);
            return Qt::MoveAction;
        });

        // A press on the body of a selected segment keeps the selection; the
        // first move drags the segment and starts the drag and drop.
        view.press(view.at(0, 55));
        // A press on a segment's body only marks a drag as pending; the first move starts it.
        QVERIFY(w.isSegmentDragPending());
        QCOMPARE(w.selectedSegmentIds(), ids({"s1", "s2", "d1"}));
        view.move(view.at(0, 58));
        QCOMPARE(runs, 1);
        QVERIFY(!w.isSegmentDragPending());
        // The history is off during the drag and on again once the runner returns.
        QVERIFY(!historyDuringDrag);
        QCOMPARE(dragSource, &w);
        QVERIFY(m_history->isEnabled());
        std::sort(formats.begin(), formats.end());
        QCOMPARE(formats, QStringList({"segptr", "segptrlist"}));
        // The single entry holds the pressed segment; the list holds every dragged one.
        QCOMPARE(pointerData, decimal(s1));
        // s2 starts at 20 s and s1 at 50 s; s3 was never selected and d1 is a drawing segment, so
        // the list holds two addresses.
        QCOMPARE(listData, decimal(s2) + ',' + decimal(s1)); // by start; no drawing segment
        // The pointer left the row, so s1 keeps its place of 50–60.
        QCOMPARE(s1->start(), 50.0);
        QCOMPARE(s1->end(), 60.0);
        QVERIFY(started);
        // The row stays pressed while the QDrag object lives.
        QCOMPARE(w.pressedPainter(), view.row(0));
        QCOMPARE(view.row(0)->dragMode(), int(ZKTimelineLabelPainter::DragWhole));
        // The end of the drag releases the pressed row.
        delete started.data();
        QVERIFY(!w.pressedPainter());
        QCOMPARE(view.row(0)->dragMode(), int(ZKTimelineLabelPainter::NoDrag));

        // The data name live segments only.
        QMimeData data;
        // An empty entry, an address of nothing, −1 and two live segments: only s1 and s3 come
        // back, in list order.
        data.setData("segptrlist", pointerData + ",," + QByteArray::number(12345) + ",-1," + decimal(s3));
        QCOMPARE(ZKTimelineWidget::segmentsFromMimeData(&data, &project.group), QList<Segment *>({s1, s3}));
        QMimeData single;
        single.setData("segptr", decimal(s2));
        QCOMPARE(ZKTimelineWidget::segmentsFromMimeData(&single, &project.group), QList<Segment *>({s2}));
        QMimeData foreign;
        // A leading space makes the text fail to parse as an address, so nothing comes back.
        foreign.setData("segptr", " " + decimal(s2));
        QVERIFY(ZKTimelineWidget::segmentsFromMimeData(&foreign, &project.group).isEmpty());
        // Built without a pressed segment there is nothing to drag.
        QVERIFY(!w.createSegmentMimeData(nullptr));
        // A drag that names no source widget of the program is refused.
        QDragEnterEvent enter(QPoint(300, 20), Qt::MoveAction, &single, Qt::LeftButton, Qt::NoModifier);
        w.dragEnterEvent(&enter);
        QVERIFY(!enter.isAccepted());
        // The release after the drag leaves no gesture behind for the next test.
        view.release(view.at(0, 58));
    }

    // Presses 0.1 s from either end, one pixel at 10 pps, grab an edge, which is dragged without
    // drag and drop; a drawing segment or an empty place starts none either.
    void noDragAndDrop_data()
    {
        QTest::addColumn<int>("rowIndex");
        QTest::addColumn<double>("pressTime");
        QTest::newRow("start edge") << 0 << 50.1;
        QTest::newRow("end edge") << 0 << 59.9;
        QTest::newRow("drawing segment") << 1 << 12.5;
        QTest::newRow("empty place") << 0 << 80.0;
    }
    void noDragAndDrop()
    {
        QFETCH(int, rowIndex);
        QFETCH(double, pressTime);
        Model project({"alice"});
        Model::addSegment(project.addLabel("alice", "a", 'A', 0), "s1", 50, 60);
        Model::addSegment(project.addLabel("alice", Label::drawingLabelId(), 'D', 1), "d1", 10, 15);
        View view(&project);
        Widget &w = view.widget;
        int runs = 0;
        w.setDragRunner([&](QDrag *) -> Qt::DropAction {
            ++runs;
            return Qt::IgnoreAction;
        });
        // Two moves, so a drag would have had two chances to start.
        view.press(view.at(rowIndex, pressTime));
        view.move(view.at(rowIndex, pressTime + 0.5));
        view.move(view.at(rowIndex, pressTime + 1.0));
        QCOMPARE(runs, 0);
        view.release(view.at(rowIndex, pressTime + 1.0));
        // The release turns the history back on whichever gesture the press began.
        QVERIFY(m_history->isEnabled());
    }

    void segmentMoveSwitchesHistoryOff()
    {
        Model project({"alice"});
        Segment *s1 = Model::addSegment(project.addLabel("alice", "a", 'A', 0), "s1", 50, 60);
        View view(&project);
        Widget &w = view.widget;
        // The end edge: a segment drag without drag and drop.
        view.press(view.at(0, 60));
        QCOMPARE(view.row(0)->dragMode(), int(ZKTimelineLabelPainter::DragEndEdge));
        view.move(view.at(0, 65));
        // The edge follows the pointer: 65 s.
        QCOMPARE(s1->end(), 65.0);
        // Off from the first change to the release, so the whole edge drag becomes one history
        // step.
        QVERIFY(!m_history->isEnabled());
        view.release(view.at(0, 65));
        QVERIFY(m_history->isEnabled());
        // The release also drops the pressed row.
        QVERIFY(!w.pressedPainter());
    }

    void missedReleaseEndsGesture_data()
    {
        QTest::addColumn<double>("pressTime");
        QTest::newRow("segment body") << 55.0;
        QTest::newRow("end edge") << 60.0;
        QTest::newRow("empty place") << 80.0;
    }
    void missedReleaseEndsGesture()
    {
        QFETCH(double, pressTime);
        Model project({"alice"});
        Segment *s1 = Model::addSegment(project.addLabel("alice", "a", 'A', 0), "s1", 50, 60);
        View view(&project);
        Widget &w = view.widget;
        int runs = 0;
        w.setDragRunner([&](QDrag *) -> Qt::DropAction {
            ++runs;
            return Qt::IgnoreAction;
        });
        view.press(view.at(0, pressTime));
        QCOMPARE(w.pressedPainter(), view.row(0));
        // Switched off by hand, so the check below shows that ending the gesture turns the history
        // on even after a press on an empty place, which never turned it off.
        m_history->setEnabled(false);
        // The release went elsewhere; the next move has no button held.
        view.move(view.at(0, pressTime + 5), Qt::NoButton);
        QVERIFY(!w.pressedPainter());
        QVERIFY(w.panStart().isNull());
        QVERIFY(!w.isSegmentDragPending());
        // The row's drag mode is reset as well.
        QCOMPARE(view.row(0)->dragMode(), int(ZKTimelineLabelPainter::NoDrag));
        QVERIFY(m_history->isEnabled());
        QCOMPARE(runs, 0);
        // A move without a button never drags: s1 keeps 50–60 in every row of the table.
        QCOMPARE(s1->start(), 50.0);
        QCOMPARE(s1->end(), 60.0);
    }

    void leavingEndsGesture()
    {
        Model project({"alice"});
        Segment *s1 = Model::addSegment(project.addLabel("alice", "a", 'A', 0), "s1", 50, 60);
        View view(&project);
        Widget &w = view.widget;
        // A press on the end edge followed by a move to 62 s switches the history off.
        view.press(view.at(0, 60));
        view.move(view.at(0, 62));
        QVERIFY(!m_history->isEnabled());
        // Entering a child keeps everything.
        QEvent inside(QEvent::Leave);
        // A Leave event while the global cursor is still inside the widget leaves the gesture
        // running.
        QCoreApplication::sendEvent(&w, &inside);
        QCOMPARE(w.pressedPainter(), view.row(0));
        // With the cursor outside, the next Leave ends the gesture.
        QCursor::setPos(w.mapToGlobal(QPoint(-50, -50)));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&w, &leave);
        QVERIFY(!w.pressedPainter());
        QVERIFY(!w.hoveredPainter());
        QVERIFY(m_history->isEnabled());
        QCOMPARE(view.row(0)->dragMode(), int(ZKTimelineLabelPainter::NoDrag));
        // What the drag already did stays: the end remains at 62 s.
        QCOMPARE(s1->end(), 62.0);
    }

    void dropOnWidgetReleasesRow()
    {
        Model project({"alice"});
        Segment *s1 = Model::addSegment(project.addLabel("alice", "a", 'A', 0), "s1", 50, 60);
        View view(&project);
        Widget &w = view.widget;
        w.setDragRunner([&](QDrag *drag) -> Qt::DropAction {
            // A drag-move over the same row at 70 s moves the segment; the drop then ends the
            // drag.
            QDragMoveEvent moving(view.at(0, 70), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            w.dragMoveEvent(&moving);
            QDropEvent drop(QPointF(view.at(0, 70)), Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                            Qt::NoModifier);
            w.dropEvent(&drop);
            return Qt::MoveAction;
        });
        view.press(view.at(0, 55));
        view.move(view.at(0, 56));
        // Moved by the drag-move events: grabbed 5 s after the start.
        QCOMPARE(s1->start(), 65.0);
        QCOMPARE(s1->end(), 75.0);
        QVERIFY(!w.pressedPainter());
        QCOMPARE(view.row(0)->dragMode(), int(ZKTimelineLabelPainter::NoDrag));
        // The drop released the row and turned the history back on before the runner returned.
        QVERIFY(m_history->isEnabled());
    }

    void sortRowsByGrip()
    {
        Model project({"alice", "bob"});
        for (const QString &owner : {QStringLiteral("alice"), QStringLiteral("bob")}) {
            project.addLabel(owner, "a", 'A', 0);
            project.addLabel(owner, "b", 'B', 1);
            project.addLabel(owner, "c", 'C', 2);
        }
        View view(&project);
        Widget &w = view.widget;
        // Kept as a raw pointer and guarded by QPointer, so the test can see the row object
        // deleted by the rebuild.
        ZKTimelineLabelPainter *first = view.row(0);
        const QPointer<ZKTimelineLabelPainter> firstGuard(first);
        QSignalSpy labelsSpy(project.timeline("alice"), &Timeline::labelsChanged);
        QSignalSpy labelSpy(project.timeline("alice")->label(Id("a")), &Label::changed);
        // x = 5 in the name column is the row's grip.
        const QPoint grip(5, view.row(0)->rect().center().y());
        view.press(grip);
        QVERIFY(first->isDragSorting());
        const QPoint target(300, view.row(2)->rect().center().y());
        // Each label id gives one row, so the second owner's labels add no rows; the pressed row
        // moves to index 2 during the drag.
        view.move(target);
        QCOMPARE(w.painters().size(), 3);
        QCOMPARE(w.painters().at(2), first);
        // One labelsChanged for the active timeline, and no changed signal from the moved label
        // itself.
        QCOMPARE(labelsSpy.count(), 1);
        QCOMPARE(labelSpy.count(), 0);
        const Timeline *alice = project.timeline("alice");
        // The active timeline's labels are renumbered 0 to 2 in the new order.
        QCOMPARE(alice->label(Id("b"))->sortOrder(), 0);
        QCOMPARE(alice->label(Id("c"))->sortOrder(), 1);
        QCOMPARE(alice->label(Id("a"))->sortOrder(), 2);
        // The other owner's sort orders are left as they were.
        QCOMPARE(project.timeline("bob")->label(Id("a"))->sortOrder(), 0);
        view.release(target);
        // Rebuilt 100 ms later from the new order.
        QTRY_COMPARE(w.labelIds(), QList<Id>({Id("b"), Id("c"), Id("a")}));
        // The rebuild replaced the row objects, so the old first row is gone.
        QVERIFY(!firstGuard);
    }

    // The rows are rebuilt while the button is held (100 ms after the labels
    // changed, as after an undo): what the press grabbed goes on in the new
    // row of its label, and the history stays off until the release, so the
    // drag is one step of it.
    void edgeDragGoesOnAcrossRebuild_data()
    {
        QTest::addColumn<double>("pressTime");
        QTest::addColumn<double>("toTime");
        QTest::addColumn<bool>("segmentReplaced");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // The end edge goes from 60 to 70 s in three steps of about 3.33 s; the start edge goes
        // from 50 to 41 s.
        QTest::newRow("end edge") << 60.0 << 70.0 << false << 50.0 << 70.0;
        QTest::newRow("start edge") << 50.0 << 41.0 << false << 41.0 << 60.0;
        // The segment's object replaced by one of the same id: found by it.
        QTest::newRow("end edge, segment replaced") << 60.0 << 73.0 << true << 50.0 << 73.0;
    }
    void edgeDragGoesOnAcrossRebuild()
    {
        QFETCH(double, pressTime);
        QFETCH(double, toTime);
        QFETCH(bool, segmentReplaced);
        QFETCH(double, start);
        QFETCH(double, end);
        // A second owner and a second label make the rebuilt rows hold more than the dragged one.
        Model project({"alice", "bob"});
        Label *label = project.addLabel("alice", "a", 'A', 0);
        project.addLabel("alice", "b", 'B', 1);
        project.addLabel("bob", "a", 'A', 0);
        // A QPointer, so the test follows the replacement object and can check it still exists at
        // the end.
        QPointer<Segment> segment = Model::addSegment(label, "s1", 50, 60);
        View view(&project);
        Widget &w = view.widget;
        const QPointer<ZKTimelineLabelPainter> before = view.row(0);
        view.press(view.at(0, pressTime));
        // One third of the way, so the history is already off before the rebuild.
        view.move(view.at(0, pressTime + (toTime - pressTime) / 3));
        QVERIFY(!m_history->isEnabled());
        if (segmentReplaced) {
            const double oldStart = segment->start();
            const double oldEnd = segment->end();
            // Deleted and added again with the same id and times: the ongoing drag has to find the
            // new object by its id.
            delete segment.data();
            segment = Model::addSegment(label, "s1", oldStart, oldEnd);
        }
        // Emitted by hand, as after an undo; the rows are rebuilt later.
        emit project.timeline("alice")->labelsChanged();
        // Waits until the old row object is destroyed.
        QTRY_VERIFY(!before);
        QCOMPARE(w.pressedPainter(), view.row(0));
        QCOMPARE(w.pressedPainter()->labelId(), Id("a"));
        // The remaining two thirds, in the row that replaced the pressed one.
        view.move(view.at(0, pressTime + (toTime - pressTime) * 2 / 3));
        view.move(view.at(0, toTime));
        QVERIFY(!m_history->isEnabled());
        QVERIFY(segment);
        QCOMPARE(segment->start(), start);
        QCOMPARE(segment->end(), end);
        view.release(view.at(0, toTime));
        QVERIFY(m_history->isEnabled());
        QVERIFY(!w.pressedPainter());
        QCOMPARE(view.row(0)->dragMode(), int(ZKTimelineLabelPainter::NoDrag));
    }

    // A segment dragged by its body, as a drag and drop, across a rebuild:
    // the drag-move events keep moving it; dropped on the widget it stays
    // where the pointer left it.
    void bodyDragGoesOnAcrossRebuild()
    {
        Model project({"alice"});
        Label *label = project.addLabel("alice", "a", 'A', 0);
        project.addLabel("alice", "b", 'B', 1);
        Segment *s1 = Model::addSegment(label, "s1", 50, 60);
        View view(&project);
        Widget &w = view.widget;
        const QPointer<ZKTimelineLabelPainter> before = view.row(0);
        bool rebuilt = false;
        bool historyOffAfterRebuild = false;
        w.setDragRunner([&](QDrag *drag) -> Qt::DropAction {
            // The first drag-move event, over the same row at 58 s.
            QDragMoveEvent first(view.at(0, 58), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            w.dragMoveEvent(&first);
            emit project.timeline("alice")->labelsChanged();
            // Waits up to 5 s inside the runner while the rows are rebuilt under the running drag.
            rebuilt = QTest::qWaitFor([&] { return !before; }, 5000);
            historyOffAfterRebuild = !m_history->isEnabled();
            // The second move goes to the new row at 66 s, then the drop.
            QDragMoveEvent second(view.at(0, 66), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            w.dragMoveEvent(&second);
            QDropEvent drop(QPointF(view.at(0, 66)), Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                            Qt::NoModifier);
            w.dropEvent(&drop);
            return Qt::MoveAction;
        });
        view.press(view.at(0, 55));
        view.move(view.at(0, 56));
        QVERIFY(rebuilt);
        QVERIFY(historyOffAfterRebuild);
        // Grabbed 5 s after its start.
        QCOMPARE(s1->start(), 61.0);
        QCOMPARE(s1->end(), 71.0);
        QVERIFY(!w.pressedPainter());
        QCOMPARE(view.row(0)->dragMode(), int(ZKTimelineLabelPainter::NoDrag));
        QVERIFY(m_history->isEnabled());
    }

    // Sorting by the grip and dragging the cursor go on across a rebuild too.
    void gripAndCursorDragsGoOnAcrossRebuild()
    {
        Model project({"alice"});
        project.addLabel("alice", "a", 'A', 0);
        project.addLabel("alice", "b", 'B', 1);
        project.addLabel("alice", "c", 'C', 2);
        View view(&project);
        Widget &w = view.widget;

        QPointer<ZKTimelineLabelPainter> before = view.row(0);
        const QPoint grip(5, view.row(0)->rect().center().y());
        view.press(grip);
        // Moved over the second row: the pressed row takes index 1 at once.
        view.move(QPoint(300, view.row(1)->rect().center().y()));
        QCOMPARE(w.painters().at(1), before.data());
        // The sort's own rebuild, 100 ms after it renumbered the labels.
        QTRY_VERIFY(!before);
        // The first move already renumbered the labels into this order.
        QCOMPARE(w.labelIds(), QList<Id>({Id("b"), Id("a"), Id("c")}));
        // The pressed row after the rebuild is still sorting.
        QVERIFY(w.pressedPainter() && w.pressedPainter()->isDragSorting());
        const QPoint last(300, view.row(2)->rect().center().y());
        view.move(last);
        view.release(last);
        // The second sort, applied after the release, moves the label to the end.
        QTRY_COMPARE(w.labelIds(), QList<Id>({Id("b"), Id("c"), Id("a")}));
        QCOMPARE(project.timeline("alice")->label(Id("a"))->sortOrder(), 2);

        QSignalSpy seeks(&w, &ZKTimelineWidget::seekRequested);
        before = view.row(0);
        // The cursor lies at 0: grabbed in a row.
        view.press(view.at(0, 0));
        view.move(view.at(0, 10));
        // The rebuild happens while the cursor is held.
        emit project.timeline("alice")->labelsChanged();
        QTRY_VERIFY(!before);
        view.move(view.at(0, 20));
        view.release(view.at(0, 20));
        QVERIFY(!seeks.isEmpty());
        // The cursor drag went on in the new row and sought to 20 s.
        QCOMPARE(seeks.last().at(0).toDouble(), 20.0);
    }

    void rowsRebuildLater()
    {
        Model project({"alice"});
        project.addLabel("alice", "a", 'A', 0);
        Label *b = project.addLabel("alice", "b", 'B', 1);
        View view(&project);
        Widget &w = view.widget;
        QCOMPARE(w.labelIds().size(), 2);
        // A label hidden in the active user's timeline has no row.
        project.timeline("alice")->hideLabel(b->id());
        emit project.timeline("alice")->labelsChanged();
        QTRY_COMPARE(w.labelIds(), QList<Id>({Id("a")}));
        // While the project is busy the rebuild waits.
        project.addLabel("alice", "c", 'C', 2);
        // While the project is busy the rebuild is held back.
        project.state.setBusy(true, false);
        emit project.timeline("alice")->labelsChanged();
        // 250 ms is well past the rebuild's usual 100 ms delay, yet the rows are unchanged.
        QTest::qWait(250);
        QCOMPARE(w.labelIds(), QList<Id>({Id("a")}));
        project.state.setBusy(false, false);
        // Clearing busy lets the held-back rebuild run.
        QTRY_COMPARE(w.labelIds(), QList<Id>({Id("a"), Id("c")}));
    }

    void tooltip()
    {
        // The active user's id differs from the timeline's owner id in case.
        Model project({"Alice"}, "alice");
        Label *label = project.addLabel("Alice", "a", 'A', 0);
        Model::addSegment(label, "s1", 20, 30.5, QStringLiteral("a remark"));
        // 3700 s lies past the 100 s default, so the media length is raised to 4000 s on the next
        // line.
        Model::addSegment(label, "s2", 3700, 3725);
        project.state.setMediaDuration(4000, false);
        View view(&project);
        Widget &w = view.widget;
        // Moves over the point before the help event, so the hover state names the segment under
        // it.
        const auto tipAt = [&](QPoint pos) {
            view.move(pos, Qt::NoButton);
            QHelpEvent help(QEvent::ToolTip, pos, w.mapToGlobal(pos));
            QCoreApplication::sendEvent(&w, &help);
            return QToolTip::text();
        };
        // 30.5 s shows as 00:00:30: the time is cut to whole seconds, not rounded.
        QCOMPARE(tipAt(view.at(0, 25)), QStringLiteral("Start: 00:00:20\nEnd: 00:00:30\nDesc: a remark"));
        // Online mode adds an Author line before the description.
        project.state.setOnlineMode(1, false);
        QCOMPARE(tipAt(view.at(0, 25)), QStringLiteral("Start: 00:00:20\nEnd: 00:00:30\nAuthor: alice\nDesc: a remark"));
        w.setOffset(3650, true);
        // 3700 s is 1 h 1 min 40 s. A segment without a description has no Desc line.
        QCOMPARE(tipAt(view.at(0, 3710)), QStringLiteral("Start: 01:01:40\nEnd: 01:02:05\nAuthor: alice"));
        tipAt(view.at(0, 3690));
        // Over an empty place the tooltip goes away, possibly after a delay, hence QTRY.
        QTRY_VERIFY(QToolTip::text().isEmpty());
    }

    void switchingProjects()
    {
        Model first({"alice"}, "alice", 1000.0);
        first.addLabel("alice", "a", 'A', 0);
        Model second({"alice"}, "alice", 1000.0);
        second.addLabel("alice", "x", 'X', 0);
        second.addLabel("alice", "y", 'Y', 1);
        View view(&first);
        Widget &w = view.widget;
        // The widget changes project while it is shown.
        w.setProject(&second.group);
        QCOMPARE(w.project(), &second.group);
        QCOMPARE(w.labelIds(), QList<Id>({Id("x"), Id("y")}));
        // The old project no longer reaches the widget.
        first.state.setCurrentPos(500.0);
        emit first.timeline("alice")->labelsChanged();
        // 200 ms covers the rebuild delay, so a rebuild started by the old project would have
        // shown by now.
        QTest::qWait(200);
        QCOMPARE(w.cursorTime(), 0.0);
        QCOMPARE(w.labelIds().size(), 2);
        second.state.setCurrentPos(500.0);
        QCOMPARE(w.cursorTime(), 500.0);
        // Without a project there are no rows and nothing to code.
        w.setProject(nullptr);
        QVERIFY(w.painters().isEmpty());
        QVERIFY(!w.handleLabelKey('X'));
    }

    // mode 2 opens a segment on one press and closes it on the next; mode 1 adds a whole segment
    // on each press. Opening and closing both lead the cursor by 2 s, so presses at 10 and 15 give
    // 8–13. In mode 1 a press at 30 gives 28–38.
    void hotKeys_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<double>>("presses");
        QTest::addColumn<QList<double>>("spans"); // start, end pairs by start
        const double open = Segment::openEnd;
        QTest::newRow("double: open") << 2 << QList<double>{10} << QList<double>{8, open};
        QTest::newRow("double: open and close") << 2 << QList<double>{10, 15} << QList<double>{8, 13};
        // Opened at 8 and closed at 5; the two ends come back in order, 5–8.
        QTest::newRow("double: closed after a seek back") << 2 << QList<double>{10, 7} << QList<double>{5, 8};
        QTest::newRow("double: start not below 0") << 2 << QList<double>{1} << QList<double>{0, open};
        // 3 opens at 1; 1.5 closes at max(0, −0.5) = 0, so the segment is stored as 0–1.
        QTest::newRow("double: close point not below 0") << 2 << QList<double>{3, 1.5} << QList<double>{0, 1};
        QTest::newRow("double: third press opens again")
            << 2 << QList<double>{10, 15, 20} << QList<double>{8, 13, 18, open};
        QTest::newRow("single") << 1 << QList<double>{30} << QList<double>{28, 38};
        QTest::newRow("single: every press adds") << 1 << QList<double>{30, 31} << QList<double>{28, 38, 29, 39};
        // The media of 100 s plays to its end (kMediaEnds) and the player
        // stops: the cursor is at 0 then.
        QTest::newRow("double: open at the end, closed after it")
            << 2 << QList<double>{95, kMediaEnds, 0} << QList<double>{93, 100};
        QTest::newRow("double: open at the end, closed early in the next play")
            << 2 << QList<double>{95, kMediaEnds, 5} << QList<double>{93, 100};
        QTest::newRow("double: open at the end, closed after another seek")
            << 2 << QList<double>{95, kMediaEnds, 97} << QList<double>{93, 100};
        QTest::newRow("double: the end reached twice") << 2 << QList<double>{95, kMediaEnds, kMediaEnds, 5}
                                                       << QList<double>{93, 100};
        QTest::newRow("double: the press after the close opens again")
            << 2 << QList<double>{95, kMediaEnds, 0, 5} << QList<double>{3, open, 93, 100};
        QTest::newRow("double: closed before the end") << 2 << QList<double>{90, 95, kMediaEnds, 30, 40}
                                                       << QList<double>{28, 38, 88, 93};
        QTest::newRow("double: opened after the end") << 2 << QList<double>{kMediaEnds, 10, 20}
                                                      << QList<double>{8, 18};
        QTest::newRow("double: the seek back of a later play") << 2 << QList<double>{95, kMediaEnds, 0, 30, 20}
                                                               << QList<double>{18, 28, 93, 100};
    }
    void hotKeys()
    {
        QFETCH(int, mode);
        QFETCH(QList<double>, presses);
        QFETCH(QList<double>, spans);
        Model project({"alice"});
        Label *label = project.addLabel("alice", "a", 'A', 0);
        // A second label whose key is never pressed: it must stay empty.
        project.addLabel("alice", "b", 'B', 1);
        View view(&project);
        Widget &w = view.widget;
        ZKLabelingSettings settings;
        settings.labelingMode = mode;
        // The settings object outlives the widget's use of it in this test, since both live on
        // this stack frame.
        w.setLabelingSettings(&settings);
        for (double position : presses) {
            if (position == kMediaEnds) {
                // Stands for playing to the end: a position near 100 s, then the notice that
                // playback ended, then the stop at 0.
                project.state.setCurrentPos(99.9);
                w.onMediaPlayedToEnd();
                project.state.setCurrentPos(0.0);
                continue;
            }
            project.state.setCurrentPos(position);
            // Each press is taken by the row whose label has the key.
            QVERIFY(w.handleLabelKey('A'));
        }
        QList<Segment *> segments = label->segments();
        // Sorted by the smaller of the two ends, so a segment stored in order still sorts by its
        // start.
        std::sort(segments.begin(), segments.end(), Segment::lessByMinTime);
        QList<double> actual;
        for (const Segment *segment : segments)
            actual << segment->start() << segment->end();
        QCOMPARE(actual, spans);
        QCOMPARE(project.timeline("alice")->label(Id("b"))->segmentCount(), 0);
    }

    void hotKeyEdgeCases()
    {
        Model project({"alice"});
        Label *a = project.addLabel("alice", "a", 'A', 0);
        Label *b = project.addLabel("alice", "b", 'B', 1);
        // A second label with key 'A' and a higher sort order, so it comes after label a.
        Label *twin = project.addLabel("alice", "z", 'A', 5);
        View view(&project);
        Widget &w = view.widget;
        ZKLabelingSettings settings;
        // Default settings, which open a segment 2 s before the cursor and close it 2 s before
        // too.
        w.setLabelingSettings(&settings);
        project.state.setCurrentPos(20.0);
        // Keys compare exactly; the control passes upper case.
        QVERIFY(!w.handleLabelKey('a'));
        QVERIFY(!w.handleLabelKey('Q'));
        // Two labels open at once, each closed by its own key.
        QVERIFY(w.handleLabelKey('A'));
        QVERIFY(w.handleLabelKey('B'));
        QCOMPARE(w.openSegmentIds().size(), 2);
        project.state.setCurrentPos(30.0);
        // B closes at 30 − 2 = 28 while A stays open.
        QVERIFY(w.handleLabelKey('B'));
        QCOMPARE(b->segments().first()->end(), 28.0);
        QCOMPARE(a->segments().first()->end(), Segment::openEnd);
        QCOMPARE(twin->segmentCount(), 0); // the first row with the key wins
        // An open segment the widget did not open closes at the cursor, no lead.
        Segment *foreign = Model::addSegment(b, "f", 31, Segment::openEnd);
        project.state.setCurrentPos(40.0);
        // The open segment that was not opened by this widget closes at 40 s, with no lead, and no
        // new segment is added.
        QVERIFY(w.handleLabelKey('B'));
        QCOMPARE(foreign->end(), 40.0);
        QCOMPARE(b->segmentCount(), 2);
        // Without media nothing is coded.
        project.state.setMediaDuration(0.0);
        QVERIFY(!w.handleLabelKey('B'));
        QCOMPARE(b->segmentCount(), 2);
    }

    // After the media played to its end: open segments of the active user's
    // timeline close at the end of the media, whoever opened them; one
    // opened after the end, or another user's, does not.
    void hotKeysAfterTheMediaEnded()
    {
        Model project({"alice", "bob"});
        Label *a = project.addLabel("alice", "a", 'A', 0);
        Label *b = project.addLabel("alice", "b", 'B', 1);
        Label *bobs = project.addLabel("bob", "a", 'A', 0);
        View view(&project);
        Widget &w = view.widget;
        ZKLabelingSettings settings;
        w.setLabelingSettings(&settings);
        // Already open before the widget sees any key, one in each owner's timeline.
        Segment *foreign = Model::addSegment(a, "f", 60.0, Segment::openEnd);
        Segment *bobsOpen = Model::addSegment(bobs, "g", 70.0, Segment::openEnd);
        project.state.setCurrentPos(96.0);
        // Opens a segment on label b at 96 − 2 = 94.
        QVERIFY(w.handleLabelKey('B'));
        project.state.setCurrentPos(99.9);
        w.onMediaPlayedToEnd();
        // Both open segments of the active timeline are noted at the end; the other owner's is
        // not.
        QCOMPARE(w.segmentsOpenAtMediaEnd(), QSet<Id>({foreign->id(), b->segments().first()->id()}));
        project.state.setCurrentPos(0.0);
        // Opened after the end, so it is not among those noted.
        Segment *late = Model::addSegment(a, "late", 20.0, Segment::openEnd);
        // The other label's own segment: at the end, without the lead time.
        QVERIFY(w.handleLabelKey('B'));
        // Closed at the media end of 100 s although the cursor stands at 0.
        QCOMPARE(b->segments().first()->start(), 94.0);
        QCOMPARE(b->segments().first()->end(), 100.0);
        // The label's open segments that the widget did not open: the one open
        // at the end closes there, the later one at the cursor.
        project.state.setCurrentPos(30.0);
        QVERIFY(w.handleLabelKey('A'));
        // The noted segment closes at the end, 100 s; the later one closes at the cursor, 30 s,
        // with no lead.
        QCOMPARE(foreign->start(), 60.0);
        QCOMPARE(foreign->end(), 100.0);
        QCOMPARE(late->start(), 20.0);
        QCOMPARE(late->end(), 30.0);
        // The other owner's open segment is untouched.
        QCOMPARE(bobsOpen->end(), Segment::openEnd);
        // Once closed, the noted and the widget's own open segments are forgotten.
        QVERIFY(w.segmentsOpenAtMediaEnd().isEmpty());
        QVERIFY(w.openSegmentIds().isEmpty());
    }

    void flagsAndLog()
    {
        Model project({"alice"});
        project.addLabel("alice", "a", 'A', 0);
        View view(&project);
        Widget &w = view.widget;
        // Debug lines have the form "0|TimelineWidget::<name> set to:<value> " with a trailing
        // space; ignoreMessage expects this one exactly.
        QTest::ignoreMessage(QtDebugMsg, "0|TimelineWidget::requireModifier set to:true ");
        w.setRequireModifier(true);
        QVERIFY(w.requireModifier());
        w.setFocusIndicator(true);
        // The focus indicator switches labeling on in the rows.
        QVERIFY(view.row(0)->isLabelingEnabled());
        {
            // A zoom that leaves the offset where it is logs no offset line;
            // one whose new limit moves the offset logs it once.
            const LogCapture log;
            w.setPps(20.0);
            w.setOffset(30.0, true);
            // At 25 pps the limit is 100 − 40 + 1.2 = 61.2, above 30, so no offset line follows.
            w.setPps(25.0);
            w.setPps(12.5); // span 80 s: limit 100 - 80 + 2.4
            QCOMPARE(log.lines, QStringList({"0|TimelineWidget::pps set to:20 ",
                                             "0|TimelineWidget::offset set to:30 ",
                                             "0|TimelineWidget::pps set to:25 ",
                                             "0|TimelineWidget::pps set to:12.5 ",
                                             "0|TimelineWidget::offset set to:22.4 "}));
        }
        // At 20 pps, logged outside the capture and not checked.
        w.setPps(20.0);
        QTest::ignoreMessage(QtDebugMsg, "0|TimelineWidget::offset set to:12.5 ");
        w.setOffset(12.5, true);
        // 300 pixels at 20 pps are 15 s; a change through the bar logs with its own suffix.
        QTest::ignoreMessage(QtDebugMsg, "0|TimelineWidget::offset set to:15 (via scrollbar) ");
        w.findChild<QScrollBar *>("scrollBar")->setValue(300);
        // The inverse of View::x through global coordinates: the pixel for 40 s maps back to
        // exactly 40.
        QCOMPARE(w.timeAtGlobalPos(w.mapToGlobal(QPoint(view.x(40), 0)).x()), 40.0);
    }

    void painting()
    {
        Model project({"alice"});
        Label *label = project.addLabel("alice", "a", 'A', 0, QColor(0, 0, 255));
        project.addLabel("alice", "b", 'B', 1);
        Model::addSegment(label, "s1", 20, 30);
        View view(&project);
        Widget &w = view.widget;
        const int y0 = view.row(0)->rect().center().y();
        const int y1 = view.row(1)->rect().center().y();
        // Two pixels below the ruler band, still inside the first row, where the message bar is
        // painted.
        const int barY = w.labelPaneRect().top() + w.ruler().height() + 2;
        QVERIFY(barY < view.row(0)->rect().bottom());

        QImage image = view.grab();
        // Header cell of the label pane.
        QCOMPARE(image.pixel(1, 1), qRgb(0, 0, 0));
        // The message bar darkens the top of the first row: no keyboard focus.
        const QRgb dimmed = image.pixel(view.x(70), barY);
        // The bar halves the white, leaving red between 100 and 200.
        QVERIFY2(qRed(dimmed) < 200 && qRed(dimmed) > 100, qPrintable(QColor(dimmed).name()));
        // An empty place of the second row is plain white.
        QCOMPARE(image.pixel(view.x(71), y1 + 5), qRgb(255, 255, 255));
        // Past the media end the rows are grey.
        w.setPps(5.0);
        image = view.grab();
        QCOMPARE(image.pixel(view.x(150), y1 + 5), qRgb(220, 220, 220));
        w.setPps(10.0);

        // Focus: no bar. Cursor: a red line with a yellow halo.
        w.setFocusIndicator(true);
        project.state.setCurrentPos(43.0); // off the grid lines
        image = view.grab();
        // With the focus indicator on, the top of the first row is white.
        QCOMPARE(image.pixel(view.x(70), barY), qRgb(255, 255, 255));
        // The segment in the label's colour.
        QVERIFY(qBlue(image.pixel(view.x(25), y0 + 4)) > 200 && qRed(image.pixel(view.x(25), y0 + 4)) < 60);
        // The cursor line is red both mid-row and near the row's top.
        QVERIFY(isRed(image.pixel(view.x(43), y1 + 5)));
        QVERIFY(isRed(image.pixel(view.x(43), view.row(0)->rect().top() + 3)));
        // One pixel right of the cursor line the yellow halo shows.
        const QRgb halo = image.pixel(view.x(43) + 1, y1 + 5);
        QVERIFY2(qRed(halo) > 200 && qGreen(halo) > 200 && qBlue(halo) < 80, qPrintable(QColor(halo).name()));

        // Loop range: yellow at alpha 100, cut at the name column.
        project.state.setLoopStart(60.0, false);
        project.state.setLoopLength(10.0, false);
        project.state.setLoopEnabled(true);
        image = view.grab();
        // The loop range 60–70 s: yellow at alpha 100 over white leaves blue between 130 and 180.
        const QRgb loop = image.pixel(view.x(65), y1 + 5);
        QVERIFY2(qRed(loop) > 240 && qGreen(loop) > 240 && qBlue(loop) < 180 && qBlue(loop) > 130,
                 qPrintable(QColor(loop).name()));
        // One pixel past 70 s the row is white again.
        QCOMPARE(image.pixel(view.x(70) + 1, y1 + 5), qRgb(255, 255, 255));
        // While export playback runs the loop range is not painted.
        project.state.setExportPlaybackActive(true);
        image = view.grab();
        QCOMPARE(image.pixel(view.x(65), y1 + 5), qRgb(255, 255, 255));
        project.state.setExportPlaybackActive(false);
        // From 65 s on, the loop's part before 65 lies left of the axis and is not painted over
        // the name column.
        w.setOffset(65.0, true);
        image = view.grab();
        QVERIFY(qBlue(image.pixel(view.x(66), y1 + 5)) < 180);
        QCOMPARE(image.pixel(view.x(71), y1 + 5), qRgb(255, 255, 255));

        // Without media the bar asks for a video.
        project.state.setMediaDuration(0.0);
        image = view.grab();
        QVERIFY(qRed(image.pixel(view.x(70), barY)) < 200);
    }

    // Pictures of a fixed project at several zooms and scroll positions are
    // those the widget has always painted (digests taken from its output).
    void paintingStaysTheSame_data()
    {
        // Each digest is taken by pixelDigest; a change of a single pixel changes it.
        QTest::addColumn<double>("pps");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("verticalScroll");
        QTest::addColumn<double>("cursor");
        QTest::addColumn<QString>("digest");
        QTest::newRow("whole media") << 1.0 << 0.0 << 0 << 50.0 << "0c2f6522f5cd21ec5a1f64adf0355edb";
        QTest::newRow("start") << 10.0 << 0.0 << 0 << 50.0 << "b3f89eafb55963558b2790c512230586";
        QTest::newRow("overlaps") << 10.0 << 95.3 << 0 << 120.0 << "c2d9b4b78ef7513cc935819cae81360c";
        QTest::newRow("open segment") << 10.0 << 280.0 << 0 << 333.0 << "319a1194ff75ef360261e7d912dcc7ca";
        QTest::newRow("zoomed in") << 60.0 << 407.7 << 0 << 412.0 << "f391f64e011800914e06988fc26e1f49";
        QTest::newRow("rows scrolled") << 10.0 << 250.0 << 170 << 260.0 << "03c63ba716e1b7c7ff1e7a42df5a553b";
        // 100000 pixels is clamped to the bar's maximum, which shows the last rows.
        QTest::newRow("last rows") << 4.0 << 600.0 << 100000 << 700.0 << "2bf00fa561029d32bfd50056501a2a61";
        // 0.4 pps crowds the 900 s media into 360 pixels, so most segment boxes are a few pixels
        // wide.
        QTest::newRow("narrow boxes") << 0.4 << 0.0 << 45 << 10.0 << "1df73b18f8ee2e93481a3b9f9a3400c8";
    }
    void paintingStaysTheSame()
    {
        QFETCH(double, pps);
        QFETCH(double, offset);
        QFETCH(int, verticalScroll);
        QFETCH(double, cursor);
        QFETCH(QString, digest);
        Model project({"alice", "bob", "carl"}, "alice", 900.0);
        fillPaintingProject(project);
        View view(&project);
        Widget &w = view.widget;
        // Set before the grab so the picture has no message bar.
        w.setFocusIndicator(true);
        w.setPps(pps);
        w.setOffset(offset, true);
        // A loop of 6 s starting 20 s after the offset, inside the view at every row.
        project.state.setLoopStart(offset + 20, false);
        project.state.setLoopLength(6.0, false);
        project.state.setLoopEnabled(true, false);
        // Selected segments of the active owner's labels l0 and l1 and one of another owner's
        // (s0500 is the second owner's l0, k = 20).
        w.onSegmentSelectionToggled(Id("s0010"));
        w.onSegmentSelectionToggled(Id("z0-1"));
        w.onSegmentSelectionToggled(Id("s0500"));
        project.state.setCurrentPos(cursor);
        // Set again in case the cursor move scrolled the view, as cursorFollowsPlayback shows it
        // can.
        w.setOffset(offset, true);
        if (verticalScroll) {
            QScrollBar *bar = w.findChild<QScrollBar *>("verticalScrollBar");
            QVERIFY(bar->isVisible());
            // Clamped to the bar's range, so an oversized request shows the last rows.
            bar->setValue(qMin(verticalScroll, bar->maximum()));
        }
        const QImage image =
            ZKTest::grabWidget(&w, QStringLiteral("timeline-painting-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        const QString actual = pixelDigest(image);
        if (actual != digest)
            image.save(ZKTest::scratchDir() + QStringLiteral("/painting-%1.png").arg(QTest::currentDataTag()));
        QCOMPARE(actual, digest);

        // With a highlighted segment every other segment fades.
        w.setHighlightedSegmentId(Id("s0011"));
        // The highlight only needs to change the picture, so the digest is just compared as
        // unequal.
        QVERIFY(pixelDigest(view.grab()) != actual);
    }

    // What the widget repaints after the cursor moves, the pointer hovers and
    // a segment is dragged is only a part of it; the screen then shows what a
    // repaint of the whole widget shows.
    void partialRepaintsShowTheWholePicture()
    {
        Model project({"alice", "bob", "carl"}, "alice", 900.0);
        fillPaintingProject(project);
        View view(&project);
        Widget &w = view.widget;
        w.setFocusIndicator(true);
        w.setPps(10.0);
        w.setOffset(280.0, true);
        // onScreen reads what the screen shows; whole repaints the entire widget. Equal pictures
        // show that each partial repaint covered everything that changed.
        const auto onScreen = [&w] {
            return w.windowHandle()->screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const auto whole = [&w] { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); };
        // Waits up to 5 s for the screen to catch up after the setup.
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), whole(), 5000);

        // Playback: the cursor steps through the open segment, which grows with it.
        for (double t = 301.0; t < 312.0; t += 0.7) {
            project.state.setCurrentPos(t);
            QTRY_COMPARE_WITH_TIMEOUT(onScreen(), whole(), 5000);
        }
        project.state.setCurrentPos(360.0); // a jump
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), whole(), 5000);

        // Hovering segments of the user's own sub-row and of another user's.
        ZKTimelineLabelPainter *row = view.row(2);
        const int ownY = row->rect().top() + 5;
        for (double t = 282.0; t < 330.0; t += 1.9) {
            view.move(QPoint(view.x(t), ownY), Qt::NoButton);
            view.move(QPoint(view.x(t), ownY + w.subRowHeight()), Qt::NoButton);
        }
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), whole(), 5000);

        // Dragging a segment of the user's own by its body, then by its edge.
        const Segment *dragged = nullptr;
        // Takes the last matching segment of at least 3 s starting between 285 and 320 s, so a
        // press 2 s into it falls on its body.
        for (Segment *segment : project.timeline("alice")->label(row->labelId())->segments())
            if (segment->start() > 285 && segment->start() < 320 && segment->end() - segment->start() >= 3)
                dragged = segment;
        QVERIFY(dragged);
        const double grab = dragged->start() + 2.0;
        view.move(QPoint(view.x(grab), ownY), Qt::NoButton);
        view.press(QPoint(view.x(grab), ownY));
        QCOMPARE(row->dragMode(), int(ZKTimelineLabelPainter::DragWhole));
        // The drag runner returns at once, so the moves that follow drag the segment in its row.
        w.setDragRunner([](QDrag *) { return Qt::IgnoreAction; });
        // Steps of 0.45 s back over 6 s.
        for (double t = grab; t > grab - 6; t -= 0.45)
            view.move(QPoint(view.x(t), ownY));
        view.release(QPoint(view.x(grab - 6), ownY));
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), whole(), 5000);
        // Pressing at its end grabs the end edge, which the moves then push 3 s forward.
        const double edge = dragged->end();
        view.move(QPoint(view.x(edge), ownY), Qt::NoButton);
        view.press(QPoint(view.x(edge), ownY));
        QCOMPARE(row->dragMode(), int(ZKTimelineLabelPainter::DragEndEdge));
        for (double t = edge; t < edge + 3; t += 0.3)
            view.move(QPoint(view.x(t), ownY));
        view.release(QPoint(view.x(edge + 3), ownY));
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), whole(), 5000);

        // A segment changed elsewhere, by a dialog or another panel.
        project.timeline("bob")->label(Id("l2"))->segments().at(20)->setStart(300.0);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), whole(), 5000);

        // Hot keys: only the label's row is repainted, and the change the label
        // reports 50 ms later repaints nothing more; twice the same key opens
        // a segment and closes it, so a segment runs to the cursor meanwhile.
        const QChar key = project.timeline("alice")->label(row->labelId())->key();
        const QChar otherKey = project.timeline("alice")->label(view.row(0)->labelId())->key();
        // Each key twice opens and then closes a segment; the last press leaves one open.
        const QList<QChar> keys{key, key, otherKey, otherKey, key};
        double at = 330.0;
        QSignalSpy reported(&project.group, &TimelineGroup::segmentsChanged);
        for (const QChar pressed : keys) {
            project.state.setCurrentPos(at += 2.3);
            QTRY_COMPARE_WITH_TIMEOUT(onScreen(), whole(), 5000);
            // Cleared before each key so the wait below sees the report that key caused.
            reported.clear();
            QVERIFY(w.handleLabelKey(pressed));
            QTRY_COMPARE_WITH_TIMEOUT(onScreen(), whole(), 5000);
            // The later report from the group must come, and the screen must still match
            // afterwards.
            QTRY_VERIFY_WITH_TIMEOUT(!reported.isEmpty(), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(onScreen(), whole(), 5000);
        }
    }

    void waveformPane()
    {
        Model project({"alice"});
        project.addLabel("alice", "a", 'A', 0);
        View view(&project, true);
        Widget &w = view.widget;
        ZKWaveforms waveforms;
        w.setWaveforms(&waveforms);
        // An empty waveforms object reports no streams.
        QCOMPARE(waveforms.streamCount(), 0);
        const QRect pane = w.waveformsRect();
        QCOMPARE(pane.top(), 0);
        QVERIFY(pane.height() >= w.ruler().height() + 30);
        // The label pane starts on the waveform pane's last pixel row, with its ruler band below.
        QCOMPARE(w.labelPaneRect().top(), pane.bottom());
        QCOMPARE(w.labelsRect().top(), pane.bottom() + w.ruler().height());
        QVERIFY(view.row(0)->rect().top() > pane.bottom());

        const QImage image = view.grab();
        // Both header cells black, the name cell grey, the content white.
        QCOMPARE(image.pixel(1, 1), qRgb(0, 0, 0));
        // The label pane's header cell, two pixels below its top.
        QCOMPARE(image.pixel(1, w.labelPaneRect().top() + 2), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(3, pane.bottom() - 3), QColor(Qt::gray).rgb());
        QCOMPARE(image.pixel(w.width() - 20, pane.bottom() - 3), qRgb(255, 255, 255));

        // Hiding the pane gives its height back to the rows.
        w.setWaveformsVisible(false);
        // Hidden, the pane has no rectangle and the label pane moves up to −1, while the pane
        // keeps its height for later.
        QVERIFY(w.waveformsRect().isNull());
        QCOMPARE(w.labelPaneRect().top(), -1);
        QCOMPARE(w.waveformsHeight(), pane.height());
        w.setWaveformsVisible(true);
        // Shown again, its height comes back to within 3 pixels.
        QTRY_VERIFY(qAbs(w.waveformsRect().height() - pane.height()) <= 3);
        // Showing the pane while it is shown keeps its height.
        const int shownHeight = w.waveformsRect().height();
        w.setWaveformsVisible(true);
        QCOMPARE(w.waveformsRect().height(), shownHeight);
        // Hiding the controls removes the label pane, so no row is hit.
        w.setControlsVisible(false);
        QVERIFY(w.labelPaneRect().isNull());
        QVERIFY(!w.painterAt(view.row(0)->rect().center()));
    }

    void waveformTracks()
    {
        const QString media = ZKTest::scratchDir() + QStringLiteral("/two-audio.mkv");
        // ffmpeg writes a 20 s file with one test video stream and two sine audio streams at 8
        // kHz, 300 Hz and 500 Hz.
        QVERIFY(ZKTest::runFfmpeg({"-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=20", "-f",
                                   "lavfi", "-i", "aevalsrc=0.8*sin(2*PI*300*t):s=8000:d=20", "-f", "lavfi", "-i",
                                   "aevalsrc=0.5*sin(2*PI*500*t):s=8000:d=20", "-map", "0", "-map", "1", "-map",
                                   "2", "-c:v", "ffv1", "-c:a", "pcm_s16le", media}));
        Model project({"alice"}, "alice", 20.0);
        project.addLabel("alice", "a", 'A', 0);
        View view(&project, true);
        Widget &w = view.widget;
        w.setFocusIndicator(true);
        ZKWaveforms waveforms;
        w.setWaveforms(&waveforms);
        QSignalSpy finished(&waveforms, &QThread::finished);
        QVERIFY(waveforms.start(media, 0));
        // −1 while loading, before any stream is known.
        QCOMPARE(waveforms.streamCount(), -1);
        // Up to 60 s for the loading thread to finish.
        QVERIFY(finished.wait(60000));
        QCOMPARE(waveforms.streamCount(), 2);
        // Loaded (queued): 30 pixels per stream below the band.
        QTRY_VERIFY(w.waveformsHeight() >= w.ruler().height() + 60);
        QTRY_VERIFY(w.waveformsRect().height() >= w.ruler().height() + 55);

        const QImage image = view.grab();
        const QRect pane = w.waveformsRect();
        const int band = w.ruler().height();
        // The pane below the band is split evenly between the two tracks.
        const int track = (pane.height() - band) / 2;
        // The second track's top line runs across the whole width.
        QCOMPARE(image.pixel(3, band + track), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(view.x(10), band + track), qRgb(0, 0, 0));
        // Name cells grey; each track's wave painted inside its own rows.
        QCOMPARE(image.pixel(3, band + 2), QColor(Qt::gray).rgb());
        for (int i = 0; i < 2; ++i) {
            int painted = 0;
            // Counts non-white pixels inside each track at 5.3 s; more than two means a wave was
            // drawn there.
            for (int y = band + i * track + 1; y < band + (i + 1) * track; ++y)
                if (image.pixel(view.x(5.3), y) != qRgb(255, 255, 255))
                    ++painted;
            QVERIFY2(painted > 2, qPrintable(QString::number(painted)));
        }
        // At 10 pixels per second the 20 s media ends inside the pane.
        QCOMPARE(image.pixel(view.x(25), pane.bottom() - 3), qRgb(220, 220, 220));
    }

    // Scrolled to the top, every row lies below the ruler band: the active
    // coder's sub-row of the first label shows its segment, whole.
    void firstRowWholeAtScrollTop_data()
    {
        QTest::addColumn<bool>("waveforms");
        QTest::newRow("labels only") << false;
        QTest::newRow("with waveforms") << true;
    }
    void firstRowWholeAtScrollTop()
    {
        QFETCH(bool, waveforms);
        // Three owners with the same eight label ids give eight rows of three sub-rows each.
        Model model({QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol")}, QStringLiteral("alice"),
                    300.0);
        const QColor green(0, 160, 0);
        for (int i = 0; i < 8; ++i) {
            const QString id = QStringLiteral("L%1").arg(i);
            Label *own = model.addLabel(QStringLiteral("alice"), id, QChar('a' + i), i, green);
            model.addLabel(QStringLiteral("bob"), id, QChar('a' + i), i, green);
            model.addLabel(QStringLiteral("carol"), id, QChar('a' + i), i, green);
            // The active user's segment spans 10–30 s; the next owner's, with a note, 40–70 s.
            Model::addSegment(own, id + QStringLiteral("s"), 10, 30);
            Label *other = model.timeline(QStringLiteral("bob"))->label(Id(id));
            Model::addSegment(other, id + QStringLiteral("b"), 40, 70, QStringLiteral("note of bob"));
        }
        // A long name tests that the name cell does not push the rows down.
        model.timeline(QStringLiteral("alice"))->label(Id(QStringLiteral("L0")))->setName(
            QStringLiteral("A label with a rather long name"), false);
        // A 300-pixel widget is too short for eight rows, so the vertical bar shows.
        View view(&model, waveforms, 300);
        ZKTimelineWidget &w = view.widget;
        w.setFocusIndicator(true);
        const QImage image = ZKTest::grabWidget(&w, QStringLiteral("timeline_scroll_top_") + QString::number(waveforms));
        const QRect area = w.labelsRect();
        // More rows than fit: the view scrolls, and starts at the top.
        QVERIFY(w.rowHeight() * int(w.painters().size()) > area.height());
        QCOMPARE(w.verticalOffset(), 0);
        QCOMPARE(view.row(0)->rect().top(), area.top());
        // The ruler band ends above the rows; alice's sub-row is the first and is green from top to bottom.
        const QRect sub = view.row(0)->subRowRect(0, 3);
        QCOMPARE(sub.top(), area.top());
        // 13 s lies inside the 10–30 s segment.
        const int x = view.x(13); // off the ruler's grid lines
        // The pixel two above the labels area belongs to the ruler band and is black there.
        QCOMPARE(QColor(image.pixel(x, area.top() - 2)), QColor(Qt::black));
        // Green from just below the sub-row's top to just above its bottom: the segment is not cut
        // by the band.
        for (int y = sub.top() + 1; y < sub.bottom() - 1; ++y)
            QVERIFY2(QColor(image.pixel(x, y)).green() > 120 && QColor(image.pixel(x, y)).red() < 60,
                     qPrintable(QStringLiteral("y %1: %2").arg(y).arg(QColor(image.pixel(x, y)).name())));

        // Scrolled a little: the label just left of the band's edge still shows there.
        w.setOffset(1.5, true);
        const QImage scrolled = ZKTest::grabWidget(&w, QStringLiteral("timeline_offset_") + QString::number(waveforms));
        int lit = 0;
        // Counts bright pixels in the band over the first 59 pixels of axis; more than five means
        // the label's text shows there.
        for (int y = area.top() - w.ruler().height(); y < area.top() - 1; ++y)
            for (int px = w.nameColumnWidth() + 1; px < w.nameColumnWidth() + 60; ++px)
                lit += qGray(scrolled.pixel(px, y)) > 100 ? 1 : 0;
        QVERIFY2(lit > 5, qPrintable(QString::number(lit)));
    }

    // A segment still being recorded while the cursor lies before its start
    // paints nothing left of its start; with the cursor after its start it
    // reaches the cursor.
    void openSegmentBeforeCursor()
    {
        Model model({QStringLiteral("alice")}, QStringLiteral("alice"), 300.0);
        Label *label = model.addLabel(QStringLiteral("alice"), QStringLiteral("L"), QChar('a'), 0, QColor(0, 0, 255));
        Model::addSegment(label, QStringLiteral("closed"), 5, 15);
        // The open segment starts at 40 s, after the cursor at 20 s.
        Segment *open = Model::addSegment(label, QStringLiteral("open"), 40, Segment::openEnd);
        QVERIFY(!open->isClosed());
        // Set before View is built, so the widget reads the position when the project is shown.
        model.state.setCurrentPos(20.0, false);
        View view(&model);
        ZKTimelineWidget &w = view.widget;
        QCOMPARE(w.cursorTime(), 20.0);
        w.setFocusIndicator(true);
        const QImage before = ZKTest::grabWidget(&w, QStringLiteral("timeline_open_segment_before_cursor"));
        const int y = view.row(0)->rect().center().y();
        auto isBlue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; };
        // The closed segment keeps its colour; nothing blue between its end and the open start.
        QVERIFY(isBlue(before.pixel(view.x(10), y)));
        // From 16 to 39.5 s no blue: nothing fills the gap before the open segment's start.
        for (double t = 16; t < 39.5; t += 0.5)
            QVERIFY2(!isBlue(before.pixel(view.x(t), y)), qPrintable(QString::number(t)));
        // Nothing blue past the start either, since the cursor lies before it.
        for (double t = 41; t < 60; t += 0.5)
            QVERIFY2(!isBlue(before.pixel(view.x(t), y)), qPrintable(QString::number(t)));

        // Playback passes the start: the segment grows to the cursor, and its right edge differs from a closed one.
        model.state.setCurrentPos(60.0);
        QTRY_COMPARE(w.cursorTime(), 60.0);
        const QImage after = ZKTest::grabWidget(&w, QStringLiteral("timeline_open_segment_after_cursor"));
        QVERIFY(isBlue(after.pixel(view.x(45), y)));
        QVERIFY(isBlue(after.pixel(view.x(55), y)));
        // One second past the cursor the segment stops.
        QVERIFY(!isBlue(after.pixel(view.x(61), y)));
    }

    // The cursor stands at the state's position as soon as the project is shown.
    void cursorBeforeAnySignal()
    {
        Model model({QStringLiteral("alice")}, QStringLiteral("alice"), 300.0);
        model.addLabel(QStringLiteral("alice"), QStringLiteral("L"), QChar('a'), 0);
        // Set before the widget exists, with no change signal.
        model.state.setCurrentPos(95.0, false);
        View view(&model);
        ZKTimelineWidget &w = view.widget;
        // The widget reads the position from the state when the project is set.
        QCOMPARE(w.cursorTime(), 95.0);
        w.setFocusIndicator(true);
        const QImage image = ZKTest::grabWidget(&w, QStringLiteral("timeline_cursor_at_show"));
        const int x = view.x(95);
        // 95 s lies inside the visible span of 100 s, so the line is on the axis.
        QVERIFY2(x > w.nameColumnWidth() && x < w.labelsRect().right(), qPrintable(QString::number(x)));
        QVERIFY(isRed(image.pixel(x, view.row(0)->rect().center().y())));
    }
};

// Creates the application, runs every test slot and exits with the failure count.
QTEST_MAIN(TestZKTimelineWidget)
#include "tst_zktimelinewidget.moc"
