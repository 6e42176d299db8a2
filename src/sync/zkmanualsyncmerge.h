#pragma once

#include "zkerror.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>

struct ZKSamples;

namespace Ui {
class ZKManualSyncMerge;
}

// "Adding audio track": merges the aligned samples into the media file as an
// extra audio stream, or in place of one of its audio streams, after a backup
// copy. A pool task copies the backup, exports the samples as WAV and runs
// ffmpeg into a temporary file beside the media file, which replaces the
// media file by rename only once it is complete; the media file is never
// written in place. Shows the step and ffmpeg's progress; can be cancelled.
class ZKManualSyncMerge : public QDialog
{
    Q_OBJECT

public:
    explicit ZKManualSyncMerge(QWidget *parent = nullptr);
    ~ZKManualSyncMerge() override;

    // The program the merge runs; empty means the default ffmpeg.
    void setProgramPath(const QString &path);

    // True when the stream was merged. streamToReplace and streamCount are
    // both -1 to add a stream, or k and n with 0 <= k < n to replace the
    // k-th of the file's n audio streams. The samples must stay unchanged
    // until it returns. Call once.
    bool run(const QString &primaryPath, const QString &backupPath, const ZKSamples &samples, int streamToReplace,
             int streamCount);
    // The work, on a thread of the global thread pool.
    ZK::Error mergeTask(const QString &primaryPath, const QString &backupPath, const ZKSamples *samples,
                        int streamToReplace, int streamCount);

    ZK::Error error() const { return m_error; }
    void setAction(const QString &action);
    QString action() const;
    void cancel();

    // The ffmpeg arguments of one attempt; empty for a stream pair that is neither form.
    static QStringList mergeArguments(const QString &backupPath, const QString &wavPath,
                                      const QStringList &options, const QString &outputPath, int streamToReplace,
                                      int streamCount);

signals:
    void actionChanged();
    void canceled();

public slots:
    void onActionChanged();
    void onFfmpegProgress(qreal fraction, quint64 remainingMs);
    void onMergeDone();

private:
    QString programPath() const;
    // Runs one ffmpeg attempt into outputPath; waits while processing this thread's events.
    ZK::Error runAttempt(const QStringList &arguments);

    QString m_action;
    mutable QMutex m_mutex;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{false};
    ZK::Error m_error;
    QFutureWatcher<ZK::Error> m_watcher;
    QString m_programPath;
    bool m_resultTaken = false;
    Ui::ZKManualSyncMerge *m_ui = nullptr;
};
