#include "zkseekcontrol.h"

#include "ui_zkseekcontrol.h"
#include "zkappinfo.h"
#include "zkfileinterface.h"
#include "zkthumbnailwidget.h"
#include "zkutils.h"
#include "zkvideoplayer.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>

ZKSeekControl::ZKSeekControl(QWidget *parent)
    : QWidget(parent), m_thumbnailPopup(new ZKThumbnailWidget(nullptr)), m_ui(std::make_unique<Ui::ZKSeekControl>())
{
    m_ui->setupUi(this);
    qApp->installEventFilter(this);

    m_thumbnailPopup->setParent(this, Qt::ToolTip | Qt::FramelessWindowHint);
    m_thumbnailPopup->hide();
    m_thumbnailPopup->setFocusPolicy(Qt::NoFocus);
    m_thumbnailPopup->setWindowOpacity(0.85);

    m_thumbnailGenerator.setTimeStep(kThumbnailStepSeconds);
    // The pointer rests on one place at a time: what it has left need not be
    // made, and on a busy machine that work would only hold up its picture.
    m_thumbnailGenerator.setQueuePolicy(ZKThumbnailGenerator::QueuePolicy::NewestOnly);
    setMouseTracking(true);

    m_hideTimer.setInterval(kHideMs);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &ZKSeekControl::onThumbHideTimer);
    m_hoverTimer.setInterval(kHoverMs);
    m_hoverTimer.setSingleShot(true);
    connect(&m_hoverTimer, &QTimer::timeout, this, &ZKSeekControl::onThumbHoverTimer);
    connect(&m_thumbnailGenerator, &ZKThumbnailGenerator::thumbReady, this, &ZKSeekControl::onThumbnailReady);
    m_tickTimer.setInterval(kTickMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &ZKSeekControl::onTimer);
    m_tickTimer.start();
}

ZKSeekControl::~ZKSeekControl()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void ZKSeekControl::setPlayer(ZKVideoPlayer *player)
{
    m_player = player;
    update();
}

bool ZKSeekControl::isMediaOpen() const
{
    return m_player && m_player->isDecoding();
}

void ZKSeekControl::setPreviewSegments(const QList<ZKVideoSplitterSegment> &segments)
{
    m_tickTimer.stop();
    m_previewSegments = segments;
    m_previewTotalSeconds = 0.0;
    for (const ZKVideoSplitterSegment &segment : segments)
        m_previewTotalSeconds += segment.end - segment.start;
    m_previewIndex = -1;
    ++m_previewGeneration;
    // A tick that waits for a jump starts the timer again when it is done.
    if (!m_waitingForJump)
        m_tickTimer.start();
    update();
}

double ZKSeekControl::lengthSeconds() const
{
    if (isPreviewMode())
        return m_previewTotalSeconds;
    return m_player ? m_player->duration() : 0.0;
}

int ZKSeekControl::clipIndexAt(double seconds) const
{
    for (int i = 0; i < m_previewSegments.size(); ++i) {
        const ZKVideoSplitterSegment &segment = m_previewSegments.at(i);
        if (segment.start <= seconds && seconds <= segment.end)
            return i;
    }
    return -1;
}

double ZKSeekControl::displayPosition() const
{
    if (!m_player)
        return 0.0;
    const double position = m_player->position();
    if (!isPreviewMode())
        return position;
    double before = 0.0;
    for (const ZKVideoSplitterSegment &segment : m_previewSegments) {
        if (segment.start <= position && position <= segment.end)
            return before + (position - segment.start);
        before += segment.end - segment.start;
    }
    return 0.0;
}

double ZKSeekControl::timeAtX(const QPointF &point) const
{
    const int w = width();
    if (w <= 0)
        return 0.0;
    const double x = qBound(0.0, point.x(), double(w));
    const double t = lengthSeconds() * x / w;
    if (!isPreviewMode())
        return t;
    double accumulated = 0.0;
    for (const ZKVideoSplitterSegment &segment : m_previewSegments) {
        accumulated += segment.end - segment.start;
        if (t < accumulated)
            return segment.end + (t - accumulated);
    }
    return m_previewSegments.constLast().end;
}

