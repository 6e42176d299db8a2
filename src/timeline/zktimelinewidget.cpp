/*
 * Draws a timeline view made of a waveform pane above a label pane, with a ruler band, one
 * ZKTimelineLabelPainter row per shown label, the playback cursor and the loop band. The widget
 * keeps the view as a horizontal offset in seconds, a pixel-per-second scale and a vertical pixel
 * offset, and placePainters copies them into every row before painting. Mouse events go to the row
 * under the pointer, or to the row that took the left press until it is released. Outside the rows
 * a press pans the view, drags the cursor in the waveform pane or starts a rubber band selection.
 * Hot keys open and close segments at the cursor through handleLabelKey. Repaints are kept small
 * by comparing the paint inputs and timeline content versions last painted with the current ones.
 */
#include "zktimelinewidget.h"
#include "ui_zktimelinewidget.h"

#include "project/zklabel.h"
#include "zkappinfo.h"
#include "zklabelingsettings.h"
#include "zklogstream.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zksettings.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktimelinelabelpainter.h"
#include "zktimelinepixels.h"
#include "zkutils.h"
#include "zkwaveforms.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QSplitter>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

using ZKProject::Id;
using ZKProject::Label;
using ZKProject::Segment;
using ZKProject::Timeline;
using ZKProject::TimelineGroup;

namespace {

// Taken from the row class so that the widget and its rows treat the same key as the one that adds
// to the selection.
constexpr Qt::KeyboardModifier kSelectionModifier = ZKTimelineLabelPainter::selectionModifier;

using ZKTimelinePixels::toPixel;

// Turns the project's undo history on or off when a history instance exists. It is off for the
// span of a segment drag-and-drop and turned on again on release, drop or the end of the drag.
void setHistoryEnabled(bool enabled)
{
    if (ZKProjectHistory *history = ZKProjectHistory::instance())
        history->setEnabled(enabled);
}

// Writes a segment's address as decimal digits for the drag data. For example, address 4096 gives
// "4096". segmentsFromMimeData matches such numbers against live segments and never casts a number
// back to a pointer.
QByteArray addressText(const Segment *segment)
{
    return QByteArray::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(segment)));
}

// A null QPoint means "not set" for the pan start and the rubber band corners, so a point at
// exactly (0, 0) also reads as unset.
bool isPointSet(const QPoint &point) { return !point.isNull(); }

// Placeholder with no buttons and no modifiers at (0, 0), so m_lastMouseEvent is never null before
// the first real event, and moveCursorTo can read its buttons.
std::unique_ptr<QMouseEvent> idleMouseEvent()
{
    return std::make_unique<QMouseEvent>(QEvent::MouseMove, QPointF(0, 0), QPointF(0, 0), Qt::NoButton,
                                         Qt::NoButton, Qt::NoModifier);
}

// The event handed to a handler belongs to Qt and is only valid while the handler runs, so a clone
// is kept for moveCursorTo to reuse later.
std::unique_ptr<QMouseEvent> copyOf(const QMouseEvent *event)
{
    return std::unique_ptr<QMouseEvent>(event->clone());
}

} // namespace

// The sub-row height grows with the square of uiScale and the name column grows linearly with it.
// At a scale of 1.5 they are 45 and 225 pixels.
ZKTimelineWidget::ZKTimelineWidget(QWidget *parent)
    : QWidget(parent),
      m_subRowHeight(static_cast<int>(20 * uiScale() * uiScale())),
      m_nameColumnWidth(static_cast<int>(150 * uiScale())),
      m_lastMouseEvent(idleMouseEvent()),
      m_ui(new Ui::ZKTimelineWidget)
{
    // Creates the placeholders, splitter and scroll bars that every m_ui access below relies on,
    // so it has to run first.
    m_ui->setupUi(this);
    // The panes are painted by this widget; the placeholders only reserve space.
    m_ui->w_waveformsPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ui->w_labelsPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);

    // setWaveformsVisible ends in layoutPainters, which returns at once while no group is set, so
    // nothing is placed yet.
    setWaveformsVisible(true);
    m_controlsVisible = true;
    m_ui->w_labelsPlaceholder->show();
    updateWaveformsGeometry();
    layoutPainters();
    m_ruler.setHeight(static_cast<int>(20 * uiScale()));
    setFocusPolicy(Qt::ClickFocus);
    m_requireModifier = false;
    setMouseTracking(true);
    setAcceptDrops(true);
    // Bursts of timeline and label changes restart this 100 ms single shot, so rows are rebuilt
    // once after the burst ends.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(100);
    // Its interval is given at each start in handleMouseMove. When it fires, the segment areas
    // gathered since the last flush are repainted in one go.
    m_updateTimer.setSingleShot(true);
    // The waveform pane gets 30 pixels and the label pane the rest of the height the widget has at
    // construction.
    m_ui->splitter->setSizes({30, height() - 30});

    connect(m_ui->scrollBar, &QScrollBar::valueChanged, this, &ZKTimelineWidget::onScrollbarValueChanged);
    connect(m_ui->verticalScrollBar, &QScrollBar::valueChanged, this,
            &ZKTimelineWidget::onVerticalScrollberValueChanged);
    connect(m_ui->splitter, &QSplitter::splitterMoved, this, &ZKTimelineWidget::onSplitterMoved);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ZKTimelineWidget::onRefreshTimer);
    connect(&m_updateTimer, &QTimer::timeout, this, [this] { flushPendingUpdate(); });
}

ZKTimelineWidget::~ZKTimelineWidget()
{
    // A drag still alive must not report its end to a half-destroyed widget.
    for (QDrag *drag : findChildren<QDrag *>(QString(), Qt::FindDirectChildrenOnly))
        drag->disconnect(this);
    // Stopped so that no refresh or flush runs while the widget is being destroyed.
    m_refreshTimer.stop();
    m_updateTimer.stop();
    delete m_ui;
}

// ---------------------------------------------------------------------------
// Project and collaborators

void ZKTimelineWidget::setProject(TimelineGroup *group)
{
    // Setting the same group again keeps the rows and connections as they are.
    if (group == m_group)
        return;
    if (m_state)
        m_state->disconnect(this);
    if (m_group)
        m_group->disconnect(this);

    m_group = group;
    m_state = group ? group->state() : nullptr;
    // The last picture showed another project, so the next hot key repaints the whole widget
    // rather than one row.
    m_paintedVersionsKnown = false;
    if (m_state) {
        connect(m_state, &ZKProject::State::changed, this, &ZKTimelineWidget::onStateChanged);
        connect(m_state, &ZKProject::State::currentPosChanged, this, &ZKTimelineWidget::onStateChanged);
    }
    if (m_group) {
        // Timeline and label list changes only restart the refresh timer; the rows are rebuilt 100
        // ms after the last such change.
        connect(m_group, &TimelineGroup::timelinesChanged, this, &ZKTimelineWidget::refreshLabels);
        connect(m_group, &TimelineGroup::labelsChanged, this, &ZKTimelineWidget::refreshLabels);
        // Changed segments and label details show at once (repaints are merged).
        connect(m_group, &TimelineGroup::segmentsChanged, this, &ZKTimelineWidget::onContentChanged);
        connect(m_group, &TimelineGroup::labelDetailsChanged, this, &ZKTimelineWidget::onContentChanged);
    }
    // Rows for the new group are built at once, not after the timer, so the view never shows the
    // old project's rows.
    rebuildLabelPainters();
    // The cursor and the loop stand where the state has them now, not only after its next change.
    onStateChanged();
}

void ZKTimelineWidget::setWaveforms(ZKWaveforms *waveforms)
{
    // Old connections are dropped before switching, so a previous waveforms object no longer
    // triggers repaints here.
    if (m_waveforms)
        m_waveforms->disconnect(this);
    m_waveforms = waveforms;
    if (!waveforms)
        return;
    // Both connections are queued, so the slots run in the widget's thread even when the signal
    // comes from the loading thread (QThread::finished is emitted from the finishing thread).
    connect(waveforms, &ZKWaveforms::cleared, this, &ZKTimelineWidget::onWaveformsCleared, Qt::QueuedConnection);
    connect(waveforms, &QThread::finished, this, &ZKTimelineWidget::onWaveformsLoaded, Qt::QueuedConnection);
}

ZKWaveforms *ZKTimelineWidget::waveforms() const { return m_waveforms.data(); }

// ---------------------------------------------------------------------------
// Geometry

int ZKTimelineWidget::splitterFirstSize() const
{
    // The height of the waveform pane, or 0 when the splitter has no panes.
    const QList<int> sizes = m_ui->splitter->sizes();
    return sizes.isEmpty() ? 0 : sizes.first();
}

QRect ZKTimelineWidget::waveformsRect() const
{
    // With the pane hidden this is a null rectangle, whose bottom() is -1; labelPaneRect and
    // labelsRect build their tops on that value.
    if (!m_waveformsVisible)
        return QRect();
    return QRect(0, 0, width(), splitterFirstSize());
}

