/*
 * Keeps and draws an ordered list of clips for the movie builder. Each entry names a segment by id
 * and project, and updateSegmentTimes lays the entries end to end on a movie time axis through
 * movieStart and movieEnd. Painting draws a ruler, the clips, the selection, the play position and
 * a rubber band over that axis. Mouse presses and moves select, rubber-band select and reorder
 * single clips. A drag from the timeline inserts entries on enter and takes them back on leave.
 * Segment changes restart a single-shot timer that recomputes times. Every removal must also prune
 * the dragged and dropped lists, which share the same entries.
 */
#include "zksegmentlistwidget.h"

#include "zklabel.h"
#include "zklogstream.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktimelinewidget.h"
#include "zkutils.h"

#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace ZKProject;

// Looks the segment up again by id on each call, so an entry whose segment was deleted, or which
// has no project, yields null instead of a stale pointer; callers skip such entries.
Segment *ZKSegmentListWidget::Entry::segment() const
{
    if (!project)
        return nullptr;
    BaseNode *node = project->timelines()->findNode(segmentId);
    if (!node || node->type() != Segment::Type)
        return nullptr;
    return static_cast<Segment *>(node);
}

ZKSegmentListWidget::ZKSegmentListWidget(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAcceptDrops(true);
    // With a fixed delay, a burst of segment changes keeps restarting the timer and recomputes the
    // movie times only once, after the last change.
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(kUpdateDelayMs);
    connect(&m_updateTimer, &QTimer::timeout, this, &ZKSegmentListWidget::updateSegmentTimes);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The expanding spacer pushes the horizontal scroll bar to the bottom edge; paintBottom() then
    // stops painting above it while it is shown.
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->hide();
    layout->addWidget(m_scrollBar);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &ZKSegmentListWidget::onSliderValueChanged);
}

ZKSegmentListWidget::~ZKSegmentListWidget() = default;

void ZKSegmentListWidget::setProject(Project *project)
{
    m_project = project;
    update();
}

void ZKSegmentListWidget::connectSegment(Segment *segment)
{
    // UniqueConnection lets a segment that is listed twice be connected again without its slots
    // running twice.
    connect(segment, &QObject::destroyed, this, &ZKSegmentListWidget::onTimelineSegmentDeleted,
            Qt::UniqueConnection);
    // A segment change restarts the delay timer instead of recomputing the times at once.
    connect(segment, &Segment::changed, &m_updateTimer, qOverload<>(&QTimer::start), Qt::UniqueConnection);
}

void ZKSegmentListWidget::disconnectEntry(const EntryPtr &entry)
{
    Segment *segment = entry->segment();
    if (!segment)
        return;
    // The same segment may be listed more than once; keep its connections then.
    for (const EntryPtr &other : std::as_const(m_entries))
        if (other != entry && other->segmentId == entry->segmentId)
            return;
    // This drops every connection from the segment to this widget and to the timer, which is why
    // the duplicate check above has to pass first.
    disconnect(segment, nullptr, this, nullptr);
    disconnect(segment, nullptr, &m_updateTimer, nullptr);
}

void ZKSegmentListWidget::addSegment(Segment *segment, double movieTimeS)
{
    if (!segment)
        return;
    auto entry = std::make_shared<Entry>();
    entry->segmentId = segment->id();
    entry->project = m_project;
    connectSegment(segment);
    // By default the entry goes last; a non-negative movie time puts it before the first entry
    // that starts at or after that time. Example: with starts 0, 4 and 9, time 5 gives index 2,
    // before the clip at 9.
    int index = int(m_entries.size());
    if (movieTimeS >= 0) {
        for (int i = 0; i < m_entries.size(); ++i) {
            if (m_entries.at(i)->movieStart >= movieTimeS) {
                index = i;
                break;
            }
        }
    }
    m_entries.insert(index, entry);
    // dragEnterEvent reads this back to learn which entry the call created.
    m_lastAdded = entry;
    // Inserting shifts the movie times of every later entry, so they are recomputed at once.
    updateSegmentTimes();
    update();
}

