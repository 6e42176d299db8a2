/*
 * Runs one export in a dialog. startConversion shows the dialog and calls prepareMedia, which
 * makes a temporary copy of the project's media: either a copy of the local file, or the cached
 * online video completed by the downloader. The copy's path then goes to the ZKVideoSplitter. A
 * 100 ms timer polls the splitter's progress into the bar, and the splitter's finished() either
 * closes the dialog after a user stop or shows "Done" or the error. The media copy and its ".seg"
 * file are removed when an export ends, before media is prepared again, and in the destructor.
 */
#include "zkvideosplitterwidget.h"
#include "ui_zkvideosplitterwidget.h"

#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zkproject.h"
#include "zktempfiles.h"
#include "zkutils.h"
#include "zkvideodownloaderdlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Function-local static, built on first use; the constructor appends and the destructor removes,
// so instances() keeps creation order.
QList<ZKVideoSplitterWidget *> &openDialogs()
{
    static QList<ZKVideoSplitterWidget *> dialogs;
    return dialogs;
}

// The online download dialog unless replaced.
ZKVideoSplitterWidget::MediaDownloader &mediaDownloader()
{
    // setMediaDownloader replaces this function whole; with an empty one, prepareMedia treats
    // every online video as incomplete.
    static ZKVideoSplitterWidget::MediaDownloader downloader = [](int videoId, const QString &filePath,
                                                                  ZKSession *session) {
        ZKVideoDownloaderDlg dialog;
        return dialog.download(videoId, filePath, session);
    };
    return downloader;
}

const QString kSegmentsSuffix = QStringLiteral(".seg");

} // namespace

ZKVideoSplitterWidget::ZKVideoSplitterWidget(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ZKVideoSplitterWidget>())
{
    m_ui->setupUi(this);
    openDialogs() << this;
    setWindowTitle(tr("Movie Builder - Export"));

    m_progressTimer.setInterval(100);
    m_progressTimer.setSingleShot(false);
    connect(&m_progressTimer, &QTimer::timeout, this, &ZKVideoSplitterWidget::onTimer);
    connect(&m_splitter, &ZKVideoSplitter::finished, this, &ZKVideoSplitterWidget::onSplitterFinished);
    connect(m_ui->btn_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->btn_stop, &QPushButton::clicked, this, qOverload<>(&ZKVideoSplitterWidget::stopConversion));
}

ZKVideoSplitterWidget::~ZKVideoSplitterWidget()
{
    openDialogs().removeAll(this);
    // Cuts the splitter's signals off before the members are destroyed, so onSplitterFinished
    // cannot run on a dialog being torn down.
    m_splitter.disconnect(this);
    removeMediaCopy();
}

QList<ZKVideoSplitterWidget *> ZKVideoSplitterWidget::instances()
{
    return openDialogs();
}

void ZKVideoSplitterWidget::setMediaDownloader(const MediaDownloader &downloader)
{
    mediaDownloader() = downloader;
}

bool ZKVideoSplitterWidget::isRunning() const
{
    return m_splitter.isRunning();
}

void ZKVideoSplitterWidget::startConversion(ZKProject::Project *project, const QString &cacheDir, ZKSession *session,
                                            const QList<ZKVideoSplitter::Segment> &clips, const QString &outputPath,
                                            const QString &presetName)
{
    // Reset first because onTimer keeps the highest percent seen and onSplitterFinished and
    // stopConversion read m_stoppedByUser.
    m_lastProgressPercent = 0;
    m_stoppedByUser = false;
    m_ui->la_status->setText(tr("Processing..."));
    m_ui->btn_close->hide();
    m_ui->pt_statusDesc->hide();
    m_ui->la_prjTitle->setText(project ? project->title() : QString());
    m_ui->la_output->setText(outputPath);
    m_ui->la_preset->setText(presetName);
    show();
    raise();

    const QString input = prepareMedia(project, cacheDir, session);
    // prepareMedia has already reported the problem. close() reaches closeEvent, which accepts
    // because the splitter is not running, and the dialog deletes itself.
    if (input.isEmpty()) {
        close();
        return;
    }

    m_progressTimer.start();
    m_splitter.start(input, clips, outputPath);
    // The form's placeholder value is replaced at once, so the bar never
    // shows more than was done.
    onTimer();
    m_ui->progressBar->show();
    if (layout())
        layout()->activate();
    // The layout is activated first so the label's geometry is current while the description box
    // is hidden.
    setFixedHeight(m_ui->la_status->geometry().bottom() + 50);
}

