#include "kemainwindow.h"
#include "ui_kemainwindow.h"

#include "zkappinfo.h"
#include "zkaudioout.h"
#include "zkdialogpaths.h"
#include "zklogstream.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

// The project's media and the player: choosing, removing and dropping the
// media file, the audio outputs of the open media, seeking, the 100 ms update
// timer with its loop playback, and what the wait overlay does to playback.

void KEMainWindow::stopPlayer(int waitMs)
{
    if (!m_player.isRunning())
        return;
    m_player.stop();
    if (m_player.isRunning())
        m_player.wait(waitMs);
}

void KEMainWindow::restartPlayer()
{
    stopPlayer(5000);
    m_player.start(true);
}

void KEMainWindow::deleteAudioOutputs()
{
    qDeleteAll(m_audioOutputs);
    m_audioOutputs.clear();
}

void KEMainWindow::onOpenVideoTriggered()
{
    const QString filter = tr("Video files (%1);;Audio files (%2);;All files (*.*)")
                               .arg(filterPatterns(videoExtensions()), filterPatterns(audioExtensions()));
    const QString path = getOpenFilePath(this, QString(), QString(), filter);
    if (path.isEmpty())
        return;
    m_project.setVideoPath(path);
}

void KEMainWindow::onRemoveVideo()
{
    if (m_project.videoPath().isEmpty())
        return;
    m_project.setVideoPath(QString());
}

void KEMainWindow::onFileDroppedToPlayer(const QString &path)
{
    if (!QFileInfo(path).isFile() || m_project.onlineId() != -1)
        return;
    if (endsWithAny(path, videoExtensions())) {
        m_project.setVideoPath(path);
        return;
    }
    if (!endsWithAny(path, audioExtensions()))
        return;
    const ZKVideoSource source = m_player.source();
    const bool hasSource = !source.file.isEmpty() || source.url.isValid() || source.videoId != -1;
    if (hasSource) {
        // Dropped on open media: one more audio track of the media file.
        addAudioTrack(path);
        return;
    }
    m_project.setVideoPath(path);
}

void KEMainWindow::onPlayerInitFinished(int code)
{
    deleteAudioOutputs();
    if (code != 0)
        return;
    const int streams = m_player.openedAudioStreamCount();
    for (int i = 0; i < streams; ++i) {
        auto *output = new ZKAudioOut;
        output->setPlayer(&m_player);
        output->setStreamIndex(i);
        // Opened under the wait overlay, an output starts silent like the others.
        output->setSilenced(m_waitWidget.isActive());
        output->reopen();
        m_audioOutputs << output;
    }
}

void KEMainWindow::onPlaybackFinished()
{
    deleteAudioOutputs();
}

void KEMainWindow::onVideoStarted()
{
    m_project.state()->setMediaDuration(m_player.duration());
    // The timeline was disabled until now and could not hold the focus; when
    // no input of the window has it (or one hidden with the start page), the
    // timeline takes it, so that label hot keys code at once.
    const QWidget *focus = focusWidget();
    if (m_ui && m_ui->mw_timeline->isEnabled()
        && (!focus || focus->focusPolicy() == Qt::NoFocus || !focus->isVisible()))
        m_ui->mw_timeline->setFocus(Qt::OtherFocusReason);
}

void KEMainWindow::onOnlineVideoCompletelyCached(const QString &cachePath)
{
    m_waveforms.start(cachePath, 1000);
}

void KEMainWindow::onSeekRequested(double seconds)
{
    m_project.state()->setSeekPos(seconds);
}

void KEMainWindow::onSeekPosChanged()
{
    ZKProject::State *state = m_project.state();
    const double position = state->seekPos();
    if (position < 0.0)
        return;
    if (m_player.isLoopEnabled()) {
        const double loopStart = state->loopStart();
        const bool insideLoop = position > loopStart && position < loopStart + state->loopLength();
        if (!insideLoop) {
            // The loop moves to start at the position, but never so late that
            // it would end after the media, nor before its start.
            const double latest = state->mediaDuration() - state->loopLength();
            state->setLoopStart(std::max(0.0, std::min(position, latest)), false);
            emit state->changed();
        }
    }
    // The seek may wait for the player to open its run (after the end of
    // the media): a key handled meanwhile codes at the target already.
    if (!m_player.source().isEmpty())
        state->setCurrentPos(position);
    m_player.seekTo(position);
    showPlayerPosition();
}