QRect ZKTimelineWidget::labelPaneRect() const
{
    if (!m_controlsVisible)
        return QRect();
    QRect pane = rect();
    pane.setTop(waveformsRect().bottom());
    return pane;
}

QRect ZKTimelineWidget::labelsRect() const
{
    // The row area runs from below the ruler band to one pixel before each scroll bar that is
    // shown. The bar positions are mapped into this widget's coordinates, so the layout must
    // already have placed the bars.
    int right = width() - 1;
    if (!m_ui->verticalScrollBar->isHidden())
        right = m_ui->verticalScrollBar->mapTo(this, QPoint(0, 0)).x() - 1;
    const int top = (m_controlsVisible ? waveformsRect().bottom() : 0) + m_ruler.height();
    int bottom = height() - 1;
    if (!m_ui->scrollBar->isHidden())
        bottom = m_ui->scrollBar->mapTo(this, QPoint(0, 0)).y() - 1;
    return QRect(QPoint(0, top), QPoint(right, bottom));
}

int ZKTimelineWidget::rowHeight() const
{
    // No rows exist without a group and a state, so 0 keeps the scroll ranges empty.
    if (!m_group || !m_state)
        return 0;
    // One sub-row per displayed timeline, never less than the minimum height. For example, 3
    // timelines with 20-pixel sub-rows give a 60-pixel row unless the minimum is higher.
    const int count = m_group->timelineCount(m_state->displayedTimelineUsers());
    return qMax(m_minimumRowHeight, count * m_subRowHeight);
}

double ZKTimelineWidget::visibleSpan() const
{
    // Seconds that fit right of the name column. For example, a 1150-pixel area with a 150-pixel
    // name column at 10 px/s shows 100 s.
    return (labelsRect().width() - m_nameColumnWidth) / m_pixelsPerSecond;
}

double ZKTimelineWidget::timeAtX(double x) const
{
    // The inverse of the rows' time axis. At an offset of 5 s, x = 250 gives (250 - 150) / 10 + 5
    // = 15 s.
    return (x - m_nameColumnWidth) / m_pixelsPerSecond + m_offset;
}

double ZKTimelineWidget::timeAtGlobalPos(int globalX) const
{
    // Only the x coordinate matters, so y is passed as 0.
    return timeAtX(mapFromGlobal(QPoint(globalX, 0)).x());
}

double ZKTimelineWidget::mediaDuration() const
{
    return m_state ? m_state->mediaDuration() : 0.0;
}

ZKTimelineLabelPainter *ZKTimelineWidget::painterAt(const QPoint &point) const
{
    // Rows scrolled out of the row area lie under the band or the waveform pane.
    if (!m_controlsVisible || !labelsRect().contains(point))
        return nullptr;
    // Rows scrolled partly out of the area can still match here, but only at points that lie
    // inside labelsRect.
    for (ZKTimelineLabelPainter *painter : m_painters)
        if (painter->rect().contains(point))
            return painter;
    return nullptr;
}

ZKTimelineLabelPainter *ZKTimelineWidget::painterOfLabel(const Id &labelId) const
{
    // Null for a hidden label, or for one whose row has not been built yet.
    return m_paintersByLabelId.value(labelId, nullptr);
}

QRect ZKTimelineWidget::labelNameRect(const Id &labelId) const
{
    const ZKTimelineLabelPainter *painter = painterOfLabel(labelId);
    return painter ? painter->nameRect() : QRect();
}

QRect ZKTimelineWidget::labelKeyRect(const Id &labelId) const
{
    const ZKTimelineLabelPainter *painter = painterOfLabel(labelId);
    return painter ? painter->keyRect() : QRect();
}

// ---------------------------------------------------------------------------
// View

void ZKTimelineWidget::setPps(double pixelsPerSecond)
{
    // The equality check runs before the 0.1 floor, so asking again for a value below the floor
    // still goes through the whole update.
    if (pixelsPerSecond == m_pixelsPerSecond)
        return;
    if (pixelsPerSecond < 0.1)
        pixelsPerSecond = 0.1;
    ZKLOG(0) << "TimelineWidget::pps set to:" << pixelsPerSecond;
    // The offset limit depends on the scale through visibleSpan, so the offset is limited again
    // after the scale is stored.
    m_pixelsPerSecond = pixelsPerSecond;
    // The offset, limited for the new scale, is stored (and logged) only when that changes it.
    if (m_state)
        setOffset(limitedOffset(m_offset), false);
    // Rows get the new scale before the scroll bars are sized from it.
    layoutPainters();
    updateScrollbars();
    emit ppsChanged(pixelsPerSecond);
}

void ZKTimelineWidget::setOffset(double offsetS, bool relayout)
{
    // Without a state there is no media to scroll over, so the offset stays where it is.
    if (!m_state || offsetS == m_offset)
        return;
    applyOffset(offsetS, relayout);
}

// Clamps an offset to 0 and to the media end plus 30 pixels of slack. For example, a 300 s
// duration, a 100 s span at 10 px/s allows at most 300 - 100 + 3 = 203 s. When the whole media
// fits, the offset is always 0.
double ZKTimelineWidget::limitedOffset(double offsetS) const
{
    if (offsetS < 0)
        offsetS = 0;
    const double span = visibleSpan();
    const double duration = mediaDuration();
    if (span < duration)
        return qMin(offsetS, duration - span + 30 / m_pixelsPerSecond);
    return 0;
}

// Unlike setOffset, this skips the equality check, so a value that equals the current offset is
// still limited again and logged.
void ZKTimelineWidget::applyOffset(double offsetS, bool relayout)
{
    offsetS = limitedOffset(offsetS);
    ZKLOG(0) << "TimelineWidget::offset set to:" << offsetS;
    m_offset = offsetS;
    updateScrollbars();
    if (relayout)
        layoutPainters();
}

// isHidden() differs from the wanted visibility only when the bar is already in the wanted state,
// so nothing happens then.
void ZKTimelineWidget::setScrollBarShown(QWidget *bar, bool shown)
{
    if (bar->isHidden() != shown)
        return;
    bar->setVisible(shown);
    // The row area follows the bars at once.
    if (QLayout *inner = m_ui->layoutWidget->layout())
        inner->activate();
    // Both layouts are activated so that labelsRect, which reads the bar positions, sees the new
    // geometry immediately.
    if (QLayout *outer = layout())
        outer->activate();
}

// The horizontal bar works in pixels with 30 pixels of slack. For a 300 s duration at 10 px/s with
// a 100 s span, total is 3030, page is 100 / 300 * 3030 = 1010 and the maximum is 2020.
void ZKTimelineWidget::updateScrollbars()
{
    QScrollBar *horizontal = m_ui->scrollBar;
    const double span = visibleSpan();
    const double duration = mediaDuration();
    if (m_state && span < duration) {
        const int total = static_cast<int>(duration * m_pixelsPerSecond + 30);
        const int page = static_cast<int>(span / duration * total);
        // Blocked so that setting the range and value does not feed back into
        // onScrollbarValueChanged.
        const QSignalBlocker blocker(horizontal);
        setScrollBarShown(horizontal, true);
        horizontal->setPageStep(page);
        horizontal->setMaximum(total - page);
        horizontal->setValue(toPixel(m_offset * m_pixelsPerSecond));
    } else {
        // When everything fits, or without a state, the view always starts at 0.
        m_offset = 0;
        setScrollBarShown(horizontal, false);
    }

    QScrollBar *vertical = m_ui->verticalScrollBar;
    // Total row height against the visible area. For example, 8 rows of 60 pixels against 400
    // visible pixels gives a maximum of 80.
    const int total = rowHeight() * int(m_painters.size());
    const int visible = labelsRect().height();
    if (visible >= total) {
        setScrollBarShown(vertical, false);
    } else {
        const QSignalBlocker blocker(vertical);
        setScrollBarShown(vertical, true);
        vertical->setPageStep(visible);
        vertical->setMaximum(total - visible);
        vertical->setValue(m_verticalOffset);
    }
}

// The scroll bar's pixel value is divided by the scale; value 2020 at 10 px/s gives a 202 s
// offset. The bounds come from the range that updateScrollbars set.
void ZKTimelineWidget::onScrollbarValueChanged(int value)
{
    if (m_ui->scrollBar->isHidden())
        return;
    m_offset = value / m_pixelsPerSecond;
    ZKLOG(0) << "TimelineWidget::offset set to:" << m_offset << " (via scrollbar)";
    layoutPainters();
}

void ZKTimelineWidget::onVerticalScrollberValueChanged(int value)
{
    // Values reported while the bar is hidden are ignored, so a hidden bar never moves the rows.
    if (m_ui->verticalScrollBar->isHidden())
        return;
    m_verticalOffset = value;
    ZKLOG(0) << "TimelineWidget::vertoffset set to:" << value << " (via scrollbar)";
    layoutPainters();
}

