/*
 * Edits one segment in a dialog. setSegment fills two spin boxes and a text field, and records the
 * segment's exact times next to what the boxes showed of them. Every change in either box
 * re-checks the input and enables Ok only while it is valid, and applyToSegment writes the values
 * back. Both the check and the writing go through valueToStore, so Ok is judged on the very times
 * that would be stored.
 */
#include "zktlsegmentdialog.h"

#include <QDoubleSpinBox>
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
    // Until setSegment runs, m_given holds NaN, which never compares equal, so the first check
    // uses the boxes' own values.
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
    // The shown values are read back after setValue because a box may clamp or round the time. An
    // open end beyond the maximum shows as the maximum, and since it lies outside the range,
    // valueToStore stores it as shown.
    m_given = {segment->start(), segment->end(), m_ui->sb_start->value(), m_ui->sb_end->value()};
    updateButtons();
}

double ZKTLSegmentDialog::valueToStore(const QDoubleSpinBox *box, double given, double shown)
{
    // A box still showing what it was given stands for the segment's own
    // time, which the box may have rounded; a time outside the box's range
    // (an open end) is stored as the box shows it.
    const double value = box->value();
    // Example: if a box shows two decimals, a start of 1.23456 shows as 1.23. Left alone it is
    // stored as 1.23456, and typed over to 1.24 it is stored as 1.24.
    if (value == shown && given >= box->minimum() && given <= box->maximum())
        return given;
    return value;
}

void ZKTLSegmentDialog::applyToSegment(ZKProject::Segment *segment) const
{
    if (!segment)
        return;
    segment->setStart(valueToStore(m_ui->sb_start, m_given.start, m_given.startShown));
    segment->setEnd(valueToStore(m_ui->sb_end, m_given.end, m_given.endShown));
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
    // The times as they would be stored.
    const double start = valueToStore(m_ui->sb_start, m_given.start, m_given.startShown);
    // Equal times fail, so a zero-length segment keeps Ok disabled.
    return start < valueToStore(m_ui->sb_end, m_given.end, m_given.endShown) && start >= 0;
}

void ZKTLSegmentDialog::updateButtons()
{
    // A button box without an Ok button leaves nothing to enable.
    if (QPushButton *ok = m_ui->buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(isInputValid());
}