void KEMainWindow::showPlayerPosition()
{
    // A seek asked for is the position from now on: coding, transcribing and
    // the timeline's cursor take it at once instead of at the next tick.
    ZKProject::State *state = m_project.state();
    const double position = m_player.isRunning() ? m_player.position() : 0.0;
    if (position != state->currentPos())
        state->setCurrentPos(position);
}

void KEMainWindow::autoHideMenuBar()
{
    QMenuBar *bar = menuBar();
    const QPoint cursor = QCursor::pos();
    if (cursor.y() < 2) {
        bar->show();
        return;
    }
    if (cursor.y() <= bar->height() || bar->childAt(bar->mapFromGlobal(cursor)))
        return;
    const QList<QAction *> entries = bar->actions();
    for (const QAction *entry : entries) {
        if (entry->menu() && entry->menu()->isVisible())
            return;
    }
    bar->hide();
}

void KEMainWindow::onUpdateTimer()
{
    if (isFullScreen())
        autoHideMenuBar();

    ZKProject::State *state = m_project.state();
    const double position = m_player.position();
    if (!m_player.isPaused()) {
        if (m_player.isRunning()) {
            m_player.setLoopEnabled(state->isLoopEnabled() && !state->isExportPlaybackActive());
            m_player.setLoopLength(state->loopLength());
            m_player.setLoopStart(state->loopStart());
            state->setCurrentPos(position, false);
        } else {
            state->setCurrentPos(0.0, false);
        }
        emit state->currentPosChanged();
        return;
    }

    if (position != state->currentPos())
        state->setCurrentPos(position);
    if (!state->isLoopEnabled()) {
        // Looping switched off while paused: the player no longer loops
        // either, also not at its first picture after the pause.
        m_player.setLoopEnabled(false);
        return;
    }
    if (m_player.loopStart() != state->loopStart())
        m_player.setLoopStart(state->loopStart());
    if (m_player.loopLength() != state->loopLength())
        m_player.setLoopLength(state->loopLength());
    const double current = state->currentPos();
    const double loopStart = state->loopStart();
    // A paused player is only moved while it has media to move in, and not
    // again while its last move is still under way.
    if ((current < loopStart || current > loopStart + state->loopLength()) && m_player.isRunning() &&
        !m_player.isBusy())
        m_player.seekTo(loopStart);
}

void KEMainWindow::startWait(const QString &text)
{
    m_waitWidget.start(text, this, true);
}

void KEMainWindow::stopWait()
{
    m_waitWidget.stop();
}

void KEMainWindow::onWaitStarted()
{
    for (ZKAudioOut *output : std::as_const(m_audioOutputs))
        output->setSilenced(true);
    // A start while the overlay is already up keeps what the first start
    // remembered: by now the player is paused by the overlay itself.
    if (!m_waitWidget.isActive()) {
        m_sourceBeforeWait = m_player.source();
        // A paused player that is seeking runs until the seek lands, then
        // pauses again: it counts as paused.
        m_pausedBeforeWait = m_player.isPaused() || m_player.isPausingAfterSeek();
    }
    if (m_player.isRunning())
        m_player.setPaused(true);
    if (m_ui)
        m_ui->mw_playerControl->setCanvasOpacity(0.0);
}

void KEMainWindow::onWaitFinished()
{
    if (m_ui)
        m_ui->mw_playerControl->setCanvasOpacity(1.0);
    if (m_player.isRunning() && m_player.source() == m_sourceBeforeWait)
        m_player.setPaused(m_pausedBeforeWait);
    for (ZKAudioOut *output : std::as_const(m_audioOutputs))
        output->setSilenced(false);
}
