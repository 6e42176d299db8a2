/*
 * Paints one label's row of a timeline widget and turns mouse input on that row into edits and
 * signals. The row rectangle is split into a name column (name, key, colour swatch, drag grip) and
 * a time area, with seconds mapped to pixels through the column width, scroll offset and pixels
 * per second. The row height is shared equally among sub-rows, one per displayed timeline of the
 * group, and each sub-row shows that timeline's segments of the label. A press picks a gesture
 * (segment drag, cursor drag, sort drag or selection toggle), moves carry it out, and release ends
 * it. Undo history is switched off during a segment drag and back on at release.
 */
#include "zktimelinelabelpainter.h"

#include "zkappinfo.h"
#include "project/zklabel.h"
#include "zklogstream.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zkprojectstate.h"
#include "zktimeline.h"
#include "zktimelinepixels.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include <cmath>

using ZKProject::Id;
using ZKProject::Label;
using ZKProject::Segment;
using ZKProject::Timeline;
using ZKProject::TimelineGroup;

namespace {

using ZKTimelinePixels::toPixel;

// Index of the sub-row under y: floor((y - top) / (h / n)), limited to [0, n - 1].
int subRowIndex(int y, const QRect &rect, int count)
{
    // Callers pass a nonzero count. Example: top 100, height 60, count 3 gives 20 px per sub-row,
    // so y = 130 gives floor(1.5) = 1.
    const double raw = std::floor((y - rect.top()) / (static_cast<double>(rect.height()) / count));
    // A y on or below the last sub-row maps to the last one, and a y above the top gives a
    // negative value that maps to 0.
    if (raw >= count - 1)
        return count - 1;
    return raw > 0 ? static_cast<int>(raw) : 0;
}

// Width of a segment being recorded while the cursor lies at or before its start.
constexpr int kOpenSegmentMarkerWidth = 3;

// The colour seen where `color` (with its alpha) lies over the opaque `background`.
QColor blendedOver(const QColor &color, const QColor &background)
{
    // Each channel is mixed by the overlay's alpha and the result is opaque. Example: red at alpha
    // 0.5 over white gives (1, 0.5, 0.5).
    const double a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + background.redF() * (1 - a)),
                            float(color.greenF() * a + background.greenF() * (1 - a)),
                            float(color.blueF() * a + background.blueF() * (1 - a)));
}

// Background of the other coders' sub-rows and of the drawing label.
QColor otherRowColor() { return QColor(Qt::gray).lighter(150); }

// User names are compared without regard to letter case.
bool sameUser(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// Displayed users of the group's state; an empty list means every timeline.
QStringList displayedUsers(const TimelineGroup *group)
{
    // A null group or a group without a state both give the empty list.
    return group && group->state() ? group->state()->displayedTimelineUsers() : QStringList();
}

} // namespace

// The painter is a child of the widget, and the widget is also kept for cursor changes, coordinate
// mapping and repaints.
ZKTimelineLabelPainter::ZKTimelineLabelPainter(QWidget *widget) : QObject(widget), m_widget(widget) {}

ZKTimelineLabelPainter::~ZKTimelineLabelPainter() = default;

// Only the identity is stored and nothing is repainted. The queries and painting below read this
// label from this group, so they return nothing until a group is set.
void ZKTimelineLabelPainter::setLabel(const Id &labelId, TimelineGroup *group)
{
    m_labelId = labelId;
    m_group = group;
}

// ---------------------------------------------------------------------------
// Geometry

QRect ZKTimelineLabelPainter::keyRect() const
{
    const int h = m_rect.height();
    // The key square is 20 px times the UI scale, capped at the row height minus 8 so it keeps 4
    // px above and below. Example: height 30 at scale 1 gives min(20, 22) = 20, placed 5 px below
    // the top and ending 4 px before the name column's right edge.
    const int k = qMin(static_cast<int>(20 * uiScale()), h - 8);
    return QRect(m_nameColumnWidth - k - 4, m_rect.top() + (h - k) / 2, k, k);
}

QRect ZKTimelineLabelPainter::colorRect() const
{
    const QRect key = keyRect();
    // The swatch is 20 px wide and sits 4 px left of the key, at the key's height.
    return QRect(key.left() - 24, key.top(), 20, key.height());
}

