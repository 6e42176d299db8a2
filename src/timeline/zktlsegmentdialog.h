#pragma once

#include <QDialog>

#include <cmath>

class QDoubleSpinBox;

namespace Ui {
class ZKTLSegmentDialog;
}
namespace ZKProject {
class Segment;
}

// Edits the start, end and description of one segment. The segment is changed
// only by applyToSegment, after the dialog was accepted.
class ZKTLSegmentDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZKTLSegmentDialog(QWidget *parent = nullptr);
    ~ZKTLSegmentDialog() override;

    // Fills the fields from the segment; the spin boxes clamp the times to
    // their range (an open end shows as the maximum). Null changes nothing.
    void setSegment(const ZKProject::Segment *segment);
    // Writes start, end and description, each with the segment's changed().
    // A time the user left as it was shown is written back exactly as the
    // segment gave it, not as the box rounded it.
    void applyToSegment(ZKProject::Segment *segment) const;
    // Locks the fields; Ok stays as it is.
    void setReadOnly(bool readOnly);

    // start < end and start >= 0.
    bool isInputValid() const;

public slots:
    void updateButtons();

private:
    static double valueToStore(const QDoubleSpinBox *box, double given, double shown);

    // The segment's times at setSegment, and what the boxes showed of them.
    struct GivenTimes
    {
        double start = NAN;
        double end = NAN;
        double startShown = NAN;
        double endShown = NAN;
    };

    Ui::ZKTLSegmentDialog *m_ui = nullptr;
    GivenTimes m_given;
};
