/*
 * Draws one track from its peak table and maps between track seconds and pixel columns through
 * m_pps and m_offsetS, so that x = (t - offset) × pps. Markers are owned in a hash keyed by name;
 * painting and hit tests go through timeAt() and xAt(). A mouse press picks one drag state: the
 * zoom control, the overview anchor, the pan anchor or the dragged marker name. mouseMoveEvent
 * acts on whichever one is set, and mouseReleaseEvent clears them all. Zoom and scroll changes go
 * through changePps() and setOffset(), which emit ppsChanged() and offsetChanged() only when the
 * value actually changes.
 */
#include "zksampleswidget.h"

#include "zkappinfo.h"
#include "zksamples.h"
#include "zkutils.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Ruler label distances in seconds; the first wider than kMinTickSpacingPx is used.
const int kTickSteps[] = {1, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800};
// updateTickStep() takes the first step whose pixel gap exceeds this. At 10 pps the gaps are 10,
// 50, 100, 150 and then 300 pixels, so labels fall every 30 s.
const double kMinTickSpacingPx = 200.0;
// The zoom control: 100 pixels wide, ending 6 pixels from the right edge.
const int kZoomWidthPx = 100;
const int kZoomRightPx = 105;
// Each wheel notch without Ctrl scrolls by this many pixels' worth of time: 50 / pps seconds,
// which is 5 s at 10 pps.
const double kWheelScrollPx = 50.0;
// Lets markerBefore() and markerAfter() count a marker lying exactly at the given time.
const double kInclusiveEpsilonS = 1e-8;
// A dragged marker is held this far from its neighbours on both sides.
const double kMarkerMinGapS = 5.0;
// markerUnder() accepts markers within this many pixels either side of the pointer.
const int kMarkerGrabPx = 2;

} // namespace

// The title bar height follows uiScale(); a scale of 2 gives 30 pixels.
ZKSamplesWidget::ZKSamplesWidget(QWidget *parent) : QWidget(parent), m_titleHeightPx(int(uiScale() * 15))
{
    // Without tracking, moves with no button held would not reach mouseMoveEvent, and the resize
    // cursor and tooltip over markers would never appear.
    setMouseTracking(true);
}

ZKSamplesWidget::~ZKSamplesWidget()
{
    // The hash holds raw pointers created by setMarker(), so they are deleted here.
    qDeleteAll(m_markers);
}

void ZKSamplesWidget::setSamples(const ZKSamples &samples, int samplesPerBin)
{
    // The offset is not re-clamped here; the next setOffset() call brings it back into the new
    // duration.
    m_peaks.build(samples, samplesPerBin);
    update();
}

double ZKSamplesWidget::duration() const
{
    // A zero duration makes paintEvent draw the message instead of the track, and makes the mouse
    // handlers ignore clicks on the track.
    return m_peaks.binCount > 0 ? m_peaks.duration : 0.0;
}

void ZKSamplesWidget::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void ZKSamplesWidget::setMessage(const QString &message)
{
    m_message = message;
    update();
}

bool ZKSamplesWidget::changePps(double pps)
{
    // Out-of-range zooms are clamped first. When the clamped value equals the current one, no
    // signal fires and false is returned; wheelEvent relies on that to leave the offset alone.
    pps = std::clamp(pps, m_minPps, m_maxPps);
    if (pps == m_pps)
        return false;
    m_pps = pps;
    // Ruler spacing depends on pps, so the tick step is chosen again for every new zoom.
    updateTickStep();
    emit ppsChanged();
    update();
    return true;
}

void ZKSamplesWidget::setPps(double pps)
{
    changePps(pps);
}

double ZKSamplesWidget::visibleSpan() const
{
    // Seconds shown across the widget; 800 pixels at 10 pps show 80 s.
    return width() / m_pps;
}

