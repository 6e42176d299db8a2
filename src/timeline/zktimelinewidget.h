#pragma once

#include <QHash>
#include <QList>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "zkprojectid.h"
#include "zktimelinelabelpainter.h"
#include "zktimeruler.h"

class QDrag;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QPainter;
class ZKLabelingSettings;
class ZKWaveforms;

namespace ZKProject {
class Segment;
class State;
class TimelineGroup;
} // namespace ZKProject

namespace Ui {
class ZKTimelineWidget;
}

// The scrolling, zoomable view of the project's timelines: an optional waveform
// pane with one row per audio stream over the label pane, a stack of label rows
// on a common time axis, with the playback cursor, the loop range, a rubber band
// and a message bar drawn over them. Owns the view state, the segment selection,
// the rows and the segments it opened by hot key. Routes the mouse to the rows
// and adds what spans rows: selection, rubber band, panning, cursor dragging in
// the waveform pane and the drag and drop of segments.
class ZKTimelineWidget : public QWidget
{
    Q_OBJECT

public:
    // Runs a segment drag; the default runs QDrag::exec with the move action.
    using DragRunner = std::function<Qt::DropAction(QDrag *)>;

    explicit ZKTimelineWidget(QWidget *parent = nullptr);
    ~ZKTimelineWidget() override;

    // Project and collaborators.
    void setProject(ZKProject::TimelineGroup *group);
    ZKProject::TimelineGroup *project() const { return m_group.data(); }
    void setWaveforms(ZKWaveforms *waveforms);
    ZKWaveforms *waveforms() const;

    // View.
    void setPps(double pixelsPerSecond);
    double pps() const { return m_pixelsPerSecond; }
    void setOffset(double offsetS, bool relayout);
    double offset() const { return m_offset; }
    int verticalOffset() const { return m_verticalOffset; }
    int nameColumnWidth() const { return m_nameColumnWidth; }
    int subRowHeight() const { return m_subRowHeight; }
    int minimumRowHeight() const { return m_minimumRowHeight; }
    double cursorTime() const { return m_cursorTime; }
    // The time under a screen x.
    double timeAtGlobalPos(int globalX) const;
    const ZKTimeRuler &ruler() const { return m_ruler; }

    // Panes.
    void setWaveformsVisible(bool visible);
    bool isWaveformsVisible() const { return m_waveformsVisible; }
    void setControlsVisible(bool visible);
    bool isControlsVisible() const { return m_controlsVisible; }
    int waveformsHeight() const { return m_waveformsHeight; }
    void setWaveformsHeight(int heightPx) { m_waveformsHeight = heightPx; }

    // Geometry, in widget coordinates.
    QRect waveformsRect() const;
    QRect labelPaneRect() const;
    QRect labelsRect() const;
    int rowHeight() const;
    double visibleSpan() const;
    QRect rowsRect() const { return m_rowsRect; }
    // The first row containing the point; none while the label pane is hidden.
    ZKTimelineLabelPainter *painterAt(const QPoint &point) const;
    const QList<ZKTimelineLabelPainter *> &painters() const { return m_painters; }
    ZKTimelineLabelPainter *painterOfLabel(const ZKProject::Id &labelId) const;
    const QList<ZKProject::Id> &labelIds() const { return m_labelIds; }

    // Selection, highlighting, flags.
    QSet<ZKProject::Id> selectedSegmentIds() const { return m_selection; }
    // Empties the selection and repaints.
    void clearSelection();
    void setHighlightedSegmentId(const ZKProject::Id &id);
    const ZKProject::Id &highlightedSegmentId() const { return m_highlightedId; }
    void setFocusIndicator(bool enabled);
    bool focusIndicator() const { return m_labelingEnabled; }
    void setRequireModifier(bool require);
    bool requireModifier() const { return m_requireModifier; }
    QRect labelNameRect(const ZKProject::Id &labelId) const;
    QRect labelKeyRect(const ZKProject::Id &labelId) const;

