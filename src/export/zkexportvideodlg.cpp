/*
 * Sets up the video export dialog and runs it. The constructor gives it an MP4 save picker and
 * keeps OK enabled only while a file name is set. Each call to execForLabels rebuilds the radio
 * choices under the group box, records which index each stands for, and then runs the dialog
 * modally.
 */
#include "zkexportvideodlg.h"
#include "ui_zkexportvideodlg.h"

#include "zkmessagebox.h"

#include <QLayoutItem>
#include <QPushButton>
#include <QRadioButton>

ZKExportVideoDlg::ZKExportVideoDlg(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ZKExportVideoDlg>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Export Video", "Window Title"));
    m_ui->mw_output->mode = PWFileInput::SaveMode;
    m_ui->mw_output->filter = tr("MP4 video (*.mp4);;All files (*.*)");
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->mw_output, &PWFileInput::filenameChanged, this, &ZKExportVideoDlg::updateButtons);
    updateButtons();
    translateButtonBox(m_ui->buttonBox);
}

ZKExportVideoDlg::~ZKExportVideoDlg() = default;

bool ZKExportVideoDlg::execForLabels(QObject *context, double durationS)
{
    m_context = context;
    m_durationS = durationS;

    // The choices of an earlier showing go, last first.
    m_labelIndexes.clear();
    QLayout *container = m_ui->container;
    // takeAt hands the item back to the caller, so both the item and its widget are deleted here;
    // otherwise old buttons would pile up across showings.
    for (int i = container->count() - 1; i >= 0; --i) {
        QLayoutItem *item = container->takeAt(i);
        delete item->widget();
        delete item;
    }

    auto *complete = new QRadioButton(tr("Complete video"), m_ui->groupBox);
    container->addWidget(complete);
    // The map ties each radio button to a label index, with -1 standing for the complete video.
    m_labelIndexes.insert(complete, -1);
    complete->setChecked(true);
    connect(complete, &QRadioButton::toggled, this, &ZKExportVideoDlg::onLabelSelected);

    // exec() blocks until the dialog closes; only Accepted returns true, so Cancel or closing the
    // window gives false.
    return exec() == QDialog::Accepted;
}

QString ZKExportVideoDlg::outputFile() const
{
    return m_ui->mw_output->filename();
}

void ZKExportVideoDlg::onLabelSelected()
{
}

void ZKExportVideoDlg::updateButtons()
{
    // An empty file name keeps OK disabled.
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!m_ui->mw_output->filename().isEmpty());
}
