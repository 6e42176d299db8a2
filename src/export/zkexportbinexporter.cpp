/*
 * Runs a workshop export in a window of its own. showFor copies the given workshop into a private
 * model, shown read-only. Export then opens each entry's project through the parser, gathers
 * videos and intervals, and hands the intervals to the splitter to write the chosen file. The
 * window starts application-modal and leaves that phase when encoding starts or the window closes,
 * emitting modalPhaseFinished once per showFor. The flags m_running, m_gathering and
 * m_closeAfterGathering defer a close during the nested event loops of login and gathering, and
 * make the window ask before it stops an encoding.
 */
#include "zkexportbinexporter.h"
#include "ui_zkexportbinexporter.h"

#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zksession.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>

ZKExportBinExporter::ZKExportBinExporter(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ZKExportBinExporter>())
{
    m_ui->setupUi(this);
    m_ui->sb_overlayDuration->setValue(2);
    m_ui->chb_overlay->setChecked(true);
    setWindowTitle(tr("Multi-Project Workshop"));

    m_ui->mw_output->mode = PWFileInput::SaveMode;
    m_ui->mw_output->caption = tr("Export to...");
    m_ui->mw_output->filter = tr("WEBM Videos (*.webm)");

    // The image is looked for beside the application's executable.
    m_parser.setBackgroundImage(QDir(QCoreApplication::applicationDirPath()).absolutePath() +
                                QStringLiteral("/audio_only_bg.jpg"));

    connect(m_ui->btn_export, &QPushButton::clicked, this, &ZKExportBinExporter::onExportClicked);
    connect(m_ui->btn_cancel, &QPushButton::clicked, this, &ZKExportBinExporter::onCancelClicked);
    connect(m_ui->btn_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->mw_output, &PWFileInput::filenameChanged, this, &ZKExportBinExporter::updateButtons);
    connect(m_ui->chb_overlay, &QCheckBox::toggled, this, &ZKExportBinExporter::updateButtons);
    // Progress stays connected for the window's life; finished is connected for each export.
    connect(&m_splitter, &ZKVideoSplitter::progressChanged, this, &ZKExportBinExporter::onSplitterProgressChanged);
}

ZKExportBinExporter::~ZKExportBinExporter()
{
    // The list goes with the window's widgets; it must not follow the copy
    // of the workshop while that is emptied.
    disconnect(&m_bin, nullptr, m_ui->tw_entries, nullptr);
    // Drops every splitter connection to this window, so no splitter signal reaches it during
    // destruction.
    m_splitter.disconnect(this);
}

bool ZKExportBinExporter::showFor(ZKExportBin *bin, ZKSession *session)
{
    // Each showFor starts a new modal phase.
    m_running = false;
    setWindowModality(Qt::ApplicationModal);
    m_modalPhase = true;
    m_session = session;

    // A private copy, so later changes to the workshop do not change this export; null gives an
    // empty list.
    if (bin)
        m_bin.copyFrom(*bin);
    else
        m_bin.clear();
    m_ui->tw_entries->setBin(&m_bin);
    m_ui->tw_entries->setReadOnly(true);

    m_ui->sb_height->setValue(480);
    m_ui->sb_width->setValue(640);

    show();
    raise();
    // After the first showing: the list sets its own widths when it is first
    // laid out, and the columns are to fit what they show.
    for (int column = 0; column < m_ui->tw_entries->columnCount(); ++column)
        m_ui->tw_entries->resizeColumnToContents(column);
    m_ui->btn_cancel->hide();
    m_ui->pb_progress->hide();
    m_ui->la_desc->hide();
    updateButtons();

    // The file dialog opens at once.
    m_ui->mw_output->showDialog();
    return true;
}

void ZKExportBinExporter::updateButtons()
{
    const bool idle = !m_running;
    m_ui->mw_output->setEnabled(idle);
    m_ui->sb_width->setEnabled(idle);
    m_ui->sb_height->setEnabled(idle);
    m_ui->chb_overlay->setEnabled(idle);
    m_ui->sb_overlayDuration->setEnabled(idle && m_ui->chb_overlay->isChecked());
    // Export needs an output file name.
    m_ui->btn_export->setEnabled(idle && !m_ui->mw_output->filename().isEmpty());
    m_ui->pb_progress->setVisible(m_running);
    m_ui->la_desc->setVisible(m_running);
}