    // Hot-key coding at the cursor time; true when a row's label has the key.
    bool handleLabelKey(QChar key);
    const QSet<ZKProject::Id> &openSegmentIds() const { return m_openSegmentIds; }
    // The open segments of the active user's timeline when the media last
    // played to its end; each closes at the end of the media.
    const QSet<ZKProject::Id> &segmentsOpenAtMediaEnd() const { return m_openAtMediaEnd; }
    // The media played to its end (not stopped, not sent elsewhere by a
    // seek): the segments open now are those.
    void onMediaPlayedToEnd();
    // Closes those of them still open at the end of the media (before a save
    // closes the rest at the player's position, which is 0 once it stopped).
    void closeSegmentsOpenAtMediaEnd();
    // Lead times, press mode and duration of hot-key coding; the program-wide
    // settings when none is set.
    void setLabelingSettings(ZKLabelingSettings *settings);

    // Gesture state.
    bool isWaveformCursorDragging() const { return m_waveformCursorDragging; }
    bool isSegmentDragPending() const { return m_segmentDragPending; }
    QPoint panStart() const { return m_panStart; }
    QPoint rubberBandOrigin() const { return m_rubberBandOrigin; }
    QPoint rubberBandEnd() const { return m_rubberBandEnd; }
    ZKTimelineLabelPainter *pressedPainter() const { return m_pressedPainter.data(); }
    ZKTimelineLabelPainter *hoveredPainter() const { return m_hoveredPainter.data(); }

    // Segment drag formats: segment addresses as unsigned decimal numbers.
    static QString segmentMimeType();
    static QString segmentListMimeType();
    // The data of a drag of the pressed segment: its address, and the addresses
    // of the selected segments that exist and are not drawings, by start. Null
    // without a pressed segment.
    QMimeData *createSegmentMimeData(ZKProject::Segment *pressed) const;
    // The segments a drag names, resolved against the group's live segments
    // only: a number that is not the address of one of them is dropped.
    static QList<ZKProject::Segment *> segmentsFromMimeData(const QMimeData *data,
                                                            const ZKProject::TimelineGroup *group);
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }

signals:
    void labelDoubleClicked(ZKProject::Id labelId, ZKProject::Segment *segment, QPoint globalPos);
    void labelRightClicked(ZKProject::Id labelId, ZKProject::Segment *segment, QPoint globalPos);
    void labelNameRightClicked(ZKProject::Id labelId, QPoint globalPos);
    void labelNameDoubleClicked(ZKProject::Id labelId, QPoint globalPos, int area);
    void ppsChanged(double pixelsPerSecond);
    void emptyTimelineClicked();
    void seekRequested(double timeS);

