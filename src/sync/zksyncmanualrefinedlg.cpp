/*
 * Provides a dialog for tuning a sync offset by hand. It has spin boxes for the offset in seconds,
 * the loop duration and two volumes. Two buttons nudge the offset by 0.05 s, and three map to
 * accept, reject and the autoRefineRequested signal. Every value change of the four spin boxes,
 * nudges included, emits changed, so the owner can react to each edit.
 */
#include "zksyncmanualrefinedlg.h"

#include "ui_zksyncmanualrefinedlg.h"

#include <algorithm>
#include <cmath>

namespace {

const double kNudgeS = 0.05;
const double kDefaultLoopS = 5.0;

} // namespace

ZKSyncManualRefineDlg::ZKSyncManualRefineDlg(QWidget *parent) : QDialog(parent), m_ui(new Ui::ZKSyncManualRefineDlg)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Fine Tune"));
    // The default is set before the connections, so construction emits no changed.
    m_ui->sb_duration->setValue(kDefaultLoopS);

    for (QDoubleSpinBox *box : {m_ui->sb_duration, m_ui->sb_vol1, m_ui->sb_vol2, m_ui->sb_offset})
        connect(box, &QDoubleSpinBox::valueChanged, this, &ZKSyncManualRefineDlg::changed);
    connect(m_ui->btn_apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btn_left, &QPushButton::clicked, this, &ZKSyncManualRefineDlg::onLeftClicked);
    connect(m_ui->btn_right, &QPushButton::clicked, this, &ZKSyncManualRefineDlg::onRightClicked);
    connect(m_ui->btn_refine, &QPushButton::clicked, this, &ZKSyncManualRefineDlg::autoRefineRequested);
}

ZKSyncManualRefineDlg::~ZKSyncManualRefineDlg()
{
    delete m_ui;
}

double ZKSyncManualRefineDlg::offset() const
{
    return m_ui->sb_offset->value();
}

void ZKSyncManualRefineDlg::setOffset(double offsetS)
{
    m_ui->sb_offset->setValue(offsetS);
}

void ZKSyncManualRefineDlg::setOffsetRange(double minimumS, double maximumS)
{
    // A QDoubleSpinBox clamps its current value into the new range, which can emit changed.
    m_ui->sb_offset->setRange(minimumS, maximumS);
}

double ZKSyncManualRefineDlg::loopDuration() const
{
    return m_ui->sb_duration->value();
}

double ZKSyncManualRefineDlg::volume1() const
{
    return m_ui->sb_vol1->value();
}

double ZKSyncManualRefineDlg::volume2() const
{
    return m_ui->sb_vol2->value();
}

void ZKSyncManualRefineDlg::setCorrelation(double coefficient)
{
    // Truncated toward zero; a window that left a track reports -2147483648.
    const double percent = std::isfinite(coefficient) ? std::clamp(coefficient * 100.0, -1e15, 1e15) : 0.0;
    // The cast truncates toward zero, so 0.987 shows 98% and -0.005 shows 0%.
    m_ui->la_coeff->setText(QString::number(qint64(percent)) + QLatin1Char('%'));
}

void ZKSyncManualRefineDlg::onLeftClicked()
{
    // setValue clamps to the range; at a bound the value stays the same and changed is not
    // emitted.
    m_ui->sb_offset->setValue(m_ui->sb_offset->value() - kNudgeS);
}

void ZKSyncManualRefineDlg::onRightClicked()
{
    m_ui->sb_offset->setValue(m_ui->sb_offset->value() + kNudgeS);
}
