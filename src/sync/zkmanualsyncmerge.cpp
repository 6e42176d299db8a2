/*
 * Merges a synchronised track into a media file on a pool thread while this modal dialog shows the
 * current step and ffmpeg's progress. run() starts mergeTask through QtConcurrent and then runs
 * the dialog's event loop. The task copies the media file to the backup, writes the samples to a
 * temporary WAV and has ffmpeg combine the two into a hidden file beside the media file. It checks
 * the output's audio stream count and renames the output over the media file. The task reaches the
 * dialog only through the atomic m_cancel flag, the mutex-guarded action text and queued signals;
 * onMergeDone takes its result.
 */
#include "zkmanualsyncmerge.h"

#include "pwffmpegwrapper.h"
#include "ui_zkmanualsyncmerge.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zksamples.h"
#include "zkstreaminfo.h"
#include "zktempfiles.h"
#include "zkutils.h"
#include "zkvideodecoderbase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTemporaryFile>
#include <QThread>
#include <QtConcurrent>

#include <cstdio>
#include <unistd.h>

namespace {

const int kPollMs = 100;

// Returns -1 when probing fails, so callers can tell an unreadable file from one without audio.
int audioStreamCount(const QString &path)
{
    QList<ZKStreamInfo> streams;
    if (!ZKVideoDecoderBase::probeStreams(path, streams))
        return -1;
    int count = 0;
    for (const ZKStreamInfo &stream : std::as_const(streams)) {
        if (stream.type == ZKStreamInfo::Audio)
            ++count;
    }
    return count;
}

// Writes the file's data to the disk, so that a rename cannot put an
// incomplete file in place.
} // namespace

// Both connections are queued, so setAction called on the pool thread updates the labels on the
// dialog's thread, and onMergeDone runs later from the exec() loop.
ZKManualSyncMerge::ZKManualSyncMerge(QWidget *parent) : QDialog(parent), m_ui(new Ui::ZKManualSyncMerge)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Adding audio track"));
    connect(m_ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &ZKManualSyncMerge::actionChanged, this, &ZKManualSyncMerge::onActionChanged, Qt::QueuedConnection);
    connect(&m_watcher, &QFutureWatcher<ZK::Error>::finished, this, &ZKManualSyncMerge::onMergeDone,
            Qt::QueuedConnection);
}

// Slots are cut off first, then the task is cancelled and awaited, because it uses this object's
// members.
ZKManualSyncMerge::~ZKManualSyncMerge()
{
    m_watcher.disconnect(this);
    m_cancel.store(true);
    m_watcher.waitForFinished();
    delete m_ui;
}

void ZKManualSyncMerge::setProgramPath(const QString &path)
{
    m_programPath = path;
}

QString ZKManualSyncMerge::programPath() const
{
    // An empty stored path falls back to ffmpegPath().
    return m_programPath.isEmpty() ? ffmpegPath() : m_programPath;
}

// The task keeps a pointer to samples, so they must outlive the task; every path through run waits
// for the task's end before returning.
bool ZKManualSyncMerge::run(const QString &primaryPath, const QString &backupPath, const ZKSamples &samples,
                            int streamToReplace, int streamCount)
{
    m_cancel.store(false);
    m_resultTaken = false;
    m_watcher.setFuture(QtConcurrent::run(&ZKManualSyncMerge::mergeTask, this, primaryPath, backupPath, &samples,
                                          streamToReplace, streamCount));
    // exec ends through onMergeDone's accept or reject, or through the cancel button's reject,
    // which leaves m_resultTaken false.
    exec();
    if (!m_resultTaken) {
        // Closed while the task runs: cancel it, wait for its end, and take
        // its own result (it may have finished just before the close).
        m_error = ZK::Error(tr("Canceled by the user"), 1);
        cancel();
        // Events are processed while waiting so that queued action and progress updates still
        // reach the dialog.
        while (!m_watcher.isFinished()) {
            QThread::msleep(kPollMs);
            QCoreApplication::processEvents();
        }
        if (m_watcher.future().resultCount() > 0)
            m_error = m_watcher.result();
    }
    // Drops a still-queued finished signal so that onMergeDone cannot accept or reject after exec
    // has ended.
    m_watcher.disconnect(this);
    return m_error.isOk();
}

// Runs on the pool thread: the text is guarded by m_mutex, and the queued signal makes
// onActionChanged read it back on the dialog's thread.
void ZKManualSyncMerge::setAction(const QString &action)
{
    {
        QMutexLocker locker(&m_mutex);
        m_action = action;
    }
    emit actionChanged();
}

QString ZKManualSyncMerge::action() const
{
    QMutexLocker locker(&m_mutex);
    return m_action;
}

void ZKManualSyncMerge::cancel()
{
    m_cancel.store(true);
    emit canceled();
}

void ZKManualSyncMerge::onActionChanged()
{
    m_ui->pb_progress->setValue(0);
    m_ui->la_action->setText(action());
}

