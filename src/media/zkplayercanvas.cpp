/*
 * Shows the player's current video picture in a widget, letterboxed and turned by the frame's
 * rotation, with the user's drawing, an overlay, status texts and a title band with a close button
 * painted over it. A timer drives refreshFrame(), which copies the player's current ring entry
 * into the widget's own image and asks for a repaint; scheduleNextTick() then times the next tick
 * to the next picture when pictures come faster than the regular interval. paintEvent() draws from
 * that copy and from m_imageRect, which updateImageRect() keeps in step with widget size, image
 * size, pixel aspect and rotation. Left-button drags become drawing points in coordinates
 * normalised to m_imageRect.
 */
#include "zkplayercanvas.h"

#include "zkdrawcontrol.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zksettings.h"
#include "zkvideodrawing.h"
#include "zkvideooverlaybase.h"
#include "zkvideoplayer.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The title band covers y 0 to 24 inclusive; the close button is 18 pixels square, 23 pixels from
// the right edge and 4 from the top.
constexpr int kTitleBandBottom = 24;
constexpr int kTitleMargin = 5;
constexpr int kSourceTagPadding = 4;
constexpr int kCloseButtonSize = 18;
constexpr int kCloseButtonRightOffset = 23;
constexpr int kCloseButtonTop = 4;
constexpr double kCloseButtonOpacity = 0.85;
// While the clear-frame button is held, each tick clears drawing from the position to 0.3 s ahead;
// no drawing is taken within 0.5 s of the video's end.
constexpr double kClearAheadSeconds = 0.3;
constexpr double kNoDrawingBeforeEndSeconds = 0.5;

// Centre of a rectangle with integer halving.
QPoint centreOf(const QRect &r)
{
    // Example: QRect(0, 0, 100, 100) has right 99, so the centre is (49, 49).
    return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
}

QRect centredOnOrigin(QRect r)
{
    // The paint rotates around the widget centre, so the target is expressed around the origin.
    r.moveCenter(QPoint(0, 0));
    return r;
}

} // namespace

ZKPlayerCanvas::ZKPlayerCanvas(QWidget *parent) : QWidget(parent)
{
    m_refreshTimer.setInterval(refreshIntervalMs);
    m_refreshTimer.setSingleShot(false);
    // Ticks timed to pictures due every 16 ms need millisecond accuracy.
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
    m_tickClock.start();
    connect(&m_refreshTimer, &QTimer::timeout, this, &ZKPlayerCanvas::onTimer);
    setMouseTracking(true);
    // Every paint first fills the whole widget, so Qt need not clear it beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_refreshTimer.start();
    m_image = m_placeholder;
}

ZKPlayerCanvas::~ZKPlayerCanvas() = default;

void ZKPlayerCanvas::setPlayer(ZKVideoPlayer *player)
{
    // Drops every connection from the old player to this widget before wiring the new one, so the
    // old player's signals no longer reach the canvas.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        connect(player, &ZKVideoDecoderBase::videoFinished, this, &ZKPlayerCanvas::onVideoFinished);
        connect(player, &ZKVideoDecoderBase::videoStarted, this, &ZKPlayerCanvas::onVideoStarted);
        connect(player, &ZKVideoDecoderBase::waitingOnData, this, &ZKPlayerCanvas::onWaitingOnData);
        connect(player, &ZKVideoDecoderBase::dataRetrieved, this, &ZKPlayerCanvas::onDataReady);
        connect(player, &ZKVideoDecoderBase::sourceChanged, this, &ZKPlayerCanvas::onVideoSourceChanged);
    }
    // The letterbox depends on whether the player has a source.
    updateImageRect();
}

void ZKPlayerCanvas::setDrawing(ZKVideoDrawing *drawing)
{
    if (m_drawing)
        disconnect(m_drawing, nullptr, this, nullptr);
    m_drawing = drawing;
    if (drawing)
        connect(drawing, &ZKVideoDrawing::changed, this, qOverload<>(&QWidget::update));
}

void ZKPlayerCanvas::setDrawControl(ZKDrawControl *drawControl)
{
    if (m_drawControl)
        disconnect(m_drawControl, nullptr, this, nullptr);
    m_drawControl = drawControl;
    if (drawControl) {
        connect(drawControl, &ZKDrawControl::clearAll, this, &ZKPlayerCanvas::onClearDrawingAll);
        connect(drawControl, &ZKDrawControl::clearCurrentFramePressed, this,
                &ZKPlayerCanvas::onClearDrawingFramePressed);
        connect(drawControl, &ZKDrawControl::clearCurrentFrameReleased, this,
                &ZKPlayerCanvas::onClearDrawingFrameReleased);
    }
}

