#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>

class ZKUploader;
class ZKUploaderDlgEntry;

namespace Ui {
class ZKUploaderDlg;
}

// The pending uploads: one row per entry of the upload queue, in queue order,
// refreshed whenever the queue changes. Pending and processing rows can be
// removed; "Cancel All" cancels the whole queue after a question.
class ZKUploaderDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kEmptyHeight = 50;
    static constexpr int kListHeight = 250;

    explicit ZKUploaderDlg(QWidget *parent = nullptr);
    ~ZKUploaderDlg() override;

    // Attaches the queue (once per queue) and refreshes.
    void setUploader(ZKUploader *uploader);
    // Attaches the queue, shows the dialog modally; true.
    bool exec(ZKUploader *uploader);
    using QDialog::exec;

    QList<ZKUploaderDlgEntry *> rows() const { return m_rows; }

public slots:
    void refresh();
    void onRemoveClicked();
    void cancelAll();

protected:
    // The main window builds its dialog before the saved language is applied.
    void changeEvent(QEvent *event) override;

private:
    void attach(ZKUploader *uploader);

    std::unique_ptr<Ui::ZKUploaderDlg> m_ui;
    QPointer<ZKUploader> m_uploader;
    // The queues whose changed() reaches refresh().
    QList<QPointer<ZKUploader>> m_connected;
    QList<ZKUploaderDlgEntry *> m_rows;
};
