#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class ZKProgressWidget;
class ZKProjectPublisher;

namespace Ui {
class ZKProjectPublishDlg;
}

// Shows a project publisher's three steps as progress rows and lets the user
// cancel the video upload; Close is enabled while the publisher does not run.
class ZKProjectPublishDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ZKProjectPublishDlg(QWidget *parent = nullptr);
    // Cancels a publisher still running and waits for it (up to 5 s).
    ~ZKProjectPublishDlg() override;

    // Starts the publisher, shows the dialog modally and detaches when it closes.
    void runPublisher(ZKProjectPublisher *publisher);

    ZKProgressWidget *row(int step) const;

public slots:
    void onStateChanged(int step, double progress, bool ok);
    void onCancelClicked();
    void updateButtonStates();

private:
    std::unique_ptr<Ui::ZKProjectPublishDlg> m_ui;
    QPointer<ZKProjectPublisher> m_publisher;
};