// A fraction of 0.42 shows as 42.
void ZKManualSyncMerge::onFfmpegProgress(qreal fraction, quint64 remainingMs)
{
    Q_UNUSED(remainingMs)
    m_ui->pb_progress->setRange(0, 100);
    m_ui->pb_progress->setValue(int(fraction * 100));
}

void ZKManualSyncMerge::onMergeDone()
{
    m_resultTaken = true;
    m_error = m_watcher.result();
    // Once cancel was set the dialog is rejected whatever the task returned, while m_error keeps
    // the task's own result.
    if (m_cancel.load()) {
        reject();
    } else if (m_error.isOk()) {
        accept();
    } else {
        hide();
        showError(tr("Failed to add audio stream"), m_error, QString(), 2);
        reject();
    }
}

// Input 0 is the backup copy and input 1 the WAV. Adding (-1, -1) maps all of 0 plus 1. Replacing
// maps all of 0, removes its audio and re-adds the audio streams in order with the WAV at the
// chosen index. With streamCount 3 and streamToReplace 1 that gives 0:a:0, 1:a, 0:a:2. Any other
// pair yields an empty list.
QStringList ZKManualSyncMerge::mergeArguments(const QString &backupPath, const QString &wavPath,
                                              const QStringList &options, const QString &outputPath,
                                              int streamToReplace, int streamCount)
{
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-i"), PWFFmpegWrapper::fileArgument(backupPath),
                          QStringLiteral("-i"), PWFFmpegWrapper::fileArgument(wavPath)};
    if (streamToReplace == -1 && streamCount == -1) {
        arguments << QStringLiteral("-map") << QStringLiteral("0") << QStringLiteral("-map") << QStringLiteral("1");
    } else if (streamToReplace >= 0 && streamToReplace < streamCount) {
        arguments << QStringLiteral("-map") << QStringLiteral("0") << QStringLiteral("-map") << QStringLiteral("-0:a");
        for (int i = 0; i < streamCount; ++i) {
            arguments << QStringLiteral("-map")
                      << (i == streamToReplace ? QStringLiteral("1:a") : QStringLiteral("0:a:%1").arg(i));
        }
    } else {
        return QStringList();
    }
    // Video is copied without re-encoding, and the output path goes last.
    arguments << QStringLiteral("-vcodec") << QStringLiteral("copy") << options
              << PWFFmpegWrapper::fileArgument(outputPath);
    return arguments;
}

ZK::Error ZKManualSyncMerge::runAttempt(const QStringList &arguments)
{
    PWFFmpegWrapper runner;
    runner.setProgramPath(programPath());
    // Queued so that onFfmpegProgress runs on the dialog's thread.
    connect(&runner, &PWFFmpegWrapper::progress, this, &ZKManualSyncMerge::onFfmpegProgress, Qt::QueuedConnection);
    runner.start(arguments, -1);
    // This pool thread has no event loop: deliver the runner's process
    // signals here while waiting.
    QCoreApplication::processEvents();
    // Polls the cancel flag every kPollMs; on cancel it stops ffmpeg and leaves the loop.
    while (runner.isRunning()) {
        if (m_cancel.load()) {
            runner.stopConversion();
            break;
        }
        QCoreApplication::processEvents();
        if (!runner.isRunning())
            break;
        QThread::msleep(kPollMs);
    }
    // The runner hands its finished process to deleteLater(); with no event
    // loop in this thread it is deleted here, not left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Cancel is checked before the runner's error, so a stopped run reports as cancelled.
    if (m_cancel.load())
        return ZK::Error(tr("Canceled by user"), 1);
    if (runner.lastError() != PWFFmpegWrapper::NoError)
        return ZK::Error(PWFFmpegWrapper::errorString(runner.lastError()), 1);
    return ZK::Error();
}

