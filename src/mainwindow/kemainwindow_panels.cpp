#include "kemainwindow.h"
#include "ui_kemainwindow.h"

#include "pwlog.h"
#include "zkactions.h"
#include "zkexportstatsdlg.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zkstatsexporter.h"
#include "zktranscriptioncontrol.h"

#include <QCursor>
#include <QLayout>

#include <csignal>
#include <cstdlib>

// Panes that the splitters drag shut or open again (their View actions follow),
// the project type handed to the transcript panel, the raw-data export and the
// crash test of the Tools menu.

namespace {

// A pane counts as open while at least its layout's minimum size, less this
// margin, lies beyond the cursor.
constexpr int kPaneOpenMargin = 40;

int layoutMinimum(const QWidget *pane, Qt::Orientation orientation)
{
    const QLayout *layout = pane->layout();
    if (!layout)
        return 0;
    const QSize minimum = layout->minimumSize();
    return orientation == Qt::Horizontal ? minimum.width() : minimum.height();
}

} // namespace

void KEMainWindow::onSplitterMoved(int pos, int index)
{
    Q_UNUSED(pos)
    Q_UNUSED(index)
    if (!m_ui)
        return;
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    const QObject *splitter = sender();

    if (splitter == m_ui->splitter) {
        QAction *transcript = ZKActions::action(ZKActions::Transcript);
        if (!transcript)
            return;
        const int spaceRight = width() - cursor.x();
        const bool open = spaceRight >= layoutMinimum(m_ui->mw_transcript, Qt::Horizontal) - kPaneOpenMargin;
        if (transcript->isChecked() != open) {
            transcript->setChecked(open);
            updateViewsState();
        }
        return;
    }

    if (splitter == m_ui->splitter_2) {
        QAction *labels = ZKActions::action(ZKActions::Labels);
        QAction *waveforms = ZKActions::action(ZKActions::Waveforms);
        if (!labels || !waveforms)
            return;
        int spaceBelow = height() - cursor.y();
        if (m_ui->mw_export->isVisible())
            spaceBelow -= m_ui->mw_export->height();
        const bool open = spaceBelow >= layoutMinimum(m_ui->mw_timeline, Qt::Vertical) - kPaneOpenMargin;
        const bool shown = labels->isChecked() || waveforms->isChecked();
        if (open == shown)
            return;
        if (!open) {
            m_labelsCheckedBeforeCollapse = labels->isChecked();
            m_waveformsCheckedBeforeCollapse = waveforms->isChecked();
            labels->setChecked(false);
            waveforms->setChecked(false);
        } else {
            labels->setChecked(m_labelsCheckedBeforeCollapse);
            waveforms->setChecked(m_waveformsCheckedBeforeCollapse);
        }
        updateViewsState();
    }
}

void KEMainWindow::onProjectTypeChanged()
{
    if (!m_ui)
        return;
    m_ui->mw_transcript->setDisplayMode(m_project.projectType());
    m_ui->mw_transcript->setMaxTextWidth(m_project.maxTextLineWidth());
}

void KEMainWindow::onExportStatsTriggered()
{
    ZKExportStatsDlg dialog(this);
    dialog.setSuggestedTitle(m_project.title());
    if (dialog.exec() != QDialog::Accepted)
        return;
    ZKStatsExporter exporter;
    exporter.setProject(&m_project);
    exporter.setTimeIncrement(dialog.interval());
    exporter.setDuration(int(m_project.state()->mediaDuration()));
    exporter.setIncludeDescriptions(dialog.includeDescriptions());
    exporter.setIncludeTranscript(dialog.includeTranscription());
    const QString path = dialog.outputFile();
    QString reason;
    if (!exporter.saveToFile(path, &reason)) {
        QString text = tr("Failed to export raw data to:\n%1").arg(path);
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        showMessage(text, QString(), 2);
    }
}

void KEMainWindow::onSimulateCrash()
{
    ZKLOG(0) << "Simulating a crash";
    PWLog::flushFile();
    // The crash reporting of the start-up handles the signal and ends the
    // process; should the signal be ignored, the process ends all the same.
    std::raise(SIGSEGV);
    std::abort();
}