// Runs for both general state changes and position changes, and once from setProject.
void ZKTimelineWidget::onStateChanged()
{
    if (!m_state)
        return;
    // A change of duration is read as different media, so the marks left when the media reached
    // its end are dropped.
    if (m_state->mediaDuration() != m_durationSeen) {
        // Another media, or none: the ruler and the rows are drawn anew, and
        // the end that open segments reached was another media's.
        m_durationSeen = m_state->mediaDuration();
        m_openAtMediaEnd.clear();
        updateScrollbars();
        update();
    }
    // A cursor move already compares every paint input, the loop among them, so the loop is
    // checked on its own only when the cursor stays put.
    if (m_state->currentPos() != m_cursorTime) {
        moveCursorTo(m_state->currentPos());
    } else if (m_state->loopStart() != m_loopStartSeen || m_state->loopLength() != m_loopLengthSeen) {
        m_loopStartSeen = m_state->loopStart();
        m_loopLengthSeen = m_state->loopLength();
        layoutPainters();
    }
}

// Keeps the cursor within the inner 80% of the view. In a 100..200 s view the margin is 10 s: a
// cursor at 195 s moves the offset to 105 s, and one at 105 s moves it to 95 s.
void ZKTimelineWidget::moveCursorTo(double timeS)
{
    if (timeS == m_cursorTime)
        return;
    const double previous = m_cursorTime;
    m_cursorTime = timeS;
    const double a = m_offset;
    const double b = a + visibleSpan();
    const double margin = 0.1 * (b - a);
    double offset = m_offset;
    // Before the widget has room for the axis (not laid out yet) the view
    // stays, and it does not scroll under a hand that holds it; the cursor
    // moves in either case.
    if (b > a && !isPointSet(m_panStart)) {
        if (timeS < a + margin)
            offset = timeS - margin;
        if (timeS > b - margin)
            offset = timeS - 0.9 * (b - a);
        if (offset < 0)
            offset = 0;
    }
    m_offset = offset;
    updateScrollbars();
    layoutPaintersForCursor(previous);
    // The view may have scrolled under a pointer that stands still, so the hover is worked out
    // again from the last event, but only while no button is held.
    if (m_hoveredPainter && m_lastMouseEvent->buttons() == Qt::NoButton)
        handleMouseMove(m_lastMouseEvent->position().toPoint(), m_lastMouseEvent.get());
}

// ---------------------------------------------------------------------------
// Selection and flags

void ZKTimelineWidget::setHighlightedSegmentId(const Id &id)
{
    // Highlighting one segment replaces any selection.
    m_selection.clear();
    m_highlightedId = id;
    layoutPainters();
}

void ZKTimelineWidget::clearSelection()
{
    m_selection.clear();
    update();
}

void ZKTimelineWidget::onSegmentSelectionToggled(Id segmentId)
{
    // Toggling an id sent by a row: it is removed if present and added if absent.
    if (m_selection.contains(segmentId))
        m_selection.remove(segmentId);
    else
        m_selection.insert(segmentId);
    update();
}

void ZKTimelineWidget::setFocusIndicator(bool enabled)
{
    // This flag drives the rows' focus indicator and the message bar under the ruler.
    if (enabled == m_labelingEnabled)
        return;
    m_labelingEnabled = enabled;
    layoutPainters();
}

void ZKTimelineWidget::setRequireModifier(bool require)
{
    // Stored and logged, then the rows are laid out again.
    ZKLOG(0) << "TimelineWidget::requireModifier set to:" << require;
    m_requireModifier = require;
    layoutPainters();
}

// ---------------------------------------------------------------------------
// Hot keys

void ZKTimelineWidget::setLabelingSettings(ZKLabelingSettings *settings) { m_labelingSettings = settings; }

// Returns false and changes nothing without a group, a state, any timeline, a media duration, the
// current user's timeline, or a shown label with this key.
bool ZKTimelineWidget::handleLabelKey(QChar key)
{
    if (!m_group || !m_state || m_group->timelineCount() == 0 || m_state->mediaDuration() == 0)
        return false;
    Timeline *own = m_group->currentUserTimeline();
    if (!own)
        return false;
    Label *label = nullptr;
    // Only labels that have rows are searched, in row order, so the first shown label with the key
    // wins.
    for (const Id &labelId : std::as_const(m_labelIds)) {
        Label *candidate = own->label(labelId);
        if (candidate && candidate->key() == key) {
            label = candidate;
            break;
        }
    }
    if (!label)
        return false;
    // When the picture shows the content as it is, only the label's row changes.
    const bool pictureCurrent = m_paintedVersionsKnown && m_paintedVersions == contentVersions();

    // Settings come from the explicit pointer, else the global settings, else a
    // default-constructed object that lives until the method returns.
    const ZKLabelingSettings *settings = m_labelingSettings.data();
    if (!settings && ZKSettings::instance())
        settings = &ZKSettings::instance()->labelingSettings;
    std::optional<ZKLabelingSettings> defaults;
    if (!settings)
        settings = &defaults.emplace();

    // m_openSegmentIds can hold open segments of several labels; only one of this label's is
    // taken, the last one found.
    Segment *ownOpen = nullptr;
    Id ownOpenId;
    for (const Id &segmentId : std::as_const(m_openSegmentIds)) {
        if (Segment *segment = label->segment(segmentId)) {
            ownOpen = segment;
            ownOpenId = segmentId;
        }
    }

    // A segment still open when the media played to its end lasted to the
    // end of the recording: it closes there, wherever the cursor is by now
    // (at 0 once the player has stopped, or early in the next play), and
    // without the closing lead time, as no end of the event was seen.
    const double mediaEnd = m_state->mediaDuration();
    // Three cases: close the segment this widget opened, close open segments it did not track, or
    // open a new one. Each key press does exactly one of them.
    if (ownOpen && !ownOpen->isClosed()) {
        // remove() returns true only when the segment was still open when the media reached its
        // end. With cursor 12 s and a close lead of 0.5 s, a plain close lands at 11.5 s.
        const double closeAt = m_openAtMediaEnd.remove(ownOpenId)
                                   ? mediaEnd
                                   : qMax(0.0, m_cursorTime - settings->leadCloseTime);
        // When the close time falls at or before the start, the bounds are swapped. For example,
        // start 20 s and close at 11.5 s give a segment from 11.5 to 20 s.
        if (ownOpen->start() < closeAt) {
            ownOpen->setEnd(closeAt);
        } else {
            // The cursor went back to or before the start: the segment runs forwards.
            const double oldStart = ownOpen->start();
            ownOpen->setStart(closeAt);
            ownOpen->setEnd(oldStart);
        }
        // Forgotten in both branches, so the next press of the key opens a new segment.
        m_openSegmentIds.remove(ownOpenId);
    } else if (label->hasOpenSegments()) {
        // Segments marked at the media end end there, and qMax keeps such an end from falling
        // before the start.
        for (Segment *segment : label->segments()) {
            if (!segment->isClosed() && m_openAtMediaEnd.remove(segment->id()))
                segment->setEnd(qMax(segment->start(), mediaEnd));
        }
        // The others at the cursor.
        label->closeOpenSegments(m_cursorTime);
    } else if (Segment *segment = label->addSegment()) {
        // The start goes back by the open lead time but never below 0. A cursor at 1 s with a 2 s
        // lead starts at 0.
        const double start = qMax(0.0, m_cursorTime - settings->leadOpenTime);
        segment->setStart(start, false);
        // In double-press mode the segment stays open until the key is pressed again. Otherwise it
        // is closed at once with the default length, so 10 s plus a 2 s default ends at 12 s.
        if (settings->labelingMode == ZKLabelingSettings::DoublePressMode) {
            segment->setEnd(Segment::openEnd);
            m_openSegmentIds.insert(segment->id());
        } else {
            segment->setEnd(start + settings->defaultSegmentDuration);
        }
    }
    // A segment closed (or made whole) by a key is one step of the undo
    // history, also when another label's key follows at once.
    if (ZKProjectHistory *history = ZKProjectHistory::instance())
        history->recordNow();
    // When the picture was current, only this row's visible part is repainted, and recording the
    // new versions keeps onContentChanged from asking for a whole repaint afterwards.
    const ZKTimelineLabelPainter *row = m_paintersByLabelId.value(label->id());
    if (pictureCurrent && row && m_controlsVisible) {
        update(row->rect() & labelsRect());
        m_paintedVersions = contentVersions();
    } else {
        update();
    }
    return true;
}

void ZKTimelineWidget::closeSegmentsOpenAtMediaEnd()
{
    // Only the current user's timeline is closed; without it, or with nothing marked, nothing
    // happens.
    const Timeline *own = m_group && m_state ? m_group->currentUserTimeline() : nullptr;
    if (!own || m_openAtMediaEnd.isEmpty())
        return;
    const double mediaEnd = m_state->mediaDuration();
    for (const Label *label : own->labels()) {
        for (Segment *segment : label->segments()) {
            // Each marked segment that is still open ends at the media end, never before its
            // start, and is no longer tracked as open.
            if (!segment->isClosed() && m_openAtMediaEnd.remove(segment->id())) {
                segment->setEnd(qMax(segment->start(), mediaEnd));
                m_openSegmentIds.remove(segment->id());
            }
        }
    }
    // Cleared in full, which also drops marks for segments that were closed in the meantime.
    m_openAtMediaEnd.clear();
    update();
}