void ZKSeekControl::seekAt(const QPointF &point)
{
    if (!m_player)
        return;
    const double t = timeAtX(point);
    // The clips are the preview's own business: nobody else is asked to seek.
    if (isPreviewMode())
        m_player->seekTo(t);
    else
        emit seekRequested(t);
}

void ZKSeekControl::mousePressEvent(QMouseEvent *event)
{
    m_dragging = true;
    seekAt(event->position());
}

void ZKSeekControl::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    m_dragging = false;
}

void ZKSeekControl::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        seekAt(event->position());
    // The picture is asked for only once the mouse has rested.
    m_hoverTimer.stop();
    m_hoverTimer.start();
    if (m_thumbnailPopup->isVisible())
        m_hideTimer.start();
}

void ZKSeekControl::onThumbHoverTimer()
{
    if (!m_player)
        return;
    const QPoint point = mapFromGlobal(QCursor::pos());
    const double t = timeAtX(point);
    QString path = m_player->source().file;
    // An online video: the picture comes from the part already downloaded.
    if (path.isEmpty() && m_player->fileType() == ZKFileInterface::OnlineFile)
        path = m_player->fileCachePath();
    if (path.isEmpty())
        return;
    m_thumbnailGenerator.setVideoFile(path);
    m_thumbnailGenerator.requestThumbnail(int(t), kThumbnailWidth, int(-m_player->displayRotation()));
}

void ZKSeekControl::onThumbnailReady(int time)
{
    if (!m_player)
        return;
    const ZKThumbnailGenerator::Entry *entry = m_thumbnailGenerator.cachedEntry(time);
    if (!entry || entry->image.width() == 0)
        return;
    const QPoint cursor = QCursor::pos();
    const QPoint point = mapFromGlobal(cursor);
    const int step = m_thumbnailGenerator.timeStep();
    const int rested = int(timeAtX(point)) / step * step;
    // Only while the mouse still rests over the same step.
    if (!rect().contains(point) || rested != time || !mayShowThumbnail())
        return;
    m_hideTimer.stop();
    m_thumbnailPopup->setImage(entry->image);
    m_thumbnailPopup->update();
    const QSize size = entry->image.size();
    const int barTop = mapToGlobal(QPoint(0, 0)).y();
    m_thumbnailPopup->setGeometry(QRect(QPoint(cursor.x(), barTop - size.height()), size));
    m_thumbnailPopup->show();
    m_thumbnailPopup->setUpdatesEnabled(true);
}

void ZKSeekControl::onThumbHideTimer()
{
    m_thumbnailPopup->hide();
}

void ZKSeekControl::hideThumbnail()
{
    m_hoverTimer.stop();
    m_hideTimer.stop();
    m_thumbnailPopup->hide();
}

bool ZKSeekControl::mayShowThumbnail() const
{
    const QWidget *own = window();
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != own)
        return false;
    const QWidget *active = QApplication::activeWindow();
    return !active || active == own;
}

void ZKSeekControl::onTimer()
{
    // A tick waiting for a jump processes events; no second tick runs inside it.
    if (m_waitingForJump)
        return;
    m_tickTimer.stop();
    if (!previewTick())
        return; // the bar was destroyed while it waited
    update();
    m_tickTimer.start();
}

bool ZKSeekControl::previewTick()
{
    // A seek made while paused lets the player run only up to its target,
    // where it pauses again: the player stays paused for the preview.
    if (!isPreviewMode() || !isMediaOpen() || m_player->isPaused() || m_player->isPausingAfterSeek())
        return true;
    const double position = m_player->position();
    int found = clipIndexAt(position);
    // Right after a jump the first picture of the clip may stand a frame
    // short of its start: that is the clip jumped to, not a way out of it.
    if (found == -1 && m_previewIndex >= 0 && m_previewIndex < m_previewSegments.size()) {
        const double start = m_previewSegments.at(m_previewIndex).start;
        if (position < start && position >= start - kJumpLandingSeconds)
            found = m_previewIndex;
    }
    if (found != -1) {
        // Also after a press into another clip, which then plays on from there.
        m_previewIndex = found;
        return true;
    }
    const int next = m_previewIndex + 1;
    if (next < m_previewSegments.size())
        return jumpTo(next);
    m_previewIndex = -1;
    m_player->stop();
    return true;
}