public slots:
    void onLabelsChanged();
    void onStateChanged();
    void updateScrollbars();
    void onScrollbarValueChanged(int value);
    void onVerticalScrollberValueChanged(int value);
    void refreshLabels();
    void onSegmentSelectionToggled(ZKProject::Id segmentId);
    void onLabelSortOrderDragStarted();
    void onLabelSortOrderDragMoved();
    void onRefreshTimer();
    void onDragFinished();
    void onWaveformsLoaded();
    void onWaveformsCleared();
    void updateWaveformsGeometry();
    void onSplitterMoved(int pos, int index);
    void refreshLabelPainters();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Everything but the cursor that the picture depends on.
    struct PaintInputs
    {
        double offsetS = 0.0;
        double pixelsPerSecond = 0.0;
        int verticalOffsetPx = 0;
        QRect labelsRect;
        int rowHeightPx = 0;
        qsizetype rowCount = 0;
        ZKProject::Id highlightedId;
        QString activeUser;
        double durationS = 0.0;
        bool labelingEnabled = false;
        bool controlsVisible = false;
        bool waveformsVisible = false;
        int waveformsPanePx = 0;
        QSize size;
        bool loopEnabled = false;
        bool exportPlaybackActive = false;
        double loopStartS = 0.0;
        double loopLengthS = 0.0;
        bool operator==(const PaintInputs &other) const = default;
    };

    void rebuildLabelPainters();
    // Gives the rows the view parameters and repaints the widget (merged by Qt).
    void layoutPainters();
    // The same after the cursor alone moved: when nothing else changed since the
    // last whole repaint, only the columns of the cursor's old and new places and
    // the rows whose open segments grow with it are repainted.
    void layoutPaintersForCursor(double previousCursorS);
    void placePainters();
    PaintInputs paintInputs() const;
    QRect cursorColumns(double timeS) const;
    // Repaints, 10 ms after the last mouse move, the places of the segments whose
    // hover or position the moves changed.
    void addSegmentArea(const ZKTimelineLabelPainter *row, const ZKProject::Segment *segment, const QRect &box);
    void flushPendingUpdate();
    // update() of the whole widget, asked once until the next paint.
    void updateWhole();
    // A change of the model's content: the whole widget is repainted unless the
    // last whole repaint (or the repaint of a row the change was confined to)
    // already shows the content as it is.
    void onContentChanged();
    // A repaint of the whole widget was asked for: the next paint notes the
    // content versions it shows.
    void noteWholeUpdate();
    // Each timeline with its content version, in the group's order.
    QList<std::pair<const void *, quint64>> contentVersions() const;
    // Stores an offset limited to the media: not below 0, the media end at most
    // 30 pixels left of the right edge.
    void applyOffset(double offsetS, bool relayout);
    double limitedOffset(double offsetS) const;
    void moveCursorTo(double timeS);
    void handleMouseMove(const QPoint &point, QMouseEvent *event);
    void panHorizontally(const QPoint &point);
    void startSegmentDrag();
    void endMissedGesture(const QPoint &point);
    bool acceptsSegmentDrag(const QDropEvent *event) const;
    void setScrollBarShown(QWidget *bar, bool shown);
    int splitterFirstSize() const;
    double timeAtX(double x) const;
    double mediaDuration() const;

    void paintLabelRuler(QPainter *painter, const QRect &exposed);
    void paintWaveforms(QPainter *painter);
    void paintCursorAndLoop(QPainter *painter);
    void paintHeaders(QPainter *painter);
    void paintMessageBar(QPainter *painter);

    QPointer<ZKWaveforms> m_waveforms;
    bool m_waveformsVisible = true;
    bool m_controlsVisible = true;
    bool m_waveformCursorDragging = false;
    bool m_labelingEnabled = false;
    QTimer m_refreshTimer;
    QSet<ZKProject::Id> m_selection;
    QPoint m_rubberBandOrigin;
    QPoint m_rubberBandEnd;
    QSet<ZKProject::Id> m_selectionAtRubberBandStart;
    ZKProject::Id m_highlightedId;
    int m_subRowHeight = 20;
    QSet<ZKProject::Id> m_openSegmentIds;
    QSet<ZKProject::Id> m_openAtMediaEnd;
    QList<ZKProject::Id> m_labelIds;
    double m_loopStartSeen = 0.0;
    double m_loopLengthSeen = 0.0;
    // The media duration last drawn: the ruler and the end of the media follow it.
    double m_durationSeen = 0.0;
    double m_cursorTime = 0.0;
    double m_offset = 0.0;
    double m_pixelsPerSecond = 1.0;
    int m_verticalOffset = 0;
    int m_nameColumnWidth = 150;
    int m_minimumRowHeight = 30;
    bool m_requireModifier = false;
    QPoint m_panStart;
    double m_offsetAtPress = 0.0;
    double m_verticalOffsetAtPress = 0.0;
    int m_waveformsHeight = 80;
    QPointer<ZKTimelineLabelPainter> m_hoveredPainter;
    QPointer<ZKTimelineLabelPainter> m_pressedPainter;
    QPointer<ZKProject::TimelineGroup> m_group;
    QPointer<ZKProject::State> m_state;
    QRect m_rowsRect;
    ZKTimeRuler m_ruler;
    std::unique_ptr<QMouseEvent> m_lastMouseEvent;
    QList<ZKTimelineLabelPainter *> m_painters;
    QHash<ZKProject::Id, ZKTimelineLabelPainter *> m_paintersByLabelId;
    QTimer m_updateTimer;
    QRegion m_pendingUpdate;
    bool m_wholeUpdatePending = false;
    // The content versions the picture shows once the repaints asked for are
    // done (noted when the whole widget, or the only row a change touched, is
    // to be repainted).
    QList<std::pair<const void *, quint64>> m_paintedVersions;
    bool m_paintedVersionsKnown = false;
    // A repaint of the whole widget was asked for: the next paint notes the versions.
    bool m_noteVersionsAtPaint = false;
    PaintInputs m_paintedInputs;
    bool m_segmentDragPending = false;
    Ui::ZKTimelineWidget *m_ui = nullptr;

    QPointer<ZKLabelingSettings> m_labelingSettings;
    DragRunner m_dragRunner;
    // Counts the presses, releases and double clicks handled, so that a press
    // can tell whether others were handled while its row answered it.
    quint64 m_mouseButtonEvents = 0;
};
