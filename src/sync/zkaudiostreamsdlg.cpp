/*
 * Runs the Audio Tracks dialog for one media file. refresh probes the file and lists only its
 * audio streams. Remove has ffmpeg copy every stream except the selected ones into a hidden
 * temporary file beside the media file, and Sync hands two picked audio streams to the manual sync
 * dialog. A removal is asynchronous: removeStreams makes a backup copy and starts the runner, then
 * onFfmpegFinished checks the output, renames it over the media file and ends the removal. While
 * m_removing is set the dialog refuses to close, and a failed run is retried once with data
 * streams dropped.
 */
#include "zkaudiostreamsdlg.h"

#include "ui_zkaudiostreamsdlg.h"
#include "zkaudiostreamsforsyncpickerdlg.h"
#include "zkffmpegtext.h"
#include "zklogstream.h"
#include "zkmanualsyncdlg.h"
#include "zkmediabackup.h"
#include "zkmessagebox.h"
#include "zkutils.h"
#include "zkvideodecoderbase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QStyle>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Delay before the single retry without data streams.
const int kRetryDelayMs = 100;
// Reason tags handed to mediaBackupPath, one for removals and one for synchronisations.
const QString kRemoveReason = QStringLiteral("__before_remove_audio");
const QString kAddReason = QStringLiteral("__before_add_audio");

// Counts streams of one type; used to compare the probe of the output with the original file.
int countOf(const QList<ZKStreamInfo> &streams, int type)
{
    return int(std::count_if(streams.begin(), streams.end(),
                             [type](const ZKStreamInfo &stream) { return stream.type == type; }));
}

// Writes the file's data to the disk, so that a rename cannot put an
// incomplete file in place.
} // namespace

ZKAudioStreamsDlg::ZKAudioStreamsDlg(QWidget *parent) : QDialog(parent), m_ui(new Ui::ZKAudioStreamsDlg)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Audio Tracks"));
    // Only the finished signal is connected, and onFfmpegFinished drives the rest of a removal
    // from there.
    connect(&m_runner, &PWFFmpegWrapper::finished, this, &ZKAudioStreamsDlg::onFfmpegFinished);
    connect(m_ui->treeWidget, &QTreeWidget::currentItemChanged, this, &ZKAudioStreamsDlg::updateButtons);
    connect(m_ui->treeWidget, &QTreeWidget::clicked, this, &ZKAudioStreamsDlg::updateButtons);
    // Selections made without moving the current row (Ctrl+A) count too.
    connect(m_ui->treeWidget, &QTreeWidget::itemSelectionChanged, this, &ZKAudioStreamsDlg::updateButtons);
    connect(m_ui->btn_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->btn_remove, &QPushButton::clicked, this, &ZKAudioStreamsDlg::onRemoveClicked);
    connect(m_ui->btn_sync, &QPushButton::clicked, this, &ZKAudioStreamsDlg::onSyncClicked);
}

ZKAudioStreamsDlg::~ZKAudioStreamsDlg()
{
    // Stops a run still going; the media file itself was never touched by it.
    m_runner.disconnect(this);
    // Disconnecting first keeps any finished signal caused by the stop from reaching
    // onFfmpegFinished while the dialog goes away.
    m_runner.stopConversion();
    // A non-empty output path means a run left its temporary file behind. After a successful
    // rename the path is cleared, so the replaced media file is not deleted here.
    if (!m_outputPath.isEmpty())
        QFile::remove(m_outputPath);
    delete m_ui;
}

void ZKAudioStreamsDlg::setProgramPath(const QString &path)
{
    m_programPath = path;
}

QString ZKAudioStreamsDlg::programPath() const
{
    // An empty path falls back to ffmpegPath.
    return m_programPath.isEmpty() ? ffmpegPath() : m_programPath;
}

void ZKAudioStreamsDlg::showForVideo(const QString &path)
{
    // Reset for each showing, so modified() after exec reports only the changes made during this
    // showing.
    m_modified = false;
    m_videoPath = path;
    refresh();
    adjustSize();
    // Without a parent, the dialog is centred on the front window instead.
    if (!parentWidget())
        placeCentredOn(this, frontWindow());
    exec();
}