QRect ZKTimelineLabelPainter::nameRect() const
{
    const QRect key = keyRect();
    // The name spans from x = 11, just right of the grip, to 4 px left of the swatch (the swatch's
    // left edge is key.left() - 24).
    return QRect(QPoint(11, key.top()), QPoint(key.left() - 28, key.bottom()));
}

int ZKTimelineLabelPainter::nameAreaAt(const QPoint &point) const
{
    if (colorRect().contains(point))
        return ColorArea;
    if (keyRect().contains(point))
        return KeyArea;
    if (nameRect().contains(point))
        return NameTextArea;
    return NoArea;
}

double ZKTimelineLabelPainter::timeAtX(double x) const
{
    // Inverse of xOfTime. Example: column width 100, 50 px/s and offset 10 s put x = 200 at 12 s.
    return (x - m_nameColumnWidth) / m_pixelsPerSecond + m_offset;
}

double ZKTimelineLabelPainter::xOfTime(double timeS) const
{
    return m_nameColumnWidth + (timeS - m_offset) * m_pixelsPerSecond;
}

QList<Id> ZKTimelineLabelPainter::displayedTimelineIds() const
{
    // The order of these ids fixes which sub-row each timeline occupies.
    return m_group ? m_group->timelineIdsOfUsers(displayedUsers(m_group)) : QList<Id>();
}

QRect ZKTimelineLabelPainter::subRowRect(int index, int count) const
{
    // qMax(count, 1) keeps the division defined when nothing is displayed. Example: height 60 and
    // count 3 give 20 px sub-rows, and index 2 starts 40 px below the top. Truncation can leave
    // the last pixel rows uncovered.
    const double s = static_cast<double>(m_rect.height()) / qMax(count, 1);
    const int top = static_cast<int>(index * s + m_rect.top());
    return QRect(m_rect.left(), top, m_rect.width(), static_cast<int>(s));
}

// ---------------------------------------------------------------------------
// Queries

Timeline *ZKTimelineLabelPainter::timelineAtY(int y) const
{
    if (!m_group)
        return nullptr;
    const int n = m_group->timelineCount(displayedUsers(m_group));
    if (n == 0)
        return nullptr;
    const int index = subRowIndex(y, m_rect, n);
    const QList<Id> ids = displayedTimelineIds();
    // An index past the id list yields no timeline.
    return index < ids.size() ? m_group->timeline(ids.at(index)) : nullptr;
}

QList<Timeline *> ZKTimelineLabelPainter::timelinesInYRange(int y1, int y2) const
{
    QList<Timeline *> result;
    if (!m_group)
        return result;
    const int n = m_group->timelineCount(displayedUsers(m_group));
    if (n == 0)
        return result;
    const int first = subRowIndex(y1, m_rect, n);
    // If y2 lies above y1, only y1's sub-row is returned.
    const int last = qMax(first, subRowIndex(y2, m_rect, n));
    const QList<Id> ids = displayedTimelineIds();
    for (int i = first; i <= last && i < ids.size(); ++i)
        if (Timeline *timeline = m_group->timeline(ids.at(i)))
            result << timeline;
    return result;
}

QList<Label *> ZKTimelineLabelPainter::rowLabels() const
{
    QList<Label *> labels;
    if (!m_group)
        return labels;
    for (const Id &timelineId : displayedTimelineIds()) {
        const Timeline *timeline = m_group->timeline(timelineId);
        // Timelines that lack this label are skipped, so the list can be shorter than the number
        // of sub-rows.
        if (Label *label = timeline ? timeline->label(m_labelId) : nullptr)
            labels << label;
    }
    return labels;
}

QList<Segment *> ZKTimelineLabelPainter::segmentsNear(double timeS, double toleranceS, const Id &timelineId) const
{
    QList<Segment *> result;
    for (const Label *label : rowLabels()) {
        // An empty timeline id searches every row. Otherwise only labels on that timeline are
        // searched.
        if (!timelineId.isEmpty() && !(label->timeline() && label->timeline()->id() == timelineId))
            continue;
        for (const Id &segmentId : label->segmentIds()) {
            Segment *segment = label->segment(segmentId);
            // Open segments, which are still being recorded, are never hit.
            if (!segment || !segment->isClosed())
                continue;
            // A segment matches when either edge lies within the tolerance or it contains the
            // time. With a tolerance of 0 only containment can match, because fabs(...) < 0 is
            // never true.
            if (std::fabs(segment->end() - timeS) < toleranceS || std::fabs(segment->start() - timeS) < toleranceS
                || segment->contains(timeS))
                result << segment;
        }
    }
    return result;
}

