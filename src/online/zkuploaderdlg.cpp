/*
 * Shows the upload queue's entries as one row widget each and keeps the rows in step with the
 * queue. attach() stores the current queue and connects its changed() signal to refresh() once per
 * queue. refresh() takes a copy of the entries, grows or shrinks the row list to their count and
 * fills row i from entry i. Because of that, a row's index in m_rows is its entry's index in the
 * queue, and onRemoveClicked() passes that index to removeEntry().
 */
#include "zkuploaderdlg.h"

#include "ui_zkuploaderdlg.h"
#include "zkappinfo.h"
#include "zkmessagebox.h"
#include "zkuploader.h"
#include "zkuploaderdlgentry.h"

#include <QEvent>
#include <QFileInfo>

// With no queue attached yet, refresh() shows the empty form: the empty label, no Cancel All, no
// list and the small height.
ZKUploaderDlg::ZKUploaderDlg(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::ZKUploaderDlg>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Kelvane Pending Uploads"));
    connect(m_ui->btn_close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->btn_cancel, &QPushButton::clicked, this, &ZKUploaderDlg::cancelAll);
    m_ui->btn_close->hide();
    refresh();
}

ZKUploaderDlg::~ZKUploaderDlg() = default;

void ZKUploaderDlg::attach(ZKUploader *uploader)
{
    // The queue becomes the current one before the duplicate check, so re-attaching an already
    // connected queue still makes it current. A null queue leaves the dialog empty.
    m_uploader = uploader;
    if (!uploader)
        return;
    // A queue that is already connected is not connected again; otherwise each changed() would run
    // refresh() once per connection.
    for (const QPointer<ZKUploader> &connected : std::as_const(m_connected))
        if (connected == uploader)
            return;
    m_connected.append(uploader);
    // changed() may be emitted on the queue thread; the queued call runs refresh() in this
    // dialog's event loop, where the widgets may be touched.
    connect(uploader, &ZKUploader::changed, this, &ZKUploaderDlg::refresh, Qt::QueuedConnection);
}

void ZKUploaderDlg::setUploader(ZKUploader *uploader)
{
    attach(uploader);
    refresh();
}

bool ZKUploaderDlg::exec(ZKUploader *uploader)
{
    attach(uploader);
    refresh();
    QDialog::exec();
    // Always true, however the dialog was closed.
    return true;
}

void ZKUploaderDlg::refresh()
{
    // entries() gives a copy, so all rows are filled from one snapshot of the queue's order.
    const QList<ZKUploader::Entry> entries = m_uploader ? m_uploader->entries() : QList<ZKUploader::Entry>();
    // Rows are reused by index, so only their count changes: extra rows go from the end, and
    // missing ones are appended.
    while (m_rows.size() > entries.size()) {
        // The row may be the sender of the click being handled: it goes later.
        ZKUploaderDlgEntry *row = m_rows.takeLast();
        row->hide();
        m_ui->vl_placeholder->removeWidget(row);
        row->deleteLater();
    }
    while (m_rows.size() < entries.size()) {
        auto *row = new ZKUploaderDlgEntry(m_ui->scrollAreaWidgetContents);
        m_ui->vl_placeholder->addWidget(row);
        m_rows.append(row);
        connect(row, &ZKUploaderDlgEntry::removeClicked, this, &ZKUploaderDlg::onRemoveClicked);
    }
    for (int i = 0; i < entries.size(); ++i) {
        const ZKUploader::Entry &entry = entries.at(i);
        ZKUploaderDlgEntry *row = m_rows.at(i);
        QString kind;
        QString name;
        if (entry.type == ZKUploader::TypeVideo) {
            kind = tr("Video");
            name = QFileInfo(entry.videoPath).fileName();
            // The entry's progress is a fraction; a value of 0.37 becomes a bar from 0 to 100 at
            // 37. A project row gets the range 0 to 0, which a QProgressBar shows as a busy
            // indicator.
            row->setProgress(entry.progress, 0, 1);
        } else {
            kind = tr("Project");
            name = QFileInfo(entry.projectPath).fileName();
            row->setProgress(0, 0, 0);
        }
        row->setTitle(QStringLiteral("%1: %2").arg(kind, name));
        row->setState(entry.state);
        // The message label's visibility is decided last, by updateMessage() in the two calls
        // below, according to whether its text is empty.
        row->setProcessing(entry.state == ZKUploader::Processing);
        row->setMessage(entry.progressText);
        row->setError(entry.error);
    }
    const bool any = !entries.isEmpty();
    m_ui->horizontalLayout->setEnabled(any);
    m_ui->la_empty->setVisible(!any);
    m_ui->btn_cancel->setVisible(any);
    m_ui->scrollArea->setVisible(any);
    // For example, with a uiScale() of 1.5 a list is 375 pixels high and an empty dialog 75.
    setFixedHeight(int((any ? kListHeight : kEmptyHeight) * uiScale()));
    // Cancel All is shown whenever there are entries, but it is enabled only while pendingCount()
    // is above zero.
    m_ui->btn_cancel->setEnabled(m_uploader && m_uploader->pendingCount() > 0);
}

void ZKUploaderDlg::changeEvent(QEvent *event)
{
    // retranslateUi() resets the form's texts, so the title set in code and the row texts made
    // with tr() in refresh() are set again.
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        setWindowTitle(tr("Kelvane Pending Uploads"));
        refresh();
    }
    QDialog::changeEvent(event);
}

void ZKUploaderDlg::onRemoveClicked()
{
    // The clicked row's position in m_rows is its entry's index. A sender that is not a row gives
    // -1, and nothing is removed.
    const int index = m_rows.indexOf(qobject_cast<ZKUploaderDlgEntry *>(sender()));
    if (index < 0 || !m_uploader)
        return;
    m_uploader->removeEntry(index);
    // The rows are refreshed at once rather than on the queued changed().
    refresh();
}

void ZKUploaderDlg::cancelAll()
{
    if (!m_uploader)
        return;
    // Only Yes cancels; No is passed as the default answer.
    if (askQuestion(tr("Cancel all pending uploads?"), tr("Confirm"), QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No)
        == QMessageBox::Yes)
        m_uploader->cancelAll();
}