void ZKAudioStreamsDlg::refresh()
{
    QTreeWidget *tree = m_ui->treeWidget;
    tree->setColumnCount(5);
    tree->setHeaderLabels({tr("Index"), tr("Duration"), tr("Sample rate"), tr("Channel count"), tr("Sample format")});
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);

    m_streams.clear();
    // The probe lists nothing for a file it cannot open.
    if (!ZKVideoDecoderBase::probeStreams(m_videoPath, m_streams) || m_streams.isEmpty()) {
        m_streams.clear();
        showMessage(tr("Failed to retrieve stream information from file:") + QStringLiteral("\n\t") + m_videoPath);
    }

    tree->clear();
    // m_streams keeps every stream type, but the tree shows only audio. The tree's row count is
    // therefore the audio count used by updateButtons and onSyncClicked.
    for (const ZKStreamInfo &stream : std::as_const(m_streams)) {
        if (stream.type != ZKStreamInfo::Audio)
            continue;
        auto *item = new QTreeWidgetItem(tree);
        item->setText(0, QString::number(stream.index));
        item->setText(1, formatTime(stream.duration, true));
        item->setText(2, QString::number(stream.sampleRate));
        item->setText(3, QString::number(stream.channels));
        item->setText(4, ffmpegSampleFormatName(stream.sampleFormat));
        for (int column = 0; column < tree->columnCount(); ++column)
            item->setTextAlignment(column, Qt::AlignCenter);
    }
    for (int column = 0; column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
    // Every column shows whole, without scrolling sideways.
    const int scrollBarWidth = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    // Example: columns totalling 500 px, a 1 px frame and a 15 px scroll bar give a minimum width
    // of 517 px.
    tree->setMinimumWidth(tree->header()->length() + 2 * tree->frameWidth() + scrollBarWidth);
    updateButtons();
}

void ZKAudioStreamsDlg::updateButtons()
{
    m_ui->btn_remove->setEnabled(!m_ui->treeWidget->selectedItems().isEmpty());
    // Sync needs at least two audio rows to choose from.
    m_ui->btn_sync->setEnabled(m_ui->treeWidget->topLevelItemCount() > 1);
}

void ZKAudioStreamsDlg::onRemoveClicked()
{
    // Each click starts with data streams kept; only the retry in onFfmpegFinished sets the flag.
    m_dropDataStreams = false;
    removeStreams();
}

QStringList ZKAudioStreamsDlg::removalArguments(const QString &backupPath, const QList<int> &indexes,
                                                bool dropDataStreams, const QString &outputPath)
{
    // Example: backup b, indexes 1 and 3 and dropped data streams give -y -i b -map 0 -map -0:1
    // -map -0:3 -map -0:d -c copy out. This takes every stream of the input, subtracts the listed
    // ones, and copies the rest without re-encoding.
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-i"), PWFFmpegWrapper::fileArgument(backupPath),
                          QStringLiteral("-map"), QStringLiteral("0")};
    for (int index : indexes)
        arguments << QStringLiteral("-map") << QStringLiteral("-0:%1").arg(index);
    if (dropDataStreams)
        arguments << QStringLiteral("-map") << QStringLiteral("-0:d");
    arguments << QStringLiteral("-c") << QStringLiteral("copy") << PWFFmpegWrapper::fileArgument(outputPath);
    return arguments;
}