QSet<Id> ZKTimelineLabelPainter::segmentsInRect(const QRect &rect) const
{
    QSet<Id> ids;
    // Normalising lets a rubber band drawn in any direction work. Its left and right columns give
    // the time range and its top and bottom give the sub-rows.
    const QRect r = rect.normalized();
    const double t1 = timeAtX(r.left());
    const double t2 = timeAtX(r.right());
    for (const Timeline *timeline : timelinesInYRange(r.top(), r.bottom())) {
        const Label *label = timeline->label(m_labelId);
        if (!label)
            continue;
        for (const Segment *segment : label->segmentsInRange(t1, t2))
            ids.insert(segment->id());
    }
    return ids;
}

QRect ZKTimelineLabelPainter::segmentRectIn(const Segment *segment, const QRect &subRow) const
{
    // The left edge comes from minTime and a closed box's width from maxTime - minTime.
    const double lo = segment->minTime();
    const int left = toPixel(xOfTime(lo));
    if (!segment->isClosed()) {
        // Still being recorded: from its start to the cursor, or a thin
        // marker at its start while the cursor lies before it.
        const int width = m_cursorTime > lo ? toPixel((m_cursorTime - lo) * m_pixelsPerSecond) : 0;
        return QRect(left, subRow.top(), qMax(width, kOpenSegmentMarkerWidth), subRow.height());
    }
    const int width = toPixel((segment->maxTime() - lo) * m_pixelsPerSecond);
    return QRect(left, subRow.top(), width, subRow.height());
}

QRect ZKTimelineLabelPainter::segmentRect(const Segment *segment) const
{
    if (!segment)
        return QRect();
    const QList<Id> ids = displayedTimelineIds();
    // A segment whose timeline is not displayed (indexOf gives -1) or has no timeline is placed in
    // the top sub-row.
    const int index = segment->timeline() ? qMax(0, int(ids.indexOf(segment->timeline()->id()))) : 0;
    return segmentRectIn(segment, subRowRect(index, int(ids.size())));
}

bool ZKTimelineLabelPainter::isRangeFree(const Segment *segment, double a, double b) const
{
    // Without a timeline or a label the range counts as occupied, so callers make no change.
    const Label *label = segment && segment->timeline() ? segment->timeline()->label(segment->labelId()) : nullptr;
    if (!label)
        return false;
    // The range is free when the segment itself is the only one found there.
    for (const Segment *other : label->segmentsInRange(a, b))
        if (other != segment)
            return false;
    return true;
}

bool ZKTimelineLabelPainter::ownsTimeline(const Timeline *timeline) const
{
    // A null timeline is never owned.
    return timeline && sameUser(timeline->owner().text(), m_activeUser);
}

// ---------------------------------------------------------------------------
// Painting