void ZKTimelineWidget::onMediaPlayedToEnd()
{
    // Only the latest play to the end counts, so earlier marks go first.
    m_openAtMediaEnd.clear();
    const Timeline *own = m_group ? m_group->currentUserTimeline() : nullptr;
    if (!own)
        return;
    // Records the ids of the current user's segments that were open when the media reached its
    // end; handleLabelKey and closeSegmentsOpenAtMediaEnd later close them at that end.
    for (const Label *label : own->labels()) {
        if (!label->hasOpenSegments())
            continue;
        for (const Segment *segment : label->segments()) {
            if (!segment->isClosed())
                m_openAtMediaEnd.insert(segment->id());
        }
    }
}

// ---------------------------------------------------------------------------
// Rows

void ZKTimelineWidget::refreshLabels() { m_refreshTimer.start(); }

void ZKTimelineWidget::onRefreshTimer()
{
    // While the state is busy, the rebuild is put off by another 100 ms each time.
    if (m_state && m_state->isBusy()) {
        m_refreshTimer.start();
        return;
    }
    rebuildLabelPainters();
}

void ZKTimelineWidget::onLabelsChanged()
{
    // Unlike the timer path, a change that arrives while busy is skipped, not put off.
    if (m_state && m_state->isBusy())
        return;
    rebuildLabelPainters();
}

void ZKTimelineWidget::refreshLabelPainters()
{
    layoutPainters();
    updateScrollbars();
}

// The old rows stay alive until the end, so a gesture held during the rebuild can be handed from
// its old row to the new one.
void ZKTimelineWidget::rebuildLabelPainters()
{
    const QList<ZKTimelineLabelPainter *> old = m_painters;
    m_painters.clear();
    m_paintersByLabelId.clear();
    m_labelIds.clear();

    if (m_group) {
        const Timeline *own = m_group->currentUserTimeline();
        // With a current user's timeline, only that owner's labels get rows; otherwise the group
        // is asked with an empty user list.
        const QStringList users = own ? QStringList{own->owner().text()} : QStringList();
        for (const Id &labelId : m_group->labelIds(users)) {
            // Labels hidden on the current user's timeline get no row and cannot be reached by hot
            // keys.
            if (own && own->isLabelHidden(labelId))
                continue;
            m_labelIds << labelId;
            auto *painter = new ZKTimelineLabelPainter(this);
            painter->setLabel(labelId, m_group);
            // Scale and offset are set now; everything else reaches the row in placePainters.
            painter->setPixelsPerSecond(m_pixelsPerSecond);
            painter->setOffset(m_offset);
            painter->setSelection(&m_selection);
            m_paintersByLabelId.insert(labelId, painter);
            m_painters << painter;
            connect(painter, &ZKTimelineLabelPainter::labelRightClicked, this, &ZKTimelineWidget::labelRightClicked);
            connect(painter, &ZKTimelineLabelPainter::labelDoubleClicked, this,
                    &ZKTimelineWidget::labelDoubleClicked);
            connect(painter, &ZKTimelineLabelPainter::labelNameDoubleClicked, this,
                    &ZKTimelineWidget::labelNameDoubleClicked);
            connect(painter, &ZKTimelineLabelPainter::labelNameRightClicked, this,
                    &ZKTimelineWidget::labelNameRightClicked);
            connect(painter, &ZKTimelineLabelPainter::seekRequested, this, &ZKTimelineWidget::seekRequested);
            connect(painter, &ZKTimelineLabelPainter::selectionToggled, this,
                    &ZKTimelineWidget::onSegmentSelectionToggled);
            connect(painter, &ZKTimelineLabelPainter::dragSortMoved, this,
                    &ZKTimelineWidget::onLabelSortOrderDragMoved);
            connect(painter, &ZKTimelineLabelPainter::dragSortStarted, this,
                    &ZKTimelineWidget::onLabelSortOrderDragStarted);
        }
    }
    // A gesture held across the rebuild (a segment, the cursor or a grip
    // being dragged) goes on in the new row of its label, in the same
    // project; the old rows go only now.
    if (ZKTimelineLabelPainter *pressed = m_pressedPainter.data()) {
        // A gesture carries over only within the same group and only to a row of the same label;
        // otherwise the pressed row is dropped.
        ZKTimelineLabelPainter *replacement =
            pressed->group() == m_group ? m_paintersByLabelId.value(pressed->labelId()) : nullptr;
        if (replacement)
            replacement->takeOverGesture(*pressed);
        if (m_hoveredPainter == pressed)
            m_hoveredPainter = replacement;
        m_pressedPainter = replacement;
    }
    // The rows are deleted only after the hand-over, because takeOverGesture reads the row being
    // replaced.
    qDeleteAll(old);
    layoutPainters();
}

void ZKTimelineWidget::placePainters()
{
    // With the label pane hidden, rows keep their old rectangles.
    if (!m_controlsVisible)
        return;
    const QRect area = labelsRect();
    const int rowH = rowHeight();
    const int count = int(m_painters.size());
    const int maxOffset = qMax(0, rowH * count - area.height());
    // The vertical offset is clamped here, which also bounds the vertical pan. For example, 8 rows
    // of 60 pixels in a 400-pixel area allow at most 80.
    m_verticalOffset = qBound(0, m_verticalOffset, maxOffset);
    const QString activeUser = m_state ? m_state->activeUser() : QString();
    const double duration = mediaDuration();
    for (int k = 0; k < count; ++k) {
        ZKTimelineLabelPainter *painter = m_painters.at(k);
        painter->setHighlightedId(m_highlightedId);
        painter->setActiveUser(activeUser);
        painter->setCursorTime(m_cursorTime);
        // Rows are stacked one row height apart and shifted up by the vertical offset, so some can
        // lie above or below the area.
        painter->setRect(QRect(0, area.top() + k * rowH - m_verticalOffset, area.right() + 1, rowH));
        painter->setPixelsPerSecond(m_pixelsPerSecond);
        painter->setOffset(m_offset);
        painter->setNameColumnWidth(m_nameColumnWidth);
        painter->setDuration(duration);
        painter->setLabelingEnabled(m_labelingEnabled);
    }
    if (count > 0) {
        const QRect first = m_painters.first()->rect();
        const QRect last = m_painters.last()->rect();
        // The union of all rows, one pixel short at the bottom; the ruler and the cursor stop
        // there.
        m_rowsRect = QRect(QPoint(area.left(), first.top()), QPoint(area.right(), last.bottom() - 1));
    } else {
        m_rowsRect = QRect();
        // With no rows, no row will reset a resize or drag cursor, so the arrow is set here.
        setCursor(Qt::ArrowCursor);
    }
}

ZKTimelineWidget::PaintInputs ZKTimelineWidget::paintInputs() const
{
    // A snapshot of every value that moves or changes the whole picture; layoutPaintersForCursor
    // compares it with the one last laid out.
    PaintInputs inputs;
    inputs.offsetS = m_offset;
    inputs.pixelsPerSecond = m_pixelsPerSecond;
    inputs.verticalOffsetPx = m_verticalOffset;
    inputs.labelsRect = labelsRect();
    inputs.rowHeightPx = rowHeight();
    inputs.rowCount = m_painters.size();
    inputs.highlightedId = m_highlightedId;
    inputs.activeUser = m_state ? m_state->activeUser() : QString();
    inputs.durationS = mediaDuration();
    inputs.labelingEnabled = m_labelingEnabled;
    inputs.controlsVisible = m_controlsVisible;
    inputs.waveformsVisible = m_waveformsVisible;
    inputs.waveformsPanePx = splitterFirstSize();
    inputs.size = size();
    // Loop values are only filled in with a state; otherwise they keep the defaults from
    // PaintInputs.
    if (m_state) {
        inputs.loopEnabled = m_state->isLoopEnabled();
        inputs.exportPlaybackActive = m_state->isExportPlaybackActive();
        inputs.loopStartS = m_state->loopStart();
        inputs.loopLengthS = m_state->loopLength();
    }
    return inputs;
}

void ZKTimelineWidget::layoutPainters()
{
    // Without a group there is nothing to place or paint.
    if (!m_group)
        return;
    placePainters();
    m_paintedInputs = paintInputs();
    // The versions are recorded at the next paint only when there will be one, that is, while the
    // widget is visible.
    if (isVisible())
        noteWholeUpdate();
    update();
}

QRect ZKTimelineWidget::cursorColumns(double timeS) const
{
    // The line with its 3-pixel halo, and a column more on each side.
    const int cx = toPixel((timeS - m_offset) * m_pixelsPerSecond + m_nameColumnWidth);
    return QRect(cx - 3, 0, 7, height());
}