void ZKAudioStreamsDlg::removeStreams()
{
    QSet<int> selected;
    const QList<QTreeWidgetItem *> items = m_ui->treeWidget->selectedItems();
    for (const QTreeWidgetItem *item : items) {
        bool ok = false;
        // The index is read back from the first column, where refresh wrote the stream index.
        const int index = item->text(0).toInt(&ok);
        if (ok && index >= 0)
            selected.insert(index);
    }
    // On the delayed retry m_removing is already set. An empty selection then still ends the
    // removal and stops the overlay.
    if (selected.isEmpty()) {
        if (m_removing)
            endRemoval();
        return;
    }
    // m_streams counts every stream type, so a file with one audio and one video stream passes
    // this check.
    if (m_streams.size() == 1) {
        showMessage(tr("This is the only stream in this file and can't be removed"));
        return;
    }

    m_removing = true;
    m_overlay.start(tr("Removing audio stream"), this, true);

    // ffmpeg reads the backup, not the media file, so the media file stays untouched until the
    // final rename. A partial backup left by a failed copy is removed.
    const QString backup = mediaBackupPath(m_videoPath, kRemoveReason);
    if (backup.isEmpty() || !QFile::copy(m_videoPath, backup) || !QFileInfo(backup).isFile()) {
        if (!backup.isEmpty())
            QFile::remove(backup);
        showMessage(tr("Failed to create backup file"));
        endRemoval();
        return;
    }
    setPrivateFilePermissions(backup); // the copy keeps the mode of the original
    m_backupPath = backup;

    // ffmpeg writes beside the media file, with the media file's suffix.
    const QFileInfo media(m_videoPath);
    // For /v/clip.mp4 this gives /v/.clip.removing-XXXXXX.mp4, with XXXXXX made unique. Staying in
    // the same directory keeps the rename on one filesystem, and the suffix lets ffmpeg pick the
    // container from the extension.
    QTemporaryFile output(media.absolutePath() + QStringLiteral("/.") + media.completeBaseName()
                          + QStringLiteral(".removing-XXXXXX.") + media.suffix());
    // The file must outlive this object, because ffmpeg writes to it after the function returns.
    // discardAttempt, replaceMediaFile or the destructor deal with it later.
    output.setAutoRemove(false);
    if (!output.open()) {
        discardAttempt();
        showMessage(tr("Remove audio track failed\nError:") + QStringLiteral("\n\t")
                    + PWFFmpegWrapper::errorString(PWFFmpegWrapper::TempFileFailed));
        endRemoval();
        return;
    }
    m_outputPath = output.fileName();
    // The file is closed so that only ffmpeg writes it; the -y argument lets ffmpeg overwrite the
    // empty file.
    output.close();

    m_removedIndexes = selected.values();
    // Sorted so the arguments come in ascending index order whatever order the set yields.
    std::sort(m_removedIndexes.begin(), m_removedIndexes.end());
    m_runner.setProgramPath(programPath());
    m_runner.start(removalArguments(m_backupPath, m_removedIndexes, m_dropDataStreams, m_outputPath), -1.0);
}

ZKAudioStreamsDlg::Replacement ZKAudioStreamsDlg::replaceMediaFile()
{
    // A run that ended well must have left what was asked for.
    QList<ZKStreamInfo> after;
    // Example: 1 video and 3 audio streams with audio index 2 removed require the output to probe
    // with 1 video and 2 audio streams.
    int removedAudio = 0;
    for (const ZKStreamInfo &stream : std::as_const(m_streams)) {
        if (stream.type == ZKStreamInfo::Audio && m_removedIndexes.contains(stream.index))
            ++removedAudio;
    }
    if (!ZKVideoDecoderBase::probeStreams(m_outputPath, after) || after.isEmpty()
        || countOf(after, ZKStreamInfo::Audio) != countOf(m_streams, ZKStreamInfo::Audio) - removedAudio
        || countOf(after, ZKStreamInfo::Video) != countOf(m_streams, ZKStreamInfo::Video)) {
        ZKLOG(0) << "Rewritten file incomplete:" << m_outputPath;
        return Replacement::OutputIncomplete;
    }
    // QTemporaryFile creates files readable only by their owner, so the media file's permissions
    // are copied over before the replacement.
    QFile::setPermissions(m_outputPath, QFileInfo(m_videoPath).permissions());
    syncFileToDisk(m_outputPath);
    // On POSIX, rename within one directory replaces the target in a single step. The media path
    // names either the old file or the new one, never neither.
    if (std::rename(QFile::encodeName(m_outputPath).constData(), QFile::encodeName(m_videoPath).constData()) != 0) {
        ZKLOG(0) << "Failed to replace media file:" << m_videoPath;
        return Replacement::RenameFailed;
    }
    // Cleared because the file now lives at m_videoPath, so later cleanup in discardAttempt or the
    // destructor must not touch this path.
    m_outputPath.clear();
    return Replacement::Done;
}