QString ZKVideoSplitterWidget::prepareMedia(ZKProject::Project *project, const QString &cacheDir, ZKSession *session)
{
    removeMediaCopy();
    QString media = project ? project->videoPath() : QString();
    if (!media.isEmpty() && !QFileInfo::exists(media))
        media.clear();
    const int videoId = project ? project->videoId() : -1;

    // Local media that exists, or no online id. With neither a file nor an id, the empty media
    // fails the copy below and the export is refused.
    if (!media.isEmpty() || videoId == -1) {
        const QString copy = getTempFileName(QString(), QString());
        if (media.isEmpty() || !QFile::copy(media, copy)) {
            ZKLOG(0) << "Movie export - cannot copy the media" << media << "to" << copy;
            // Clears whatever a failed copy may have left under the temporary name.
            QFile::remove(copy);
            showMessage(tr("Failed to create temporary file"), QString(), 2);
            return QString();
        }
        m_mediaCopyPath = copy;
        return copy;
    }

    // An online video: its cached part, completed by a download.
    const QString cacheFile = cacheFilePath(videoId, cacheDir);
    const QString copy = getTempFileName(QString(), QString());
    // Recorded before copying, so that every later failure can clean up through removeMediaCopy.
    m_mediaCopyPath = copy;
    if (QFileInfo::exists(cacheFile)) {
        if (!copyFileWithSegments(cacheFile, copy)) {
            showMessage(tr("Failed to create temporary copy of cached file"), QString(), 2);
            removeMediaCopy();
            return QString();
        }
    } else {
        // Only reported. The downloader then starts from an empty copy.
        showMessage(tr("Cached file does not exist:") + QStringLiteral("\n\t") + cacheFile);
    }

    const MediaDownloader &download = mediaDownloader();
    const bool complete = download && download(videoId, copy, session);
    // A true result still counts as failure when no file exists at the copy path.
    if (!complete || !QFileInfo::exists(copy)) {
        ZKLOG(0) << "Movie export - the online video" << videoId << "could not be completed";
        removeMediaCopy();
        return QString();
    }
    return copy;
}

void ZKVideoSplitterWidget::removeMediaCopy()
{
    if (m_mediaCopyPath.isEmpty())
        return;
    // The copy's segment index under the same name plus ".seg" goes too. A plain QFile::remove is
    // used when removeTempFile reports failure.
    for (const QString &path : {m_mediaCopyPath, m_mediaCopyPath + kSegmentsSuffix}) {
        if (QFileInfo::exists(path) && !removeTempFile(path))
            QFile::remove(path);
    }
    m_mediaCopyPath.clear();
}

void ZKVideoSplitterWidget::onTimer()
{
    const double percent = m_splitter.progress() * 100;
    // The bar never moves back: after readings of 42.7 and then 41.0 it stays at int(42.7) = 42.
    if (percent > m_lastProgressPercent)
        m_lastProgressPercent = percent;
    m_ui->progressBar->setValue(int(m_lastProgressPercent));
}

void ZKVideoSplitterWidget::onSplitterFinished()
{
    m_progressTimer.stop();
    removeMediaCopy();
    // A user stop ends silently. close() then finds the splitter stopped and deletes the dialog.
    if (m_stoppedByUser) {
        close();
        return;
    }

    QApplication::beep();
    raise();
    m_ui->progressBar->hide();
    m_ui->btn_close->show();
    m_ui->btn_stop->hide();

    QString status;
    const ZK::Error error = m_splitter.error();
    if (error.code != 0) {
        status = tr("Export failed");
        m_ui->pt_statusDesc->setPlainText(tr("Error") + QStringLiteral(":\n") + error.toString());
        m_ui->pt_statusDesc->show();
        if (layout())
            layout()->activate();
        // The dialog grows to fit the error text, and the freed maximum lets the user enlarge it.
        setMinimumHeight(m_ui->la_status->geometry().bottom() + 100);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        status = tr("Done");
    }
    m_ui->la_status->setText(status);
}

bool ZKVideoSplitterWidget::stopConversion()
{
    return stopConversion(false);
}

bool ZKVideoSplitterWidget::stopConversion(bool quiet)
{
    // A repeat request while a stop is still under way returns true without asking, so closeEvent
    // accepts.
    if (m_stoppedByUser)
        return true;
    if (!quiet
        && askQuestion(tr("This will stop video conversion.\nAre you sure?"), windowTitle(),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return false;
    m_stoppedByUser = true;
    m_splitter.stop();
    return true;
}

void ZKVideoSplitterWidget::closeEvent(QCloseEvent *event)
{
    // While running, the close is accepted only once the stop is confirmed. The dialog is then
    // deleted even before the splitter's run has ended, and the destructor removes the media copy.
    if (!m_splitter.isRunning() || stopConversion()) {
        event->accept();
        deleteLater();
    } else {
        event->ignore();
    }
}