void ZKPlayerCanvas::setOverlay(ZKVideoOverlayBase *overlay)
{
    m_overlay = overlay;
}

void ZKPlayerCanvas::setPlaceholderImage(const QImage &image)
{
    m_placeholder = image;
    // The placeholder replaces the picture only while no picture has been shown yet.
    if (m_image.width() == 0) {
        m_image = m_placeholder;
        m_showingPlaceholder = true;
        updateImageRect();
    }
}

void ZKPlayerCanvas::setOpacity(double opacity)
{
    m_opacity = opacity;
    // Below full opacity what lies behind the canvas shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, opacity >= 1.0);
    update();
}

QRect ZKPlayerCanvas::closeButtonRect() const
{
    // Without a pixmap the rect is empty, so no point counts as over the button.
    if (m_closeButtonPixmap.isNull())
        return QRect();
    return QRect(width() - kCloseButtonRightOffset, kCloseButtonTop, kCloseButtonSize, kCloseButtonSize);
}

bool ZKPlayerCanvas::playerHasSource() const
{
    if (!m_player)
        return false;
    const ZKVideoSource source = m_player->source();
    // Any of an id, a file or a URL counts as a source; without one the image rect is the whole
    // widget.
    return source.videoId != -1 || !source.file.isEmpty() || source.url.isValid();
}

bool ZKPlayerCanvas::isDrawingEnabled() const
{
    return m_drawControl && m_drawControl->isDrawingEnabled();
}

double ZKPlayerCanvas::playerPosition() const
{
    return m_player ? m_player->position() : 0.0;
}

void ZKPlayerCanvas::takePlaceholder()
{
    m_image = m_placeholder;
    m_showingPlaceholder = true;
}

void ZKPlayerCanvas::updateImageRect()
{
    const QRect widgetRect = rect();
    if (m_image.isNull() && !m_placeholder.isNull())
        takePlaceholder();
    if (!m_image.isNull() && playerHasSource()) {
        // Example: a 1920x1080 picture with pixel aspect 1 in an 800x600 widget has a = 1.78; 600
        // is not below 800 / 1.78 = 450, so the target is 800x450 centred at y 75. With a quarter
        // turn a becomes 0.56 and the target 337x600, already in its on-screen shape.
        double a = double(m_image.width()) / double(m_image.height()) * m_pixelAspect;
        // The placeholder is never turned.
        const int r = m_showingPlaceholder ? 0 : int(m_rotation);
        if (std::abs(r) == 90)
            a = 1.0 / a;
        const int w = widgetRect.width();
        const int h = widgetRect.height();
        QRect target;
        if (h < w / a)
            target = QRect(0, 0, int(a * h), h);
        else
            target = QRect(0, 0, w, int(w / a));
        target.moveCenter(centreOf(widgetRect));
        m_imageRect = target;
    } else {
        m_imageRect = widgetRect;
    }
}

void ZKPlayerCanvas::onTimer()
{
    refreshFrame();
    scheduleNextTick();
}

double ZKPlayerCanvas::screenRefreshRate() const
{
    const QScreen *s = screen();
    const double rate = s ? s->refreshRate() : 0.0;
    // A screen that reports no usable rate falls back to kFallbackRefreshRate.
    return std::isfinite(rate) && rate >= 1.0 ? rate : kFallbackRefreshRate;
}