void ZKAudioStreamsDlg::discardAttempt()
{
    if (!m_outputPath.isEmpty())
        QFile::remove(m_outputPath);
    // The backup is deleted as well, so a failed attempt leaves no backup behind; a retry makes a
    // fresh one.
    m_outputPath.clear();
    if (!m_backupPath.isEmpty())
        QFile::remove(m_backupPath);
    m_backupPath.clear();
}

void ZKAudioStreamsDlg::endRemoval()
{
    m_overlay.stop();
    m_removing = false;
    // Probes the file again, so the list shows the streams as they now are.
    refresh();
}

void ZKAudioStreamsDlg::onFfmpegFinished(PWFFmpegWrapper::ErrorCode code)
{
    if (code == PWFFmpegWrapper::NoError) {
        const Replacement replaced = replaceMediaFile();
        if (replaced == Replacement::Done) {
            showMessageWithBackupFolder(
                tr("Audio track removed.\nBackup of original video is saved to the backup folder,\nyou can open it "
                   "using 'Tools/Open Backup Folder'"));
            m_modified = true;
            endRemoval();
            return;
        }
        discardAttempt();
        if (replaced == Replacement::RenameFailed) {
            showMessage(tr("Failed to remove original file"));
            endRemoval();
            return;
        }
        // An output that probes incomplete is treated like an ffmpeg error, so it falls through to
        // the retry below. A failed rename does not retry.
        code = PWFFmpegWrapper::FFmpegError;
    } else {
        discardAttempt();
    }

    // The media file is as it was. One more try without the data streams,
    // which some containers refuse to copy.
    if (!m_dropDataStreams) {
        // m_removing stays set and the overlay stays up across the retry. The retry reads the same
        // tree selection, and a second failure is reported with its error code.
        m_dropDataStreams = true;
        QTimer::singleShot(kRetryDelayMs, this, &ZKAudioStreamsDlg::removeStreams);
        return;
    }
    showMessage(tr("Remove audio track failed\nError:") + QStringLiteral("\n\t") + PWFFmpegWrapper::errorString(code));
    endRemoval();
}

void ZKAudioStreamsDlg::onSyncClicked()
{
    ZKAudioStreamsForSyncPickerDlg picker(this);
    // The picker receives every stream and numbers only the audio ones.
    picker.setStreams(m_streams);
    if (picker.exec() != QDialog::Accepted)
        return;
    // Only the backup path is made here; it is handed to the sync dialog, and an empty path
    // refuses the sync.
    const QString backup = mediaBackupPath(m_videoPath, kAddReason);
    if (backup.isEmpty()) {
        showMessage(tr("Failed to create backup file"));
        return;
    }
    ZKManualSyncDlg sync(this);
    sync.setProgramPath(m_programPath);
    // The audio row count and the picker's numbers are passed on; those numbers are positions
    // among the audio streams, not stream indexes.
    if (sync.runForStreams(m_videoPath, m_ui->treeWidget->topLevelItemCount(), picker.primaryStream(),
                           picker.secondaryStream(), backup)) {
        showMessageWithBackupFolder(
            tr("Audio tracks synchronized.\nBackup of original video is saved to the backup folder,\nyou can open it "
               "using 'Tools/Open Backup Folder'"));
        m_modified = true;
    }
}

void ZKAudioStreamsDlg::reject()
{
    if (m_removing)
        return;
    QDialog::reject();
}

void ZKAudioStreamsDlg::closeEvent(QCloseEvent *event)
{
    // A window close is ignored during a removal, like reject, so the dialog stays open until
    // onFfmpegFinished ends the removal.
    if (m_removing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
