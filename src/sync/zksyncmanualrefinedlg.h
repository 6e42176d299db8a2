#pragma once

#include <QDialog>

namespace Ui {
class ZKSyncManualRefineDlg;
}

// "Fine Tune": the controls for adjusting one marker pair by ear. It reports
// every change of its spin boxes through changed() and the "Auto Refine"
// button through autoRefineRequested(); its owner plays, correlates and
// searches.
class ZKSyncManualRefineDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ZKSyncManualRefineDlg(QWidget *parent = nullptr);
    ~ZKSyncManualRefineDlg() override;

    // Offset of the secondary marker from the primary one, in seconds.
    double offset() const;
    void setOffset(double offsetS);
    void setOffsetRange(double minimumS, double maximumS);
    double loopDuration() const; // seconds
    // Volumes as the two-track player takes them (1 = unity, 2 the loudest).
    double volume1() const;
    double volume2() const;
    // Shows trunc(coefficient x 100) followed by "%".
    void setCorrelation(double coefficient);

signals:
    void changed();
    void autoRefineRequested();

public slots:
    void onLeftClicked();
    void onRightClicked();

private:
    Ui::ZKSyncManualRefineDlg *m_ui = nullptr;
};
