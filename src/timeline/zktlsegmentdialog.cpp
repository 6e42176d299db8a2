#include "zktlsegmentdialog.h"

#include <QPushButton>

#include "ui_zktlsegmentdialog.h"
#include "zkmessagebox.h"
#include "zksegment.h"

ZKTLSegmentDialog::ZKTLSegmentDialog(QWidget *parent) : QDialog(parent), m_ui(new Ui::ZKTLSegmentDialog)
{
    m_ui->setupUi(this);
    translateButtonBox(m_ui->buttonBox);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->sb_end, &QDoubleSpinBox::valueChanged, this, &ZKTLSegmentDialog::updateButtons);
    connect(m_ui->sb_start, &QDoubleSpinBox::valueChanged, this, &ZKTLSegmentDialog::updateButtons);
    setWindowTitle(tr("Edit Segment"));
    updateButtons();
}

ZKTLSegmentDialog::~ZKTLSegmentDialog()
{
    delete m_ui;
}

void ZKTLSegmentDialog::setSegment(const ZKProject::Segment *segment)
{
    if (!segment)
        return;
    m_ui->sb_end->setValue(segment->end());
    m_ui->sb_start->setValue(segment->start());
    m_ui->pt_desc->setPlainText(segment->description());
    updateButtons();
}

void ZKTLSegmentDialog::applyToSegment(ZKProject::Segment *segment) const
{
    if (!segment)
        return;
    segment->setStart(m_ui->sb_start->value());
    segment->setEnd(m_ui->sb_end->value());
    segment->setDescription(m_ui->pt_desc->toPlainText());
}

void ZKTLSegmentDialog::setReadOnly(bool readOnly)
{
    m_ui->sb_end->setReadOnly(readOnly);
    m_ui->sb_start->setReadOnly(readOnly);
    m_ui->pt_desc->setReadOnly(readOnly);
}

bool ZKTLSegmentDialog::isInputValid() const
{
    const double start = m_ui->sb_start->value();
    return start < m_ui->sb_end->value() && start >= 0;
}

void ZKTLSegmentDialog::updateButtons()
{
    if (QPushButton *ok = m_ui->buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(isInputValid());
}
