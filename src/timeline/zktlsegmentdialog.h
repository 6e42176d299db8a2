#pragma once

#include <QDialog>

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
    void applyToSegment(ZKProject::Segment *segment) const;
    // Locks the fields; Ok stays as it is.
    void setReadOnly(bool readOnly);

    // start < end and start >= 0.
    bool isInputValid() const;

public slots:
    void updateButtons();

private:
    Ui::ZKTLSegmentDialog *m_ui = nullptr;
};
