/*
 * Implements the player frame that ties a video canvas, seek bar, speed and volume controls and a
 * play/pause button to one ZKVideoPlayer. setPlayer() hands the player to the canvas and seek bar
 * and connects its state, error and source signals. onPlaybackSourceChanged() shows or hides the
 * row by whether the player has media, and onPlayerStateChanged() copies the icon, speed and
 * per-stream volumes into the controls. User actions go the other way, through onToggleClicked(),
 * onVolumeChanged(), onSpeedChanged() and the step slots, into calls on the player. Without media
 * it paints a dimmed logo with a drop hint and accepts dropped media files.
 */
#include "zkplayercontrol.h"

#include "zkdrawcontrol.h"
#include "zkvideodrawing.h"

#include "ui_zkplayercontrol.h"
#include "zkappinfo.h"
#include "zkmessagebox.h"
#include "zkplayercanvas.h"
#include "zkseekcontrol.h"
#include "zkspeedcontrol.h"
#include "zkvideoplayer.h"
#include "zkvolumecontrol.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>


ZKPlayerControl::ZKPlayerControl(QWidget *parent)
    : ZKGlobalKeyHandler(parent), m_ui(std::make_unique<Ui::ZKPlayerControl>())
{
    m_ui->setupUi(this);
    m_controlsEnabled = true;
    setAcceptDrops(true);
    setAutoFillBackground(true);

    connect(m_ui->btn_pause, &QToolButton::clicked, this, &ZKPlayerControl::onToggleClicked);
    connect(m_ui->mw_speed, &ZKSpeedControl::speedChanged, this, &ZKPlayerControl::onSpeedChanged);
    connect(m_ui->mw_volume, &ZKVolumeControl::volumeChanged, this, &ZKPlayerControl::onVolumeChanged);
    // A click on the picture toggles playback just like the button.
    connect(m_ui->mw_canvas, &ZKPlayerCanvas::clicked, this, &ZKPlayerControl::onToggleClicked);
    connect(m_ui->mw_canvas, &ZKPlayerCanvas::closeButtonClicked, this, &ZKPlayerControl::closeButtonClicked);
    connect(m_ui->mw_seek, &ZKSeekControl::seekRequested, this, &ZKPlayerControl::seekRequested);
    connect(m_ui->mw_canvas, &ZKPlayerCanvas::readOnlyDrawAttempted, this, &ZKPlayerControl::readOnlyDrawAttempted);

    buildPlaceholder();

    const double scale = uiScale();
    // Every size comes from the seek bar's designed height times uiScale(): e.g. 20 px at scale
    // 1.5 gives 30 px rows, a 30 x 30 button and 60 x 30 speed and volume buttons.
    const int rowHeight = int(m_ui->mw_seek->minimumHeight() * scale);
    m_ui->mw_seek->setMinimumHeight(rowHeight);
    const QSize iconSize = m_ui->btn_pause->iconSize();
    m_ui->btn_pause->setIconSize(QSize(qRound(iconSize.width() * scale), qRound(iconSize.height() * scale)));
    m_ui->btn_pause->setFixedSize(rowHeight, rowHeight);
    m_ui->mw_speed->setFixedSize(2 * rowHeight, rowHeight);
    m_ui->mw_volume->setFixedSize(2 * rowHeight, rowHeight);

    // Without a player only the black background shows.
    setRowVisible(false, false);
}

ZKPlayerControl::~ZKPlayerControl() = default;

void ZKPlayerControl::buildPlaceholder()
{
    // A fixed 640 x 360 black picture with the logo at 40% opacity fitted into 90% of it; e.g. a
    // 1000 x 500 logo fits the 576 x 324 box as 576 x 288, placed at (32, 36).
    m_placeholder = QImage(640, 360, QImage::Format_RGB888);
    m_placeholder.fill(Qt::black);
    const QPixmap logo = appLogoPixmap();
    if (!logo.isNull()) {
        const QSize box(qRound(m_placeholder.width() * 0.9), qRound(m_placeholder.height() * 0.9));
        const QSize fitted = logo.size().scaled(box, Qt::KeepAspectRatio);
        const QRect target(QPoint((m_placeholder.width() - fitted.width()) / 2,
                                  (m_placeholder.height() - fitted.height()) / 2),
                           fitted);
        QPainter painter(&m_placeholder);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(0.4);
        painter.drawPixmap(target, logo, logo.rect());
    }
    // The canvas gets the same picture that paintEvent() draws here.
    m_ui->mw_canvas->setPlaceholderImage(m_placeholder);
}