void ZKSamplesWidget::setOffset(double offsetS)
{
    // The track end must stay at or right of 90% of the width. With a 600 s track, 800 pixels and
    // 10 pps the upper limit is 528 s. For a track shorter than 0.9 of a view, the upper limit is
    // negative, and the lower clamp that follows brings the offset to 0.
    const double upper = duration() - 0.9 * visibleSpan();
    if (offsetS > upper)
        offsetS = upper;
    if (offsetS < 0)
        offsetS = 0;
    // Repeated values emit no offsetChanged(), so a caller reacting to that signal does not loop.
    if (offsetS == m_offsetS)
        return;
    m_offsetS = offsetS;
    emit offsetChanged();
    update();
}

void ZKSamplesWidget::setOffsetAt(double t, int x)
{
    // Puts time t at column x; t = 100 s at x = 200 with 10 pps gives an offset of 80 s.
    setOffset(t - x / m_pps);
}

double ZKSamplesWidget::timeAt(int x) const
{
    return x / m_pps + m_offsetS;
}

int ZKSamplesWidget::xAt(double t) const
{
    // The int conversion truncates toward zero, so times just left of the view also land on column
    // 0.
    return int((t - m_offsetS) * m_pps);
}

void ZKSamplesWidget::setPlayPosition(double t)
{
    // The last position is saved only when playback goes from a non-negative time to a negative
    // one; paintEvent keeps the cursor there.
    if (t < 0 && m_playPositionS >= 0)
        m_lastPlayPositionS = m_playPositionS;
    m_playPositionS = t;
    update();
}

bool ZKSamplesWidget::setMarker(const Marker &marker)
{
    if (marker.name.isEmpty())
        return false;
    // operator[] inserts a null entry for a new name, which is then filled. An existing marker is
    // overwritten in place, so pointers returned earlier by marker() stay valid.
    Marker *&stored = m_markers[marker.name];
    if (stored)
        *stored = marker;
    else
        stored = new Marker(marker);
    update();
    return true;
}

ZKSamplesWidget::Marker *ZKSamplesWidget::marker(const QString &name) const
{
    return m_markers.value(name, nullptr);
}

int ZKSamplesWidget::removeMarker(const QString &name)
{
    Marker *removed = m_markers.take(name);
    if (!removed)
        return 0;
    delete removed;
    // Clears the drag state so that a drag in progress stops.
    if (m_draggedMarker == name)
        m_draggedMarker.clear();
    update();
    return 1;
}

void ZKSamplesWidget::clearMarkers()
{
    qDeleteAll(m_markers);
    m_markers.clear();
    m_draggedMarker.clear();
    update();
}

bool ZKSamplesWidget::markerTimeLess(const Marker *first, const Marker *second)
{
    return first->time < second->time;
}

QStringList ZKSamplesWidget::markerNames(bool sortedByTime) const
{
    // The list is in hash order unless it is sorted by time.
    QList<Marker *> markers = m_markers.values();
    if (sortedByTime)
        std::sort(markers.begin(), markers.end(), markerTimeLess);
    QStringList names;
    names.reserve(markers.size());
    for (const Marker *marker : std::as_const(markers))
        names.append(marker->name);
    return names;
}

QList<ZKSamplesWidget::Marker *> ZKSamplesWidget::markersBetween(double t1, double t2) const
{
    QList<Marker *> found;
    for (Marker *marker : m_markers) {
        if (t1 <= marker->time && marker->time <= t2)
            found.append(marker);
    }
    return found;
}

QList<ZKSamplesWidget::Marker *> ZKSamplesWidget::markersWithLabel(const QString &label) const
{
    QList<Marker *> found;
    for (Marker *marker : m_markers) {
        if (marker->label == label)
            found.append(marker);
    }
    return found;
}

ZKSamplesWidget::Marker *ZKSamplesWidget::markerBefore(double t, bool inclusive) const
{
    // With a marker at 10.0 and t = 10.0, the raised limit 10.00000001 lets that marker pass the
    // strict test below.
    if (inclusive)
        t += kInclusiveEpsilonS;
    Marker *best = nullptr;
    for (Marker *marker : m_markers) {
        if (marker->time < t && (!best || marker->time > best->time))
            best = marker;
    }
    return best;
}

