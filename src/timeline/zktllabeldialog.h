#pragma once

#include <QDialog>

namespace Ui {
class ZKTLLabelDialog;
}
namespace ZKProject {
class Label;
}

// Edits the name, colour, hot key and description of one label. The label is
// changed only by applyToLabel, after the dialog was accepted.
class ZKTLLabelDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZKTLLabelDialog(QWidget *parent = nullptr);
    ~ZKTLLabelDialog() override;

    // Fills the key list, then the fields from the label; null leaves the
    // other fields as they are and makes the blank key item current.
    void setLabel(const ZKProject::Label *label);
    // Writes name, colour, key and description, each with the label's changed().
    void applyToLabel(ZKProject::Label *label) const;
    // The name as it stands in the dialog.
    QString name() const;

    // A name and a key item other than the blank one.
    bool isInputValid() const;

public slots:
    void updateButtons();

private:
    Ui::ZKTLLabelDialog *m_ui = nullptr;
};