ZKPlayerCanvas *ZKPlayerControl::canvas() const
{
    return m_ui->mw_canvas;
}

ZKSeekControl *ZKPlayerControl::seekControl() const
{
    return m_ui->mw_seek;
}

ZKVolumeControl *ZKPlayerControl::volumeControl() const
{
    return m_ui->mw_volume;
}

ZKSpeedControl *ZKPlayerControl::speedControl() const
{
    return m_ui->mw_speed;
}

QToolButton *ZKPlayerControl::pauseButton() const
{
    return m_ui->btn_pause;
}

void ZKPlayerControl::setPlayer(ZKVideoPlayer *player)
{
    // Drops every connection from the previous player to this widget, so it no longer drives the
    // controls.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    m_ui->mw_canvas->setPlayer(player);
    m_ui->mw_seek->setPlayer(player);
    // With no player, canvas and row hide, and paintEvent() fills only black because m_player is
    // null.
    if (!player) {
        setRowVisible(false, false);
        update();
        return;
    }
    connect(player, &ZKVideoPlayer::stateChanged, this, &ZKPlayerControl::onPlayerStateChanged);
    // Run starts, run ends and the end of the player's thread all refresh the icon and controls,
    // not only explicit state changes.
    connect(player, &ZKVideoDecoderBase::videoStarted, this, &ZKPlayerControl::onPlayerStateChanged);
    connect(player, &ZKVideoDecoderBase::videoFinished, this, &ZKPlayerControl::onPlayerStateChanged);
    connect(player, &QThread::finished, this, &ZKPlayerControl::onPlayerStateChanged);
    connect(player, &ZKVideoDecoderBase::errorRaised, this, &ZKPlayerControl::onPlaybackErrorRaised);
    connect(player, &ZKVideoDecoderBase::sourceChanged, this, &ZKPlayerControl::onPlaybackSourceChanged);
    // Called directly, so the row matches the new player's current source at once.
    onPlaybackSourceChanged();
}

void ZKPlayerControl::setDrawControl(ZKDrawControl *drawControl)
{
    m_ui->mw_canvas->setDrawControl(drawControl);
}

void ZKPlayerControl::setDrawing(ZKVideoDrawing *drawing)
{
    m_ui->mw_canvas->setDrawing(drawing);
}

void ZKPlayerControl::setOverlay(ZKVideoOverlayBase *overlay)
{
    m_ui->mw_canvas->setOverlay(overlay);
}

void ZKPlayerControl::setCanvasTitle(const QString &title)
{
    m_ui->mw_canvas->setTitle(title);
}

void ZKPlayerControl::setCanvasCloseButtonPixmap(const QPixmap &pixmap)
{
    m_ui->mw_canvas->setCloseButtonPixmap(pixmap);
}

void ZKPlayerControl::setPreviewSegments(const QList<ZKVideoSplitterSegment> &segments)
{
    m_ui->mw_seek->setPreviewSegments(segments);
}

void ZKPlayerControl::setControlsEnabled(bool enabled)
{
    m_controlsEnabled = enabled;
    m_ui->mw_seek->setEnabled(enabled);
    // The button belongs to media that is shown: without a source it stays hidden.
    m_ui->btn_pause->setVisible(enabled && playerHasSource());
}

void ZKPlayerControl::setCanvasOpacity(double opacity)
{
    // Exactly 0 fixes the width at 0; any other value only lifts the maximum width again.
    if (opacity == 0.0)
        m_ui->mw_canvas->setFixedWidth(0);
    else
        m_ui->mw_canvas->setMaximumWidth(QWIDGETSIZE_MAX);
    m_ui->mw_canvas->setOpacity(opacity);
}