// Used when only the cursor moved. If any other paint input changed, the whole widget is
// repainted; otherwise only the old and new cursor columns are.
void ZKTimelineWidget::layoutPaintersForCursor(double previousCursorS)
{
    if (!m_group)
        return;
    placePainters();
    const PaintInputs inputs = paintInputs();
    if (!(inputs == m_paintedInputs)) {
        m_paintedInputs = inputs;
        update();
        return;
    }
    QRegion region(cursorColumns(previousCursorS));
    region += cursorColumns(m_cursorTime);
    // Segments being recorded reach to the cursor; their text is centred in them.
    if (m_controlsVisible) {
        const QRect area = labelsRect();
        for (const ZKTimelineLabelPainter *row : std::as_const(m_painters)) {
            if (!row->rect().intersects(area))
                continue;
            const QList<Label *> labels = row->rowLabels();
            if (std::any_of(labels.cbegin(), labels.cend(), [](const Label *label) { return label->hasOpenSegments(); }))
                region += row->rect() & area;
        }
    }
    update(region);
}

// Adds the painted area of a segment to the pending region, clipped to its row. Null segments and
// invalid boxes add nothing.
void ZKTimelineWidget::addSegmentArea(const ZKTimelineLabelPainter *row, const Segment *segment, const QRect &box)
{
    if (!segment || !box.isValid())
        return;
    // The outline reaches 2 pixels beyond the box, antialiasing one more.
    m_pendingUpdate += box.normalized().adjusted(-4, -4, 4, 4) & row->rect();
}

// Repaints what the mouse moves gathered and starts a new region.
void ZKTimelineWidget::flushPendingUpdate()
{
    if (m_pendingUpdate.isEmpty())
        return;
    update(m_pendingUpdate);
    m_pendingUpdate = QRegion();
}

void ZKTimelineWidget::onLabelSortOrderDragStarted() {}

// The sender is the row being dragged; the target is the row under the global pointer, looked up
// because no position comes with the signal.
void ZKTimelineWidget::onLabelSortOrderDragMoved()
{
    auto *dragged = qobject_cast<ZKTimelineLabelPainter *>(sender());
    if (!dragged)
        return;
    ZKTimelineLabelPainter *target = painterAt(mapFromGlobal(QCursor::pos()));
    if (!target || !m_painters.contains(target) || !m_painters.contains(dragged))
        return;
    // The index is taken before removal, so dragging down lands after the target and dragging up
    // lands before it: A B C D with A dropped on C gives B C A D, and D dropped on B gives A D B
    // C.
    const qsizetype targetIndex = m_painters.indexOf(target);
    m_painters.removeAll(dragged);
    m_painters.insert(qMin(targetIndex, m_painters.size()), dragged);

    // The current user's labels are numbered 0, 1, 2 in row order with their own signals blocked,
    // then the timeline emits one labelsChanged for the whole reorder.
    if (Timeline *own = m_group ? m_group->currentUserTimeline() : nullptr) {
        int order = 0;
        for (const ZKTimelineLabelPainter *painter : std::as_const(m_painters)) {
            Label *label = own->label(painter->labelId());
            if (!label)
                continue;
            const QSignalBlocker blocker(label);
            label->setSortOrder(order++);
        }
        emit own->labelsChanged();
    }
    layoutPainters();
}

// ---------------------------------------------------------------------------
// Panes

void ZKTimelineWidget::setWaveformsVisible(bool visible)
{
    // The pane height is saved before hiding, so showing the pane again can bring it back.
    m_waveformsVisible = visible;
    if (!visible)
        m_waveformsHeight = m_ui->w_waveformsPlaceholder->height();
    m_ui->w_waveformsPlaceholder->setVisible(visible);
    // A shown pane gets at least 10 pixels. A hidden one gets 0, so the splitter gives all the
    // height to the label pane.
    if (visible && splitterFirstSize() < 10) {
        m_ui->splitter->setSizes({10, 100});
        updateWaveformsGeometry();
    } else if (!visible) {
        m_ui->splitter->setSizes({0, 100000});
    }
    layoutPainters();
}

void ZKTimelineWidget::setControlsVisible(bool visible)
{
    // The label placeholder follows the flag, and the waveform pane is sized again for the new
    // share.
    m_controlsVisible = visible;
    m_ui->w_labelsPlaceholder->setVisible(visible);
    updateWaveformsGeometry();
    layoutPainters();
}

void ZKTimelineWidget::updateWaveformsGeometry()
{
    if (m_waveformsVisible) {
        // The label pane gets what the waveform pane leaves, or nothing when it is hidden.
        const int share = m_controlsVisible ? height() - m_waveformsHeight : 0;
        int streams = 1;
        if (m_waveforms && m_waveforms->streamCount() != 0)
            streams = m_waveforms->streamCount();
        // The pane grows to at least the ruler plus 30 pixels per stream. Two streams under a
        // 20-pixel ruler need 80 pixels.
        m_waveformsHeight = qMax(m_waveformsHeight, m_ruler.height() + 30 * streams);
        m_ui->splitter->setSizes({m_waveformsHeight, share});
    } else if (m_controlsVisible) {
        // With only labels shown, the waveform pane may collapse to 0.
        m_ui->splitter->setChildrenCollapsible(true);
        m_ui->splitter->setSizes({0, 10000});
    }
}

// Runs queued when loading ends; the pane is sized again for the stream count then known.
void ZKTimelineWidget::onWaveformsLoaded()
{
    updateWaveformsGeometry();
    update();
}

void ZKTimelineWidget::onWaveformsCleared()
{
    updateWaveformsGeometry();
    update();
}

// After the user moves the splitter, the panes are forced back to their visibility flags. With
// both shown, the height the user gave the waveform pane is kept as the new pane height.
void ZKTimelineWidget::onSplitterMoved(int pos, int index)
{
    Q_UNUSED(pos);
    Q_UNUSED(index);
    layoutPainters();
    QSplitter *splitter = m_ui->splitter;
    if (!m_waveformsVisible) {
        m_ui->w_waveformsPlaceholder->hide();
        const QSignalBlocker blocker(splitter);
        // Blocked while the sizes are set back, so the splitter reports no move of its own during
        // the reset.
        splitter->setSizes({0, 100000});
    } else if (m_controlsVisible) {
        m_ui->w_waveformsPlaceholder->show();
        splitter->setChildrenCollapsible(false);
        m_waveformsHeight = m_ui->w_waveformsPlaceholder->height();
        updateWaveformsGeometry();
    } else {
        splitter->setChildrenCollapsible(true);
        // With only waveforms shown, they take the whole height.
        splitter->setSizes({height(), 0});
    }
}

void ZKTimelineWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The spacer is fixed at width 0 and the layout invalidated, so it gives no width to the bar
    // row.
    m_ui->horizontalSpacer->changeSize(0, 10);
    m_ui->horizontalLayout->invalidate();
    updateWaveformsGeometry();
    updateWaveformsGeometry();
    // The row area lies under the waveform pane just sized: the scroll bars
    // and the rows follow it, not the pane of before.
    updateScrollbars();
    // The rows are placed after the scroll bars, because labelsRect reads the bars' positions.
    layoutPainters();
}

void ZKTimelineWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The pane is sized once the widget has its real height.
    updateWaveformsGeometry();
}

// ---------------------------------------------------------------------------
// Painting

QList<std::pair<const void *, quint64>> ZKTimelineWidget::contentVersions() const
{
    // One pair per timeline, in group order: its address and its content version. Equal lists mean
    // no timeline was added, removed or reordered and no content changed.
    QList<std::pair<const void *, quint64>> versions;
    if (!m_group)
        return versions;
    for (const Timeline *timeline : m_group->timelines())
        versions.append({timeline, timeline->contentVersion()});
    return versions;
}

void ZKTimelineWidget::onContentChanged()
{
    // Many changes in a row (a label deleted with its segments) ask once.
    if (m_wholeUpdatePending)
        return;
    // A picture known to show these versions needs no repaint, unless one is already due to record
    // new versions.
    if (m_paintedVersionsKnown && !m_noteVersionsAtPaint && m_paintedVersions == contentVersions())
        return;
    updateWhole();
}

void ZKTimelineWidget::noteWholeUpdate()
{
    // The repaint asked for shows the content as it is then.
    m_noteVersionsAtPaint = true;
}

void ZKTimelineWidget::updateWhole()
{
    // Nothing is asked while hidden; the versions are not marked for recording either.
    if (!isVisible())
        return;
    noteWholeUpdate();
    // Many changes in a row (a label deleted with its segments) ask once.
    if (m_wholeUpdatePending)
        return;
    // Cleared by paintEvent, so later changes ask again only after the widget has painted.
    m_wholeUpdatePending = true;
    update();
}