void ZKPlayerCanvas::scheduleNextTick()
{
    int intervalMs = refreshIntervalMs;
    bool followPictures = false;
    if (m_player && m_player->isDecoding() && !m_player->isPaused() && !m_player->isBusy()) {
        // Ring time runs at wall-clock rate: ring seconds are wall seconds.
        const double next = m_player->nextVideoFrameClock();
        const double spacingMs = (next - m_lastFrameClock) * 1000.0;
        // Ticks follow the pictures only when pictures come closer together than the regular
        // interval; a spacing that is not finite keeps the regular ticks.
        if (std::isfinite(spacingMs) && spacingMs > 0.0 && spacingMs < refreshIntervalMs) {
            followPictures = true;
            const double nowMs = double(m_tickClock.nsecsElapsed()) / 1e6;
            const double frameMs = 1000.0 / screenRefreshRate();
            const double dueInMs = (next - m_player->clock()) * 1000.0;
            // m_nextFrameAtMs - frameMs is the screen refresh the last copy was allotted; waiting
            // for it paces copies to one per refresh. Example at 60 Hz: copies every 5 ms push
            // that mark 16.7 ms further each time, so allowedInMs turns positive and outweighs
            // dueInMs.
            const double allowedInMs = m_nextFrameAtMs - frameMs - nowMs;
            // Example: a picture due in 10.2 ms with allowedInMs 5 gives 11 ms; both negative
            // gives 0.
            intervalMs = int(std::ceil(std::clamp(std::max(dueInMs, allowedInMs), 0.0, double(refreshIntervalMs))));
        }
    }
    // The regular ticks keep their phase; picture ticks are timed one by one.
    if (followPictures || m_ticksFollowPictures)
        m_refreshTimer.start(intervalMs);
    // Remembering the mode lets the next call restart the timer once on leaving it, which restores
    // refreshIntervalMs; otherwise regular ticks are never restarted, since a restart would reset
    // their phase.
    m_ticksFollowPictures = followPictures;
}

void ZKPlayerCanvas::refreshFrame()
{
    if (!m_player)
        return;
    const ZKFrameRing::Entry *frame = m_player->currentVideoFrame();
    // Held clear-frame keeps clearing as playback moves on.
    if (m_clearFrameHeld && m_drawing) {
        const double p = m_player->position();
        m_drawing->clearFrame(p, p + kClearAheadSeconds);
    }
    // (0, 0) marks no brush preview. Without one there is nothing to repaint when not decoding, or
    // when paused with no frame to take; with one the canvas repaints so the preview follows the
    // pointer.
    if (m_cursor.position == QPointF(0.0, 0.0)) {
        if (!m_player->isDecoding() || (m_player->isPaused() && !frame))
            return;
    }
    if (m_player->isBusy())
        return;
    updateImageRect();
    if (frame) {
        // Frames decoded on the way to a requested position are never shown.
        if (m_player->speed() * frame->pts < m_player->seekPosition())
            return;
        m_rotation = frame->rotation;
        if (m_drawing) {
            // Under a quarter turn the drawing's aspect is height over width, matching the picture
            // as shown.
            const bool quarter = std::abs(int(m_rotation)) == 90;
            if (frame->width > 0 && frame->height > 0)
                m_drawing->setAspectRatio(quarter ? double(frame->height) / frame->width
                                                  : double(frame->width) / frame->height);
        }
        m_pixelAspect = frame->aspect;
        // The picture is wrapped only when the buffer holds stride * height bytes, so no line is
        // read beyond it.
        if (frame->data && frame->width > 0 && frame->height > 0 && frame->stride > 0
            && qint64(frame->stride) * frame->height <= frame->size) {
            const auto format = QImage::Format(frame->format);
            // This QImage refers to the entry's buffer without copying; paint uses only the copy
            // in m_image made below, never the ring entry.
            const QImage wrapped(frame->data.get(), frame->width, frame->height, frame->stride, format);
            if (wrapped.width() > 0) {
                // m_image is reallocated only when size or format changes; otherwise its memory is
                // reused each frame.
                if (m_image.size() != wrapped.size() || m_image.format() != format)
                    m_image = QImage(wrapped.size(), format);
                uchar *bits = m_image.bits(); // detaches from a shared placeholder
                // Equal strides allow one copy of the whole block; otherwise each line copies the
                // shorter of the two strides.
                if (m_image.bytesPerLine() == frame->stride) {
                    std::memcpy(bits, frame->data.get(), size_t(frame->stride) * size_t(frame->height));
                } else {
                    const size_t line = size_t(std::min<qsizetype>(m_image.bytesPerLine(), frame->stride));
                    for (int y = 0; y < frame->height; ++y)
                        std::memcpy(m_image.scanLine(y), wrapped.constScanLine(y), line);
                }
                m_showingPlaceholder = false;
                ++m_copiedFrames;
                m_lastFrameClock = frame->pts;
                const double nowMs = double(m_tickClock.nsecsElapsed()) / 1e6;
                // Advances the pacing mark by one screen refresh from now or from the previous
                // mark, whichever is later; scheduleNextTick() reads it.
                m_nextFrameAtMs = std::max(m_nextFrameAtMs, nowMs) + 1000.0 / screenRefreshRate();
                // Size, aspect or rotation may have changed with this frame.
                updateImageRect();
            }
        }
    }
    update();
}

void ZKPlayerCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect widgetRect = rect();
    // Counts the paints that show a newly copied frame, once per copy; repaints of the same frame
    // do not count.
    if (m_copiedFrames != m_copiedFramesPainted) {
        m_copiedFramesPainted = m_copiedFrames;
        ++m_paintedFrames;
    }
    // At zero opacity only black is painted, none of the layers.
    if (m_opacity == 0.0) {
        painter.fillRect(widgetRect, Qt::black);
        return;
    }
    painter.setOpacity(m_opacity);
    painter.fillRect(widgetRect, Qt::black);
    if (m_image.isNull() && !m_placeholder.isNull()) {
        takePlaceholder();
        updateImageRect();
    }

    if (!m_image.isNull() && playerHasSource()) {
        const double t = m_player->position();
        const int r = m_showingPlaceholder ? 0 : int(m_rotation);
        // m_imageRect already has the turned shape; for a quarter turn its width and height are
        // swapped back, so that after rotating the painter by -r about the widget centre the image
        // lands in m_imageRect.
        QRect target = centredOnOrigin(m_imageRect);
        if (std::abs(r) == 90)
            target = centredOnOrigin(QRect(0, 0, target.height(), target.width()));
        const QPoint centre = centreOf(widgetRect);
        painter.translate(centre.x(), centre.y());
        painter.rotate(-r);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setPen(Qt::white);
        painter.drawImage(target, m_image);
        // Drawing, texts and overlay below are placed in widget coordinates.
        painter.resetTransform();

        if (m_drawing) {
            painter.save();
            // save() and restore() keep the drawing's painter changes from reaching the texts.
            m_drawing->render(t, &painter, m_imageRect, m_cursor);
            painter.restore();
        }

        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setPen(Qt::white);

        // Opening takes precedence over Loading; Loading needs both the waiting flag and an active
        // decode.
        if (m_player->isOpening()) {
            painter.setFont(QFont(QStringLiteral("Arial"), 20));
            painter.drawText(widgetRect, Qt::AlignHCenter | Qt::AlignVCenter, tr("Opening video file..."));
        } else if (m_waitingOnData && m_player->isDecoding()) {
            painter.setFont(QFont(QStringLiteral("Arial"), 20));
            painter.drawText(widgetRect, Qt::AlignHCenter | Qt::AlignVCenter, tr("Loading..."));
        }

        const ZKVideoSource source = m_player->source();
        QString sourceLabel;
        if (!source.file.isEmpty())
            sourceLabel = tr("Local source");
        else if (source.url.isValid())
            sourceLabel = tr("Online source");
        // The settings colour and font apply to every text drawn after this.
        if (ZKSettings *settings = ZKSettings::instance()) {
            painter.setPen(settings->overlaySettings.color);
            QFont font = settings->overlaySettings.font;
            font.setPointSize(10);
            painter.setFont(font);
        }
        if (!sourceLabel.isEmpty()) {
            // The tag keeps a margin around its text.
            const int padY = kSourceTagPadding / 2;
            // With padding 4, padY is 2: the text box sits 2 pixels down and 4 from the right, and
            // the dark fill grows 4 pixels sideways and 2 up and down.
            const QRect textRect = painter.boundingRect(widgetRect.adjusted(0, padY, -kSourceTagPadding, 0),
                                                        Qt::AlignRight | Qt::AlignTop, sourceLabel);
            painter.fillRect(textRect.adjusted(-kSourceTagPadding, -padY, kSourceTagPadding, padY),
                             QColor(0, 0, 0, 150));
            painter.drawText(textRect, Qt::AlignRight | Qt::AlignTop, sourceLabel);
        }

        if (m_overlay) {
            const QRect area(0, m_imageRect.top(), width(), m_imageRect.bottom());
            painter.save();
            m_overlay->paint(t, &painter, area, m_player->duration());
            painter.restore();
        }

        if (m_drawing && isDrawingEnabled() && m_drawing->maximumPixelCount() != 0) {
            const qint64 count = m_drawing->pointCount();
            const qint64 maximum = m_drawing->maximumPixelCount();
            // Example: 2500 of 10000 points reads "Drawing space usage: 25.0%"; at or over the
            // maximum the red warning shows instead.
            if (count < maximum) {
                const QString text = tr("Drawing space usage: %1%")
                                         .arg(QString::number(double(count) / double(maximum) * 100.0, 'f', 1));
                const QRect box = painter.boundingRect(widgetRect, Qt::AlignLeft | Qt::AlignTop, text);
                painter.fillRect(box, QColor(0, 0, 0, 100));
                painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
            } else {
                const QString text = tr("Your drawing data reached its maximum size.\nDrawing will be disabled "
                                        "until you clear\nsome data using 'Clear Frame' or 'Clear All'");
                const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
                // The warning wraps within the widget less 100 pixels at the right.
                const QRect box = painter.boundingRect(widgetRect.adjusted(0, 0, -100, 0), flags, text);
                painter.fillRect(box, QColor(255, 0, 0, 100));
                painter.drawText(box, flags, text);
            }
        }
    }

    // The band and close button show only while the pointer is inside.
    if (m_pointerInside && (!m_title.isEmpty() || !m_closeButtonPixmap.isNull())) {
        const QRect band(QPoint(0, 0), QPoint(width() - 1, kTitleBandBottom));
        painter.fillRect(band, QColor(0, 0, 0, 150));
        if (!m_title.isEmpty())
            painter.drawText(band.adjusted(kTitleMargin, 0, -kTitleMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             m_title);
        if (!m_closeButtonPixmap.isNull()) {
            // Unhovered, the button is drawn at 0.85 opacity in place of m_opacity; hovered, at
            // m_opacity.
            if (!m_overCloseButton)
                painter.setOpacity(kCloseButtonOpacity);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawPixmap(closeButtonRect(), m_closeButtonPixmap);
        }
    }
}