void ZKSegmentListWidget::removeSegmentAt(int index, bool recompute)
{
    if (index >= 0 && index < m_entries.size()) {
        // A copy of the shared pointer keeps the entry alive while it is taken out of all three
        // lists.
        const EntryPtr entry = m_entries.at(index);
        disconnectEntry(entry);
        m_entries.removeAt(index);
        // The drag and drop lists hold the same shared entries; leaving one behind would keep
        // moving or removing an entry that is no longer listed.
        m_draggedEntries.removeAll(entry);
        m_droppedEntries.removeAll(entry);
        if (recompute)
            updateSegmentTimes();
    }
    // The signal fires even when the index is out of range and nothing was removed.
    emit segmentsChangedByUser();
}

void ZKSegmentListWidget::removeSegments(const QSet<int> &indexes, bool recompute)
{
    // Removing from the highest index down keeps the lower indexes valid: with {1, 3}, index 3
    // goes first, and 1 then still names the same entry.
    QList<int> sorted(indexes.begin(), indexes.end());
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    for (int index : std::as_const(sorted)) {
        if (index < 0 || index >= m_entries.size())
            continue;
        const EntryPtr entry = m_entries.at(index);
        disconnectEntry(entry);
        m_entries.removeAt(index);
        m_draggedEntries.removeAll(entry);
        m_droppedEntries.removeAll(entry);
    }
    // The remaining entries have shifted, so the old selection indexes no longer match.
    m_selection.clear();
    if (recompute)
        updateSegmentTimes();
    emit segmentsChangedByUser();
}

void ZKSegmentListWidget::clear()
{
    // Removing from the end lets disconnectEntry still see the earlier duplicates of a segment, so
    // the segment is disconnected only with its last remaining entry.
    while (!m_entries.isEmpty()) {
        disconnectEntry(m_entries.last());
        m_entries.removeLast();
    }
    m_draggedEntries.clear();
    m_droppedEntries.clear();
    m_lastAdded.reset();
    m_selection.clear();
    updateSegmentTimes();
}

void ZKSegmentListWidget::removeNullSegments()
{
    // Walking backward keeps takeAt from shifting entries that are not yet checked.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        if (!m_entries.at(i)->segment()) {
            const EntryPtr entry = m_entries.takeAt(i);
            m_draggedEntries.removeAll(entry);
            m_droppedEntries.removeAll(entry);
            // Indexes shift after a removal, so the selection is dropped.
            m_selection.clear();
        }
    }
    update();
}

void ZKSegmentListWidget::sortByStart()
{
    // stable_sort keeps the listed order among entries with equal start times and among entries
    // whose segment is gone.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const EntryPtr &a, const EntryPtr &b) {
        const Segment *sa = a->segment();
        const Segment *sb = b->segment();
        if (!sa || !sb)
            return !sa && sb; // entries whose segment is gone come first
        return sa->minTime() < sb->minTime();
    });
    updateSegmentTimes();
}

// minTime and maxTime span the segment whatever the order of its start and end. Entries without a
// segment are left out, so the result can be shorter than the list.
QList<ZKVideoSplitterSegment> ZKSegmentListWidget::splitterSegments() const
{
    QList<ZKVideoSplitterSegment> result;
    for (const EntryPtr &entry : m_entries) {
        if (const Segment *segment = entry->segment()) {
            ZKVideoSplitterSegment clip(segment->minTime(), segment->maxTime(), QString());
            clip.id = segment->id();
            result << clip;
        }
    }
    return result;
}

QList<Id> ZKSegmentListWidget::segmentIds() const
{
    QList<Id> result;
    for (const EntryPtr &entry : m_entries)
        if (const Segment *segment = entry->segment())
            result << segment->id();
    return result;
}

// Linear scan with both bounds inclusive, so at a shared boundary the earlier clip wins: with
// clips 0–4 and 4–9, time 4 gives index 0. A time past the end or in a gap gives -1.
int ZKSegmentListWidget::indexAt(double movieTimeS) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = *m_entries.at(i);
        if (entry.movieStart <= movieTimeS && movieTimeS <= entry.movieEnd)
            return i;
    }
    return -1;
}

Segment *ZKSegmentListWidget::segmentAt(double movieTimeS) const
{
    const int index = indexAt(movieTimeS);
    return index < 0 ? nullptr : m_entries.at(index)->segment();
}

double ZKSegmentListWidget::sourceTimeAt(double movieTimeS) const
{
    const int index = indexAt(movieTimeS);
    if (index < 0)
        return -1;
    const Entry &entry = *m_entries.at(index);
    const Segment *segment = entry.segment();
    if (!segment)
        return -1;
    // The offset is counted from start(): at movie time 6, in a clip placed at 4 whose segment
    // starts at 30, this gives 32.
    return segment->start() + (movieTimeS - entry.movieStart);
}