ZKSamplesWidget::Marker *ZKSamplesWidget::markerAfter(double t, bool inclusive) const
{
    if (inclusive)
        t -= kInclusiveEpsilonS;
    Marker *best = nullptr;
    for (Marker *marker : m_markers) {
        if (marker->time > t && (!best || marker->time < best->time))
            best = marker;
    }
    return best;
}

ZKSamplesWidget::Marker *ZKSamplesWidget::markerIn(double t1, double t2) const
{
    for (Marker *marker : m_markers) {
        if (t1 <= marker->time && marker->time <= t2)
            return marker;
    }
    return nullptr;
}

ZKSamplesWidget::Marker *ZKSamplesWidget::markerUnder(int x) const
{
    // A 5-pixel window of time. At 10 pps with offset 0 and x = 100, this covers 9.8 s to 10.2 s;
    // when several markers fall inside, the first in hash order wins.
    return markerIn(timeAt(x - kMarkerGrabPx), timeAt(x + kMarkerGrabPx));
}

QRect ZKSamplesWidget::zoomRect() const
{
    // Sits inside the title bar, 2 pixels below its top and 2 pixels above its bottom.
    return QRect(width() - kZoomRightPx, 2, kZoomWidthPx, m_titleHeightPx - 4);
}

void ZKSamplesWidget::updateTickStep()
{
    for (const int step : kTickSteps) {
        // The step is stored before the test, so if no step is wide enough the last one, 1800 s,
        // stays.
        m_tickStepS = step;
        if (step * m_pps > kMinTickSpacingPx)
            break;
    }
}

void ZKSamplesWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Qt::white);
    const double trackS = duration();

    if (trackS > 0) {
        // Ruler.
        if (m_tickStepS == -1)
            updateTickStep();
        const int step = m_tickStepS;
        const QFontMetrics metrics(painter.font());
        painter.setPen(Qt::gray);
        // Both ticks are rounded down to multiples of the step. With offset 47 s and step 30 s,
        // the first tick is at 30 s, left of the view, and is drawn partly off screen. With 800
        // pixels at 10 pps, the last tick is at 120 s.
        const qint64 firstTick = qint64(m_offsetS / step) * step;
        const qint64 lastTick = qint64((w / m_pps + m_offsetS) / step) * step;
        for (qint64 t = firstTick; t <= lastTick; t += step) {
            const QString label = formatTime(double(t), false);
            QRect box = metrics.boundingRect(label);
            const int x = xAt(double(t));
            box.moveCenter(QPoint(x, box.center().y()));
            // Labels sit just above the overview strip; each tick line runs from the label height
            // down to the label top.
            box.moveBottom(h - m_stripHeightPx);
            painter.drawText(box, Qt::AlignCenter, label);
            painter.drawLine(x, box.height(), x, box.top());
        }

        // Waveform: positive samples below the centre line.
        const double scale = (h - 20) * 0.5 / 32767.0;
        const int middle = h / 2;
        const int endX = xAt(trackS);
        int columns = w;
        // Past the end of the track only a grey centre line is drawn, and waveform columns stop at
        // that point.
        if (endX < w) {
            painter.setPen(Qt::lightGray);
            painter.drawLine(std::max(endX, 0), middle, w, middle);
            columns = std::max(endX, 0);
        }
        painter.setPen(Qt::black);
        for (int x = 0; x < columns; ++x) {
            // Each column shows the extremes of every bin within the one-column time span it
            // covers.
            const ZKSamplesPeaks::Bin bin = m_peaks.minMaxBetween(timeAt(x), timeAt(x + 1));
            painter.drawLine(x, int(bin.min * scale + middle), x, int(bin.max * scale + middle));
        }
        // Markers and the cursor are drawn only between the offset and the time of the last
        // waveform column.
        const double lastColumnS = timeAt(columns - 1);

        // Markers.
        for (const Marker *marker : std::as_const(m_markers)) {
            if (marker->time < m_offsetS || marker->time > lastColumnS)
                continue;
            const int x = xAt(marker->time);
            // The wide red line drawn first leaves a red edge around the thin line in the marker's
            // own colour.
            painter.setPen(QPen(Qt::red, 3));
            painter.drawLine(x, 0, x, h);
            painter.setPen(QPen(marker->color, 1));
            painter.drawLine(x, 0, x, h);
            QRect box = metrics.boundingRect(marker->label);
            box.moveLeft(x + 3);
            box.moveBottom(h - m_stripHeightPx - 4);
            box.setWidth(box.width() + 5);
            painter.fillRect(box, Qt::black);
            painter.setPen(Qt::red);
            painter.drawText(box, Qt::AlignCenter, marker->label);
        }

        // Play cursor, left at the last playing time when playback stops.
        const double cursorS = m_playPositionS > 0 ? m_playPositionS : m_lastPlayPositionS;
        if (cursorS > 0 && cursorS >= m_offsetS && cursorS <= lastColumnS) {
            const int x = xAt(cursorS);
            painter.setPen(Qt::red);
            painter.drawLine(x, 10, x, h - 10);
        }

        // Overview strip of the whole track.
        painter.setOpacity(0.7);
        const int stripTop = h - m_stripHeightPx;
        painter.fillRect(QRect(0, stripTop, w, m_stripHeightPx), Qt::lightGray);
        // The black box marks the visible part of the track. With w = 800, a 600 s track, offset
        // 120 s and a span of 80 s, it starts at x = 160 and is 106 pixels wide.
        painter.fillRect(QRect(int(w * m_offsetS / trackS), stripTop, int(w * (visibleSpan() / trackS)),
                               m_stripHeightPx),
                         Qt::black);
        if (cursorS > 0) {
            // The strip maps the whole track to the full width, so the cursor is scaled by
            // duration and not by the zoom.
            const int x = int(cursorS / trackS * w);
            painter.setPen(Qt::red);
            painter.drawLine(x, stripTop, x, h - 1);
        }
        painter.setOpacity(1.0);
    } else if (!m_message.isEmpty()) {
        painter.setPen(Qt::gray);
        // The larger message font is set only for this text, and the widget font is restored after
        // it.
        painter.setFont(QFont(QStringLiteral("Arial"), 14));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        painter.setFont(font());
    }

    if (!m_title.isEmpty()) {
        const int th = m_titleHeightPx;
        painter.setOpacity(0.4);
        painter.fillRect(QRect(0, 0, w, th), Qt::black);
        painter.setOpacity(1.0);
        painter.setPen(Qt::white);
        painter.drawText(QRect(10, 0, w - 10, th), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        if (trackS > 0) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(Qt::white);
            painter.setBrush(Qt::black);
            const QPolygon wedge({QPoint(w - kZoomRightPx, th - 5), QPoint(w - 6, 2), QPoint(w - 6, th - 3),
                                  QPoint(w - kZoomRightPx, th - 3), QPoint(w - kZoomRightPx, th - 5)});
            painter.drawPolygon(wedge);
            // The thumb's position is linear in pps across the 100-pixel control; 10 pps sits
            // about 9 pixels from its left end.
            const int thumbX = int((m_pps - m_minPps) / (m_maxPps - m_minPps) * kZoomWidthPx + w - kZoomRightPx);
            const int thumbH = th - 4;
            QRect thumb(0, 0, 4, thumbH);
            thumb.moveCenter(QPoint(thumbX, (th - 1) / 2));
            painter.drawRect(thumb);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
    }
}

void ZKSamplesWidget::zoomFromControl(int x)
{
    // Linear mapping from position to zoom: 50 pixels in gives 0.2 + 0.5 × 99.8 = 50.1 pps.
    // Positions left of the control give the minimum, and changePps() clamps those beyond its
    // right end.
    const int fromLeft = std::max(0, x - zoomRect().left());
    changePps(m_minPps + fromLeft / double(kZoomWidthPx) * (m_maxPps - m_minPps));
}

