#pragma once

#include "pwffmpegwrapper.h"
#include "zkstreaminfo.h"
#include "zkwaitwidget.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>

namespace Ui {
class ZKAudioStreamsDlg;
}

// "Audio Tracks": lists the audio streams of one media file, removes the
// selected ones, and synchronises one audio stream of the file with another.
// Every change makes a backup copy in the video backup folder first. ffmpeg
// writes the new file beside the media file, which it replaces only once
// the run succeeded: the media file is never missing or half written.
class ZKAudioStreamsDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ZKAudioStreamsDlg(QWidget *parent = nullptr);
    ~ZKAudioStreamsDlg() override;

    // Shows the streams of the file and runs the dialog; modified() then
    // tells whether the file changed.
    void showForVideo(const QString &path);
    // Probes the file again and rebuilds the list.
    void refresh();

    bool modified() const { return m_modified; }
    QString videoPath() const { return m_videoPath; }
    // The backup made by the last removal.
    QString backupPath() const { return m_backupPath; }
    QList<ZKStreamInfo> streams() const { return m_streams; }
    bool isRemoving() const { return m_removing; }
    // The ffmpeg program of the removal and the synchronisation; empty for the default.
    void setProgramPath(const QString &path);
    PWFFmpegWrapper *runner() { return &m_runner; }

    // The arguments of one removal.
    static QStringList removalArguments(const QString &backupPath, const QList<int> &indexes, bool dropDataStreams,
                                        const QString &outputPath);

public slots:
    void updateButtons();
    void onRemoveClicked();
    void onSyncClicked();
    void onFfmpegFinished(PWFFmpegWrapper::ErrorCode code);
    void removeStreams();
    // Ignored while a removal runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString programPath() const;
    enum class Replacement { Done, OutputIncomplete, RenameFailed };
    // Checks the finished output and puts it in place of the media file.
    Replacement replaceMediaFile();
    // Drops what a failed removal left beside the media file and the backup.
    void discardAttempt();
    void endRemoval();

    PWFFmpegWrapper m_runner;
    ZKWaitWidget m_overlay;
    QString m_videoPath;
    QString m_backupPath;
    bool m_modified = false;
    QList<ZKStreamInfo> m_streams;
    bool m_dropDataStreams = false;
    Ui::ZKAudioStreamsDlg *m_ui = nullptr;

    bool m_removing = false;
    QString m_outputPath;
    QList<int> m_removedIndexes;
    QString m_programPath;
};