void ZKTimelineLabelPainter::paintLabelNames(QPainter *painter)
{
    // The name, key and colour come from the group's label, and nothing is painted when the group
    // or label is missing.
    const Label *label = m_group ? m_group->label(m_labelId) : nullptr;
    if (!label)
        return;
    const int top = m_rect.top();
    const int bottom = m_rect.bottom();
    const int h = m_rect.height();
    const QPen blackPen(Qt::black);

    // Sub-row backgrounds: other users' rows and the drawing label are grey.
    const QList<Id> ids = displayedTimelineIds();
    const QColor otherColor = otherRowColor();
    for (int i = 0; i < ids.size(); ++i) {
        const Timeline *timeline = m_group->timeline(ids.at(i));
        // Rows are grey for the drawing label and for timelines of users other than the active
        // one, and white otherwise.
        const bool grey = label->isDrawingLabel() || (timeline && !sameUser(timeline->owner().text(), m_activeUser));
        painter->fillRect(subRowRect(i, int(ids.size())), grey ? otherColor : QColor(Qt::white));
    }

    // The name column, unless it lies outside the part being painted.
    if (!m_exposedRect.isValid() || m_exposedRect.left() < m_nameColumnWidth) {
        painter->fillRect(QRect(0, top, m_nameColumnWidth, h), Qt::gray);

        QRect name = nameRect();
        painter->setPen(blackPen);
        // A name too long for one line uses the row's height, wrapped, where
        // it fits there; otherwise it is elided in the middle.
        const QFontMetrics metrics = painter->fontMetrics();
        const QString text = label->name();
        const QRect tall(QPoint(name.left(), top + 3), QPoint(name.right(), bottom - 3));
        const int wrapFlags = Qt::AlignCenter | Qt::TextWordWrap;
        const QRect wrapped = metrics.boundingRect(tall.adjusted(1, 0, -1, 0), wrapFlags, text);
        // Wrapping is used only when the text is wider than the name box less 2 px, the tall box
        // has more height, and the wrapped text fits within the tall box's height and within its
        // width less 2 px.
        if (metrics.horizontalAdvance(text) > name.width() - 2 && tall.height() > name.height()
            && wrapped.height() <= tall.height() && wrapped.width() <= tall.width() - 2) {
            name = tall;
            painter->drawText(name.adjusted(1, 0, -1, 0), wrapFlags, text);
        } else {
            painter->drawText(name, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideMiddle, name.width()));
        }
        painter->drawRect(name);

        // save/restore confines the bold font, contrast pen and opacity to the key letter.
        painter->save();
        QFont bold = painter->font();
        bold.setWeight(QFont::Bold);
        painter->setFont(bold);
        painter->setPen(QPen(contrastColor(QColor(Qt::gray))));
        // The key is drawn faded while labelling is disabled.
        if (!m_labelingEnabled)
            painter->setOpacity(0.4);
        // A null key is drawn as empty text.
        painter->drawText(keyRect(), Qt::AlignCenter, label->key().isNull() ? QString() : QString(label->key()));
        painter->restore();

        const QRect swatch = colorRect();
        painter->fillRect(swatch, label->color());
        painter->setPen(blackPen);
        painter->drawRect(swatch);

        // Grip: two columns of 2 x 2 dots.
        for (int y = top + 3; y - 1 < bottom; y += 4) {
            painter->fillRect(QRect(2, y - 1, 2, 2), Qt::black);
            painter->fillRect(QRect(6, y - 1, 2, 2), Qt::black);
        }
    }

    // Past the media end.
    if ((m_rect.width() - m_nameColumnWidth) / m_pixelsPerSecond + m_offset > m_duration) {
        const int endX =
            qMax(m_nameColumnWidth, toPixel((m_duration - m_offset) * m_pixelsPerSecond + m_nameColumnWidth));
        const int rightX = m_rect.right() - 1;
        if (endX <= rightX)
            painter->fillRect(QRect(QPoint(endX, top), QPoint(rightX, bottom)), QColor(220, 220, 220));
    }

    painter->setPen(blackPen);
    painter->drawLine(m_rect.left(), bottom, m_rect.right(), bottom);
    // A vertical line separates the name column from the time area.
    painter->drawLine(m_nameColumnWidth - 1, top, m_nameColumnWidth - 1, bottom);
}

