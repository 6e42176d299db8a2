/*
 * Mirrors a ZKProjectPublisher in three progress rows and controls Close. runPublisher() connects
 * the publisher's stateChanged() to onStateChanged(), which maps steps 1 to 3 to the rows, starts
 * the run and blocks in exec() until the dialog closes. The video row's stop button cancels the
 * run. The publisher is held through a QPointer, so a deleted publisher reads as null.
 */
#include "zkprojectpublishdlg.h"

#include "ui_zkprojectpublishdlg.h"
#include "zkprogresswidget.h"
#include "zkprojectpublisher.h"

ZKProjectPublishDlg::ZKProjectPublishDlg(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ZKProjectPublishDlg>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Publish project"));
    m_ui->pw_prjinf->setTitle(tr("Publishing project metadata"));
    m_ui->pw_tmls->setTitle(tr("Publishing timelines and transcripts"));
    m_ui->pw_video->setTitle(tr("Publishing video"));
    // Step 1 shows as running from the start, before any report arrives.
    m_ui->pw_prjinf->setState(ZKProgressWidget::Running);
    connect(m_ui->pw_video, &ZKProgressWidget::cancel, this, &ZKProjectPublishDlg::onCancelClicked);
    connect(m_ui->pushButton, &QPushButton::clicked, this, &QDialog::close);
}

ZKProjectPublishDlg::~ZKProjectPublishDlg()
{
    if (m_publisher && m_publisher->isRunning()) {
        m_publisher->cancelPublishing();
        // The wait is bounded by kStopWaitMs, so the destructor returns after that time even if
        // the thread still runs.
        m_publisher->wait(ZKProjectPublisher::kStopWaitMs);
    }
}

ZKProgressWidget *ZKProjectPublishDlg::row(int step) const
{
    switch (step) {
    case 1:
        return m_ui->pw_prjinf;
    case 2:
        return m_ui->pw_tmls;
    case 3:
        return m_ui->pw_video;
    default:
        return nullptr;
    }
}

void ZKProjectPublishDlg::runPublisher(ZKProjectPublisher *publisher)
{
    m_publisher = publisher;
    if (!publisher)
        return;
    connect(publisher, &ZKProjectPublisher::stateChanged, this, &ZKProjectPublishDlg::onStateChanged);
    // Queued because started and finished are emitted from the publisher's own thread; the check
    // then runs in this dialog's thread.
    connect(publisher, &QThread::started, this, &ZKProjectPublishDlg::updateButtonStates, Qt::QueuedConnection);
    connect(publisher, &QThread::finished, this, &ZKProjectPublishDlg::updateButtonStates, Qt::QueuedConnection);
    publisher->startPublishing();
    // Also checked at once, for a start that failed and so never sends started.
    updateButtonStates();
    exec();
    // Drops every connection from the publisher, so its later reports no longer reach this dialog.
    disconnect(publisher, nullptr, this, nullptr);
}

void ZKProjectPublishDlg::onStateChanged(int step, double progress, bool ok)
{
    ZKProgressWidget *widget = row(step);
    if (!widget)
        return;
    // A progress of 1.0 or more ends the step; below that, e.g. 0.25, sets the bar to 2500 of
    // 10000.
    if (progress >= 1.0) {
        widget->setState(ok ? ZKProgressWidget::Done : ZKProgressWidget::Failed);
    } else {
        widget->setState(ZKProgressWidget::Running);
        widget->setProgress(int(progress * 10000), 10000);
    }
}

void ZKProjectPublishDlg::onCancelClicked()
{
    if (m_publisher)
        m_publisher->cancelPublishing();
}

void ZKProjectPublishDlg::updateButtonStates()
{
    m_ui->pushButton->setEnabled(!m_publisher || !m_publisher->isRunning());
}
