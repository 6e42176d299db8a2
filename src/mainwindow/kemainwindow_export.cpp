#include "kemainwindow.h"
#include "ui_kemainwindow.h"

#include "zkdialogpaths.h"
#include "zkexportbinexporter.h"
#include "zkexportcontrol.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zkplayercontrol.h"
#include "zktimelinecontrol.h"
#include "zkvideosplitterwidget.h"

#include <QPointer>

// ---- Movie builder and movie exports
// The movie builder panel, its live preview on the main player, and the movie
// export windows that "Export Movie Builder Video" opens (children of the
// window, each deleting itself when closed).

void KEMainWindow::setupMovieBuilder()
{
    ZKExportControl *builder = m_ui->mw_export;
    builder->setProject(&m_project);
    builder->setPlayer(&m_player);
    builder->setBin(&m_exportBin);

    connect(builder, &ZKExportControl::segmentHovered, m_ui->mw_timeline, &ZKTimelineControl::setHighlightedSegmentId);
    connect(builder, &ZKExportControl::livePreviewFinished, this, &KEMainWindow::onLivePreviewFinished);
    connect(builder, &ZKExportControl::livePreviewStarted, this, &KEMainWindow::onLivePreviewStarted);
}

void KEMainWindow::onLivePreviewStarted()
{
    // The preview drives the player: its own play button and seek bar step aside.
    m_ui->mw_playerControl->setControlsEnabled(false);
}

void KEMainWindow::onLivePreviewFinished()
{
    m_ui->mw_playerControl->setControlsEnabled(true);
}

void KEMainWindow::onExportVideoTriggered()
{
    ZKExportControl *builder = m_ui->mw_export;
    const QList<ZKVideoSplitter::Segment> clips = builder->clips();
    if (clips.isEmpty())
        return;
    const QString presetName = builder->currentPresetName();
    // Offered under the project's title, in the folder used last.
    const QString filter = tr("WebM video (*.webm)");
    const QString outputPath =
        getSaveFilePath(this, tr("Export Movie Builder Video"), suggestedFileName(m_project.title(), filter), filter);
    if (outputPath.isEmpty())
        return;
    ZKLOG(0) << "Movie export of" << clips.size() << "clips to" << outputPath;

    // Each export has a window of its own; it deletes itself when closed.
    auto *dialog = new ZKVideoSplitterWidget(this);
    dialog->startConversion(&m_project, m_player.cacheDir(), &m_session, clips, outputPath, presetName);
}

bool KEMainWindow::confirmCloseWithMovieExports()
{
    bool running = false;
    const QList<ZKVideoSplitterWidget *> dialogs = ZKVideoSplitterWidget::instances();
    for (const ZKVideoSplitterWidget *dialog : dialogs)
        running = running || dialog->isRunning();
    if (!running)
        return true;
    return askQuestion(tr("Video export is running in background, if you close application\n"
                          "the conversion process will be aborted.\nProceed?"),
                       QString(), QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void KEMainWindow::stopMovieExports()
{
    // Stopping closes a running window by itself; the others close here.
    const QList<ZKVideoSplitterWidget *> dialogs = ZKVideoSplitterWidget::instances();
    QList<QPointer<ZKVideoSplitterWidget>> open;
    for (ZKVideoSplitterWidget *dialog : dialogs)
        open << dialog;
    for (const QPointer<ZKVideoSplitterWidget> &dialog : open) {
        if (dialog && dialog->isRunning())
            dialog->stopConversion(true);
    }
    for (const QPointer<ZKVideoSplitterWidget> &dialog : open) {
        if (dialog)
            dialog->close();
    }
}

// ---- Multi-Project Workshop exporters
// Each Export of the workshop opens an exporter window of its own (no parent,
// owned through the list). The window is covered by the wait overlay while
// the exporter is application-modal; an exporter that closes leaves the list
// and is deleted from the event loop.

void KEMainWindow::onBinExportRequested()
{
    auto *exporter = new ZKExportBinExporter(nullptr);
    m_binExporters << exporter;
    connect(exporter, &ZKExportBinExporter::closed, this, &KEMainWindow::onBinExporterClosed);
    connect(exporter, &ZKExportBinExporter::modalPhaseFinished, this,
            &KEMainWindow::onBinExporterModalPhaseFinished);
    m_waitWidget.start(QString(), this, true);
    // A window of its own, opening centred on this one.
    placeCentredOn(exporter, this);
    exporter->showFor(&m_exportBin, &m_session);
}

void KEMainWindow::onBinExporterModalPhaseFinished()
{
    m_waitWidget.stop();
}

void KEMainWindow::onBinExporterClosed()
{
    auto *exporter = qobject_cast<ZKExportBinExporter *>(sender());
    if (!exporter || !m_binExporters.removeOne(exporter))
        return;
    exporter->disconnect(this);
    exporter->deleteLater();
}

void KEMainWindow::deleteBinExporters()
{
    // Deleting an exporter kills its encoding and removes its files.
    const QList<ZKExportBinExporter *> exporters = m_binExporters;
    m_binExporters.clear();
    for (ZKExportBinExporter *exporter : exporters) {
        exporter->disconnect(this);
        // One still choosing its options took the overlay with it.
        if (exporter->isInModalPhase())
            m_waitWidget.stop();
        delete exporter;
    }
}
