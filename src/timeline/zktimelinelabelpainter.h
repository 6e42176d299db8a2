#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>

#include "zkprojectid.h"
#include "zksegment.h"
#include "zktimelinegroup.h"

class QMouseEvent;
class QPainter;
class QWidget;

namespace ZKProject {
class Label;
class Timeline;
} // namespace ZKProject

// One label row of the timeline view: the row's geometry, hit testing, painting
// and the mouse gestures on its segments. The row shows one label id across all
// displayed timelines, one sub-row per timeline. Not a widget: the owning widget
// positions it, copies the view parameters into it before painting and forwards
// its mouse events. Segment bounds are changed directly; everything else is
// reported through signals.
class ZKTimelineLabelPainter : public QObject
{
    Q_OBJECT

public:
    // Adds to the selection and suspends segment dragging; fixed.
    static constexpr Qt::KeyboardModifier selectionModifier = Qt::ShiftModifier;

    enum DragMode {
        NoDrag = 0,
        DragStartEdge = 1,
        DragEndEdge = 2,
        DragWhole = 3,
    };

    // Parts of the name column reported with labelNameDoubleClicked.
    enum NameArea {
        NoArea = -1,
        NameTextArea = 0,
        ColorArea = 1,
        KeyArea = 2,
    };

    explicit ZKTimelineLabelPainter(QWidget *widget);
    ~ZKTimelineLabelPainter() override;

    // View parameters, set by the widget without checks.
    void setLabel(const ZKProject::Id &labelId, ZKProject::TimelineGroup *group);
    const ZKProject::Id &labelId() const { return m_labelId; }
    ZKProject::TimelineGroup *group() const { return m_group.data(); }
    void setSelection(QSet<ZKProject::Id> *selection) { m_selection = selection; }
    QSet<ZKProject::Id> *selection() const { return m_selection; }
    void setHighlightedId(const ZKProject::Id &id) { m_highlightedId = id; }
    const ZKProject::Id &highlightedId() const { return m_highlightedId; }
    void setOffset(double offsetS) { m_offset = offsetS; }
    double offset() const { return m_offset; }
    void setPixelsPerSecond(double pixelsPerSecond) { m_pixelsPerSecond = pixelsPerSecond; }
    double pixelsPerSecond() const { return m_pixelsPerSecond; }
    void setRect(const QRect &rect) { m_rect = rect; }
    const QRect &rect() const { return m_rect; }
    void setNameColumnWidth(int widthPx) { m_nameColumnWidth = widthPx; }
    int nameColumnWidth() const { return m_nameColumnWidth; }
    void setDuration(double durationS) { m_duration = durationS; }
    double duration() const { return m_duration; }
    void setCursorTime(double timeS) { m_cursorTime = timeS; }
    double cursorTime() const { return m_cursorTime; }
    void setActiveUser(const QString &user) { m_activeUser = user; }
    const QString &activeUser() const { return m_activeUser; }
    void setLabelingEnabled(bool enabled) { m_labelingEnabled = enabled; }
    bool isLabelingEnabled() const { return m_labelingEnabled; }
    int edgeGrab() const { return m_edgeGrab; }

    // Drag state.
    int dragMode() const { return m_dragMode; }
    bool isCursorDragging() const { return m_cursorDragging; }
    bool isDragSorting() const { return m_dragSorting; }
    ZKProject::Segment *hoveredSegment() const { return m_hoveredSegment; }
    // Takes over the gesture of the row of the same label that this one
    // replaces (the rows were rebuilt while the button was held), so that it
    // goes on here: the segment being dragged (found by its id when its
    // object is gone), the grab and the times it started from, a drag of the
    // cursor or of the grip.
    void takeOverGesture(const ZKTimelineLabelPainter &replaced);

    // Name column parts, in the widget's coordinates.
    QRect keyRect() const;
    QRect colorRect() const;
    QRect nameRect() const;
    static int gripWidth() { return 10; }
    // The part of the name column under a point: swatch, key box, name area
    // (tested in that order), or NoArea.
    int nameAreaAt(const QPoint &point) const;

