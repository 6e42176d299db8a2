#include "kemainwindow.h"

#include "zkexportbinexporter.h"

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
        delete exporter;
    }
}