void ZKTimelineLabelPainter::paintSegments(QPainter *painter)
{
    if (!m_group)
        return;
    painter->save();
    painter->setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
    // Clipping to the time area keeps boxes that begin before the scroll offset from spilling into
    // the name column.
    painter->setClipRect(QRect(QPoint(m_nameColumnWidth, m_rect.top()), QPoint(m_rect.right(), m_rect.bottom())),
                         Qt::IntersectClip);

    const double visibleSpan = (m_rect.width() - m_nameColumnWidth) / m_pixelsPerSecond;
    // The visible window is reduced to whole seconds for the tests below.
    const double vs = std::trunc(m_offset);
    const double ve = std::trunc(visibleSpan + m_offset);
    // The current user's timeline supplies the fill colour of every row and the hidden flag of
    // each segment.
    const Timeline *own = m_group->currentUserTimeline();
    const Label *ownLabel = own ? own->label(m_labelId) : nullptr;
    const QList<Id> ids = displayedTimelineIds();

    // Columns that are to be painted: a segment whose box, with its outline,
    // lies wholly outside them leaves no pixel there.
    constexpr int outlineMarginPx = 8;
    const bool exposedOnly = m_exposedRect.isValid();
    // The 8 px margin covers the 4 px outline of marked boxes.
    const int exposedLeft = m_exposedRect.left() - outlineMarginPx;
    const int exposedRight = m_exposedRect.right() + outlineMarginPx;

    QFont textFont = painter->font();
    textFont.setWeight(QFont::DemiBold);
    const QFontMetrics textMetrics(textFont);
    // Text laid out from the left edge of a box too narrow for it is clipped to
    // the columns left of that edge, where no glyph reaches unless some glyph
    // of the font reaches left of its origin.
    const bool narrowTextInvisible = textMetrics.minLeftBearing() >= 0;

    int i = 0;
    for (const Id &timelineId : ids) {
        const Timeline *timeline = m_group->timeline(timelineId);
        if (!timeline)
            continue;
        const QRect subRow = subRowRect(i, int(ids.size()));
        // The sub-row index advances for each existing timeline, including those that lack this
        // label.
        const int subRowIndex = i++;
        const Label *label = timeline->label(m_labelId);
        if (!label)
            continue;
        const bool greyRow = label->isDrawingLabel() || !sameUser(timeline->owner().text(), m_activeUser);
        const QColor rowColor = greyRow ? otherRowColor() : QColor(Qt::white);
        // Only the segments that can meet the visible interval are looked at,
        // in map order like every segment of the label.
        for (const Segment *segment : label->segmentsMeeting(vs, ve)) {
            const Id segmentId = segment->id();
            const double lo = segment->minTime();
            // An open segment's far edge is Segment::openEnd.
            const double hi = segment->isClosed() ? segment->maxTime() : Segment::openEnd;
            // A segment is kept when its start lies in the window, its end lies in the window, or
            // it spans the whole window.
            if (!((vs <= lo && lo <= ve) || (vs <= hi && hi <= ve) || (lo <= vs && ve <= hi)))
                continue;

            QRect box = segmentRectIn(segment, subRow);
            if (exposedOnly) {
                // The edge is the column just past the box, and min/max handle a box of any width.
                const int edge = box.left() + box.width();
                if (qMin(box.left(), edge) > exposedRight || qMax(box.left(), edge) < exposedLeft)
                    continue;
            }
            // Segments hidden in the current user's timeline are drawn at 10% opacity.
            painter->setOpacity(own && own->isSegmentHidden(segmentId) ? 0.1 : 1.0);

            QColor fill = ownLabel ? ownLabel->color() : label->color();
            int alpha = fill.alpha();
            // Lower sub-rows are fainter: alpha is multiplied by 0.6 once per row index. Example:
            // alpha 200 stays 200 in row 0 and becomes 120 and then 72 in row 2. Hovering applies
            // another 0.6, and a highlight elsewhere applies 0.3.
            for (int k = 0; k < subRowIndex; ++k)
                alpha = static_cast<int>(alpha * 0.6);
            if (segment == m_hoveredSegment)
                alpha = static_cast<int>(alpha * 0.6);
            if (!m_highlightedId.isEmpty() && m_highlightedId != segmentId)
                alpha = static_cast<int>(alpha * 0.3);
            fill.setAlpha(alpha);
            painter->fillRect(box, fill);

            // A box is marked when it is highlighted or in the selection.
            const bool marked = segmentId == m_highlightedId || (m_selection && m_selection->contains(segmentId));
            if (marked) {
                painter->setPen(QPen(QBrush(Qt::black), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                // The box is drawn 2 px shorter at the top and bottom so the 4 px outline stays
                // inside the sub-row.
                box.adjust(0, 2, 0, -2);
            } else {
                painter->setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                // The bottom is pulled in 1 px so the 1 px outline stays within the sub-row.
                box.adjust(0, 0, 0, -1);
            }
            if (segment->isClosed()) {
                painter->drawRect(box);
            } else {
                // Still being recorded: no closing edge, a dashed one at the cursor instead.
                painter->drawLine(box.topLeft(), box.topRight());
                painter->drawLine(box.topLeft(), box.bottomLeft());
                painter->drawLine(box.bottomLeft(), box.bottomRight());
                QPen dashed = painter->pen();
                dashed.setStyle(Qt::DashLine);
                painter->setPen(dashed);
                painter->drawLine(box.topRight(), box.bottomRight());
            }

            if (!segment->description().isEmpty()) {
                const QRect textRect = box.adjusted(5, 0, -5, 0);
                if (textRect.width() <= 0 && narrowTextInvisible)
                    continue;
                // The text colour is chosen against what is actually seen, which is the
                // translucent fill over the row background.
                painter->setPen(contrastColor(blendedOver(fill, rowColor)));
                painter->setFont(textFont);
                const bool fits = textMetrics.boundingRect(segment->description()).width() <= textRect.width();
                // Text that fits is centred. Otherwise it starts at the left and is clipped at the
                // right.
                painter->drawText(textRect, Qt::AlignVCenter | (fits ? Qt::AlignHCenter : Qt::AlignLeft),
                                  segment->description());
            }
        }
    }
    painter->restore();
}

// ---------------------------------------------------------------------------
// Mouse

void ZKTimelineLabelPainter::setCursorShape(Qt::CursorShape shape)
{
    // Without a widget the cursor is left unchanged.
    if (m_widget)
        m_widget->setCursor(shape);
}

void ZKTimelineLabelPainter::setHistoryEnabled(bool enabled)
{
    // If no history instance exists, nothing is switched.
    if (ZKProjectHistory *history = ZKProjectHistory::instance())
        history->setEnabled(enabled);
}

void ZKTimelineLabelPainter::mousePress(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const int x = point.x();
    const double t = timeAtX(x);
    const Timeline *timeline = timelineAtY(point.y());
    if (!timeline)
        return;
    // Holding the selection modifier changes what a click does in the time area.
    const bool shift = event->modifiers() & selectionModifier;

    // Clicks in the name column never reach the segment logic below.
    if (x < m_nameColumnWidth) {
        if (event->button() == Qt::RightButton) {
            emit labelNameRightClicked(m_labelId, QCursor::pos());
        } else if (event->button() == Qt::LeftButton) {
            // A left press on the grip starts sort dragging. Any press on a name area then emits
            // labelNameDoubleClicked with that area, using the global cursor position mapped into
            // the widget rather than the event position.
            if (x < gripWidth()) {
                m_dragSorting = true;
                emit dragSortStarted();
            }
            const QPoint globalPos = QCursor::pos();
            const QPoint widgetPos = m_widget ? m_widget->mapFromGlobal(globalPos) : globalPos;
            const int area = nameAreaAt(widgetPos);
            if (area != NoArea)
                emit labelNameDoubleClicked(m_labelId, globalPos, area);
        }
        return;
    }

    if (event->button() == Qt::RightButton) {
        // A right click uses tolerance 0, so only a segment under the pointer counts. An
        // unselected hit segment is added to the selection, and the selection is cleared first
        // unless the modifier is held.
        const QList<Segment *> near = segmentsNear(t, 0, timeline->id());
        Segment *segment = near.isEmpty() ? nullptr : near.first();
        if (segment && m_selection && !m_selection->contains(segment->id())) {
            if (!shift)
                m_selection->clear();
            m_selection->insert(segment->id());
        }
        emit labelRightClicked(m_labelId, segment, QCursor::pos());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    // The edge-grab distance is converted from pixels to seconds. Example: 5 px at 50 px/s is 0.1
    // s.
    const double d = m_edgeGrab / m_pixelsPerSecond;
    const QList<Segment *> near = segmentsNear(t, d, timeline->id());
    Segment *segment = near.isEmpty() ? nullptr : near.first();
    // The checks run in this order: modifier (toggle selection), near the playback cursor (cursor
    // drag), no segment (no drag), and otherwise a segment drag. The saved start and end let
    // dragSegment restore the segment if the pointer leaves the row.
    if (shift) {
        m_dragMode = NoDrag;
        if (segment)
            emit selectionToggled(segment->id());
    } else if (std::fabs(m_cursorTime - t) < d) {
        m_cursorDragging = true;
    } else if (!segment) {
        m_dragMode = NoDrag;
    } else {
        m_hoveredSegment = segment;
        m_draggedSegmentId = segment->id();
        m_savedStart = segment->start();
        m_savedEnd = segment->end();
        const int xs = toPixel(xOfTime(segment->start()));
        const int xe = toPixel(xOfTime(segment->end()));
        // The start edge is tested first, so a segment narrow enough for both edges to be in reach
        // is resized at its start.
        if (std::abs(xs - x) < m_edgeGrab) {
            m_dragMode = DragStartEdge;
        } else if (std::abs(xe - x) < m_edgeGrab) {
            m_dragMode = DragEndEdge;
        } else {
            m_dragMode = DragWhole;
            // The offset keeps the grabbed point under the pointer while the whole segment moves.
            m_grabOffset = t - segment->start();
        }
    }
}

void ZKTimelineLabelPainter::mouseMove(const QPoint &point, QMouseEvent *event)
{
    const int x = point.x();
    const double t = timeAtX(x);
    // Sort dragging and cursor dragging take priority over hover and segment dragging until
    // release.
    if (m_dragSorting) {
        setCursorShape(Qt::SizeAllCursor);
        emit dragSortMoved();
        return;
    }
    if (m_cursorDragging) {
        // The seek target is kept at least one second before the media end.
        emit seekRequested(qMin(t, m_duration - 1));
        return;
    }
    const double d = m_edgeGrab / m_pixelsPerSecond;
    const bool shift = event && (event->modifiers() & selectionModifier);

    if (m_dragMode != NoDrag) {
        dragSegment(m_hoveredSegment, point);
    } else {
        const Timeline *timeline = timelineAtY(point.y());
        if (!timeline)
            return;
        const QList<Segment *> near = segmentsNear(t, d, timeline->id());
        // The last match is the hover candidate, while a press takes the first match.
        Segment *candidate = near.isEmpty() ? nullptr : near.last();
        if (std::fabs(m_cursorTime - t) < d) {
            setCursorShape(Qt::SplitHCursor);
            candidate = nullptr;
        } else if (candidate && !Label::isDrawingLabelId(candidate->labelId()) && ownsTimeline(timeline) && !shift) {
            const int xs = toPixel(xOfTime(candidate->start()));
            const int xe = toPixel(xOfTime(candidate->end()));
            const bool onEdge = std::abs(xs - x) < m_edgeGrab || std::abs(xe - x) < m_edgeGrab;
            setCursorShape(onEdge ? Qt::SizeHorCursor : Qt::SizeAllCursor);
        } else {
            setCursorShape(x < gripWidth() ? Qt::SizeAllCursor : Qt::ArrowCursor);
        }
        // The hovered segment changes only when no segment drag is active, because a drag acts on
        // it.
        m_hoveredSegment = candidate;
    }
    // While the modifier is held, the arrow cursor always wins.
    if (shift)
        setCursorShape(Qt::ArrowCursor);
}

void ZKTimelineLabelPainter::dragSegment(Segment *segment, const QPoint &point)
{
    if (!segment || !ownsTimeline(segment->timeline()) || Label::isDrawingLabelId(segment->labelId()))
        return;
    // A pointer outside the row puts the segment back at its saved start and end, so dragging out
    // of the row undoes the drag so far.
    if (!m_rect.contains(point)) {
        segment->setStart(m_savedStart, false);
        segment->setEnd(m_savedEnd);
        return;
    }
    const Label *label = segment->timeline()->label(segment->labelId());
    if (!label)
        return;
    // History stays off until mouseRelease turns it back on.
    setHistoryEnabled(false);

    const double t = timeAtX(point.x());
    const double start = segment->start();
    const double end = segment->end();
    switch (m_dragMode) {
    case DragStartEdge: {
        // The start must stay before the end, and a pointer at or past the end changes nothing.
        if (!(t < end))
            break;
        if (isRangeFree(segment, t, end)) {
            if (t != start)
                segment->setStart(t);
            break;
        }
        // Snap to the end of the neighbour under the pointer, where that keeps
        // the row free of overlaps.
        const QList<Segment *> at = label->segmentsAt(t);
        if (at.isEmpty())
            break;
        const double snapped = at.first()->end();
        if (snapped != start && snapped < end && isRangeFree(segment, snapped, end))
            segment->setStart(snapped);
        break;
    }
    case DragEndEdge: {
        if (!(t > start))
            break;
        if (isRangeFree(segment, start, t)) {
            if (t != end)
                segment->setEnd(t);
            break;
        }
        // This mirrors the start edge: an end dragged into a neighbour snaps to that neighbour's
        // start.
        const QList<Segment *> at = label->segmentsAt(t);
        if (at.isEmpty())
            break;
        const double snapped = at.first()->start();
        if (snapped != end && snapped > start && isRangeFree(segment, start, snapped))
            segment->setEnd(snapped);
        break;
    }
    case DragWhole: {
        // Moving keeps the segment's length.
        const double length = std::fabs(end - start);
        double newStart = t - m_grabOffset;
        double newEnd = newStart + length;
        if (!isRangeFree(segment, newStart, newEnd)) {
            QList<Segment *> obstacles = label->segmentsInRange(newStart, newEnd);
            obstacles.removeAll(segment);
            // Only a single obstacle is avoided. The segment is pushed to the side of it given by
            // comparing midpoints. Example: length 4, target 9–13 and obstacle 12–20 (midpoint 16
            // > 11) give 8–12. With two or more obstacles the segment does not move.
            if (obstacles.size() != 1)
                break;
            const Segment *other = obstacles.first();
            if ((other->start() + other->end()) / 2 > (newStart + newEnd) / 2) {
                newEnd = other->start();
                newStart = newEnd - length;
            } else {
                newStart = other->end();
                newEnd = newStart + length;
            }
            if (!isRangeFree(segment, newStart, newEnd))
                break;
        }
        // The segment is written only when its position really changes.
        if (newStart != start || newEnd != end) {
            segment->setStart(newStart, false);
            segment->setEnd(newEnd);
        }
        break;
    }
    default:
        break;
    }
}

void ZKTimelineLabelPainter::mouseRelease(const QPoint &point)
{
    // Releasing outside the row clears the hover.
    if (!m_rect.contains(point))
        m_hoveredSegment = nullptr;
    if (m_dragSorting) {
        m_dragSorting = false;
        emit dragSortFinished();
    }
    // History is re-enabled on every release, whether or not a drag took place.
    setHistoryEnabled(true);
    m_cursorDragging = false;
    m_dragMode = NoDrag;
}

void ZKTimelineLabelPainter::takeOverGesture(const ZKTimelineLabelPainter &replaced)
{
    // Copies another painter's gesture state so a drag in progress carries on through this
    // painter.
    m_dragMode = replaced.m_dragMode;
    m_cursorDragging = replaced.m_cursorDragging;
    m_dragSorting = replaced.m_dragSorting;
    m_grabOffset = replaced.m_grabOffset;
    m_savedStart = replaced.m_savedStart;
    m_savedEnd = replaced.m_savedEnd;
    m_draggedSegmentId = replaced.m_draggedSegmentId;
    m_hoveredSegment = replaced.m_hoveredSegment;
    // A hovered pointer that did not carry over is looked up again by id in this painter's group.
    // If none is found, the drag is dropped.
    if (m_dragMode != NoDrag && !m_hoveredSegment && m_group)
        m_hoveredSegment = m_group->segment(m_draggedSegmentId);
    if (m_dragMode != NoDrag && !m_hoveredSegment)
        m_dragMode = NoDrag;
}

void ZKTimelineLabelPainter::leave()
{
    // During a segment drag the hovered segment is kept, because dragSegment acts on it.
    if (m_dragMode == NoDrag)
        m_hoveredSegment = nullptr;
    if (m_widget)
        m_widget->update();
}

void ZKTimelineLabelPainter::mouseDoubleClick(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const Timeline *timeline = timelineAtY(point.y());
    if (!timeline)
        return;
    const QPoint globalPos = QCursor::pos();
    if (point.x() < m_nameColumnWidth) {
        // The area is found from the global cursor position mapped into the widget.
        const int area = nameAreaAt(m_widget ? m_widget->mapFromGlobal(globalPos) : globalPos);
        ZKLOG(0) << "Label Name Double Clicked:" << m_labelId;
        emit labelNameDoubleClicked(m_labelId, globalPos, area);
        return;
    }
    // Tolerance 0 means only a segment under the pointer is passed. Otherwise a null segment is
    // sent.
    const QList<Segment *> near = segmentsNear(timeAtX(point.x()), 0, timeline->id());
    Segment *segment = near.isEmpty() ? nullptr : near.first();
    ZKLOG(0) << "Label Double Clicked:" << m_labelId << " Pos:" << globalPos;
    if (segment)
        ZKLOG(0) << "Segment Double Clicked:" << segment->id() << segment->start() << segment->end();
    emit labelDoubleClicked(m_labelId, segment, globalPos);
}