    // Time under a widget x, and the x of a time (not truncated).
    double timeAtX(double x) const;
    double xOfTime(double timeS) const;
    // Ids of the displayed timelines, the active user's first, then by owner.
    QList<ZKProject::Id> displayedTimelineIds() const;
    // Rectangle of sub-row index of a row split into count sub-rows.
    QRect subRowRect(int index, int count) const;

    ZKProject::Timeline *timelineAtY(int y) const;
    QList<ZKProject::Timeline *> timelinesInYRange(int y1, int y2) const;
    QList<ZKProject::Label *> rowLabels() const;
    // Closed segments within tolerance of the time, in map order; only those of
    // one timeline unless the id is empty.
    QList<ZKProject::Segment *> segmentsNear(double timeS, double toleranceS, const ZKProject::Id &timelineId) const;
    QSet<ZKProject::Id> segmentsInRect(const QRect &rect) const;
    QRect segmentRect(const ZKProject::Segment *segment) const;
    // Whether no other segment of the segment's label overlaps (a, b).
    bool isRangeFree(const ZKProject::Segment *segment, double a, double b) const;

    // Painted by the widget in this order over all rows.
    void paintLabelNames(QPainter *painter);
    void paintSegments(QPainter *painter);
    // The part of the widget being painted: segments wholly outside it are not
    // painted. A null rectangle (the default) paints every visible segment.
    void setExposedRect(const QRect &rect) { m_exposedRect = rect; }

    // Mouse handling; points in the widget's coordinates.
    void mousePress(QMouseEvent *event);
    void mouseMove(const QPoint &point, QMouseEvent *event = nullptr);
    void mouseRelease(const QPoint &point);
    void leave();
    void mouseDoubleClick(QMouseEvent *event);
    void setCursorShape(Qt::CursorShape shape);

signals:
    void labelDoubleClicked(ZKProject::Id labelId, ZKProject::Segment *segment, QPoint globalPos);
    void labelRightClicked(ZKProject::Id labelId, ZKProject::Segment *segment, QPoint globalPos);
    void labelNameRightClicked(ZKProject::Id labelId, QPoint globalPos);
    void seekRequested(double timeS);
    void labelNameDoubleClicked(ZKProject::Id labelId, QPoint globalPos, int area);
    void selectionToggled(ZKProject::Id segmentId);
    void dragSortStarted();
    void dragSortMoved();
    void dragSortFinished();

private:
    // Painted rectangle of a segment in a sub-row, before the outline adjustment.
    QRect segmentRectIn(const ZKProject::Segment *segment, const QRect &subRow) const;
    bool ownsTimeline(const ZKProject::Timeline *timeline) const;
    void dragSegment(ZKProject::Segment *segment, const QPoint &point);
    void setHistoryEnabled(bool enabled);

    QRect m_rect;
    QSet<ZKProject::Id> *m_selection = nullptr;
    QPointer<ZKProject::Segment> m_hoveredSegment;
    // The id of the segment a drag holds.
    ZKProject::Id m_draggedSegmentId;
    ZKProject::Id m_highlightedId;
    double m_grabOffset = 0.0;
    double m_savedStart = 0.0;
    double m_savedEnd = 0.0;
    int m_dragMode = NoDrag;
    QWidget *m_widget = nullptr;
    double m_duration = 0.0;
    double m_offset = 0.0;
    double m_cursorTime = 0.0;
    double m_pixelsPerSecond = 10.0;
    int m_nameColumnWidth = 150;
    int m_edgeGrab = 3;
    ZKProject::Id m_labelId;
    bool m_dragSorting = false;
    QPointer<ZKProject::TimelineGroup> m_group;
    bool m_cursorDragging = false;
    bool m_labelingEnabled = false;
    QString m_activeUser;
    QRect m_exposedRect;
};
