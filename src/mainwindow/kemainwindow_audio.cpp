#include "kemainwindow.h"

#include "zkappinfo.h"
#include "zkaudiostreamsdlg.h"
#include "zkdialogpaths.h"
#include "zklogstream.h"
#include "zkmanualsyncdlg.h"
#include "zkmessagebox.h"
#include "zkutils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

// Audio tracks of the project's media file: adding an audio file as one more
// track (lined up with the media by the synchronisation dialog), editing the
// tracks, and the folder that keeps the media file as it was before.

namespace {

// How long the player and the waveform builder are given to stop.
constexpr int kStopWaitMs = 5000;
// The waveforms are built anew this long after the media file changed.
constexpr int kWaveformsRestartDelayMs = 100;

void showBackupFolderMissing()
{
    showMessage(KEMainWindow::tr("The video backup folder could not be created."), QString(), 2);
}

} // namespace

void KEMainWindow::onAddAudioTrackRequested(const QString &audioPath)
{
    addAudioTrack(audioPath);
}

void KEMainWindow::onAddAudioTrackRequested()
{
    addAudioTrack(QString());
}

void KEMainWindow::addAudioTrack(const QString &audioPath)
{
    if (m_project.videoId() != -1) {
        showMessage(tr("This feature is available only for local videos"));
        return;
    }
    if (!m_project.embeddedVideoPath().isEmpty()) {
        showMessage(tr("This feature is not available for embedded videos"));
        return;
    }

    const bool playerRan = m_player.isRunning();
    stopPlayer(kStopWaitMs);

    QString chosen = audioPath;
    if (chosen.isEmpty())
        chosen = getOpenFilePath(this, tr("Select Audio File"), QString(), filterPatterns(audioExtensions()));

    if (!chosen.isEmpty()) {
        const QString videoPath = m_project.videoPath();
        if (videoPath.isEmpty()) {
            // No media to add the track to: the audio file becomes the
            // project's media, and the refresh opens it.
            m_project.setVideoPath(chosen);
            return;
        }

        const QString backupFolder = videoBackupDir();
        if (backupFolder.isEmpty()) {
            // Without a backup the media file is not touched.
            showBackupFolderMissing();
        } else {
            const QFileInfo video(videoPath);
            const QString backupPath = QDir::toNativeSeparators(
                backupFolder + QLatin1Char('/') + video.baseName() + QLatin1Char('_')
                + QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd_hhmmss"))
                + QStringLiteral("__before_add_audio.") + video.suffix());
            ZKLOG(0) << "Add audio track:" << chosen << "to" << videoPath << "backup" << backupPath;

            ZKManualSyncDlg dialog(this);
            if (dialog.runForAudioFile(videoPath, chosen, backupPath)) {
                showMessageWithBackupFolder(tr("Audio track added.\nBackup of original video is saved to the backup "
                                               "folder,\nyou can open it using 'Tools/Open Backup Folder'"));
                restartWaveforms(videoPath);
            }
        }
    }

    if (playerRan)
        m_player.start(true);
}

void KEMainWindow::onRemoveAudioTrack()
{
    const bool playerRan = m_player.isRunning();
    stopPlayer(kStopWaitMs);

    const QString mediaPath = m_player.source().file;
    ZKAudioStreamsDlg dialog(this);
    dialog.showForVideo(mediaPath);
    if (dialog.modified())
        restartWaveforms(mediaPath);

    if (playerRan)
        m_player.start(true);
}

void KEMainWindow::restartWaveforms(const QString &mediaPath)
{
    // A run still reading the file as it was is dropped first: the builder
    // takes no new file while a run goes on.
    m_waveforms.clear();
    if (m_waveforms.isRunning())
        m_waveforms.wait(kStopWaitMs);
    if (!m_waveforms.start(mediaPath, kWaveformsRestartDelayMs))
        ZKLOG(0) << "Waveforms not restarted, a run still goes on:" << mediaPath;
}

void KEMainWindow::openBackupFolder()
{
    const QString folder = videoBackupDir();
    if (folder.isEmpty()) {
        showBackupFolderMissing();
        return;
    }
    showInFolder(folder + QLatin1Char('/'));
}
