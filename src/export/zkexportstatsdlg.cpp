/*
 * Sets up the raw-data export dialog and reads its choices back. The interval combo stores whole
 * seconds as item data, the file picker saves CSV files, and both include boxes start checked.
 * Every change of file name re-runs updateButtonStates, which keeps OK disabled while the name is
 * empty.
 */
#include "zkexportstatsdlg.h"
#include "ui_zkexportstatsdlg.h"

#include "zkdialogpaths.h"
#include "zkmessagebox.h"

#include <QPushButton>

ZKExportStatsDlg::ZKExportStatsDlg(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ZKExportStatsDlg>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Export Raw Data Dialog"));
    // Each item shows "<n> s" and keeps n as its data, which interval() reads back; index 0 makes
    // 1 s the starting choice.
    for (int seconds : {1, 5, 10, 15, 20, 30, 60})
        m_ui->cmb_intervals->addItem(QStringLiteral("%1 s").arg(seconds), seconds);
    m_ui->cmb_intervals->setCurrentIndex(0);
    m_ui->mw_outfile->mode = PWFileInput::SaveMode;
    m_ui->mw_outfile->filter = tr("CSV Files (*.csv)");
    m_ui->chb_exportTrans->setChecked(true);
    m_ui->chb_exportDescriptions->setChecked(true);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->mw_outfile, &PWFileInput::filenameChanged, this, &ZKExportStatsDlg::updateButtonStates);
    // Called once here so OK starts disabled until the picker reports a name.
    updateButtonStates();
    translateButtonBox(m_ui->buttonBox);
}

ZKExportStatsDlg::~ZKExportStatsDlg() = default;

int ZKExportStatsDlg::interval() const
{
    return m_ui->cmb_intervals->currentData().toInt();
}

bool ZKExportStatsDlg::includeTranscription() const
{
    return m_ui->chb_exportTrans->isChecked();
}

bool ZKExportStatsDlg::includeDescriptions() const
{
    return m_ui->chb_exportDescriptions->isChecked();
}

QString ZKExportStatsDlg::outputFile() const
{
    return m_ui->mw_outfile->filename();
}

void ZKExportStatsDlg::setSuggestedTitle(const QString &title)
{
    // The suggested name is built from the title and the CSV filter set in the constructor.
    m_ui->mw_outfile->suggestedName = suggestedFileName(title, m_ui->mw_outfile->filter);
}

void ZKExportStatsDlg::updateButtonStates()
{
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!m_ui->mw_outfile->filename().isEmpty());
}