bool ZKSeekControl::jumpTo(int clipIndex)
{
    const double target = m_previewSegments.at(clipIndex).start;
    const quint64 generation = m_previewGeneration;
    const QPointer<ZKSeekControl> self(this);
    const QPointer<ZKVideoPlayer> player(m_player);
    m_waitingForJump = true;
    // The seek itself may wait in an event loop when it restarts the decoder.
    player->seekTo(target);

    QElapsedTimer clock;
    clock.start();
    const auto waiting = [&] {
        return self && player && self->m_previewGeneration == generation && player->isDecoding()
               && !player->isStopFlagRaised()
               && (player->isBusy() || qAbs(player->position() - target) > kJumpLandingSeconds)
               && clock.elapsed() < kJumpWaitMs;
    };
    if (waiting()) {
        // Wakes the wait below while no other event comes.
        QTimer poll;
        poll.start(kJumpPollMs);
        while (waiting())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (!self)
        return false;
    m_waitingForJump = false;
    // A new clip list replaced the one this jump belonged to.
    if (m_previewGeneration == generation)
        m_previewIndex = clipIndex;
    return true;
}

bool ZKSeekControl::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationDeactivate:
        m_thumbnailPopup->hide();
        break;
    case QEvent::WindowDeactivate:
    case QEvent::WindowBlocked:
        // Another window took the activation, or a modal dialog opened over
        // the bar's window.
        if (watched == window())
            hideThumbnail();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ZKSeekControl::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    hideThumbnail();
}

void ZKSeekControl::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_thumbnailPopup->hide();
}

void ZKSeekControl::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::TextAntialiasing);
    const int w = width();
    const int h = height();
    const int innerWidth = w - 2;
    const bool enabled = isEnabled();

    if (enabled) {
        painter.fillRect(rect(), Qt::black);
    } else {
        painter.fillRect(rect(), Qt::darkGray);
        painter.setPen(Qt::lightGray);
        painter.drawText(rect(), Qt::AlignCenter, tr("Movie Builder Preview"));
    }
    // All four sides inside the bar.
    painter.setPen(Qt::white);
    painter.drawRect(QRect(0, 0, w - 1, h - 1));

    if (!isMediaOpen())
        return;
    const double length = lengthSeconds();
    const double position = displayPosition();

    // Without a length there is nothing to fill.
    if (enabled && length > 0.0) {
        const int f = qBound(0, int(position * innerWidth / length), innerWidth);
        painter.fillRect(QRect(1, 1, f, h - 2), Qt::blue);
    }

    QRect textRect = rect();
    if (!isPreviewMode() && m_player->fileType() == ZKFileInterface::OnlineFile) {
        const QList<ZKByteRange> ranges = m_player->segments();
        if (!ranges.isEmpty()) {
            textRect.setTop(textRect.top() + 5);
            const qint64 first = m_player->firstPacketPosition();
            const qint64 size = m_player->fileSize();
            // Byte positions before the first packet stand for no time; a
            // source no larger than that offset has nothing to show.
            if (first != -1 && size > first) {
                const double span = double(size - first);
                for (const ZKByteRange &range : ranges) {
                    const int x0 = int(1 + double(range.start - first) / span * innerWidth);
                    const int x1 = int(innerWidth * (double(range.end - first) / span));
                    if (x1 > x0)
                        painter.fillRect(QRect(QPoint(x0, 0), QPoint(x1 - 1, 3)), Qt::yellow);
                }
            }
        }
    }

    if (!enabled)
        return;
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    if (uiScale() == 1.0)
        font.setWeight(QFont::Bold);
    painter.setFont(font);
    QString text = formatTime(position, true);
    if (length > 0.0)
        text += QStringLiteral(" / ") + formatTime(length, true);
    painter.setPen(Qt::white);
    painter.setOpacity(0.8);
    painter.drawText(textRect, Qt::AlignCenter, text);
}
