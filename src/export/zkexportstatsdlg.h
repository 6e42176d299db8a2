#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ZKExportStatsDlg;
}

// Asks what the raw-data table holds: the time step (1 to 60 s), whether the
// transcript and the description notes go in, and the output file. OK only
// with a file name.
class ZKExportStatsDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ZKExportStatsDlg(QWidget *parent = nullptr);
    ~ZKExportStatsDlg() override;

    // Seconds of one time step.
    int interval() const;
    bool includeTranscription() const;
    bool includeDescriptions() const;
    QString outputFile() const;
    // The file dialog offers the title as the file name while none is chosen.
    void setSuggestedTitle(const QString &title);

public slots:
    void updateButtonStates();

private:
    std::unique_ptr<Ui::ZKExportStatsDlg> m_ui;
};