void ZKTimelineWidget::paintEvent(QPaintEvent *event)
{
    // Cleared first, so changes made during or after this paint can ask for another one.
    m_wholeUpdatePending = false;
    if (!m_group)
        return;
    // The versions are taken when painting, so they match what this paint shows.
    if (m_noteVersionsAtPaint) {
        m_paintedVersions = contentVersions();
        m_paintedVersionsKnown = true;
        m_noteVersionsAtPaint = false;
    }
    QPainter painter(this);
    const QRect area = labelsRect();

    if (m_controlsVisible) {
        // A row paints nothing outside its rectangle: rows out of the part being
        // painted are left out, and the others paint only the segments there.
        const QRect exposed = event->rect();
        QList<ZKTimelineLabelPainter *> rows;
        for (ZKTimelineLabelPainter *row : std::as_const(m_painters))
            if (row->rect().intersects(area & exposed))
                rows << row;
        for (ZKTimelineLabelPainter *row : std::as_const(rows))
            row->setExposedRect(exposed);
        // Paint order: gray pane, names, ruler, segments, waveforms, cursor and loop, headers,
        // then the ruler again at half opacity over everything, the rubber band and the message
        // bar.
        painter.fillRect(labelPaneRect(), Qt::gray);
        painter.save();
        painter.setClipRect(area);
        for (ZKTimelineLabelPainter *row : std::as_const(rows))
            row->paintLabelNames(&painter);
        painter.restore();
        paintLabelRuler(&painter, exposed);
        painter.save();
        painter.setClipRect(area);
        for (ZKTimelineLabelPainter *row : std::as_const(rows))
            row->paintSegments(&painter);
        painter.restore();
        for (ZKTimelineLabelPainter *row : std::as_const(rows))
            row->setExposedRect(QRect());
    }
    if (m_waveformsVisible)
        paintWaveforms(&painter);
    paintCursorAndLoop(&painter);
    paintHeaders(&painter);

    if (m_controlsVisible) {
        painter.setOpacity(0.5);
        paintLabelRuler(&painter, event->rect());
        // The band is drawn only while both corners are set, that is, between a shift press and
        // its release.
        if (isPointSet(m_rubberBandOrigin) && isPointSet(m_rubberBandEnd)) {
            const QRect band = QRect(m_rubberBandOrigin, m_rubberBandEnd).normalized();
            painter.setOpacity(0.2);
            painter.fillRect(band, Qt::darkGreen);
            painter.setOpacity(0.7);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(band);
        }
        painter.setOpacity(1.0);
        paintMessageBar(&painter);
    }
}

void ZKTimelineWidget::paintLabelRuler(QPainter *painter, const QRect &exposed)
{
    const QRect pane = labelPaneRect();
    // The ruler band reaches down to the last visible row, but is always at least one band high.
    // With no rows and the pane top at 100 and a 20-pixel band, it reaches 119.
    const QRect rowPart = m_rowsRect & labelsRect();
    const int top = pane.top();
    const int bottom = qMax(rowPart.isValid() ? rowPart.bottom() - 1 : top, top + m_ruler.height() - 1);
    m_ruler.setPixelsPerSecond(m_pixelsPerSecond);
    m_ruler.setOffset(m_offset);
    m_ruler.setDuration(mediaDuration());
    // The scale, offset and duration are set on every paint because the same ruler also draws in
    // the waveform pane.
    m_ruler.paint(painter, QRect(QPoint(m_nameColumnWidth, top), QPoint(width() - 1, bottom)), exposed);
}

void ZKTimelineWidget::paintWaveforms(QPainter *painter)
{
    // The pane is split into the ruler band, then one track per stream, with a name column on the
    // left.
    const int paneHeight = splitterFirstSize();
    const int band = m_ruler.height();
    const QRect content(QPoint(m_nameColumnWidth, band), QPoint(width() - 1, paneHeight - 1));
    const double duration = mediaDuration();
    // First column past the media end (the pane's right edge + 1 when none is shown).
    int endX = content.right() + 1;
    // When the view runs past the media end, the columns beyond it are filled light gray. For
    // example, 300 s at offset 250 s, 10 px/s and a 150-pixel name column give endX = 650.
    if (visibleSpan() + m_offset > duration) {
        endX = toPixel((duration - m_offset) * m_pixelsPerSecond + m_nameColumnWidth);
        if (endX <= content.right())
            painter->fillRect(QRect(QPoint(qMax(endX, content.left()), content.top()), content.bottomRight()),
                              QColor(220, 220, 220));
    }
    m_ruler.setPixelsPerSecond(m_pixelsPerSecond);
    m_ruler.setOffset(m_offset);
    m_ruler.setDuration(duration);
    const QRect rulerRect(QPoint(m_nameColumnWidth, 0), QPoint(width() - 1, paneHeight - 2));
    const int streams = m_waveforms ? m_waveforms->streamCount() : 0;
    const QPen blackPen(Qt::black);

    // A negative stream count shows the loading text and zero shows the no-tracks text; in both
    // cases no waveform is drawn.
    if (streams <= 0) {
        m_ruler.paint(painter, rulerRect);
        if (endX > content.left())
            painter->fillRect(QRect(QPoint(content.left(), content.top()), QPoint(endX - 1, content.bottom())),
                              Qt::white);
        const QRect nameCell(QPoint(0, band), QPoint(m_nameColumnWidth - 1, paneHeight - 2));
        painter->fillRect(nameCell, Qt::gray);
        painter->setPen(blackPen);
        painter->drawText(nameCell, Qt::AlignCenter, QStringLiteral("..."));
        painter->drawText(content, Qt::AlignCenter,
                          streams < 0 ? tr("Loading samples") : tr("No audio tracks found"));
        painter->drawLine(m_nameColumnWidth - 1, content.top(), m_nameColumnWidth - 1, content.bottom());
        return;
    }

    if (endX > m_nameColumnWidth)
        painter->fillRect(QRect(QPoint(m_nameColumnWidth, 0), QPoint(endX - 1, paneHeight - 2)), Qt::white);
    m_ruler.paint(painter, rulerRect);
    // Tracks share the pane equally. A 100-pixel pane under a 20-pixel band with 2 streams gives
    // 40 pixels each.
    const int trackHeight = (paneHeight - band) / streams;
    const double gain = m_waveforms->gain();
    for (int i = 0; i < streams; ++i) {
        const int y = band + i * trackHeight;
        painter->setPen(blackPen);
        const QRect nameCell(0, y, m_nameColumnWidth, trackHeight);
        painter->fillRect(nameCell, Qt::gray);
        painter->drawText(nameCell, Qt::AlignCenter, tr("Track #%1").arg(i + 1));
        // Waveforms are drawn only up to the media end, and only when that end is right of the
        // name column.
        if (endX > m_nameColumnWidth)
            m_waveforms->drawWaveform(i, painter, QRect(m_nameColumnWidth, y, endX - m_nameColumnWidth, trackHeight),
                                      m_offset, m_pixelsPerSecond, gain);
        if (i > 0) {
            painter->setPen(blackPen);
            painter->drawLine(0, y, width() - 1, y);
        }
    }
    painter->setPen(blackPen);
    painter->drawLine(m_nameColumnWidth - 1, band, m_nameColumnWidth - 1, paneHeight - 1);
}

