#pragma once

#include "zkonlinefilesocket.h"

#include <QDialog>
#include <QString>

#include <memory>

class ZKSession;

namespace Ui {
class ZKVideoDownloaderDlg;
}

// "Download progress": downloads one online video completely into a cache
// file through the online media reader, showing the held parts as a bar and
// offering Cancel. One dialog serves one download.
class ZKVideoDownloaderDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ZKVideoDownloaderDlg(QWidget *parent = nullptr);
    // Deletes the form, then the reader (which stops its worker and saves the
    // cache's index).
    ~ZKVideoDownloaderDlg() override;

    // Shows the dialog and fills the cache file (its ".seg" index beside it)
    // from the video's link, continuing from what the file already holds.
    // True when every byte is held; false without a link, when the reader
    // cannot open or on Cancel (the partly filled file stays).
    bool download(int videoId, const QString &cachePath, ZKSession *session);

private slots:
    void onCancelClicked();

private:
    ZKonlineFileSocket m_reader;
    bool m_cancelled = false;
    std::unique_ptr<Ui::ZKVideoDownloaderDlg> m_ui;
};
