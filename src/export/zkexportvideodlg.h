#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include <memory>

namespace Ui {
class ZKExportVideoDlg;
}
class QRadioButton;

// "Export Video": what to write as a video file (a choice among labels, of
// which "Complete video" is offered) and where. OK only with a file name.
class ZKExportVideoDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ZKExportVideoDlg(QWidget *parent = nullptr);
    ~ZKExportVideoDlg() override;

    // Rebuilds the choices ("Complete video", checked) and runs the dialog
    // modally; true when accepted. The context and the duration are kept
    // for the caller.
    bool execForLabels(QObject *context, double durationS);

    // The output file chosen.
    QString outputFile() const;

public slots:
    void onLabelSelected();
    void updateButtons();

private:
    QObject *m_context = nullptr;
    double m_durationS = 0;
    QHash<QRadioButton *, int> m_labelIndexes; // choice -> label index; -1 the complete video
    std::unique_ptr<Ui::ZKExportVideoDlg> m_ui;
};