bool ZKPlayerControl::playerHasSource() const
{
    if (!m_player)
        return false;
    const ZKVideoSource source = m_player->source();
    // Any one of a valid URL, a file name or a video id other than -1 counts as media.
    return source.url.isValid() || !source.file.isEmpty() || source.videoId != -1;
}

void ZKPlayerControl::setRowVisible(bool canvasAndRow, bool pauseButton)
{
    m_ui->mw_seek->setVisible(canvasAndRow);
    m_ui->mw_speed->setVisible(canvasAndRow);
    m_ui->mw_volume->setVisible(canvasAndRow);
    m_ui->mw_canvas->setVisible(canvasAndRow);
    m_ui->btn_pause->setVisible(pauseButton);
}

void ZKPlayerControl::onPlaybackSourceChanged()
{
    if (!m_player)
        return;
    const bool hasSource = playerHasSource();
    // The button also needs enabled controls, matching setControlsEnabled().
    setRowVisible(hasSource, hasSource && m_controlsEnabled);
    // The next state change sets the real count.
    m_ui->mw_volume->setStreamCount(0);
    update();
}

void ZKPlayerControl::onPlayerStateChanged()
{
    // States reported while the player is opening are skipped; a later signal refreshes the
    // controls.
    if (!m_player || m_player->isOpening())
        return;

    // Playing means the thread runs and is not paused, so a finished or never-started run shows
    // the play icon.
    const bool playing = m_player->isRunning() && !m_player->isPaused();
    const QPixmap icon(playing ? QStringLiteral(":/media-pause.png") : QStringLiteral(":/media-play.png"));
    if (!icon.isNull())
        m_ui->btn_pause->setIcon(QIcon(icon.scaledToHeight(int(12 * uiScale()), Qt::SmoothTransformation)));

    m_ui->mw_speed->popup()->setSpeed(m_player->speed());

    {
        ZKVolumeControl *volume = m_ui->mw_volume;
        ZKVolumePopup *popup = volume->popup();
        // The volume control's signals are blocked while its popup is filled from the player, so
        // its volumeChanged does not reach onVolumeChanged() once per copied value; that slot runs
        // once at the end instead.
        const QSignalBlocker blocker(volume);
        const int count = m_player->openedAudioStreamCount();
        for (int i = 0; i < count; ++i)
            popup->setVolume(i, m_player->volume(i));
        volume->update();
        // On a new stream count, only the first stream is enabled: going from 0 to 3 enables
        // stream 0 and disables 1 and 2. The volumes are copied again after setStreamCount().
        if (count != volume->streamCount()) {
            volume->setStreamCount(count);
            for (int i = 0; i < count; ++i)
                popup->setAudioEnabled(i, i == 0);
            for (int i = 0; i < count; ++i)
                popup->setVolume(i, m_player->volume(i));
        }
    }
    // Pushes the popup's values back, which touches only the streams whose volume differs.
    onVolumeChanged();
}

void ZKPlayerControl::onVolumeChanged()
{
    if (!m_player)
        return;
    const ZKVolumePopup *popup = m_ui->mw_volume->popup();
    const int count = m_player->openedAudioStreamCount();
    for (int i = 0; i < count; ++i) {
        const double wanted = popup->volume(i);
        // Exact comparison: a stream is set only when the popup holds a different value.
        if (wanted != m_player->volume(i))
            m_player->setVolume(i, wanted);
    }
}

void ZKPlayerControl::onSpeedChanged(double speed)
{
    // Values from the speed control go through unclamped; only speedUp() and speedDown() keep 0.5
    // to 2.0.
    if (m_player)
        m_player->setSpeed(speed);
}

// togglePlayback() and clicks on the canvas take this same path.
void ZKPlayerControl::onToggleClicked()
{
    // Without media a decoder would only report that it has nothing to open.
    if (!m_controlsEnabled || !playerHasSource())
        return;
    // A run that has played out the end may still be closing its output:
    // playing again starts over, as after a run that has gone. While it
    // still plays out its last pictures (the input is read to its end, the
    // rings are not) the video is playing: a pause holds it there.
    if (!m_player->isRunning() || m_player->hasPlayedOut())
        m_player->seek(0.0, true);
    else
        m_player->setPaused(!m_player->isPaused());
}