void ZKPlayerCanvas::mousePressEvent(QMouseEvent *event)
{
    // The hover state is refreshed on press, so a press without a prior move still hits the
    // button.
    m_overCloseButton = closeButtonRect().contains(event->position().toPoint());
    // With drawing on, a press emits nothing; the release emits clicked() if no stroke was made.
    if (!isDrawingEnabled() && event->button() == Qt::LeftButton) {
        if (m_overCloseButton)
            emit closeButtonClicked();
        else
            emit clicked();
    }
    m_strokeMade = false;
    // The press point is the stroke's first point; it is added with the first
    // move, so that a click without a move stays a click.
    m_lastStrokePoint = QPointF(0.0, 0.0);
    m_strokePressPending = event->button() == Qt::LeftButton && isDrawingEnabled();
    m_strokePressPoint = event->position();
}

void ZKPlayerCanvas::mouseReleaseEvent(QMouseEvent *)
{
    m_lastStrokePoint = QPointF(0.0, 0.0);
    m_strokePressPending = false;
    if (isDrawingEnabled() && !m_strokeMade)
        emit clicked();
    // Also when drawing was switched off during the stroke: the history must not stay off.
    if (m_strokeMade) {
        ZKProjectHistory *history = ZKProjectHistory::instance();
        if (history && !history->isEnabled())
            history->setEnabled(true);
    }
}

void ZKPlayerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF p = event->position();
    // Repaints only when the hover state flips.
    const bool overClose = closeButtonRect().contains(p.toPoint());
    if (overClose != m_overCloseButton) {
        m_overCloseButton = overClose;
        update();
    }
    bool drawingOn = isDrawingEnabled() && m_drawing && m_player;
    const double t = playerPosition();
    // No drawing for a read-only drawing (reported on each move with the left button held), within
    // 0.5 s of the end, or when not decoding. Example: duration 60 at position 59.6 gives 60 <
    // 60.1, so no drawing.
    if (drawingOn && m_drawing->isReadOnly()) {
        drawingOn = false;
        if (event->buttons() & Qt::LeftButton)
            emit readOnlyDrawAttempted();
    } else if (drawingOn && (m_player->duration() < t + kNoDrawingBeforeEndSeconds || !m_player->isDecoding())) {
        drawingOn = false;
    }
    const int brushSize = m_drawControl ? m_drawControl->currentBrushSize() : 0;
    if (!drawingOn) {
        if (m_cursor.position != QPointF(0.0, 0.0)) {
            m_cursor.position = QPointF(0.0, 0.0);
            update(); // no stale brush preview on a paused picture
        }
        return;
    }
    // Pointer normalised to the image: with m_imageRect at (0, 75) sized 800x450, pointer (400,
    // 300) gives (0.5, 0.5).
    const QPointF q((p.x() - m_imageRect.left()) / double(m_imageRect.width()),
                    (p.y() - m_imageRect.top()) / double(m_imageRect.height()));
    m_cursor.position = q;
    m_cursor.brushSize = brushSize;

    if (event->buttons() & Qt::LeftButton) {
        // History recording stays off for the whole stroke and is switched back on at release.
        if (ZKProjectHistory *history = ZKProjectHistory::instance())
            history->setEnabled(false);
        m_strokeMade = true;
        const auto colour = quint8(m_drawControl->currentColor());
        const auto size = quint8(brushSize);
        QPointF last = m_lastStrokePoint;
        // On the first move of a stroke the segment starts at the press point, so the press point
        // itself is drawn.
        if (m_strokePressPending) {
            m_strokePressPending = false;
            const QPointF pressed((m_strokePressPoint.x() - m_imageRect.left()) / double(m_imageRect.width()),
                                  (m_strokePressPoint.y() - m_imageRect.top()) / double(m_imageRect.height()));
            // From the press point on; at the press point itself a single point.
            if (pressed != q)
                last = pressed;
        }
        // (0, 0) means no previous point: a single point is added at the current position.
        if (last == QPointF(0.0, 0.0)) {
            m_drawing->addPoint(t, float(q.x()), float(q.y()), colour, size);
        } else if (q == last) {
            m_drawing->addPoint(m_player->position(), float(q.x()), float(q.y()), colour, size);
        } else if (std::abs(q.y() - last.y()) < std::abs(q.x() - last.x())) {
            const QPointF s = q.x() < last.x() ? q : last;
            const QPointF e = q.x() < last.x() ? last : q;
            const double step = 1.0 / double(width());
            const double span = e.x() - s.x();
            for (int i = 0;; ++i) {
                const double u = i * step;
                if (u > span)
                    break;
                m_drawing->addPoint(m_player->position(), float(s.x() + u),
                                    float(s.y() + u * (e.y() - s.y()) / span), colour, size);
            }
        } else {
            const QPointF s = q.y() < last.y() ? q : last;
            const QPointF e = q.y() < last.y() ? last : q;
            // The same along y, in steps of 1/height().
            const double step = 1.0 / double(height());
            const double span = e.y() - s.y();
            for (int i = 0;; ++i) {
                const double u = i * step;
                if (u > span)
                    break;
                m_drawing->addPoint(m_player->position(), float(s.x() + u * (e.x() - s.x()) / span),
                                    float(s.y() + u), colour, size);
            }
        }
        m_lastStrokePoint = q;
    }
    // While paused, the move repaints at once so the brush and stroke follow the pointer.
    if (m_player->isPaused())
        update();
}

void ZKPlayerCanvas::enterEvent(QEnterEvent *)
{
    m_pointerInside = true;
    update();
}

void ZKPlayerCanvas::leaveEvent(QEvent *)
{
    // Leaving hides the brush preview.
    if (m_cursor.position != QPointF(0.0, 0.0))
        m_cursor.position = QPointF(0.0, 0.0);
    m_pointerInside = false;
    update();
}

void ZKPlayerCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateImageRect();
}

void ZKPlayerCanvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateImageRect();
}

void ZKPlayerCanvas::onVideoSourceChanged()
{
    // A new source shows the placeholder until its first frame is copied.
    takePlaceholder();
    updateImageRect();
    update();
}

void ZKPlayerCanvas::onVideoStarted()
{
    // While the player is busy the start and finish signals are ignored and the picture is kept.
    if (m_player && m_player->isBusy())
        return;
    m_waitingOnData = false;
    updateImageRect();
}

void ZKPlayerCanvas::onVideoFinished()
{
    if (m_player && m_player->isBusy())
        return;
    takePlaceholder();
    updateImageRect();
    update();
}

void ZKPlayerCanvas::onWaitingOnData()
{
    m_waitingOnData = true;
    update();
}

void ZKPlayerCanvas::onDataReady()
{
    m_waitingOnData = false;
}

void ZKPlayerCanvas::onClearDrawingAll()
{
    if (m_drawing)
        m_drawing->clearAll();
}

void ZKPlayerCanvas::onClearDrawingFramePressed()
{
    m_clearFrameHeld = true;
    // The current position is cleared on press; refreshFrame() keeps clearing ahead while the
    // button is held.
    if (m_drawing)
        m_drawing->clearFrame(playerPosition());
}

void ZKPlayerCanvas::onClearDrawingFrameReleased()
{
    m_clearFrameHeld = false;
    // Release ends the clearing and compacts the clear markers it left.
    if (m_drawing)
        m_drawing->compactClearMarkers();
}