void ZKExportBinExporter::onExportClicked()
{
    m_ui->btn_export->setEnabled(false);
    m_running = true;
    updateButtons();
    m_ui->pb_progress->show();
    m_ui->la_desc->show();
    // A 0..0 range shows a busy bar until the splitter reports progress.
    m_ui->pb_progress->setRange(0, 0);
    m_ui->la_desc->setText(tr("Opening projects..."));

    // From here to the start of the encoding, the login and the parser wait
    // in nested event loops.
    m_gathering = true;
    m_parser.setBin(&m_bin);
    // A login is needed only when some entry is online and the session has no id; login(true) runs
    // its own event loop.
    if (m_parser.hasOnlineEntries() && !(m_session && !m_session->sessionId().isEmpty())) {
        if (!m_session || !m_session->login(true)) {
            ZKLOG(0) << "Multi-Project Workshop export - no login, export not started";
            m_gathering = false;
            m_running = false;
            m_ui->btn_export->setEnabled(true);
            updateButtons();
            // A close asked for during the login is carried out now.
            if (m_closeAfterGathering) {
                m_closeAfterGathering = false;
                close();
            }
            return;
        }
    }

    m_parser.setShowOverlay(m_ui->chb_overlay->isChecked());
    m_parser.setOverlayDuration(m_ui->sb_overlayDuration->value());
    m_parser.setOutputSize(QSize(m_ui->sb_width->value(), m_ui->sb_height->value()));
    m_parser.setBin(&m_bin);
    m_parser.setSession(m_session);

    // Each step runs only after the one before it succeeded, so the first error reaches the
    // message.
    ZK::Error error = m_parser.openProjects();
    if (error.isOk()) {
        m_ui->la_desc->setText(tr("Gathering video files..."));
        error = m_parser.gatherVideoFiles();
    }
    if (error.isOk()) {
        m_ui->la_desc->setText(tr("Gathering segment intervals..."));
        error = m_parser.buildIntervals();
    }
    m_gathering = false;
    // A close deferred by closeEvent wins even when every step succeeded.
    if (m_closeAfterGathering) {
        // The user already agreed to stop; nothing is encoded.
        m_closeAfterGathering = false;
        m_running = false;
        m_ui->btn_export->setEnabled(true);
        updateButtons();
        close();
        return;
    }

    if (error.isOk()) {
        m_ui->la_desc->setText(tr("Exporting video..."));
        // Connected before the start, so that an end reported at once is not
        // lost; the slot disconnects itself.
        connect(&m_splitter, &ZKVideoSplitter::finished, this, &ZKExportBinExporter::onSplitterFinished,
                Qt::UniqueConnection);
        // The splitter may finish at once, and onSplitterFinished then clears m_running, so Cancel
        // is shown only while still running.
        m_splitter.startWithDefaults(m_parser.intervals(), m_ui->mw_output->filename());
        if (m_running) {
            m_ui->btn_cancel->show();
            m_ui->btn_close->hide();
            m_ui->btn_export->hide();
        }
        // Encoding goes on with the window non-modal.
        leaveModalPhase();
    } else {
        ZKLOG(0) << "Multi-Project Workshop export failed:" << error.message << error.code;
        showError(tr("Export failed"), error, QString(), 2);
        m_running = false;
    }

    m_ui->btn_export->setEnabled(true);
    updateButtons();
}

void ZKExportBinExporter::onSplitterProgressChanged()
{
    m_ui->pb_progress->setRange(0, 1000);
    // A progress of 0.4567 shows as 457 of 1000.
    m_ui->pb_progress->setValue(qRound(m_splitter.progress() * 1000.0));
}

void ZKExportBinExporter::onSplitterFinished()
{
    raise();
    // Undoes the UniqueConnection made when the export started.
    disconnect(&m_splitter, &ZKVideoSplitter::finished, this, &ZKExportBinExporter::onSplitterFinished);

    // Nothing is left to cancel: the window offers Export and Close again
    // while the outcome is shown.
    m_running = false;
    m_ui->btn_cancel->hide();
    m_ui->btn_export->show();
    m_ui->btn_close->show();

    const ZK::Error error = m_splitter.error();
    if (error.isError()) {
        m_ui->la_desc->setText(tr("Export failed"));
        showError(tr("Export failed"), error, QString(), 2);
    } else {
        m_ui->la_desc->setText(tr("Video exported"));
        showMessage(tr("Video exported"), QString(), 1);
    }
    updateButtons();
}

void ZKExportBinExporter::onCancelClicked()
{
    // The outcome and the reset of m_running come through onSplitterFinished.
    m_splitter.stop();
    updateButtons();
}

void ZKExportBinExporter::closeEvent(QCloseEvent *event)
{
    // Asks only while encoding; No is the default.
    if (m_running &&
        askQuestion(tr("Closing this window will stop conversion process.\nProceed?"), tr("Confirm"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // The close is only recorded; onExportClicked closes the window when gathering ends.
    if (m_gathering) {
        // The parser is still inside its steps; the window closes when they end.
        m_closeAfterGathering = true;
        event->ignore();
        return;
    }
    // A close before encoding starts also ends the modal phase.
    if (m_modalPhase) {
        m_modalPhase = false;
        emit modalPhaseFinished();
    }
    emit closed();
    event->accept();
}

void ZKExportBinExporter::leaveModalPhase()
{
    if (!m_modalPhase)
        return;
    m_modalPhase = false;
    // Qt applies a new modality only when a window is shown again, so a visible window is hidden,
    // changed and shown at its old geometry.
    if (windowModality() != Qt::NonModal) {
        const QRect frame = geometry();
        const bool visible = isVisible();
        if (visible)
            hide();
        setWindowModality(Qt::NonModal);
        if (visible) {
            setGeometry(frame);
            show();
            raise();
        }
    }
    emit modalPhaseFinished();
}