void ZKPlayerControl::togglePlayback()
{
    onToggleClicked();
}

void ZKPlayerControl::onPlaybackErrorRaised()
{
    if (!m_player)
        return;
    // The text is the translated prefix, a line break and the player's last error message.
    showMessage(tr("Playback error:") + QLatin1Char('\n') + m_player->lastError().message, QString(), 1);
}

void ZKPlayerControl::stepVolume(double step)
{
    ZKVolumeControl *volume = m_ui->mw_volume;
    // Each enabled stream moves by step, e.g. 0.5 with step 0.1 becomes 0.6; disabled streams keep
    // their volume.
    for (int i = 0; i < volume->streamCount(); ++i) {
        if (volume->isAudioEnabled(i))
            volume->setVolume(i, volume->volume(i) + step);
    }
}

void ZKPlayerControl::volumeUp()
{
    stepVolume(kVolumeStep);
}

void ZKPlayerControl::volumeDown()
{
    stepVolume(-kVolumeStep);
}

void ZKPlayerControl::seekForward()
{
    // Goes straight to the player by 5 s, not through seekRequested like the seek bar.
    if (m_player)
        m_player->seekTo(m_player->position() + kSeekStepSeconds);
}

void ZKPlayerControl::seekBackward()
{
    if (m_player)
        m_player->seekTo(m_player->position() - kSeekStepSeconds);
}

void ZKPlayerControl::speedUp()
{
    // E.g. 1.95 + 0.1 = 2.05 is cut to 2.0; speedDown() from 0.55 stops at 0.5.
    if (m_player)
        m_player->setSpeed(qMin(m_player->speed() + kSpeedStep, kMaximumSpeed));
}

void ZKPlayerControl::speedDown()
{
    if (m_player)
        m_player->setSpeed(qMax(m_player->speed() - kSpeedStep, kMinimumSpeed));
}

void ZKPlayerControl::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // With no player, or with a player that has media (the canvas then shows), only black is
    // painted; the hint needs a player without media.
    if (!m_player || playerHasSource())
        return;
    // The placeholder is fitted keeping its shape and centred; e.g. a 1000 x 400 widget draws it
    // as 711 x 400 at x = 144.
    const QSize fitted = m_placeholder.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_placeholder);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(20);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, tr("Drag in Video, Audio,\nor\nDouble-Click to Browse"));
}

void ZKPlayerControl::mousePressEvent(QMouseEvent *event)
{
    // buttons() holds the buttons down during the press; the event still goes on to the base
    // class.
    if (m_player && !playerHasSource() && (event->buttons() & Qt::LeftButton))
        emit emptyPlayerClicked();
    ZKGlobalKeyHandler::mousePressEvent(event);
}

QString ZKPlayerControl::droppedMediaPath(const QList<QUrl> &urls)
{
    const QStringList endings = videoExtensions() + audioExtensions();
    for (const QUrl &url : urls) {
        QString path = url.toLocalFile();
        // URLs that are not local files give an empty path and are skipped.
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        // The link's target replaces the path before the ending is checked, so the target's ending
        // decides.
        if (info.isSymLink())
            path = info.symLinkTarget();
        // The first URL with a listed ending wins; later ones are not looked at.
        if (endsWithAny(path, endings))
            return path;
    }
    return QString();
}

void ZKPlayerControl::dragEnterEvent(QDragEnterEvent *event)
{
    const QString path = event->mimeData() ? droppedMediaPath(event->mimeData()->urls()) : QString();
    // Ignoring drags without usable media makes the drop unavailable over the player.
    if (path.isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void ZKPlayerControl::dropEvent(QDropEvent *event)
{
    const QString path = event->mimeData() ? droppedMediaPath(event->mimeData()->urls()) : QString();
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The widget only reports the path; opening it is left to whoever handles fileDropped.
    emit fileDropped(path);
}