void ZKSamplesWidget::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    const double trackS = duration();

    // Hit tests go in order: the zoom control first, then the overview strip, then the track
    // itself.
    if (zoomRect().contains(pos)) {
        m_zoomDragging = true;
        zoomFromControl(pos.x());
        return;
    }
    if (pos.y() > height() - m_stripHeightPx) {
        // Strip positions scale to the whole track. A time outside the view centres the view on
        // it, and the anchor keeps that time's distance from the offset for dragging.
        const double t = double(pos.x()) / width() * trackS;
        if (t < m_offsetS || t > m_offsetS + visibleSpan())
            setOffset(t - visibleSpan() * 0.5);
        m_overviewAnchorS = t - m_offsetS;
        return;
    }
    const double t = timeAt(pos.x());
    // Presses before 0 s or past the end are ignored, including right clicks.
    if (!(t > 0 && t < trackS))
        return;
    const Marker *under = markerUnder(pos.x());
    if (under && (event->buttons() & Qt::LeftButton)) {
        // Limits stay 1 s inside the track and 5 s from the neighbouring markers, but never move
        // past the marker's current time. With a neighbour at 20 s and the marker at 22 s, the
        // lower limit is min(22, 25) = 22. When no room is left between the limits, the drag does
        // not start.
        m_dragLowerS = 1.0;
        m_dragUpperS = trackS - 1.0;
        if (const Marker *before = markerBefore(under->time, false))
            m_dragLowerS = std::min(under->time, before->time + kMarkerMinGapS);
        if (const Marker *after = markerAfter(under->time, false))
            m_dragUpperS = std::max(under->time, after->time - kMarkerMinGapS);
        if (m_dragUpperS > m_dragLowerS)
            m_draggedMarker = under->name;
    } else if (!under && event->button() == Qt::LeftButton) {
        // Panning starts only on empty track and only for a press of the left button itself.
        m_panAnchorS = t;
    }
    if (event->buttons() & Qt::RightButton)
        emit rightClicked(t, under ? under->name : QString());
}

void ZKSamplesWidget::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    const int x = int(event->position().x());
    QString toolTipText;
    // Only one drag state is acted on, in this order; with none set, the move only updates the
    // cursor and tooltip.
    if (m_zoomDragging) {
        zoomFromControl(x);
    } else if (m_panAnchorS >= 0) {
        // Keeps the time grabbed at press under the pointer: offset = anchor − x / pps.
        setOffset(m_panAnchorS - x / m_pps);
    } else if (m_overviewAnchorS >= 0) {
        setOffset(double(x) / width() * duration() - m_overviewAnchorS);
    } else if (!m_draggedMarker.isEmpty()) {
        if (Marker *dragged = marker(m_draggedMarker))
            dragged->time = std::clamp(timeAt(x), m_dragLowerS, m_dragUpperS);
    } else if (markerUnder(x)) {
        setCursor(Qt::SizeHorCursor);
        toolTipText = tr("Right click to preview and fine tune this marker");
    } else {
        setCursor(Qt::ArrowCursor);
    }
    setToolTip(toolTipText);
    update();
}

void ZKSamplesWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Every drag state is reset on any button release.
    m_draggedMarker.clear();
    m_panAnchorS = -1.0;
    m_overviewAnchorS = -1.0;
    m_zoomDragging = false;
}

void ZKSamplesWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    const int x = int(event->position().x());
    const double t = timeAt(x);
    // Uses the same track bounds as a press, so double clicks outside the track emit nothing.
    if (!(t > 0 && t < duration()))
        return;
    const Marker *under = markerUnder(x);
    emit doubleClicked(t, under ? under->name : QString());
}

void ZKSamplesWidget::wheelEvent(QWheelEvent *event)
{
    const int x = int(event->position().x());
    const double t = timeAt(x);
    const int delta = event->angleDelta().y();
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // A negative delta moves the offset 50 / pps seconds earlier, and any other delta moves it
        // the same amount later, with setOffset() clamping.
        setOffset(delta < 0 ? m_offsetS - kWheelScrollPx / m_pps : m_offsetS + kWheelScrollPx / m_pps);
        event->accept();
        return;
    }
    // Only a changed zoom moves the view: the time under the pointer is in place otherwise.
    if (changePps(delta < 0 ? m_pps * 0.5 : m_pps * 2.0) && t > 0 && t < duration())
        setOffset(t - x / m_pps);
    event->accept();
}

void ZKSamplesWidget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    update();
}