// Pixels to movie seconds: at 10 px/s with an offset of 5 s, x = 30 gives 8 s.
double ZKSegmentListWidget::timeAt(int xPx) const { return xPx / m_pixelsPerSecond + m_scrollOffset; }

void ZKSegmentListWidget::setPlayPosition(double movieTimeS)
{
    m_playPosition = movieTimeS;
    update();
}

void ZKSegmentListWidget::setPixelsPerSecond(double pixelsPerSecond)
{
    // The negated comparison refuses NaN as well as zero and negatives; timeAt and
    // onSliderValueChanged divide by this value.
    if (!(pixelsPerSecond > 0))
        return;
    m_pixelsPerSecond = pixelsPerSecond;
    update();
    updateScrollBars();
}

void ZKSegmentListWidget::setScrollOffset(double offsetS)
{
    m_scrollOffset = offsetS;
    // The blocker stops the slider's valueChanged from calling onSliderValueChanged, which would
    // overwrite the offset with one rebuilt from the rounded pixel value.
    const QSignalBlocker blocker(m_scrollBar);
    m_scrollBar->setValue(int(offsetS * m_pixelsPerSecond));
    update();
}

void ZKSegmentListWidget::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // A read-only list refuses drops as well as edits.
    setAcceptDrops(!readOnly);
    update();
}

void ZKSegmentListWidget::setRulerHeight(int heightPx)
{
    m_ruler.setHeight(heightPx);
    update();
}

QRect ZKSegmentListWidget::contentRect() const
{
    return QRect(QPoint(0, m_ruler.height()), QPoint(width() - 1, height() - 1));
}

void ZKSegmentListWidget::onTimelineSegmentDeleted() {}

void ZKSegmentListWidget::updateSegmentTimes()
{
    // Lays clips end to end from 0: lengths of 4 s and 5 s give 0–4 and 4–9. Entries without a
    // segment are skipped and keep their old times.
    double previousEnd = 0.0;
    bool first = true;
    for (const EntryPtr &entry : std::as_const(m_entries)) {
        const Segment *segment = entry->segment();
        if (!segment)
            continue;
        entry->movieStart = first ? 0.0 : previousEnd;
        // The absolute value gives positive length even when a segment's end lies before its
        // start.
        entry->movieEnd = entry->movieStart + std::fabs(segment->end() - segment->start());
        previousEnd = entry->movieEnd;
        first = false;
    }
    updateScrollBars();
    update();
}

void ZKSegmentListWidget::refresh() { updateSegmentTimes(); }

void ZKSegmentListWidget::updateScrollBars()
{
    if (m_entries.isEmpty()) {
        m_scrollBar->hide();
        return;
    }
    // Content width is the end of the last entry in pixels plus the margin; at 10 px/s an end of
    // 90 s gives 900 px plus the margin, and the bar's maximum is whatever exceeds the widget
    // width.
    const int contentWidth = int(m_entries.last()->movieEnd * m_pixelsPerSecond + m_marginPx);
    if (width() < contentWidth) {
        m_scrollBar->setMaximum(contentWidth - width());
        m_scrollBar->setPageStep(width());
        m_scrollBar->show();
    } else {
        // When everything fits, the view snaps back to the start.
        m_scrollOffset = 0.0;
        m_scrollBar->hide();
    }
}

void ZKSegmentListWidget::onSliderValueChanged(int value)
{
    // Slider values are pixels, so dividing by the zoom gives seconds.
    m_scrollOffset = value / m_pixelsPerSecond;
    update();
}

bool ZKSegmentListWidget::event(QEvent *event)
{
    // The tooltip comes from the clip under the pointer. Over empty space any tooltip is hidden
    // and the event still counts as handled.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexAt(timeAt(help->pos().x()));
        const Segment *segment = index >= 0 ? m_entries.at(index)->segment() : nullptr;
        if (!segment) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const Label *label = segment->timeline() ? segment->timeline()->label(segment->labelId()) : nullptr;
        QString text = tr("Label: %1\nStart: %2\nEnd: %3")
                           .arg(label ? label->name() : QString(), formatTime(segment->start(), false),
                                formatTime(segment->end(), false));
        const QString owner = segment->timeline() ? segment->timeline()->owner().text() : QString();
        if (!owner.isEmpty())
            text += tr("\nOwner: ") + owner.toLower();
        QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    if (event->type() == QEvent::Resize) {
        // The base class handles the resize first, so width() already holds the new size when the
        // scroll range is recomputed.
        const bool result = QWidget::event(event);
        updateScrollBars();
        return result;
    }
    return QWidget::event(event);
}

void ZKSegmentListWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int i = indexAt(timeAt(pos.x()));
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool left = event->buttons().testFlag(Qt::LeftButton);
    ZKLOG(1) << "SegmentListWidget: press at " << pos.x() << "," << pos.y() << ", index " << i;
    // Shift with the left button starts a rubber band and saves the selection it adds to.
    // Shift-clicking a clip toggles it with the left button and only adds it with other buttons. A
    // plain click selects just that clip, except that a right click on an already selected clip
    // keeps the selection. A click on empty space without Shift clears the selection.
    if (!m_readOnly) {
        if (shift && left) {
            m_savedSelection = m_selection;
            m_rubberStart = pos;
            m_rubberCurrent = pos;
        }
        if (i >= 0 && shift) {
            if (m_selection.contains(i) && left)
                m_selection.remove(i);
            else
                m_selection.insert(i);
        } else if (i >= 0) {
            if (!(event->buttons().testFlag(Qt::RightButton) && m_selection.contains(i)))
                m_selection = {i};
        } else if (!shift) {
            m_selection.clear();
        }
    }
    // button() is the button that caused this press, while buttons() above holds every button
    // down. m_dragIndex keeps the starting index for moveDraggedTo when the pointer leaves the
    // widget.
    if (event->button() == Qt::LeftButton && !m_readOnly) {
        if (i >= 0 && !shift) {
            m_dragIndex = i;
            m_draggedEntries = {m_entries.at(i)};
        } else {
            m_draggedEntries.clear();
        }
    }
    update();
    if (event->button() == Qt::RightButton)
        emit rightClicked(i);
}

void ZKSegmentListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    ZKLOG(1) << "SegmentListWidget: release, dragged entries: " << m_draggedEntries.size();
    Q_UNUSED(event)
    const bool changed = !m_draggedEntries.isEmpty();
    m_draggedEntries.clear();
    m_rubberStart = QPoint();
    m_rubberCurrent = QPoint();
    update();
    if (changed)
        emit segmentsChangedByUser();
}

void ZKSegmentListWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void ZKSegmentListWidget::moveDraggedTo(const QPoint &pos)
{
    // Only a drag of exactly one entry reorders; drops of several segments stay where they were
    // entered.
    if (m_draggedEntries.size() != 1 || m_readOnly)
        return;
    const EntryPtr dragged = m_draggedEntries.first();
    int d = int(m_entries.indexOf(dragged));
    if (d < 0)
        return;
    if (rect().contains(pos)) {
        const int c = indexAt(timeAt(pos.x()));
        if (c >= 0 && c != d) {
            m_entries.move(d, c);
            updateSegmentTimes();
            // Undo when the moved clip does not end up under the pointer, so that
            // clips of different lengths do not swap back and forth.
            if (indexAt(timeAt(pos.x())) != c) {
                m_entries.move(c, d);
                updateSegmentTimes();
            }
        }
        m_selection = {int(m_entries.indexOf(dragged))};
    } else {
        // Outside the widget the dragged entry goes back to the index where the drag began,
        // clamped to the list.
        const int target = qBound(0, m_dragIndex, int(m_entries.size()) - 1);
        if (d != target) {
            m_entries.move(d, target);
            updateSegmentTimes();
        }
        m_selection = {target};
    }
    update();
}

void ZKSegmentListWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int hovered = indexAt(timeAt(pos.x()));
    const Segment *segment = hovered >= 0 ? m_entries.at(hovered)->segment() : nullptr;
    const Id id = segment ? segment->id() : Id();
    // The signal is sent only when the hovered segment changes, so moving within one clip sends
    // nothing.
    if (id != m_hoveredId || id.isEmpty() != m_hoveredId.isEmpty()) {
        m_hoveredId = id;
        QToolTip::hideText();
        emit segmentHovered(id);
    }
    moveDraggedTo(pos);

    // The band selects the saved selection plus every index from the clip under its left edge to
    // the clip under its right edge. An edge over empty space stretches to the first or last clip,
    // and a band wholly over empty space adds nothing. Example: with 5 clips, a left edge on clip
    // 2 and a right edge past the end select 2 to 4.
    if (event->modifiers().testFlag(Qt::ShiftModifier) && event->buttons().testFlag(Qt::LeftButton) && !m_readOnly
        && !m_rubberStart.isNull()) {
        m_rubberCurrent = pos;
        const QRect band = QRect(m_rubberStart, m_rubberCurrent).normalized();
        int a = indexAt(timeAt(band.left()));
        int b = indexAt(timeAt(band.right()));
        QSet<int> selection = m_savedSelection;
        if (a != -1 || b != -1) {
            if (a == -1)
                a = 0;
            if (b == -1)
                b = int(m_entries.size()) - 1;
            for (int i = a; i <= b; ++i)
                selection.insert(i);
        }
        m_selection = selection;
        update();
    }
}

void ZKSegmentListWidget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Leaving the widget ends any drag, and the hover is reported as cleared.
    m_draggedEntries.clear();
    if (!m_hoveredId.isEmpty()) {
        m_hoveredId = Id();
        emit segmentHovered(Id());
    }
}

int ZKSegmentListWidget::paintBottom() const
{
    // Painting stops at the scroll bar while it is shown.
    return m_scrollBar->isVisible() ? m_scrollBar->geometry().top() : height();
}

void ZKSegmentListWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const int h = paintBottom();
    const int rulerHeight = m_ruler.height();
    double total = 0.0;
    if (!m_entries.isEmpty())
        total = m_entries.last()->movieEnd;
    // The ruler is painted at full height under the clips and again at half opacity over them, so
    // its marks show through the fills.
    m_ruler.setOffset(m_scrollOffset);
    m_ruler.setPixelsPerSecond(m_pixelsPerSecond);
    m_ruler.setDuration(total);
    const QRect rulerRect(QPoint(0, 0), QPoint(width() - 1, h - 1));
    painter.save();
    m_ruler.paint(&painter, rulerRect);
    painter.restore();

    const QRect area(QPoint(0, rulerHeight), QPoint(width() - 1, h - 1));
    painter.fillRect(area, Qt::white);

    // A clip's fill alpha is multiplied by 0.6 once for each displayed timeline ahead of its own:
    // alpha 255 on the third gives 153, then 91. Timelines not displayed get index -1 and keep
    // full alpha.
    QList<Id> displayed;
    if (m_project)
        displayed = m_project->timelines()->timelineIdsOfUsers(m_project->state()->displayedTimelineUsers());

    for (int i = 0; i < m_entries.size(); ++i) {
        const EntryPtr &entry = m_entries.at(i);
        const Segment *segment = entry->segment();
        if (!segment)
            continue;
        const int x1 = int((entry->movieStart - m_scrollOffset) * m_pixelsPerSecond);
        const int x2 = int(m_pixelsPerSecond * (entry->movieEnd - m_scrollOffset));
        // Clips wholly left or right of the view are skipped.
        if (!(x1 < width() && x2 > 0))
            continue;
        const QRect box(QPoint(x1, rulerHeight), QPoint(x2 - 1, h - 3));
        QColor fill(Qt::white);
        const Timeline *timeline = segment->timeline();
        if (timeline) {
            if (const Label *label = timeline->label(segment->labelId()))
                fill = label->color();
            const int position = int(displayed.indexOf(timeline->id()));
            int alpha = fill.alpha();
            for (int k = 0; k < position; ++k)
                alpha = int(alpha * 0.6);
            fill.setAlpha(alpha);
        }
        if (m_draggedEntries.contains(entry))
            fill = fill.lighter(150);
        painter.fillRect(box, fill);
        if (m_selection.contains(i))
            painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        else
            painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        if (!segment->description().isEmpty()) {
            // Weighted brightness out of 32 parts (11 red, 16 green, 5 blue); at 70 or below the
            // text turns white. Pure blue gives 1275 / 32 = 39, so it gets white text.
            const int brightness = (11 * fill.red() + 16 * fill.green() + 5 * fill.blue()) / 32;
            QColor textColor = brightness <= 70 ? QColor(Qt::white) : QColor(Qt::black);
            textColor.setAlpha(fill.alpha());
            painter.setPen(textColor);
            painter.drawText(box, Qt::AlignCenter, segment->description());
        }
    }

    painter.save();
    painter.setOpacity(0.5);
    m_ruler.paint(&painter, rulerRect);
    painter.restore();

    // The hint shows only on an empty list that can take drops.
    if (m_entries.isEmpty() && !m_readOnly) {
        QFont font(QStringLiteral("Arial"), 16);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(QColor(Qt::lightGray));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("  ") + tr("Drag and drop segments from the timeline"));
    }

    // A position of 0 draws no line; otherwise a red line is drawn over a wider yellow one.
    if (m_playPosition > 0) {
        const int x = int((m_playPosition - m_scrollOffset) * m_pixelsPerSecond);
        painter.setPen(QPen(Qt::yellow, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(x, rulerHeight, x, height());
        painter.setPen(QPen(Qt::red, 1));
        painter.drawLine(x, rulerHeight, x, height());
    }

    // Null points mean no band; the release handler resets both.
    if (!m_rubberStart.isNull() && !m_rubberCurrent.isNull()) {
        const QRect band = QRect(m_rubberStart, m_rubberCurrent).normalized();
        painter.setOpacity(0.2);
        painter.fillRect(band, Qt::darkGreen);
        painter.setOpacity(0.7);
        painter.setPen(Qt::darkGreen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band);
    }
}

void ZKSegmentListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags started inside this program carry addresses that can mean
    // anything here; the addresses are resolved against the live segments of
    // the open project.
    QObject *source = m_dragSourceReader ? m_dragSourceReader(event) : event->source();
    // When m_dragSourceReader is set it replaces event->source() for finding the drag's origin.
    // Without a source, a project, mime data or an editable list, the drag is refused.
    if (m_readOnly || !m_project || !source || !event->mimeData()) {
        event->ignore();
        return;
    }
    const QList<Segment *> segments =
        ZKTimelineWidget::segmentsFromMimeData(event->mimeData(), m_project->timelines());
    if (segments.isEmpty()) {
        event->ignore();
        return;
    }
    // The first segment is placed by the pointer's time as in addSegment. Each later one is
    // appended and then moved right after the previous dropped entry. Example: with A at 0–4, B at
    // 4–8 and the pointer at 2, dragging X then Y gives A X B, then A X B Y, then A X Y B.
    const double t = timeAt(event->position().toPoint().x());
    m_droppedEntries.clear();
    for (Segment *segment : segments) {
        if (m_droppedEntries.isEmpty()) {
            addSegment(segment, t);
        } else {
            // The others follow the first in the order of the drag.
            addSegment(segment, -1);
            const int previous = int(m_entries.indexOf(m_droppedEntries.last()));
            m_entries.move(int(m_entries.size()) - 1, previous + 1);
            updateSegmentTimes();
        }
        m_droppedEntries << m_lastAdded;
    }
    // This index is where the entry returns if the pointer leaves the widget during the drag.
    m_dragIndex = int(m_entries.indexOf(m_droppedEntries.first()));
    event->acceptProposedAction();
}

void ZKSegmentListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_droppedEntries.isEmpty()) {
        event->ignore();
        return;
    }
    // The dropped entries become the dragged ones, so a single dropped segment follows the pointer
    // as it moves.
    m_draggedEntries = m_droppedEntries;
    moveDraggedTo(event->position().toPoint());
    event->acceptProposedAction();
}

void ZKSegmentListWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    Q_UNUSED(event)
    for (const EntryPtr &entry : std::as_const(m_droppedEntries)) {
        const int index = int(m_entries.indexOf(entry));
        if (index >= 0) {
            disconnectEntry(entry);
            m_entries.removeAt(index);
        }
    }
    m_droppedEntries.clear();
    m_draggedEntries.clear();
    m_selection.clear();
    updateSegmentTimes();
    update();
}

void ZKSegmentListWidget::dropEvent(QDropEvent *event)
{
    if (m_droppedEntries.isEmpty()) {
        event->ignore();
        return;
    }
    // The entries have been in place since dragEnterEvent; the drop only ends the tracking and
    // reports the change.
    m_droppedEntries.clear();
    m_draggedEntries.clear();
    event->acceptProposedAction();
    update();
    emit segmentsChangedByUser();
}