void ZKTimelineWidget::paintCursorAndLoop(QPainter *painter)
{
    painter->save();
    const QRect rowPart = m_rowsRect & labelsRect();
    const int waveTop = m_ruler.height();
    const int waveBottom = waveformsRect().bottom();
    // Each part is drawn only where its pane is shown and has room.
    const bool rows = m_controlsVisible && rowPart.isValid();
    const bool waves = m_waveformsVisible && waveBottom >= waveTop;

    const int cx = toPixel((m_cursorTime - m_offset) * m_pixelsPerSecond + m_nameColumnWidth);
    // The cursor is drawn only right of the name column: a 3-pixel yellow halo first, then the
    // 1-pixel red line over it.
    if (cx > m_nameColumnWidth) {
        const QPen halo(QBrush(Qt::yellow), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        const QPen line(QBrush(Qt::red), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        for (const QPen &pen : {halo, line}) {
            painter->setPen(pen);
            if (rows)
                painter->drawLine(cx, rowPart.top(), cx, rowPart.bottom());
            if (waves)
                painter->drawLine(cx, waveTop, cx, waveBottom);
        }
    }

    // The loop band is hidden while export playback runs.
    if (m_state && m_state->isLoopEnabled() && !m_state->isExportPlaybackActive()) {
        int lx = toPixel((m_state->loopStart() - m_offset) * m_pixelsPerSecond + m_nameColumnWidth);
        int lw = toPixel(m_state->loopLength() * m_pixelsPerSecond);
        // A loop starting left of the name column is cut there. For example, lx 100 and lw 80 with
        // a 150-pixel column leave lx 150 and lw 30.
        if (lx < m_nameColumnWidth) {
            lw -= m_nameColumnWidth - lx;
            lx = m_nameColumnWidth;
        }
        if (lw > 0) {
            const QColor band(255, 255, 0, 100);
            if (rows)
                painter->fillRect(QRect(lx, rowPart.top(), lw, rowPart.height()), band);
            if (waves)
                painter->fillRect(QRect(QPoint(lx, waveTop), QPoint(lx + lw - 1, waveBottom)), band);
        }
    }
    painter->restore();
}

void ZKTimelineWidget::paintHeaders(QPainter *painter)
{
    painter->save();
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    painter->setPen(Qt::white);
    const int band = m_ruler.height();
    // Each header cell is drawn only over a pane that is shown.
    if (m_controlsVisible) {
        const QRect cell(0, labelPaneRect().top(), m_nameColumnWidth, band);
        painter->fillRect(cell, Qt::black);
        painter->drawText(cell, Qt::AlignCenter, tr("Labels"));
    }
    if (m_waveformsVisible) {
        const QRect cell(0, 0, m_nameColumnWidth, band);
        painter->fillRect(cell, Qt::black);
        painter->drawText(cell, Qt::AlignCenter, tr("Waveforms"));
    }
    painter->restore();
}

void ZKTimelineWidget::paintMessageBar(QPainter *painter)
{
    QString text;
    // Having no media is reported first; the disabled-labeling hint shows only when media exists.
    if (mediaDuration() <= 0)
        text = tr("Labeling is disabled. Add video to the project first.");
    else if (!m_labelingEnabled)
        text = tr("Labeling is disabled. Click anywhere on timelines to enable.");
    if (text.isEmpty())
        return;
    painter->save();
    painter->setOpacity(1.0);
    // The bar lies just under the label ruler, across the full width.
    const QRect bar(0, labelPaneRect().top() + m_ruler.height(), width(), static_cast<int>(30 * uiScale()));
    painter->fillRect(bar, QColor(0, 0, 0, 102));
    painter->setPen(Qt::white);
    painter->setFont(QFont(QStringLiteral("Arial"), 14));
    painter->drawText(bar, Qt::AlignCenter | Qt::TextWordWrap, text);
    painter->restore();
}

// ---------------------------------------------------------------------------
// Mouse

void ZKTimelineWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // Kept for moveCursorTo, which reuses its buttons and position.
    m_lastMouseEvent = copyOf(event);
    m_panStart = QPoint();
    const bool shift = event->modifiers() & kSelectionModifier;
    const bool left = event->button() == Qt::LeftButton;

    // Every press, release and double click counts up. A count that has changed after the row's
    // handler returns means that handler ran the whole click itself.
    const quint64 pressNumber = ++m_mouseButtonEvents;
    // A QPointer because the row can be deleted during its own handler, for example by a rebuild.
    QPointer<ZKTimelineLabelPainter> row = painterAt(p);
    if (row) {
        row->mousePress(event);
        if (!row)
            return;
        // A press on a label's name, colour or key opens its editor, which
        // returns only when the user is done with it: the release (and any
        // click after it) was handled meanwhile, so the press holds nothing
        // any longer, neither a row nor a pan.
        if (pressNumber != m_mouseButtonEvents)
            return;
        // The left press ties later moves and the release to this row. With shift held, a rubber
        // band starts from a copy of the selection, so each band move recomputes from that copy.
        if (left) {
            m_pressedPainter = row;
            if (shift) {
                m_selectionAtRubberBandStart = m_selection;
                m_rubberBandOrigin = p;
            } else {
                const Segment *hovered = row->hoveredSegment();
                // A plain click clears the selection unless it hits a segment that is already
                // selected, which keeps a group of segments together for a drag.
                if (!(hovered && m_selection.contains(hovered->id())))
                    m_selection.clear();
            }
        }
        if (const Segment *hovered = row->hoveredSegment()) {
            if (!shift)
                m_selection.insert(hovered->id());
            // Segments of drawing labels are never dragged out as drag data.
            if (!Label::isDrawingLabelId(row->labelId()))
                m_segmentDragPending = true;
            update();
            return;
        }
        // A right press on an empty part of a row does nothing more.
        if (!left)
            return;
    } else {
        const Timeline *own = m_group ? m_group->currentUserTimeline() : nullptr;
        // On a current user's timeline without labels, any press outside the rows only emits this
        // signal.
        if (own && own->labels().isEmpty()) {
            emit emptyTimelineClicked();
            return;
        }
        // From here on, only left presses in the waveform pane right of the name column matter.
        if (!(left && waveformsRect().contains(p) && p.x() >= m_nameColumnWidth))
            return;
        // A press within 3 pixels of the cursor drags it; at 10 px/s that is 0.3 s.
        if (std::fabs(timeAtX(p.x()) - m_cursorTime) < 3 / m_pixelsPerSecond) {
            m_waveformCursorDragging = true;
            return;
        }
    }
    // Any other press that gets here starts a pan, which keeps the offsets it started from.
    m_panStart = p;
    m_offsetAtPress = m_offset;
    m_verticalOffsetAtPress = m_verticalOffset;
}

void ZKTimelineWidget::endMissedGesture(const QPoint &point)
{
    // The pressed row gets a release of its own, so its drag state ends.
    if (ZKTimelineLabelPainter *row = m_pressedPainter.data())
        row->mouseRelease(point);
    m_pressedPainter = nullptr;
    m_panStart = QPoint();
    m_waveformCursorDragging = false;
    m_segmentDragPending = false;
    m_rubberBandOrigin = QPoint();
    m_rubberBandEnd = QPoint();
}

void ZKTimelineWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const bool leftHeld = event->buttons() & Qt::LeftButton;
    const bool shift = event->modifiers() & kSelectionModifier;

    // A release that never arrived ends the gesture here.
    if (!leftHeld && (isPointSet(m_panStart) || m_pressedPainter || m_waveformCursorDragging))
        endMissedGesture(p);

    // The band's selection is the start selection plus each segment inside the band, taken from
    // every row the band crosses vertically.
    if (leftHeld && shift && isPointSet(m_rubberBandOrigin)) {
        m_rubberBandEnd = p;
        const QRect band = QRect(m_rubberBandOrigin, m_rubberBandEnd).normalized();
        QSet<Id> selection = m_selectionAtRubberBandStart;
        for (const ZKTimelineLabelPainter *row : std::as_const(m_painters)) {
            const QRect r = row->rect();
            if (r.top() <= band.bottom() && r.bottom() >= band.top())
                selection.unite(row->segmentsInRect(band));
        }
        m_selection = selection;
        update();
    }

    // While shift is held, hover and segment dragging are skipped.
    if (!shift)
        handleMouseMove(p, event);

    // A drag-and-drop is considered only on the first move after a press on a segment, and starts
    // only for a whole-segment drag. The flag clears either way, so an edge resize never turns
    // into a drag.
    if (m_segmentDragPending) {
        m_segmentDragPending = false;
        if (m_pressedPainter && m_pressedPainter->dragMode() == ZKTimelineLabelPainter::DragWhole)
            startSegmentDrag();
    }
    // Stored after handling, for moveCursorTo.
    m_lastMouseEvent = copyOf(event);
}

void ZKTimelineWidget::panHorizontally(const QPoint &point)
{
    // Pan bounds allow 50 pixels of slack past the media end. Pressing at x = 400 at offset 20 s
    // and moving to 300 at 10 px/s gives 30 s.
    const double span = visibleSpan();
    const double limit = qMax(0.0, mediaDuration() - span + 50 / m_pixelsPerSecond);
    const double offset = m_offsetAtPress - (point.x() - m_panStart.x()) / m_pixelsPerSecond;
    m_offset = qBound(0.0, offset, limit);
}

void ZKTimelineWidget::handleMouseMove(const QPoint &point, QMouseEvent *event)
{
    // A cursor drag in the waveform pane only asks for seeks; the cursor moves when the state
    // reports the new position.
    if (m_waveformCursorDragging) {
        emit seekRequested(timeAtX(point.x()));
        return;
    }
    // A pressed row keeps getting moves even after the pointer has left it.
    QPointer<ZKTimelineLabelPainter> row = m_pressedPainter ? m_pressedPainter.data() : painterAt(point);
    if (!row) {
        // Outside the rows only horizontal panning happens, and only when the press was right of
        // the name column.
        if (isPointSet(m_panStart) && m_panStart.x() >= m_nameColumnWidth) {
            panHorizontally(point);
            updateScrollbars();
            layoutPainters();
        }
        setCursor(Qt::ArrowCursor);
        return;
    }
    // The previous row is told the pointer left it before the hover moves on.
    if (row != m_hoveredPainter) {
        if (m_hoveredPainter)
            m_hoveredPainter->leave();
        m_hoveredPainter = row.data();
    }
    // What the move changes on screen: the hovered segment's tint, and the place
    // of a segment being dragged.
    const QPointer<Segment> hoveredBefore = row->hoveredSegment();
    // The hovered segment's box before and after the move, so that both its old and new places are
    // repainted.
    const QRect boxBefore = hoveredBefore ? row->segmentRect(hoveredBefore) : QRect();
    row->mouseMove(point, event);
    // The row may have been deleted inside its own handler.
    if (!row)
        return;
    const Segment *hoveredAfter = row->hoveredSegment();
    const QRect boxAfter = hoveredAfter ? row->segmentRect(hoveredAfter) : QRect();
    if (hoveredAfter != hoveredBefore.data() || boxAfter != boxBefore) {
        addSegmentArea(row, hoveredBefore, boxBefore);
        addSegmentArea(row, hoveredAfter, boxAfter);
    }

    // A press on empty row space pans both ways. A press within the left 10 pixels, the width
    // gripWidth returns, only relays rows out and never pans.
    if (!row->hoveredSegment() && isPointSet(m_panStart) && !row->isCursorDragging()) {
        if (m_panStart.x() <= 10) {
            layoutPainters();
            return;
        }
        // The vertical offset is only kept at 0 or above here; placePainters applies the upper
        // bound.
        m_verticalOffset = qMax(0, static_cast<int>(m_verticalOffsetAtPress - (point.y() - m_panStart.y())));
        if (m_panStart.x() >= m_nameColumnWidth)
            panHorizontally(point);
        updateScrollbars();
        layoutPainters();
    } else {
        // Otherwise the gathered segment areas are repainted 10 ms later, merging quick moves into
        // one paint.
        m_updateTimer.start(10);
    }
}

void ZKTimelineWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Tells a press still waiting in its row's handler that its click has already ended.
    ++m_mouseButtonEvents;
    const QPoint p = event->position().toPoint();
    m_lastMouseEvent = copyOf(event);
    m_rubberBandOrigin = QPoint();
    m_rubberBandEnd = QPoint();
    // The release goes to the pressed row even when the pointer is over another one.
    ZKTimelineLabelPainter *row = m_pressedPainter ? m_pressedPainter.data() : painterAt(p);
    if (row)
        row->mouseRelease(p);
    update();
    m_waveformCursorDragging = false;
    m_panStart = QPoint();
    m_pressedPainter = nullptr;
    m_segmentDragPending = false;
    // The history is turned on again after any gesture, including one that started a drag.
    setHistoryEnabled(true);
}

void ZKTimelineWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    ++m_mouseButtonEvents;
    const QPoint p = event->position().toPoint();
    // A double click inside a row goes to that row alone; in the waveform pane right of the name
    // column it seeks.
    if (ZKTimelineLabelPainter *row = m_pressedPainter ? m_pressedPainter.data() : painterAt(p)) {
        row->mouseDoubleClick(event);
        return;
    }
    if (waveformsRect().contains(p) && p.x() >= m_nameColumnWidth)
        emit seekRequested(timeAtX(p.x()));
}

void ZKTimelineWidget::leaveEvent(QEvent *event)
{
    Q_UNUSED(event);
    // Leave events also arrive when the pointer moves onto a child widget inside the view; these
    // are ignored.
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    if (rect().contains(pointer))
        return;
    if (m_hoveredPainter) {
        m_hoveredPainter->leave();
        m_hoveredPainter = nullptr;
    }
    // A row still pressed gets a release at the pointer's position outside the widget.
    if (m_pressedPainter)
        m_pressedPainter->mouseRelease(pointer);
    m_pressedPainter = nullptr;
}

void ZKTimelineWidget::keyPressEvent(QKeyEvent *event)
{
    // Pressing the selection key shows the arrow cursor, since dragging is suspended while it is
    // held.
    if (event->modifiers() & kSelectionModifier) {
        setCursor(Qt::ArrowCursor);
        update();
    }
    // The Delete key goes on to the panel around the view, which deletes the
    // selected segments; the view keeps every other key to itself.
    if (event->key() == Qt::Key_Delete)
        event->ignore();
}

bool ZKTimelineWidget::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // Tooltips show only for a segment under the pointer; anywhere else any open tooltip is
    // hidden.
    auto *help = static_cast<QHelpEvent *>(event);
    const ZKTimelineLabelPainter *row = painterAt(help->pos());
    const Segment *segment = row ? row->hoveredSegment() : nullptr;
    if (!segment) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Start and end, then the author only when onlineMode returns 1, then a description when the
    // segment has one.
    QString text = tr("Start") + QStringLiteral(": ") + formatTime(segment->start(), false) + QLatin1Char('\n')
                   + tr("End") + QStringLiteral(": ") + formatTime(segment->end(), false);
    if (m_state && m_state->onlineMode() == 1 && segment->timeline())
        text += QLatin1Char('\n') + tr("Author") + QStringLiteral(": ") + segment->timeline()->owner().toString();
    if (!segment->description().isEmpty())
        text += QLatin1Char('\n') + tr("Desc") + QStringLiteral(": ") + segment->description();
    // The tooltip stays only while the pointer is within the segment's rectangle.
    QToolTip::showText(help->globalPos(), text, this, row->segmentRect(segment));
    return true;
}

// ---------------------------------------------------------------------------
// Segment drag and drop

QString ZKTimelineWidget::segmentMimeType() { return QStringLiteral("segptr"); }

// The list format carries every selected segment's address; the single format carries only the
// pressed segment's.
QString ZKTimelineWidget::segmentListMimeType() { return QStringLiteral("segptrlist"); }

QMimeData *ZKTimelineWidget::createSegmentMimeData(Segment *pressed) const
{
    // Without a pressed segment no data is made and no drag starts.
    if (!pressed)
        return nullptr;
    QList<Segment *> selected;
    if (m_group) {
        for (const Id &id : m_selection) {
            Segment *segment = m_group->segment(id);
            if (segment && !Label::isDrawingLabelId(segment->labelId()))
                selected << segment;
        }
    }
    // Selected segments of drawing labels are left out, and the rest are sorted by start, so
    // "4096,8192" lists the earlier segment first.
    std::sort(selected.begin(), selected.end(),
              [](const Segment *a, const Segment *b) { return a->start() < b->start(); });
    QList<QByteArray> parts;
    for (const Segment *segment : std::as_const(selected))
        parts << addressText(segment);

    auto *data = new QMimeData;
    data->setData(segmentMimeType(), addressText(pressed));
    data->setData(segmentListMimeType(), parts.join(','));
    return data;
}

// Returns live segments of the group whose addresses match the digits in the data, in the order
// given; unmatched numbers are dropped. The list format is read when present; otherwise the single
// one is.
QList<Segment *> ZKTimelineWidget::segmentsFromMimeData(const QMimeData *data, const TimelineGroup *group)
{
    QList<Segment *> result;
    if (!data || !group)
        return result;
    QList<QByteArray> parts;
    if (data->hasFormat(segmentListMimeType()))
        parts = data->data(segmentListMimeType()).split(',');
    else if (data->hasFormat(segmentMimeType()))
        parts << data->data(segmentMimeType());
    if (parts.isEmpty())
        return result;

    // Every segment of every timeline is gathered by address, so only numbers that name a segment
    // existing now can come back.
    QHash<quintptr, Segment *> live;
    for (const Timeline *timeline : group->timelines())
        for (const Label *label : timeline->labels())
            for (Segment *segment : label->segments())
                live.insert(reinterpret_cast<quintptr>(segment), segment);
    for (const QByteArray &part : std::as_const(parts)) {
        if (part.isEmpty())
            continue;
        bool ok = false;
        const qulonglong number = part.toULongLong(&ok, 10);
        // Digits only: no sign, blank or prefix.
        if (!ok || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Duplicated numbers yield the same segment more than once.
        if (Segment *segment = live.value(static_cast<quintptr>(number), nullptr))
            result << segment;
    }
    return result;
}

void ZKTimelineWidget::startSegmentDrag()
{
    // The segment under the pressed row is the one the drag carries.
    Segment *pressed = m_pressedPainter ? m_pressedPainter->hoveredSegment() : nullptr;
    QMimeData *data = createSegmentMimeData(pressed);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // The drag object's destruction stands for the drag's end and sends its release to the pressed
    // row.
    connect(drag, &QObject::destroyed, this, &ZKTimelineWidget::onDragFinished);
    drag->setMimeData(data);

    setHistoryEnabled(false);
    // A drag runner, when set, is used instead of exec, which runs its own event loop until the
    // drag ends.
    if (m_dragRunner)
        m_dragRunner(drag);
    else
        drag->exec(Qt::MoveAction);
    setHistoryEnabled(true);
}

bool ZKTimelineWidget::acceptsSegmentDrag(const QDropEvent *event) const
{
    // The numbers are addresses of this program's objects: only its own drags count.
    return event->source() && event->mimeData() && event->mimeData()->hasFormat(segmentMimeType());
}

void ZKTimelineWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsSegmentDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ZKTimelineWidget::dragMoveEvent(QDragMoveEvent *event)
{
    // Only drags accepted on entering come here.
    handleMouseMove(event->position().toPoint(), nullptr);
    // handleMouseMove gets no event here, so the pressed row keeps following the pointer during
    // the drag.
    if (event->mimeData() && event->mimeData()->hasFormat(segmentMimeType()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ZKTimelineWidget::dropEvent(QDropEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(segmentMimeType())) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    // The drop stands in for the release the drag swallowed, so the pressed row finishes its
    // gesture.
    ZKTimelineLabelPainter *row = m_pressedPainter ? m_pressedPainter.data() : painterAt(p);
    if (row)
        row->mouseRelease(p);
    update();
    m_panStart = QPoint();
    m_pressedPainter = nullptr;
    setHistoryEnabled(true);
    event->acceptProposedAction();
}

void ZKTimelineWidget::onDragFinished()
{
    // After a drop has already cleared the pressed row, this does nothing more.
    if (ZKTimelineLabelPainter *row = m_pressedPainter.data())
        row->mouseRelease(mapFromGlobal(QCursor::pos()));
    m_pressedPainter = nullptr;
}