// Each step runs only while result is still OK, so the cleanup at the end can rely on backupMade
// and outputPath to know which steps happened.
ZK::Error ZKManualSyncMerge::mergeTask(const QString &primaryPath, const QString &backupPath,
                                       const ZKSamples *samples, int streamToReplace, int streamCount)
{
    m_done.store(false);
    ZK::Error result;
    const QFileInfo primaryInfo(primaryPath);
    const bool adding = streamToReplace == -1 && streamCount == -1;
    const bool replacing = streamToReplace >= 0 && streamToReplace < streamCount;

    // Refusals: nothing is touched.
    if (backupPath.isEmpty()) {
        result = ZK::Error(tr("No backup file given for\n%1").arg(primaryPath), 1);
    } else if (QFileInfo(backupPath).absoluteFilePath() == primaryInfo.absoluteFilePath()) {
        result = ZK::Error(tr("The backup file cannot be the media file itself\n%1").arg(backupPath), 1);
    } else if (QFileInfo::exists(backupPath)) {
        result = ZK::Error(tr("The backup file already exists\n%1").arg(backupPath), 1);
    } else if (!adding && !replacing) {
        result = ZK::Error(tr("Invalid audio stream to replace: %1 of %2").arg(streamToReplace).arg(streamCount), 1);
    }
    if (result.isError()) {
        m_done.store(true);
        return result;
    }

    bool backupMade = false;
    QString outputPath;
    setAction(tr("Creating backup"));
    if (!QFile::copy(primaryPath, backupPath) || !QFileInfo::exists(backupPath)) {
        result = ZK::Error(tr("Failed to create backup file\n") + backupPath, 1);
        QFile::remove(backupPath);
    } else {
        // A copy keeps the mode of the original; the backup is the user's alone.
        setPrivateFilePermissions(backupPath);
        backupMade = true;
    }
    if (result.isOk() && m_cancel.load())
        result = ZK::Error(tr("Canceled by user"), 1);

    // The name is taken even after a failure so that removeTempFile at the end always has a path.
    const QString wavPath = getTempFileName(QString(), QStringLiteral("wav"));
    if (result.isOk()) {
        setAction(tr("Exporting synced stream"));
        // A count above kMaxCount is refused before it is narrowed to int.
        if (!samples || samples->count > ZKSamples::kMaxCount
            || !saveSamplesToWav(samples->data, nullptr, int(samples->count), samples->sampleRate, wavPath)
            || !QFileInfo::exists(wavPath))
            result = ZK::Error(tr("Failed to export synced stream"), 1);
    }
    if (result.isOk() && m_cancel.load())
        result = ZK::Error(tr("Canceled by user"), 1);

    // ffmpeg writes a file of the same suffix beside the media file.
    if (result.isOk()) {
        // A hidden name in the media file's directory with its suffix lets ffmpeg choose the
        // container from the suffix and keeps the final rename within one directory.
        QTemporaryFile output(primaryInfo.absolutePath() + QStringLiteral("/.") + primaryInfo.completeBaseName()
                              + QStringLiteral(".merging-XXXXXX.") + primaryInfo.suffix());
        // The file is kept after close because ffmpeg, run with -y, writes to it by name.
        output.setAutoRemove(false);
        if (output.open()) {
            outputPath = output.fileName();
            output.close();
        } else {
            result = ZK::Error(PWFFmpegWrapper::errorString(PWFFmpegWrapper::TempFileFailed), 1);
        }
    }

    if (result.isOk()) {
        // Probed on the media file, which still matches the backup. When adding to a file with 2
        // audio streams, 3 are expected; when replacing, streamCount is expected; -1 checks only
        // that the output can be probed.
        const int audioBefore = audioStreamCount(primaryPath);
        const int expectedAudio = adding ? (audioBefore < 0 ? -1 : audioBefore + 1) : streamCount;
        // The second attempt retries with input 0's data streams removed.
        const QList<QStringList> optionSets{{QStringLiteral("-strict"), QStringLiteral("-2")},
                                            {QStringLiteral("-strict"), QStringLiteral("-2"), QStringLiteral("-map"),
                                             QStringLiteral("-0:d")}};
        for (const QStringList &options : optionSets) {
            setAction(tr("Adding audio stream to primary file"));
            result = runAttempt(
                mergeArguments(backupPath, wavPath, options, outputPath, streamToReplace, streamCount));
            if (result.isOk()) {
                const int audioAfter = audioStreamCount(outputPath);
                // A failed probe or an unexpected count rejects the output even when ffmpeg
                // reported success.
                if (audioAfter < 0 || (expectedAudio >= 0 && audioAfter != expectedAudio)) {
                    ZKLOG(0) << "Merged file incomplete:" << outputPath << " audio streams:" << audioAfter
                             << " expected:" << expectedAudio;
                    result = ZK::Error(PWFFmpegWrapper::errorString(PWFFmpegWrapper::FFmpegError), 1);
                }
            }
            // Any other failure moves on to the next option set; after the last set, result keeps
            // that attempt's error.
            if (result.isOk() || m_cancel.load())
                break;
        }
    }

    // Only a complete merged file replaces the media file, in one rename.
    if (result.isOk()) {
        // The merged file takes the media file's permissions and goes through syncFileToDisk
        // before it replaces the media file.
        QFile::setPermissions(outputPath, primaryInfo.permissions());
        syncFileToDisk(outputPath);
        // On failure the media file is left as it was.
        if (std::rename(QFile::encodeName(outputPath).constData(), QFile::encodeName(primaryPath).constData()) != 0) {
            ZKLOG(0) << "Failed to replace media file:" << primaryPath;
            result = ZK::Error(tr("Failed to replace media file\n") + primaryPath, 1);
        }
    }
    // On any error the output and the backup are removed, leaving only the unchanged media file;
    // on success the backup stays.
    if (result.isError()) {
        if (!outputPath.isEmpty())
            QFile::remove(outputPath);
        if (backupMade)
            QFile::remove(backupPath);
    }
    removeTempFile(wavPath);
    m_done.store(true);
    return result;
}
