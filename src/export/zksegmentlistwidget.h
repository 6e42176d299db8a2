#pragma once

#include "zkproject.h"
#include "zkprojectid.h"
#include "zktimeruler.h"
#include "zkvideosplittersegment.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QDropEvent;
class QScrollBar;

namespace ZKProject {
class Segment;
} // namespace ZKProject

// The clips of the movie builder laid end to end on one time axis, as the
// joined movie will run. Each entry names a timeline segment by id; times,
// colours and texts are read from the project whenever they are needed, so a
// deleted segment simply drops out of painting, times and clips. Editable
// strips take segments dragged from the timelines, reorder clips by dragging
// and select with Shift; every such change emits segmentsChangedByUser().
class ZKSegmentListWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMarginPx = 30;        // added after the last clip for the scroll range
    static constexpr int kUpdateDelayMs = 50;   // coalesces changes of listed segments

    struct Entry
    {
        double movieStart = 0.0; // seconds on the joined movie
        double movieEnd = 0.0;
        ZKProject::Id segmentId;
        QPointer<ZKProject::Project> project;
        // The listed segment, or null when it is gone or the id names no segment.
        ZKProject::Segment *segment() const;
    };
    using EntryPtr = std::shared_ptr<Entry>;
    // Reads the widget a drag was started from; null for drags from other
    // programs. The default asks the event; tests hand in the drag's source.
    using DragSourceReader = std::function<QObject *(const QDropEvent *)>;

    explicit ZKSegmentListWidget(QWidget *parent = nullptr);
    ~ZKSegmentListWidget() override;

    void setProject(ZKProject::Project *project);
    ZKProject::Project *project() const { return m_project; }

    // Inserts before the first entry starting at or after movieTimeS; appends
    // for a negative time. No signal.
    void addSegment(ZKProject::Segment *segment, double movieTimeS);
    void removeSegmentAt(int index, bool recompute);
    void removeSegments(const QSet<int> &indexes, bool recompute);
    void clear();
    void sortByStart();

    QList<ZKVideoSplitterSegment> splitterSegments() const;
    QList<ZKProject::Id> segmentIds() const;
    QSet<int> selectedIndexes() const { return m_selection; }
    int count() const { return int(m_entries.size()); }
    const QList<EntryPtr> &entries() const { return m_entries; }

    int indexAt(double movieTimeS) const;
    ZKProject::Segment *segmentAt(double movieTimeS) const;
    double sourceTimeAt(double movieTimeS) const;
    double timeAt(int xPx) const;

    void setPlayPosition(double movieTimeS);
    double playPosition() const { return m_playPosition; }
    void setPixelsPerSecond(double pixelsPerSecond);
    double pixelsPerSecond() const { return m_pixelsPerSecond; }
    void setScrollOffset(double offsetS);
    double scrollOffset() const { return m_scrollOffset; }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setRulerHeight(int heightPx);
    int rulerHeight() const { return m_ruler.height(); }
    QRect contentRect() const;
    QScrollBar *scrollBar() const { return m_scrollBar; }
    void setDragSourceReader(DragSourceReader reader) { m_dragSourceReader = std::move(reader); }

signals:
    void rightClicked(int index);
    void doubleClicked();
    void segmentsChangedByUser();
    void segmentHovered(ZKProject::Id id);

public slots:
    void onTimelineSegmentDeleted();
    void updateSegmentTimes();
    void updateScrollBars();
    void onSliderValueChanged(int value);
    void refresh();
    void removeNullSegments();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void connectSegment(ZKProject::Segment *segment);
    void disconnectEntry(const EntryPtr &entry);
    void moveDraggedTo(const QPoint &pos);
    int paintBottom() const;

    QPointer<ZKProject::Project> m_project;
    QSet<int> m_selection;
    QPoint m_rubberStart;
    QPoint m_rubberCurrent;
    QSet<int> m_savedSelection;
    ZKTimeRuler m_ruler;
    QTimer m_updateTimer;
    QScrollBar *m_scrollBar = nullptr;
    QList<EntryPtr> m_droppedEntries;
    QList<EntryPtr> m_entries;
    double m_scrollOffset = 0.0;
    double m_pixelsPerSecond = 10.0;
    bool m_readOnly = false;
    int m_marginPx = kMarginPx;
    int m_dragIndex = -1;
    QList<EntryPtr> m_draggedEntries;
    EntryPtr m_lastAdded;
    ZKProject::Id m_hoveredId;
    double m_playPosition = -1.0;
    DragSourceReader m_dragSourceReader;
};
